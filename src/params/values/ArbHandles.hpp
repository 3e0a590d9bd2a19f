// The handle helpers every arbitrary-data value is made and dropped with. They know
// nothing of any value's form, so every value's unit can use them.
#pragma once

#include <cstdint>

#include "host_effect.h"
#include "host_handles.h"

// Makes a handle of n + 1 bytes holding the n source bytes (zeros without a source)
// and a closing zero, and stores it through `handle`. What `handle` held before is not
// disposed of. On failure nothing is stored: 4 when no block could be made or locked,
// 516 for a missing suite or handle pointer.
PF_Err Arb_Default(const PF_HandleSuite1* suite, PF_Handle* handle, const void* source, uint64_t n);

// Unlocks and disposes of the handle `handle` holds and clears the pointer, so that the
// value can never be read again through it. 512 for a null pointer.
PF_Err Arb_Dispose(const PF_HandleSuite1* suite, PF_Handle* handle);

// Puts `fresh` in place of the value `value` holds and only then disposes of the old one.
// Writers that replace a value build the new handle first and hand it here, so that a
// failed write leaves the old value as it was.
void Arb_Replace(const PF_HandleSuite1* suite, PF_Handle* value, PF_Handle fresh);

// Makes a handle of exactly n bytes holding the source bytes and stores it through `out`
// only once it is complete; on failure (4) nothing is stored.
PF_Err Arb_MakeFromBytes(const PF_HandleSuite1* suite, const void* source, uint64_t n, PF_Handle* out);
