// The plug-in's exported entry points.
#include "EffectCommands.hpp"
#include "EffectIdentity.hpp"

// Hands the identity constants to the host's registration callback; the basic suite and host name
// and version go unused.
PF_EXPORT PF_Err PluginDataEntryFunction2(PF_PluginDataPtr plugin_data, PF_PluginDataCB2 callback,
                                          SPBasicSuite* /*basic*/, const A_char* /*host_name*/,
                                          const A_char* /*host_version*/) {
    if (!callback) return PF_Err_INVALID_CALLBACK;
    return callback(plugin_data, kEffectName, kEffectMatchName, kEffectCategory, kEffectEntryPoint, kEffectKind,
                    kEffectApiVersionMajor, kEffectApiVersionMinor, kEffectReservedInfo, kSupportAddress);
}

// Every command goes to RunEffectCommand with its arguments unchanged.
PF_EXPORT PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                            PF_LayerDef* output, void* extra) {
    return RunEffectCommand(cmd, in_data, out_data, params, output, extra);
}
