// The ten reset buttons: each restores a range of the panel's parameters to their
// declared defaults as one undo step.
#include <iterator>

#include "ArbGradient.hpp"
#include "ParamChanges.hpp"
#include "ParamIndex.hpp"
#include "UndoGroup.hpp"
#include "host_suite_handler.h"

namespace {

struct ResetRange {
    int button;
    int first, last;
};

constexpr ResetRange kResetRanges[] = {
    {PARAM_RESET_WIDTH, PARAM_WIDTH_CONTROL_MODE, PARAM_RESET_WIDTH},
    {PARAM_RESET_PEN_STYLE, PARAM_PEN_SHAPE, PARAM_RESET_PEN_STYLE},
    {PARAM_RESET_COLOR, PARAM_COLOR_MODE, PARAM_RESET_COLOR},
    {PARAM_RESET_GAMMA, PARAM_GAMMA_MODE, PARAM_RESET_GAMMA},
    {PARAM_RESET_TRIM_PATHS, PARAM_TRIM_START, PARAM_RESET_TRIM_PATHS},
    {PARAM_RESET_DASHES, PARAM_ENABLE_DASHES, PARAM_RESET_DASHES},
    {PARAM_RESET_STYLE, PARAM_TOTAL_COPIES, PARAM_REPEATER_GRADIENT_CYCLE},
    {PARAM_RESET_TRANSFORM, PARAM_POSITION_X, PARAM_ORIGIN_Z},
    {PARAM_RESET_REPEATER, PARAM_ENABLE_REPEATER, PARAM_RESET_REPEATER},
    {PARAM_RESET_COMPOSITING, PARAM_REVERSE_DRAW_ORDER, PARAM_RESET_COMPOSITING},
};

const ResetRange* range_of(int button) {
    for (const ResetRange& r : kResetRanges)
        if (r.button == button) return &r;
    return nullptr;
}

// One parameter back to its default. Values without a default of their own (layers,
// paths, arbitrary data, groups, buttons) are left alone, except the colour gradient,
// which opens again with the default gradient.
PF_Err reset_one(AEGP_SuiteHandler& suites, PF_ParamDef* def, int index) {
    if (def->ui_flags & PF_PUI_STD_CONTROL_ONLY) return PF_Err_NONE;
    PF_ParamDefUnion& u = def->u;
    switch (def->param_type) {
        case PF_Param_SLIDER: u.sd.value = u.sd.dephault; break;
        case PF_Param_FIX_SLIDER: u.fd.value = u.fd.dephault; break;
        case PF_Param_ANGLE: u.ad.value = u.ad.dephault; break;
        case PF_Param_COLOR: u.cd.value = u.cd.dephault; break;
        case PF_Param_CHECKBOX: u.bd.value = u.bd.dephault; break;
        case PF_Param_POINT:
            u.td.x_value = u.td.x_dephault;
            u.td.y_value = u.td.y_dephault;
            break;
        case PF_Param_POPUP: u.pd.value = u.pd.dephault; break;
        case PF_Param_FLOAT_SLIDER: u.fs_d.value = static_cast<double>(u.fs_d.dephault); break;
        case PF_Param_ARBITRARY_DATA: {
            if (index != PARAM_COLOR_GRADIENT) return PF_Err_NONE;
            const PF_Err err = Replace_Arb_Gradient(suites.HandleSuite1(), &u.arb_d.value,
                                                    static_cast<uint32_t>(defaultGrad.size()), defaultGrad.data());
            def->uu.change_flags = PF_ChangeFlag_CHANGED_VALUE;
            def->flags &= ~PF_ParamFlag_COLLAPSE_TWIRLY;
            return err;
        }
        default: return PF_Err_NONE;
    }
    MarkChanged(def);
    return PF_Err_NONE;
}

}  // namespace

bool IsResetButton(int index) { return range_of(index) != nullptr; }

PF_Err ResetParams(PF_InData* in_data, AEGP_SuiteHandler& suites, PF_ParamDef** params, int button) {
    const ResetRange* range = range_of(button);
    if (!range) return PF_Err_NONE;
    const PF_ParamUtilsSuite3* param_utils = suites.ParamUtilsSuite3();
    UndoGroup group(suites.UtilitySuite11(), "Zarnic Pro Reset Param");
    // The values are restored even when the group could not be begun.
    PF_Err err = group.start_error();
    for (int index = range->first; index <= range->last; ++index) {
        const PF_Err reset_err = reset_one(suites, params[index], index);
        if (!err) err = reset_err;
    }
    // The walk cleared the gradient's selection, so its point sliders have nothing to act on.
    if (button == PARAM_RESET_COLOR) {
        for (int index : {PARAM_GRADIENT_POINT_LOCATION, PARAM_GRADIENT_POINT_OPACITY}) {
            if (err) break;
            PF_ParamDef copy = *params[index];
            copy.ui_flags |= PF_PUI_DISABLED;
            err = param_utils->PF_UpdateParamUI(in_data->effect_ref, index, &copy);
        }
    }
    const PF_Err end_err = group.end();
    return err ? err : end_err;
}
