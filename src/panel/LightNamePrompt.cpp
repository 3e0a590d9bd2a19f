#include "ArbStringUI.hpp"
#include "ParamChanges.hpp"
#include "ParamIndex.hpp"

PF_Err OpenLightNamePrompt(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params) {
    return StringArb_OpenPrompt(in_data, out_data, params, PARAM_LIGHT_NAME_PREFIX, "Enter light name prefix");
}
