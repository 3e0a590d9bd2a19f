/*
 * Hides through the effect stream's dynamic flag and then re-sends a copy of the definition;
 * disables by editing only a copy's ui_flags before re-sending it, so params itself never changes.
 * PopupChoice takes its bound from the parameter table.
 */
#include "ParamUI.hpp"

#include <algorithm>

#include "ParamTable.hpp"
#include "host_suite_handler.h"

PF_Err HideParam(PF_InData* in_data, AEGP_SuiteHandler* suites, AEGP_EffectRefH* effect, PF_ParamDef** params,
                 int index, unsigned char hide) {
    if (!effect) return PF_Err_NONE;
    const AEGP_StreamSuite7* streams = suites->StreamSuite7();
    const AEGP_DynamicStreamSuite2* dynamic = suites->DynamicStreamSuite2();
    AEGP_StreamRefH stream = nullptr;
    PF_Err err = streams->AEGP_GetNewEffectStreamByIndex(0, *effect, index, &stream);
    // A null stream without an error returns 0 with nothing changed.
    if (err || !stream) return err;
    AEGP_DynStreamFlags flags = 0;
    err = dynamic->AEGP_GetDynamicStreamFlags(stream, &flags);
    const bool hidden = (flags & AEGP_DynStreamFlag_HIDDEN) != 0;
    // A failed flag read skips the change, but the stream is still disposed of below.
    if (!err && hidden != (hide != 0)) {
        err = dynamic->AEGP_SetDynamicStreamFlag(stream, AEGP_DynStreamFlag_HIDDEN, 0, hide != 0);
        if (!err) {
            PF_ParamDef copy = *params[index];
            err = suites->ParamUtilsSuite3()->PF_UpdateParamUI(in_data->effect_ref, index, &copy);
        }
    }
    const PF_Err dispose_err = streams->AEGP_DisposeStream(stream);
    // A disposal error surfaces only when every earlier step succeeded.
    return err ? err : dispose_err;
}

PF_Err DisableParam(PF_InData* in_data, AEGP_SuiteHandler* suites, PF_ParamDef** params, int index,
                    unsigned char disable) {
    PF_ParamDef copy = *params[index];
    if (disable) {
        copy.ui_flags |= PF_PUI_DISABLED;
    } else {
        copy.ui_flags &= ~PF_PUI_DISABLED;
    }
    return suites->ParamUtilsSuite3()->PF_UpdateParamUI(in_data->effect_ref, index, &copy);
}

A_long PopupChoice(PF_ParamDef** params, int index) {
    // A declared count below 1 counts as 1, so the clamp's bounds stay ordered; with 5 choices, 7
    // reads as 5 and 0 as 1.
    const A_long choices = std::max<A_long>(param_row(index).num_choices, 1);
    return std::clamp<A_long>(params[index]->u.pd.value, 1, choices);
}
