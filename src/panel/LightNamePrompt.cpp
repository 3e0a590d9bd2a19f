#include "ArbStringUI.hpp"
#include "EffectIdentity.hpp"
#include "ParamChanges.hpp"
#include "ParamIndex.hpp"

PF_Err OpenLightNamePrompt(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params) {
    // The one host where the effect steps aside gets no prompt.
    if (in_data->appl_id == kPremiereApplId) return PF_Err_NONE;
    return StringArb_OpenPrompt(in_data, out_data, params, PARAM_LIGHT_NAME_PREFIX, "Enter light name prefix");
}
