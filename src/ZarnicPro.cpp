// The plug-in's exported entry points.
#include "host_effect.h"

PF_EXPORT PF_Err PluginDataEntryFunction2(PF_PluginDataPtr plugin_data, PF_PluginDataCB2 callback,
                                          SPBasicSuite* /*basic*/, const A_char* /*host_name*/,
                                          const A_char* /*host_version*/) {
    if (!callback) return PF_Err_INVALID_CALLBACK;
    constexpr A_long kind = ('e' << 24) | ('F' << 16) | ('K' << 8) | 'T';
    return callback(plugin_data, "Zarnic Pro", "VOXAZARNICPRO", "Velquor", "EffectMain", kind, 13, 29, 8,
                    "https://velquor.example/support");
}

PF_EXPORT PF_Err EffectMain(PF_Cmd /*cmd*/, PF_InData* /*in_data*/, PF_OutData* /*out_data*/,
                            PF_ParamDef* /*params*/[], PF_LayerDef* /*output*/, void* /*extra*/) {
    // Commands are wired as their handlers are built; every command succeeds for now.
    return PF_Err_NONE;
}
