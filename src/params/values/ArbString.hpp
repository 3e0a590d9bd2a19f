// The light-name text value: exactly 64 bytes, the text (at most 63 bytes, no 0 among
// them) then zeros. Its bytes come from a prompt or from a project file and are treated
// as single bytes everywhere, never decoded. Its text form, for the host's print and scan,
// is the keyword ArbString, a space and the text in double quotes with tab, line feed,
// carriage return, double quote and backslash escaped by a backslash.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host_arb.h"
#include "host_effect.h"
#include "host_handles.h"

// The stored form: this one record, nothing after it.
struct ArbStringStored {
    char text[64];  // the text's bytes, then zeros
};
static_assert(sizeof(ArbStringStored) == 64);

struct TextForm {
    using Header = ArbStringStored;
    using Record = uint8_t;
    static uint64_t claimed_bytes(const Header&) { return 0; }
    static constexpr bool kClosingZero = false;
    static constexpr uint64_t kMaxRecords = 0;
};

inline constexpr uint64_t kArbStringSize = sizeof(ArbStringStored);
inline constexpr uint64_t kArbStringMaxLength = kArbStringSize - 1;
// The buffer size the host is told to offer for the text form; anything shorter gets
// the empty string.
inline constexpr A_u_long kArbStringPrintSize = 256;
// The marker the definition carries as its refcon, by which the handler knows its value.
inline constexpr uint64_t kLightNameRefcon = 0x5A50'4C4E'414D'4531;  // "ZPLNAME1"

// Makes the empty value (64 zero bytes) and stores it through `handle` (what it held is
// not disposed of). 4 and nothing stored when no handle could be made or locked; 516 for
// a missing handle suite or pointer.
PF_Err CreateDefaultArbString(PF_InData* in_data, PF_OutData* out_data, PF_Handle* handle);

// Copies the source value into the handle `destination` holds. Whatever the source
// holds, the destination ends up a terminated text with zeros after it. 0 and nothing
// done for a null source; 4 when a handle does not lock.
PF_Err StringArb_Copy(const PF_HandleSuite1* suite, PF_Handle source, PF_Handle* destination);

// The host's arbitrary-data callbacks on the value. Unflatten refuses (512) stored bytes
// that are not 64 long.
PF_Err StringArb_Handler(PF_InData* in_data, PF_OutData* out_data, PF_ArbParamsExtra* extra);

// The text form of a text (at most its first 63 bytes, up to a 0), and the text a text
// form holds (empty when it is not one). Print and scan are built on these.
std::string arb_string_print(std::string_view text);
std::string arb_string_scan(std::string_view form);
