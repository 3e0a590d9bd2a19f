// The user-changed-parameter command: linked parameters follow the one the user changed,
// and the panel's buttons act. Which parameters are shown afterwards is the update-UI
// command's business, which the host sends next.
#include <algorithm>
#include <string>

#include "EffectCommands.hpp"
#include "EffectIdentity.hpp"
#include "ParamChanges.hpp"
#include "ParamIndex.hpp"
#include "ParamTable.hpp"
#include "ParamUI.hpp"
#include "ReturnMessage.hpp"
#include "ZarnicPro_Err.hpp"
#include "host_suite_handler.h"
#include "platform.hpp"

namespace {

constexpr A_long kPenFlat = 2;
constexpr A_long kCapButt = 3;
constexpr A_long kColorSolid = 1;
constexpr A_long kColorGradient = 2;
constexpr A_long kWidthModeGraph = 6;

// The effect handle of the command, given back on every path out of it (a missing suite
// throws through here).
class EffectHandle {
public:
    // Takes ownership of whatever handle it is given, including null.
    EffectHandle(const AEGP_EffectSuite3* suite, AEGP_EffectRefH effect) : suite_(suite), effect_(effect) {}
    ~EffectHandle() { release(); }
    EffectHandle(const EffectHandle&) = delete;
    EffectHandle& operator=(const EffectHandle&) = delete;
    AEGP_EffectRefH get() const { return effect_; }
    // Disposes of the handle at most once. A second call, or the destructor after an explicit
    // release, returns no error and does nothing.
    PF_Err release() {
        if (!effect_) return PF_Err_NONE;
        const PF_Err err = suite_->AEGP_DisposeEffect(effect_);
        effect_ = nullptr;
        return err;
    }

private:
    const AEGP_EffectSuite3* suite_;
    AEGP_EffectRefH effect_;
};

// Popup `to` takes the choice of popup `from`, limited to the choices `to` has: the
// five-choice scope's "Individual Dashes" becomes the four-choice scope's last choice.
void copy_popup(PF_ParamDef** params, int from, int to) {
    // The lower bound of 1 keeps the clamp range valid when the table gives a popup zero choices.
    // For example, choice 5 copied into a four-choice popup becomes 4.
    const A_long choices = std::max<A_long>(param_row(to).num_choices, 1);
    params[to]->u.pd.value = std::clamp<A_long>(PopupChoice(params, from), 1, choices);
    MarkChanged(params[to]);
}

// Changing only the collapse flag leaves every other flag of the definition as it was; the change
// is always marked, even when the flag already matched.
void set_collapsed(PF_ParamDef* def, bool collapsed) {
    if (collapsed) {
        def->flags |= PF_ParamFlag_COLLAPSE_TWIRLY;
    } else {
        def->flags &= ~PF_ParamFlag_COLLAPSE_TWIRLY;
    }
    MarkChanged(def);
}

// The width and gradient scope popups come in twins, one with "Individual Dashes": the
// one on show is copied into the other.
void copy_shown_scope(PF_ParamDef** params, int plain, int with_dashes) {
    // With dashes on, the dashes twin is the one on show, so it is the source and the plain popup
    // the target.
    if (params[PARAM_ENABLE_DASHES]->u.bd.value) {
        copy_popup(params, with_dashes, plain);
    } else {
        copy_popup(params, plain, with_dashes);
    }
}

PF_Err open_error_log(PF_OutData* out_data) {
    const std::string path = get_log_path(true);
    // An empty path or a missing file shows a message instead of opening anything; both cases
    // return no error.
    if (!path.empty() && file_exists(path)) {
        open_file_with_default_editor(path);
    } else {
        show_return_message(out_data, "No errors reported yet.");
    }
    return PF_Err_NONE;
}

PF_Err act(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params, AEGP_SuiteHandler& suites,
           AEGP_EffectRefH effect, int index) {
    switch (index) {
        case PARAM_PEN_SHAPE:
            // The two pens' cap popups follow each other; the round pen has no butt cap.
            if (PopupChoice(params, PARAM_PEN_SHAPE) == kPenFlat) {
                copy_popup(params, PARAM_LINE_CAP_ROUND_PEN, PARAM_LINE_CAP);
            } else if (PopupChoice(params, PARAM_LINE_CAP) != kCapButt) {
                copy_popup(params, PARAM_LINE_CAP, PARAM_LINE_CAP_ROUND_PEN);
            }
            return PF_Err_NONE;
        case PARAM_WIDTH_SCOPE:
        case PARAM_WIDTH_SCOPE_DASHES: copy_shown_scope(params, PARAM_WIDTH_SCOPE, PARAM_WIDTH_SCOPE_DASHES); return PF_Err_NONE;
        case PARAM_GRADIENT_SCOPE:
        case PARAM_GRADIENT_SCOPE_DASHES:
            copy_shown_scope(params, PARAM_GRADIENT_SCOPE, PARAM_GRADIENT_SCOPE_DASHES);
            return PF_Err_NONE;
        // Colour modes other than solid and gradient leave the gradient's twirly as it was but
        // still mark it changed.
        case PARAM_COLOR_MODE: {
            PF_ParamDef* gradient = params[PARAM_COLOR_GRADIENT];
            const A_long mode = PopupChoice(params, PARAM_COLOR_MODE);
            if (mode == kColorSolid) set_collapsed(gradient, true);
            if (mode == kColorGradient) set_collapsed(gradient, false);
            MarkChanged(gradient);
            return PF_Err_NONE;
        }
        case PARAM_WIDTH_CONTROL_MODE:
            // The graph's twirly is opened only in graph mode and collapsed in every other mode.
            set_collapsed(params[PARAM_ZARNICNESS_GRAPH], PopupChoice(params, PARAM_WIDTH_CONTROL_MODE) != kWidthModeGraph);
            return PF_Err_NONE;
        case PARAM_GRAPH_POINT_LOCATION:
        case PARAM_GRAPH_POINT_VALUE: return ChangeGraphPoint(in_data, suites, params, index);
        case PARAM_GRADIENT_POINT_LOCATION:
        case PARAM_GRADIENT_POINT_OPACITY: return ChangeGradientStop(in_data, suites, params, index);
        case PARAM_GAMMA_INFO: return ShowGammaInfo(in_data, suites);
        case PARAM_CREATE_NULL: return CreateParentNull(in_data, suites, effect, params);
        case PARAM_SET_LIGHT_NAME_PREFIX:
            return OpenLightNamePrompt(in_data, out_data, params);
        // Only asks the host to refresh the panel, so that the update-UI rules regrey the
        // light-name controls.
        case PARAM_FILTER_LIGHTS_BY_NAME: out_data->out_flags |= PF_OutFlag_REFRESH_UI; return PF_Err_NONE;
        case PARAM_PRODUCT_PAGE: open_file_with_default_editor(kProductPageAddress); return PF_Err_NONE;
        case PARAM_FREE_PLUGINS: open_file_with_default_editor(kFreePluginsAddress); return PF_Err_NONE;
        case PARAM_GET_SUPPORT: open_file_with_default_editor(kSupportAddress); return PF_Err_NONE;
        case PARAM_OPEN_ERROR_LOG: return open_error_log(out_data);
        case PARAM_OPEN_LOG_DIRECTORY: open_file_with_default_editor(get_log_path(false)); return PF_Err_NONE;
        case PARAM_CREATE_TEST_ERROR:
            log_error("Test Error");
            show_return_message(out_data, "Test error written to log.");
            return PF_Err_NONE;
        default:
            // Indices that are neither listed above nor reset buttons change nothing and report no
            // error.
            if (IsResetButton(index)) return ResetParams(in_data, suites, params, index);
            return PF_Err_NONE;
    }
}

}  // namespace

PF_Err UserChangedParam(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params,
                        const PF_UserChangedParamExtra* extra) {
    if (!in_data || !out_data || !params || !extra) return PF_Err_BAD_CALLBACK_PARAM;
    const int index = extra->param_index;
    // Indices outside the parameter table are ignored without an error.
    if (index <= 0 || index >= PARAM_COUNT) return PF_Err_NONE;
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    const AEGP_EffectSuite3* effects = suites.EffectSuite3();
    AEGP_EffectRefH raw = nullptr;
    PF_Err err = suites.PFInterfaceSuite1()->AEGP_GetNewEffectForEffect(0, in_data->effect_ref, &raw);
    // The handle is wrapped before the null check, so a handle returned together with an error is
    // still disposed of, including when a suite throws inside `act`.
    EffectHandle effect(effects, raw);
    if (!raw) return err ? err : PF_Err_BAD_CALLBACK_PARAM;
    // The action runs only when taking the handle succeeded.
    if (!err) err = act(in_data, out_data, params, suites, effect.get(), index);
    // An explicit release captures the disposal's error, after which the destructor has nothing
    // left to do.
    const PF_Err dispose_err = effect.release();
    return err ? err : dispose_err;
}
