// The "AEGP Utility Suite": undo groups around changes made for the user, and scripts run
// by the host's script engine (whose result and error come back as memory handles of the
// "AEGP Memory Suite"). The effect asks for versions 7, 11 and 13; each offers these.
#pragma once

#include <cstdint>

#include "host_effect.h"

extern "C" {

struct AEGP_MemHandleOpaque;
using AEGP_MemHandle = AEGP_MemHandleOpaque*;

constexpr const char* kAEGPUtilitySuite = "AEGP Utility Suite";
constexpr int32_t kAEGPUtilitySuiteVersion7 = 7;
constexpr int32_t kAEGPUtilitySuiteVersion11 = 11;
constexpr int32_t kAEGPUtilitySuiteVersion13 = 13;

struct AEGP_UtilitySuite {
    int32_t (*AEGP_StartUndoGroup)(const A_char* name);
    int32_t (*AEGP_EndUndoGroup)();
    // Runs `script`. With `result` or `error` given, they receive new memory handles of
    // NUL-terminated text (freed by the caller); a prompt the user cancels gives "null".
    int32_t (*AEGP_ExecuteScript)(A_long plugin_id, const A_char* script, A_Boolean platform_encoding,
                                  AEGP_MemHandle* result, AEGP_MemHandle* error);
};
using AEGP_UtilitySuite7 = AEGP_UtilitySuite;
using AEGP_UtilitySuite11 = AEGP_UtilitySuite;
using AEGP_UtilitySuite13 = AEGP_UtilitySuite;

}  // extern "C"
