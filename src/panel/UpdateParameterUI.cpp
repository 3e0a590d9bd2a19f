// The update-parameters-UI command: which parameters the panel shows and which it greys,
// from the values of the others. Every host call is chained: after the first error no
// further rule runs, but the graph's points are still freed and the effect handle given
// back.
#include <vector>

#include "ArbGraph.hpp"
#include "EffectCommands.hpp"
#include "ParamIndex.hpp"
#include "ParamUI.hpp"
#include "host_suite_handler.h"

namespace {

constexpr int kWidthModeNone = 1;
constexpr int kWidthModeStartMiddleEnd = 4;
constexpr int kWidthModeGraph = 6;
constexpr int kPenRound = 1;
constexpr int kPenFlat = 2;
constexpr int kPenSphere = 3;
constexpr int kColorSolid = 1;
constexpr int kColorGradient = 2;
constexpr int kCapRound = 1;
constexpr int kCapButt = 3;
constexpr int kJoinRound = 2;
constexpr int kJoinBevel = 3;
constexpr int kGammaModeAuto = 1;
constexpr int kGammaModeCustom = 2;
constexpr int kTrimIndividually = 2;
constexpr int kInputMaskNone = 4;

// The gradient controls, in the order they are hidden and shown together.
constexpr int kGradientControls[] = {
    PARAM_COLOR_GRADIENT,   PARAM_GRADIENT_PRESETS, PARAM_GRADIENT_POINT_LOCATION,
    PARAM_GRADIENT_POINT_OPACITY, PARAM_GRADIENT_BLENDING, PARAM_HUE_SHIFT,
    PARAM_GRADIENT_CYCLE,   PARAM_GRADIENT_REPEAT,  PARAM_GRADIENT_REPEAT_MODE,
};

// A newly applied instance: "Sentinel Init" is set through its stream and the gradient
// re-sent with its twirly open, all as one undo step. The group, once begun, is always
// ended, so a failure inside cannot leave the host's undo history open.
PF_Err MarkFirstUpdate(PF_InData* in_data, AEGP_SuiteHandler& suites, AEGP_EffectRefH effect, PF_ParamDef** params) {
    const AEGP_UtilitySuite11* utility = suites.UtilitySuite11();
    PF_Err err = utility->AEGP_StartUndoGroup("");
    if (err) return err;
    const AEGP_StreamSuite9* streams = suites.StreamSuite9();
    AEGP_StreamRefH stream = nullptr;
    err = streams->AEGP_GetNewEffectStreamByIndex(0, effect, PARAM_SENTINEL_INIT, &stream);
    if (!err && stream) {
        AEGP_StreamValue2 value{};
        value.streamH = stream;
        value.val.one_d = 1.0;
        err = streams->AEGP_SetStreamValue(0, stream, &value);
    }
    if (!err) {
        PF_ParamDef gradient = *params[PARAM_COLOR_GRADIENT];
        gradient.flags = PF_ParamFlag_SKIP_REVEAL_WHEN_UNHIDDEN;
        err = suites.ParamUtilsSuite3()->PF_UpdateParamUI(in_data->effect_ref, PARAM_COLOR_GRADIENT, &gradient);
    }
    if (stream) {
        const PF_Err dispose_err = streams->AEGP_DisposeStream(stream);
        if (!err) err = dispose_err;
    }
    const PF_Err end_err = utility->AEGP_EndUndoGroup();
    return err ? err : end_err;
}

}  // namespace

// Runs every visibility and enablement rule on each call. It reads the current values from
// `params` and leaves the effect handle it took freed before returning.
PF_Err UpdateParameterUI(PF_InData* in_data, PF_OutData* /*out_data*/, PF_ParamDef** params) {
    if (!in_data || !params) return PF_Err_BAD_CALLBACK_PARAM;
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    // Every suite is acquired before the effect handle is taken, so that a missing one
    // (thrown) cannot leave the handle with the effect.
    suites.EffectSuite3();
    suites.LayerSuite11();
    suites.StreamSuite7();
    suites.StreamSuite9();
    suites.DynamicStreamSuite2();
    suites.ParamUtilsSuite3();
    suites.UtilitySuite11();
    suites.HandleSuite1();
    AEGP_EffectRefH effect = nullptr;
    // The effect handle taken here is owned by this call and is disposed of at the end. An error
    // with a handle still returned goes on to that disposal without running any rule.
    PF_Err err = suites.PFInterfaceSuite1()->AEGP_GetNewEffectForEffect(0, in_data->effect_ref, &effect);
    // Without a handle there is nothing to free, so the call returns at once, with the host's
    // error or a bad-parameter error when the host gave neither.
    if (!effect) return err ? err : PF_Err_BAD_CALLBACK_PARAM;
    AEGP_LayerH layer = nullptr;
    // The layer is asked for only once the handle came without error; on failure `layer` stays
    // null and every later rule is skipped.
    if (!err) err = suites.PFInterfaceSuite1()->AEGP_GetEffectLayer(in_data->effect_ref, &layer);

    // Both helpers check `err` before calling, so the first failing call stops every later hide
    // and disable while the code around them still runs.
    const auto hide = [&](int index, bool hidden) {
        if (!err) err = HideParam(in_data, &suites, &effect, params, index, hidden ? 1 : 0);
    };
    const auto disable = [&](int index, bool disabled) {
        if (!err) err = DisableParam(in_data, &suites, params, index, disabled ? 1 : 0);
    };
    // Reads a checkbox value; any non-zero value counts as on.
    const auto on = [&](int index) { return params[index]->u.bd.value != 0; };

    // An instance whose sentinel checkbox is still off gets the one-time setup. That setup sets
    // the sentinel's stream to 1, so later calls skip it.
    if (!err && !on(PARAM_SENTINEL_INIT)) err = MarkFirstUpdate(in_data, suites, effect, params);

    AEGP_ObjectType type = AEGP_ObjectType_NONE;
    if (!err) err = suites.LayerSuite11()->AEGP_GetLayerObjectType(layer, &type);
    // Text and vector layers hide the mask controls. If the type query failed, `type` stays NONE,
    // but the hides are skipped anyway because `err` is set.
    const bool outline_layer = type == AEGP_ObjectType_TEXT || type == AEGP_ObjectType_VECTOR;
    hide(PARAM_MASK, outline_layer);
    hide(PARAM_USE_ALL_MASKS, outline_layer);

    const A_long m = PopupChoice(params, PARAM_WIDTH_CONTROL_MODE);
    const A_long p = PopupChoice(params, PARAM_PEN_SHAPE);
    const A_long c = PopupChoice(params, PARAM_COLOR_MODE);
    const bool dashes = on(PARAM_ENABLE_DASHES);
    const bool light_paths = on(PARAM_USE_LIGHT_MOTION_PATHS);
    // With mode 4 the start, middle and end multipliers and the easing are shown and the graph
    // controls hidden. Mode 6 shows only the graph controls, and mode 1 hides both sets. Any other
    // mode shows start, end and easing without middle.
    const bool constant_or_graph = m == kWidthModeNone || m == kWidthModeGraph;

    hide(PARAM_MULTIPLIER_START, constant_or_graph);
    hide(PARAM_MULTIPLIER_MIDDLE, m != kWidthModeStartMiddleEnd);
    hide(PARAM_MULTIPLIER_END, constant_or_graph);
    hide(PARAM_WIDTH_EASING, constant_or_graph);
    hide(PARAM_ZARNICNESS_GRAPH, m != kWidthModeGraph);
    hide(PARAM_GRAPH_POINT_LOCATION, m != kWidthModeGraph);
    hide(PARAM_GRAPH_POINT_VALUE, m != kWidthModeGraph);

    // The points are read whatever happened before, and freed with the vector.
    const std::vector<ArbGraphPt> points =
        CreateGraphStdVecFromArb(suites.HandleSuite1(), params[PARAM_ZARNICNESS_GRAPH]->u.arb_d.value);
    // An empty or unreadable graph gives n = 0, which disables both point editors below.
    const A_long n = static_cast<A_long>(points.size());
    const A_long s = params[PARAM_GRAPH_PT_SELECT]->u.sd.value;
    // Only inner points can move along the stroke. With n = 5, location is enabled for s = 1, 2 or
    // 3, while the first and last points keep their x.
    disable(PARAM_GRAPH_POINT_LOCATION, !(s > 0 && s < n - 1));
    // The value can be edited for any selected point from 0 to n - 1; a negative selection
    // disables it.
    disable(PARAM_GRAPH_POINT_VALUE, !(s >= 0 && s < n));

    // The two scope twins are never both shown: the dashes setting picks one. Width mode 1 hides
    // both.
    hide(PARAM_WIDTH_SCOPE, m == kWidthModeNone || dashes);
    hide(PARAM_WIDTH_SCOPE_DASHES, m == kWidthModeNone || !dashes);

    for (int index : kGradientControls) hide(index, c != kColorGradient);
    hide(PARAM_SOLID_COLOR, c != kColorSolid);
    // The gradient scope twins follow the same dashes rule, but any colour mode other than solid
    // keeps one of them on show.
    hide(PARAM_GRADIENT_SCOPE, c == kColorSolid || dashes);
    hide(PARAM_GRADIENT_SCOPE_DASHES, c == kColorSolid || !dashes);

    // The gamma group stays visible but greyed for solid colour, unlike the gradient controls,
    // which are hidden.
    for (int index : {PARAM_GAMMA_GROUP_START, PARAM_GAMMA_MODE, PARAM_GAMMA_FACTOR, PARAM_GAMMA_INFO})
        disable(index, c == kColorSolid);

    const bool sphere = p == kPenSphere;
    disable(PARAM_USE_LIGHT_MOTION_PATHS, !sphere);
    // The mask popup is greyed when light motion paths or all masks are in use, since either
    // overrides a single chosen mask.
    disable(PARAM_MASK, light_paths || on(PARAM_USE_ALL_MASKS));
    disable(PARAM_USE_ALL_MASKS, light_paths);
    disable(PARAM_PARENT_LAYER, light_paths || !sphere);
    disable(PARAM_CREATE_NULL, light_paths || !sphere);
    disable(PARAM_FILTER_LIGHTS_BY_NAME, !(sphere && light_paths));
    const bool filter = sphere && light_paths && on(PARAM_FILTER_LIGHTS_BY_NAME);
    disable(PARAM_SET_LIGHT_NAME_PREFIX, !filter);
    disable(PARAM_LIGHT_NAME_PREFIX, !filter);

    // These two stay hidden whatever the rules above decided; the disable calls earlier still set
    // their greyed state.
    hide(PARAM_PARENT_LAYER, true);
    hide(PARAM_ANCHOR_POINT, true);

    const A_long flat_cap = PopupChoice(params, PARAM_LINE_CAP);
    const A_long round_cap = PopupChoice(params, PARAM_LINE_CAP_ROUND_PEN);
    const A_long join = PopupChoice(params, PARAM_LINE_JOIN);
    hide(PARAM_LINE_CAP_ROUND_PEN, p == kPenFlat || sphere);
    hide(PARAM_LINE_CAP, p == kPenRound || sphere);
    // The cap limit is only shown for a cap that needs it. A round pen with a round cap, a flat
    // pen with a butt cap, or the sphere pen hides it.
    hide(PARAM_CAP_LIMIT, sphere || (p == kPenRound && round_cap == kCapRound) || (p == kPenFlat && flat_cap == kCapButt));
    hide(PARAM_LINE_JOIN, sphere);
    // The join limit is likewise hidden for the sphere pen, for a round pen with a round or bevel
    // join, and for a flat pen with a bevel join.
    hide(PARAM_JOIN_LIMIT, sphere || (p == kPenRound && (join == kJoinRound || join == kJoinBevel)) ||
                               (p == kPenFlat && join == kJoinBevel));

    const A_long gamma_mode = PopupChoice(params, PARAM_GAMMA_MODE);
    hide(PARAM_GAMMA_FACTOR, gamma_mode != kGammaModeCustom);
    hide(PARAM_GAMMA_INFO, gamma_mode != kGammaModeAuto);

    hide(PARAM_TRIM_TIME_OFFSET, PopupChoice(params, PARAM_TRIM_MULTIPLE_PATHS) == kTrimIndividually);

    // Greys every parameter whose index lies between the two ends, so the dash controls must stay
    // contiguous in the index table.
    for (int index = PARAM_DASH; index <= PARAM_DASH_MULTIPLIER; ++index) disable(index, !dashes);

    const bool repeater = on(PARAM_ENABLE_REPEATER);
    // The repeater block is greyed as one index range; the Z position additionally needs the
    // sphere pen.
    for (int index = PARAM_TOTAL_COPIES; index <= PARAM_RESET_TRANSFORM; ++index) disable(index, !repeater);
    disable(PARAM_POSITION_Z, !repeater || !sphere);

    // These group starts and ends are always hidden, and the two starts are also greyed.
    for (int index : {PARAM_USING_COMP_CENTER_GROUP_START, PARAM_USING_COMP_CENTER_GROUP_END,
                      PARAM_XY_OFFSET_GROUP_START, PARAM_XY_OFFSET_GROUP_END})
        hide(index, true);
    disable(PARAM_USING_COMP_CENTER_GROUP_START, true);
    disable(PARAM_XY_OFFSET_GROUP_START, true);

    disable(PARAM_ORIGIN_X, !repeater);
    disable(PARAM_ORIGIN_Y, !repeater);

    disable(PARAM_REVERSE_DRAW_ORDER, sphere);
    disable(PARAM_INVERT_MASK, PopupChoice(params, PARAM_INPUT_MASK) == kInputMaskNone);

    // Whole index ranges are hidden, from compositing through debug and the deprecated group, so
    // parameters added inside these ranges are hidden too.
    for (int index = PARAM_COMPOSITING_GROUP_START; index <= PARAM_DEBUG_GROUP_END; ++index) hide(index, true);
    hide(PARAM_GRAPH_PT_SELECT, true);
    hide(PARAM_GRADIENT_PT_SELECT, true);
    for (int index = PARAM_DEPRECATED_GROUP_START; index <= PARAM_DEPRECATED_GROUP_END; ++index) hide(index, true);

    // The handle is disposed of even after an error, and an earlier error takes precedence over
    // the disposal's result.
    const PF_Err dispose_err = suites.EffectSuite3()->AEGP_DisposeEffect(effect);
    return err ? err : dispose_err;
}
