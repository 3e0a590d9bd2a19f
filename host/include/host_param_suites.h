// "PF AngleParamSuite" and "PF ColorParamSuite": angle and colour parameter values as
// floating-point numbers.
#pragma once

#include "host_effect.h"
#include "host_params.h"

extern "C" {

constexpr const char* kPFAngleParamSuite = "PF AngleParamSuite";
constexpr int32_t kPFAngleParamSuiteVersion1 = 1;
constexpr const char* kPFColorParamSuite = "PF ColorParamSuite";
constexpr int32_t kPFColorParamSuiteVersion1 = 1;

struct PF_AngleParamSuite1 {
    // The angle in degrees.
    PF_Err (*PF_GetFloatingPointValueFromAngleDef)(void* effect_ref, const PF_ParamDef* angle_def,
                                                   PF_FpLong* value);
};

struct PF_ColorParamSuite1 {
    // The colour with each channel 0..1.
    PF_Err (*PF_GetFloatingPointColorFromColorDef)(void* effect_ref, const PF_ParamDef* color_def,
                                                   PF_PixelFloat* color);
};

}  // extern "C"
