// The host's arbitrary-data callbacks: the dispatch to each parameter's own handler, the
// generic handler that treats a value as a plain run of bytes, and the handle helpers
// with which the value functions and editors make and drop values.
#pragma once

#include <cstdint>

#include "host_arb.h"
#include "host_effect.h"
#include "host_handles.h"

// Disk ids of the arbitrary-data parameters, as the host stores them in projects.
inline constexpr A_short kGraphArbDiskId = 11;
inline constexpr A_short kGradientArbDiskId = 39;
inline constexpr A_short kLightNameArbDiskId = 136;

// Hands the callback to the handler of the parameter with the extra block's disk id;
// 0 and nothing done for any other id or no extra block.
PF_Err HandleArbitrary(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                       PF_ArbParamsExtra* extra);

// Serves every callback on the value as a run of bytes.
PF_Err Arb_Handler(PF_InData* in_data, PF_ArbParamsExtra* extra);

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
