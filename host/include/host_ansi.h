// The host's "PF ANSI Suite": the C library's text and number functions, served by the
// host so that an effect formats texts with the host's own runtime.
#pragma once

#include <cstdint>

#include "host_effect.h"

extern "C" {

constexpr const char* kPFANSISuite = "PF ANSI Suite";
constexpr int32_t kPFANSISuiteVersion1 = 1;

// The out data's return message holds this many characters and a NUL.
constexpr int32_t PF_MAX_EFFECT_MSG_LEN = 255;

struct PF_ANSICallbacksSuite1 {
    // Formats into `buffer`, which must hold at least PF_MAX_EFFECT_MSG_LEN + 1 bytes;
    // longer results are cut there. Returns the number of characters written.
    A_long (*sprintf)(A_char* buffer, const A_char* format, ...);
    A_long (*strcpy)(A_char* dest, const A_char* src);
};

}  // extern "C"
