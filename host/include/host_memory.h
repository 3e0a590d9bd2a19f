// "AEGP Memory Suite" (the memory handles that layer names come in) and "AEGP Effect
// Suite" (giving back the effect handles of the PF interface suite).
#pragma once

#include "host_aegp.h"

extern "C" {

constexpr const char* kAEGPMemorySuite = "AEGP Memory Suite";
constexpr int32_t kAEGPMemorySuiteVersion1 = 1;
constexpr const char* kAEGPEffectSuite = "AEGP Effect Suite";
constexpr int32_t kAEGPEffectSuiteVersion1 = 1;
constexpr int32_t kAEGPEffectSuiteVersion3 = 3;

struct AEGP_MemorySuite1 {
    A_Err (*AEGP_FreeMemHandle)(AEGP_MemHandle mem);
    A_Err (*AEGP_LockMemHandle)(AEGP_MemHandle mem, void** bytes);
    A_Err (*AEGP_UnlockMemHandle)(AEGP_MemHandle mem);
    A_Err (*AEGP_GetMemHandleSize)(AEGP_MemHandle mem, AEGP_MemSize* size);
};

struct AEGP_EffectSuite1 {
    A_Err (*AEGP_DisposeEffect)(AEGP_EffectRefH effect);
};
using AEGP_EffectSuite3 = AEGP_EffectSuite1;

}  // extern "C"
