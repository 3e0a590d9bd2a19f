// "PF AngleParamSuite": an angle parameter's value as a double.
#pragma once

#include <cstdint>

#include "host_effect.h"
#include "host_params.h"

extern "C" {

constexpr const char* kPFAngleParamSuite = "PF AngleParamSuite";
constexpr int32_t kPFAngleParamSuiteVersion1 = 1;

struct PF_AngleParamSuite1 {
    // The checked-out angle's value in degrees, at full precision.
    PF_Err (*PF_GetFloatingPointValueFromAngleDef)(void* effect_ref, const PF_ParamDef* angle_def,
                                                   PF_FpLong* value);
};

}  // extern "C"
