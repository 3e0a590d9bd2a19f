// The handlers of the commands the entry point dispatches. Each returns the command's
// result; a missing host suite arrives as a thrown integer, which the dispatcher returns.
#pragma once

#include "host_effect.h"

struct PF_ArbParamsExtra;
struct PF_EventExtra;
struct PF_UserChangedParamExtra;
struct PF_PreRenderExtra;
struct PF_SmartRenderExtra;

// The whole command table: every command's handler runs inside one guard, so that nothing
// thrown below a command reaches the host.
PF_Err RunEffectCommand(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                        PF_LayerDef* output, void* extra);

PF_Err About(PF_InData* in_data, PF_OutData* out_data);
PF_Err GlobalSetup(PF_InData* in_data, PF_OutData* out_data);
PF_Err GlobalSetdown(PF_InData* in_data);
PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data);
PF_Err SequenceSetup(PF_InData* in_data, PF_OutData* out_data);
PF_Err SequenceSetdown(PF_InData* in_data, PF_OutData* out_data);
PF_Err QueryDynamicFlags(PF_InData* in_data, PF_OutData* out_data);
// Custom-UI events of the Effect Controls panel, to the control of the event's parameter.
PF_Err HandleEvent(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params, PF_LayerDef* output,
                   PF_EventExtra* extra);
// Shows, hides, enables and disables the parameters from the others' values.
PF_Err UpdateParameterUI(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params);
// Keeps linked parameters in step with the one the user changed, and runs the buttons.
PF_Err UserChangedParam(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params,
                        const PF_UserChangedParamExtra* extra);

// The SmartFX commands. The dispatcher calls them only while the global data (the GPU
// context) exists.
PF_Err PreRender(PF_InData* in_data, PF_OutData* out_data, PF_PreRenderExtra* extra);
PF_Err SmartRender(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra);
