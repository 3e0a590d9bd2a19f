// "AEGP Stream Suite" (values of a layer's or an effect's properties) and "AEGP Dynamic
// Stream Suite" (walking property groups by index or match name). The effect asks for the
// stream suite in versions 4, 7 and 9; each offers these functions.
#pragma once

#include "host_aegp.h"

extern "C" {

constexpr const char* kAEGPStreamSuite = "AEGP Stream Suite";
constexpr int32_t kAEGPStreamSuiteVersion4 = 4;
constexpr int32_t kAEGPStreamSuiteVersion7 = 7;
constexpr int32_t kAEGPStreamSuiteVersion9 = 9;

constexpr const char* kAEGPDynamicStreamSuite = "AEGP Dynamic Stream Suite";
constexpr int32_t kAEGPDynamicStreamSuiteVersion2 = 2;
constexpr int32_t kAEGPDynamicStreamSuiteVersion5 = 5;

// Every stream handle obtained is given back with AEGP_DisposeStream, every value with
// AEGP_DisposeStreamValue.
struct AEGP_StreamSuite {
    A_Err (*AEGP_GetNewLayerStream)(AEGP_PluginID plugin_id, AEGP_LayerH layer, AEGP_LayerStream which,
                                    AEGP_StreamRefH* stream);
    // param_index counts the effect's parameters, 0 being its input layer.
    A_Err (*AEGP_GetNewEffectStreamByIndex)(AEGP_PluginID plugin_id, AEGP_EffectRefH effect, A_long param_index,
                                            AEGP_StreamRefH* stream);
    A_Err (*AEGP_DisposeStream)(AEGP_StreamRefH stream);
    A_Err (*AEGP_GetStreamType)(AEGP_StreamRefH stream, AEGP_StreamType* type);
    A_Err (*AEGP_GetNewStreamValue)(AEGP_PluginID plugin_id, AEGP_StreamRefH stream, AEGP_LTimeMode mode,
                                    const A_Time* time, A_Boolean pre_expression, AEGP_StreamValue2* value);
    A_Err (*AEGP_DisposeStreamValue)(AEGP_StreamValue2* value);
    // Sets the value of a stream without keyframes (an effect parameter's, a layer's
    // transform property); the caller still owns `value`.
    A_Err (*AEGP_SetStreamValue)(AEGP_PluginID plugin_id, AEGP_StreamRefH stream, AEGP_StreamValue2* value);
};
using AEGP_StreamSuite4 = AEGP_StreamSuite;
using AEGP_StreamSuite7 = AEGP_StreamSuite;
using AEGP_StreamSuite9 = AEGP_StreamSuite;

struct AEGP_DynamicStreamSuite5 {
    // The layer's root property group.
    A_Err (*AEGP_GetNewStreamRefForLayer)(AEGP_PluginID plugin_id, AEGP_LayerH layer, AEGP_StreamRefH* stream);
    A_Err (*AEGP_GetNumStreamsInGroup)(AEGP_StreamRefH group, A_long* num_streams);
    A_Err (*AEGP_GetDynamicStreamFlags)(AEGP_StreamRefH stream, AEGP_DynStreamFlags* flags);
    A_Err (*AEGP_GetNewStreamRefByIndex)(AEGP_PluginID plugin_id, AEGP_StreamRefH group, A_long index,
                                         AEGP_StreamRefH* stream);
    A_Err (*AEGP_GetNewStreamRefByMatchname)(AEGP_PluginID plugin_id, AEGP_StreamRefH group,
                                             const A_char* match_name, AEGP_StreamRefH* stream);
    A_Err (*AEGP_GetMatchName)(AEGP_StreamRefH stream, A_char match_name[AEGP_MAX_STREAM_MATCH_NAME_SIZE]);
    A_Err (*AEGP_AreDimensionsSeparated)(AEGP_StreamRefH leader, A_Boolean* separated);
    // The one-dimensional stream that carries dimension `dimension` of a separated leader.
    A_Err (*AEGP_GetSeparationFollower)(AEGP_StreamRefH leader, A_short dimension, AEGP_StreamRefH* follower);
    // Sets (`set` non-zero) or clears one flag; only AEGP_DynStreamFlag_HIDDEN can be
    // changed, on an effect parameter's stream.
    A_Err (*AEGP_SetDynamicStreamFlag)(AEGP_StreamRefH stream, AEGP_DynStreamFlags flag, A_Boolean undoable,
                                       A_Boolean set);
};
// Version 2 offers the same functions.
using AEGP_DynamicStreamSuite2 = AEGP_DynamicStreamSuite5;

}  // extern "C"
