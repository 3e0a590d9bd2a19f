// "AEGP Keyframe Suite": a stream's keyframes, their times, values and spatial tangents.
#pragma once

#include "host_aegp.h"

extern "C" {

constexpr const char* kAEGPKeyframeSuite = "AEGP Keyframe Suite";
constexpr int32_t kAEGPKeyframeSuiteVersion4 = 4;

struct AEGP_KeyframeSuite4 {
    A_Err (*AEGP_GetStreamNumKFs)(AEGP_StreamRefH stream, A_long* num_keyframes);
    A_Err (*AEGP_GetKeyframeTime)(AEGP_StreamRefH stream, AEGP_KeyframeIndex index, AEGP_LTimeMode mode,
                                  A_Time* time);
    // The values are disposed of through the stream suite.
    A_Err (*AEGP_GetNewKeyframeValue)(AEGP_PluginID plugin_id, AEGP_StreamRefH stream, AEGP_KeyframeIndex index,
                                      AEGP_StreamValue2* value);
    A_Err (*AEGP_GetStreamValueDimensionality)(AEGP_StreamRefH stream, A_short* dimensions);
    // Tangents relative to the keyframe's value.
    A_Err (*AEGP_GetNewKeyframeSpatialTangents)(AEGP_PluginID plugin_id, AEGP_StreamRefH stream,
                                                AEGP_KeyframeIndex index, AEGP_StreamValue2* in_tangent,
                                                AEGP_StreamValue2* out_tangent);
    // The keyframe's value becomes a copy of `value`; the caller still disposes of `value`.
    A_Err (*AEGP_SetKeyframeValue)(AEGP_StreamRefH stream, AEGP_KeyframeIndex index, const AEGP_StreamValue2* value);
};

}  // extern "C"
