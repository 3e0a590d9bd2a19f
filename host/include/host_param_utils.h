// The "PF Param Utils Suite": re-sending a parameter's definition so that the host shows
// a changed name, UI flag or value at once.
#pragma once

#include <cstdint>

#include "host_params.h"

extern "C" {

constexpr const char* kPFParamUtilsSuite = "PF Param Utils Suite";
constexpr int32_t kPFParamUtilsSuiteVersion3 = 3;

struct PF_ParamUtilsSuite3 {
    PF_Err (*PF_UpdateParamUI)(void* effect_ref, PF_ParamIndex index, const PF_ParamDef* def);
};

}  // extern "C"
