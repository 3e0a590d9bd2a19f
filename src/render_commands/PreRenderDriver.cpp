#include "PreRenderDriver.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ParamIndex.hpp"
#include "ParamTable.hpp"
#include "LeftOutCopies.hpp"
#include "PathOrder.hpp"
#include "PreRenderHandoff.hpp"
#include "RepeaterCopies.hpp"
#include "ReturnMessage.hpp"
#include "ScreenTransforms.hpp"
#include "WidthProfile.hpp"
#include "ZarnicPro_Err.hpp"
#include "host_param_suites.h"
#include "host_suite_scoper.h"
#include "pre_render.hpp"
#include "texture_limit.hpp"
#include "timer.hpp"

namespace {

// The renderer's rectangles in the host's type and back (the same four sides, in the same order).
PF_LRect host_rect(const renderer::IntRect& r) { return {r.left, r.top, r.right, r.bottom}; }
renderer::IntRect renderer_rect(const PF_LRect& r) { return {r.left, r.top, r.right, r.bottom}; }

constexpr A_long kSpherePen = 3;
constexpr A_long kRoundPen = 1;
constexpr size_t kMaxLightPrefix = 63;

// One command's view of the host: its callbacks, suites and the first error met. Once err
// is set no further checkout or host query runs; check-ins still do.
struct Frame {
    PF_InData* in_data;
    PF_PreRenderExtra* extra;
    const PF_AngleParamSuite1* angles;
    PF_Err err = PF_Err_NONE;

    void keep(PF_Err e) {
        if (!err) err = e;
    }
    void mix_in(const void* bytes, size_t size) const {
        if (extra->cb->GuidMixInPtr) extra->cb->GuidMixInPtr(in_data->effect_ref, static_cast<A_u_long>(size), bytes);
    }
    // Checks the parameter out at a time into `def` and in again at once; the value block
    // stays readable. Skipped once err is set.
    void checkout(int index, A_long time, PF_ParamDef& def) {
        if (err) return;
        PF_InteractCallbacks& inter = in_data->inter;
        if (!inter.checkout_param || !inter.checkin_param) {
            keep(PF_Err_INVALID_CALLBACK);
            return;
        }
        keep(inter.checkout_param(in_data->effect_ref, index, time, in_data->time_step, in_data->time_scale, &def));
        keep(inter.checkin_param(in_data->effect_ref, &def));
    }
    // An angle parameter in degrees; 0 once err is set.
    double angle(const PF_ParamDef& def) {
        if (err) return 0.0;
        PF_FpLong value = 0.0;
        keep(angles->PF_GetFloatingPointValueFromAngleDef(in_data->effect_ref, &def, &value));
        return err ? 0.0 : value;
    }
};

double fs(const PF_ParamDef* p, int index) { return p[index].u.fs_d.value; }
A_long popup(const PF_ParamDef* p, int index) { return p[index].u.pd.value; }
bool checkbox(const PF_ParamDef* p, int index) { return p[index].u.bd.value != 0; }

// Up to the first 0 and at most 63 characters of the light-name text, read under a lock of
// its handle; nothing when it cannot be read. Its checkout's and check-in's errors count.
std::string read_light_prefix(Frame& frame) {
    std::string prefix;
    if (frame.err) return prefix;
    PF_InData* in = frame.in_data;
    PF_ParamDef def{};
    if (!in->inter.checkout_param || !in->inter.checkin_param) {
        frame.keep(PF_Err_INVALID_CALLBACK);
        return prefix;
    }
    const PF_Err out_err = in->inter.checkout_param(in->effect_ref, PARAM_LIGHT_NAME_PREFIX, in->current_time,
                                                    in->time_step, in->time_scale, &def);
    PF_Handle handle = def.u.arb_d.value;
    if (!out_err && handle && in->utils && in->utils->host_lock_handle) {
        // The stored text is 64 bytes; a shorter block is read only as far as it goes.
        const uint64_t size = in->utils->host_get_handle_size ? in->utils->host_get_handle_size(handle) : 0;
        if (const auto* text = static_cast<const char*>(in->utils->host_lock_handle(handle))) {
            const size_t limit = static_cast<size_t>(std::min<uint64_t>(size, kMaxLightPrefix));
            prefix.assign(text, std::find(text, text + limit, '\0'));
            in->utils->host_unlock_handle(handle);
        }
    }
    frame.keep(out_err);
    frame.keep(in->inter.checkin_param(in->effect_ref, &def));
    return prefix;
}

PF_LRect unite(const PF_LRect& a, const PF_LRect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// Trims when trimming simultaneously: each path's start and end at its own time, the
// offset of the current time.
std::vector<renderer::Trim> simultaneous_trims(Frame& frame, const std::vector<A_long>& times, double offset_turns) {
    std::vector<renderer::Trim> trims;
    trims.reserve(times.size());
    for (A_long time : times) {
        PF_ParamDef start{}, end{};
        frame.checkout(PARAM_TRIM_START, time, start);
        frame.checkout(PARAM_TRIM_END, time, end);
        trims.push_back({start.u.fs_d.value / 100.0, end.u.fs_d.value / 100.0, offset_turns});
    }
    return trims;
}

// The parameters at the current time, except the arbitrary-data ones, which are checked out
// where they are read.
std::vector<PF_ParamDef> checkout_params(Frame& frame) {
    std::vector<PF_ParamDef> params(PARAM_COUNT);
    for (int i = 1; i < PARAM_COUNT; ++i) {
        if (i == PARAM_ZARNICNESS_GRAPH || i == PARAM_LIGHT_NAME_PREFIX || i == PARAM_COLOR_GRADIENT) continue;
        frame.checkout(i, frame.in_data->current_time, params[static_cast<size_t>(i)]);
    }
    return params;
}

// The pen and its caps and joins; the sphere pen has no cap.
void read_pen(const PF_ParamDef* params, renderer::PreRenderInput& input) {
    const A_long pen = popup(params, PARAM_PEN_SHAPE);
    if (pen == kSpherePen) {
        input.pen_shape = PenShape::Sphere;
        input.cap = static_cast<renderer::LineCap>(0);
    } else if (pen == kRoundPen) {
        input.pen_shape = PenShape::Round;
        input.cap = static_cast<renderer::LineCap>(popup(params, PARAM_LINE_CAP_ROUND_PEN));
    } else {
        input.pen_shape = PenShape::Flat;
        input.cap = static_cast<renderer::LineCap>(popup(params, PARAM_LINE_CAP));
    }
    input.cap_limit = fs(params, PARAM_CAP_LIMIT);
    input.join = static_cast<renderer::LineJoin>(popup(params, PARAM_LINE_JOIN));
    input.join_limit = fs(params, PARAM_JOIN_LIMIT);
    input.trim_multiple_paths = static_cast<renderer::TrimMultiplePaths>(popup(params, PARAM_TRIM_MULTIPLE_PATHS));
}

// What decides how the paths are acquired and repeated.
struct PathSettings {
    bool sphere = false;
    bool light_paths = false;
    bool repeater_on = false;
    A_long copies = 1;
    double ds = 0.0;  // the horizontal downsampling
};

// The settings, with a copy count or downsampling that did not come from the host refused.
PathSettings read_path_settings(Frame& frame, const PF_ParamDef* params) {
    PF_InData* in_data = frame.in_data;
    PathSettings settings;
    settings.sphere = popup(params, PARAM_PEN_SHAPE) == kSpherePen;
    settings.light_paths = settings.sphere && checkbox(params, PARAM_USE_LIGHT_MOTION_PATHS);
    settings.repeater_on = checkbox(params, PARAM_ENABLE_REPEATER);
    settings.copies = params[PARAM_TOTAL_COPIES].u.sd.value;
    if (!frame.err && settings.repeater_on && (settings.copies < 1 || settings.copies > kMaxTotalCopies)) {
        log_error("PreRender: \"Total Copies\" " + std::to_string(settings.copies) + " is outside 1 to " +
                      std::to_string(kMaxTotalCopies),
                  in_data);
        frame.keep(PF_Err_INTERNAL_STRUCT_DAMAGED);
    }
    settings.ds = in_data->downsample_x.den
                      ? static_cast<double>(in_data->downsample_x.num) / in_data->downsample_x.den
                      : 0.0;
    if (!frame.err && !(settings.ds > 0.0 && std::isfinite(settings.ds))) {
        log_error("PreRender: the horizontal downsampling " + std::to_string(in_data->downsample_x.num) + "/" +
                      std::to_string(in_data->downsample_x.den) + " is not a scale",
                  in_data);
        frame.keep(PF_Err_INTERNAL_STRUCT_DAMAGED);
    }
    return settings;
}

// What path acquisition reads the frame's paths with; the light-name prefix is read here.
PathRequest path_request(Frame& frame, AEGP_SuiteHandler& suites, PF_ParamDef* params, const PathSettings& settings,
                         PathExtractionWarnings& warnings) {
    PathRequest request;
    request.in_data = frame.in_data;
    request.extra = frame.extra;
    request.suites = &suites;
    request.params = params;
    if (!checkbox(params, PARAM_USE_ALL_MASKS)) request.mask = static_cast<PF_PathID>(params[PARAM_MASK].u.path_d.path_id);
    request.sphere = settings.sphere;
    request.light_paths = settings.light_paths;
    if (settings.light_paths && checkbox(params, PARAM_FILTER_LIGHTS_BY_NAME)) request.light_prefix = read_light_prefix(frame);
    request.warnings = &warnings;
    return request;
}

// Where the paths of every repeater copy go; the rotation angles are read here.
PlacementRequest placement_request(Frame& frame, const PF_ParamDef* params, const PathSettings& settings) {
    PF_InData* in_data = frame.in_data;
    PlacementRequest request;
    repeater::PlacementValues& values = request.values;
    values.sphere = settings.sphere;
    values.light_paths = settings.light_paths;
    values.ds = settings.ds;
    values.scene_scale = fs(params, PARAM_SCENE_SCALE);
    values.layer_width = in_data->width;
    values.layer_height = in_data->height;
    values.origin = {fs(params, PARAM_ORIGIN_X), fs(params, PARAM_ORIGIN_Y), fs(params, PARAM_ORIGIN_Z)};
    values.position = {fs(params, PARAM_POSITION_X), fs(params, PARAM_POSITION_Y), fs(params, PARAM_POSITION_Z)};
    values.rotation.x = frame.angle(params[PARAM_ROTATION_X]);
    values.rotation.y = frame.angle(params[PARAM_ROTATION_Y]);
    values.rotation.z = frame.angle(params[PARAM_ROTATION_Z]);
    values.scale = {fs(params, PARAM_SCALE_X), fs(params, PARAM_SCALE_Y), fs(params, PARAM_SCALE_Z)};
    request.widths = {fs(params, PARAM_STROKE_WIDTH), fs(params, PARAM_REPEATER_WIDTH_PERCENT),
                      fs(params, PARAM_REPEATER_WIDTH_OFFSET)};
    request.reverse_path_direction = checkbox(params, PARAM_REVERSE_PATH_DIRECTION);
    request.repeater_on = settings.repeater_on;
    request.total_copies = settings.copies;
    request.interval = fs(params, PARAM_PATH_OFFSET_INTERVAL);
    request.current_time = in_data->current_time;
    request.time_scale = in_data->time_scale;
    return request;
}

// Whether one of the effect's parameters holds keyframes; also when that cannot be asked (a
// host without the suites), which fails nothing.
bool keyframed(PF_InData* in_data, AEGP_SuiteHandler& suites, int index) {
    AEGP_EffectRefH effect = nullptr;
    AEGP_StreamRefH stream = nullptr;
    A_long keys = 1;
    PF_Err err = PF_Err_NONE;
    try {
        err = suites.PFInterfaceSuite1()->AEGP_GetNewEffectForEffect(0, in_data->effect_ref, &effect);
        if (!err) err = suites.StreamSuite4()->AEGP_GetNewEffectStreamByIndex(0, effect, index, &stream);
        if (!err) err = suites.KeyframeSuite4()->AEGP_GetStreamNumKFs(stream, &keys);
        if (stream) suites.StreamSuite4()->AEGP_DisposeStream(stream);
        if (effect) suites.EffectSuite1()->AEGP_DisposeEffect(effect);
    } catch (int) {
        return true;
    }
    return err || keys != 0;
}

// Whether the frame draws every path whole: no dashes, and "Trim Start" 0 and "Trim End" 100
// wherever the paths' trims are read (at the current time when trimming individually or with
// no time offset, else at each path's own time, which holds only for values without keyframes).
bool draws_paths_whole(Frame& frame, AEGP_SuiteHandler& suites, const PF_ParamDef* params) {
    if (checkbox(params, PARAM_ENABLE_DASHES)) return false;
    if (!(fs(params, PARAM_TRIM_START) <= 0.0 && fs(params, PARAM_TRIM_END) >= 100.0)) return false;
    const auto mode = static_cast<renderer::TrimMultiplePaths>(popup(params, PARAM_TRIM_MULTIPLE_PATHS));
    if (mode == renderer::TrimMultiplePaths::Individually || fs(params, PARAM_TRIM_TIME_OFFSET) == 0.0) return true;
    return !keyframed(frame.in_data, suites, PARAM_TRIM_START) && !keyframed(frame.in_data, suites, PARAM_TRIM_END);
}

// The pieces each path is drawn as at most, where the frame draws them whole: one, or two
// where "Trim Offset" (read at the current time for every path) is not a whole turn and cuts
// each in two; 0 where the frame does not draw them whole.
uint32_t pieces_per_whole_path(Frame& frame, AEGP_SuiteHandler& suites, const PF_ParamDef* params) {
    if (!draws_paths_whole(frame, suites, params)) return 0;
    PF_FpLong degrees = 0.0;
    if (frame.angles->PF_GetFloatingPointValueFromAngleDef(frame.in_data->effect_ref, &params[PARAM_TRIM_OFFSET],
                                                            &degrees) != PF_Err_NONE) {
        return 2;
    }
    return std::fmod(degrees / 360.0, 1.0) == 0.0 ? 1 : 2;
}

// The paths of every repeater copy, acquired and placed into the input.
struct PathPlacing {
    AEGP_SuiteHandler& suites;
    PF_ParamDef* params;
    const PathSettings& settings;
    const PathSourceFactory& make_source;
};

// `left_out_note`: what the user is told of the copies left out, if any were.
PlacedPaths acquire_and_place(Frame& frame, const PathPlacing& placing, renderer::PreRenderInput& input,
                              PathExtractionWarnings& warnings, std::optional<std::string>& left_out_note) {
    const PathRequest acquisition = path_request(frame, placing.suites, placing.params, placing.settings, warnings);
    PlacementRequest request = placement_request(frame, placing.params, placing.settings);
    request.pen = input.pen_shape;
    request.pieces_per_path = [&frame, &placing] {
        return pieces_per_whole_path(frame, placing.suites, placing.params);
    };
    PathSource source = placing.make_source ? placing.make_source(acquisition) : PathSource{};
    source.mix_in = [&frame](const void* bytes, size_t size) { frame.mix_in(bytes, size); };
    PlacedPaths placed = place_paths(request, source, input, frame.err);
    if (placed.refusal) {
        log_error("PreRender: " + *placed.refusal, frame.in_data);
    }
    const repeater::Compounding compounding{request.widths, request.values.scale, request.values.position};
    if (placing.settings.repeater_on) input.compounding = repeater::compounding_names(compounding);
    if (auto note = repeater::left_out_message(placed.left_out, compounding)) {
        log_error("PreRender: " + *note, frame.in_data);
        left_out_note = std::move(note);
    }
    return placed;
}

// From here on the host owns the block and frees it through the callback.
PreRenderHandoff* hand_over(PF_PreRenderOutput& output, const PathExtractionWarnings& warnings, PF_OutData* out_data) {
    auto* handoff = new PreRenderHandoff{warnings, std::nullopt};
    output.pre_render_data = handoff;
    output.delete_pre_render_data_func = delete_pre_render_data;
    if (warnings.parametric_shape) set_parametric_shape_warning(out_data);
    return handoff;
}

// Without paths the frame is the input layer's: its rectangles become the output's.
void take_input_layer(Frame& frame, PF_PreRenderOutput& output) {
    PF_InData* in_data = frame.in_data;
    PF_PreRenderExtra* extra = frame.extra;
    PF_CheckoutResult layer{};
    if (!frame.err) {
        if (extra->cb->checkout_layer) {
            PF_RenderRequest req = extra->input->output_request;
            frame.keep(extra->cb->checkout_layer(in_data->effect_ref, PARAM_INPUT, 0, &req, in_data->current_time,
                                                 in_data->time_step, in_data->time_scale, &layer));
        } else {
            frame.keep(PF_Err_INVALID_CALLBACK);
        }
    }
    output.result_rect = unite(output.result_rect, layer.result_rect);
    output.max_result_rect = unite(output.max_result_rect, layer.max_result_rect);
}

// One trim for all paths joined in the modified order, or each path's own at its time.
void read_trims(Frame& frame, const PF_ParamDef* params, renderer::PreRenderInput& input) {
    PF_InData* in_data = frame.in_data;
    const bool reverse = checkbox(params, PARAM_TRIM_ORDER_REVERSE);
    const bool randomize = checkbox(params, PARAM_TRIM_ORDER_RANDOMIZE);
    const bool increment = checkbox(params, PARAM_TRIM_ORDER_INCREMENT);
    const auto seed = static_cast<uint32_t>(params[PARAM_RANDOM_SEED].u.sd.value);
    const double offset_turns = frame.angle(params[PARAM_TRIM_OFFSET]) / 360.0;
    if (input.trim_multiple_paths == renderer::TrimMultiplePaths::Individually) {
        input.trims.push_back({fs(params, PARAM_TRIM_START) / 100.0, fs(params, PARAM_TRIM_END) / 100.0, offset_turns});
        input.trim_order = input.path_progression_order;
        apply_vector_order_mod(input.trim_order, renderer::TrimMultiplePaths::Individually, reverse, randomize,
                               increment, seed);
    } else {
        const std::vector<A_long> times = simultaneous_trim_path_times(
            in_data->current_time, in_data->time_scale, fs(params, PARAM_TRIM_TIME_OFFSET),
            input.path_progression_order, input.trim_multiple_paths, reverse, randomize, increment, seed);
        input.trims = simultaneous_trims(frame, times, offset_turns);
    }
}

// The dash scaled like the widths (`k`), and the scopes of the popups that go with dashing on
// or off.
void read_dash(const PF_ParamDef* params, double k, renderer::PreRenderInput& input) {
    if (checkbox(params, PARAM_ENABLE_DASHES)) {
        const double f = fs(params, PARAM_DASH_MULTIPLIER) / 100.0;
        input.dash = renderer::Dash{k * f * fs(params, PARAM_DASH), k * f * fs(params, PARAM_GAP),
                                    f * fs(params, PARAM_DASH_OFFSET) * k};
        input.width_scope = renderer::scope_from_popup(popup(params, PARAM_WIDTH_SCOPE_DASHES));
        input.gradient_scope = renderer::scope_from_popup(popup(params, PARAM_GRADIENT_SCOPE_DASHES));
    } else {
        input.width_scope = renderer::scope_from_popup(popup(params, PARAM_WIDTH_SCOPE));
        input.gradient_scope = renderer::scope_from_popup(popup(params, PARAM_GRADIENT_SCOPE));
    }
}

// Everything the renderer needs besides the placed paths; the width graph is read last. A
// width profile that cannot be drawn leaves its reason for the user in `width_refusal`.
void read_stroke_input(Frame& frame, PF_ParamDef* params, const PlacedPaths& placed,
                       renderer::PreRenderInput& input, std::string& width_refusal) {
    input.path_configs = repeater::path_configs(placed.copies, fs(params, PARAM_STROKE_WIDTH),
                                                fs(params, PARAM_REPEATER_WIDTH_PERCENT),
                                                fs(params, PARAM_REPEATER_WIDTH_OFFSET), placed.placement.k);
    read_trims(frame, params, input);
    read_dash(params, placed.placement.k, input);
    input.output_request = renderer_rect(frame.extra->input->output_request.rect);
    input.path_tolerance = fs(params, PARAM_PATH_FLATTENING_TOLERANCE);
    input.width_tolerance = fs(params, PARAM_WIDTH_FLATTENING_TOLERANCE);
    if (!frame.err) {
        frame.keep(CreateArbGraphFromParam(frame.in_data, input,
                                           static_cast<ZARNICNESS_MODE_E>(popup(params, PARAM_WIDTH_CONTROL_MODE)),
                                           params, &width_refusal));
    }
}

// Where the renderer's answer goes: the handoff, the output's rectangles and the user; and the
// largest texture side of the device that will draw it.
struct FrameAnswer {
    PreRenderHandoff& handoff;
    PF_PreRenderOutput& output;
    PF_OutData* out_data;
    std::optional<uint32_t> max_texture_side;
    // What placement left out, told with the renderer's own notice.
    const std::optional<std::string>& left_out_note;
};

// The frame's notices in one message: each fits the return message alone, and both are given
// where they fit together; otherwise the first.
std::optional<std::string> notices(const std::optional<std::string>& first, const std::optional<std::string>& second) {
    if (!first || !second) return first ? first : second;
    const std::string both = *first + "; " + *second;
    return effect_message(both).size() <= kReturnMessageBytes ? both : *first;
}

// The refusal of strokes whose output (the host allocates it at the result's size, and the
// frame's textures have that size) the device cannot hold, said against the frame requested.
std::optional<std::string> output_refusal(const renderer::PreRenderData& data, const PF_LRect& result_rect,
                                          const PF_LRect& request, std::optional<uint32_t> max_texture_side) {
    if (!max_texture_side || (data.trimmed_paths.empty() && data.trimmed_paths_3d.empty())) return std::nullopt;
    const int64_t width = int64_t{result_rect.right} - result_rect.left;
    const int64_t height = int64_t{result_rect.bottom} - result_rect.top;
    const int64_t frame_width = int64_t{request.right} - request.left;
    const int64_t frame_height = int64_t{request.bottom} - request.top;
    return renderer::strokes_size_refusal(width, height, frame_width, frame_height, *max_texture_side);
}

// Trims and bounds the strokes and hands the host the rectangles and the prepared data, or
// refuses an output the device cannot draw before the host allocates anything for it.
void prepare_strokes(Frame& frame, const renderer::PreRenderInput& input, Timer& timer, const FrameAnswer& answer) {
    timer.stop_start("renderer::pre_render()");
    PreRenderResult result = renderer::pre_render(input, timer);
    timer.stop_start("fill out extra->output");
    if (result.err) {
        log_error("PreRender: " + result.error, frame.in_data);
        if (result.message) show_effect_message(answer.out_data, *result.message);
        frame.keep(result.err);
        return;
    }
    const PF_LRect result_rect = intersect_rects(frame.extra->input->output_request.rect, host_rect(result.rect));
    if (auto refusal = output_refusal(result.data, result_rect, frame.extra->input->output_request.rect,
                                      answer.max_texture_side)) {
        log_error("PreRender: " + *refusal, frame.in_data);
        show_effect_message(answer.out_data, *refusal);
        frame.keep(PF_Err_INTERNAL_STRUCT_DAMAGED);
        return;
    }
    if (auto notice = notices(answer.left_out_note, result.message)) show_effect_message(answer.out_data, *notice);
    answer.handoff.data = std::move(result.data);
    answer.output.max_result_rect = host_rect(result.rect);
    answer.output.result_rect = result_rect;
}

}  // namespace

std::vector<A_long> simultaneous_trim_path_times(A_long current_time, A_u_long time_scale, double offset_sec,
                                                 const std::vector<uint64_t>& progression_order,
                                                 renderer::TrimMultiplePaths mode, bool reverse, bool randomize,
                                                 bool increment, uint32_t seed) {
    std::vector<int32_t> t =
        repeater::simultaneous_trim_times(current_time, progression_order.size(), offset_sec, time_scale);
    apply_vector_order_mod(t, mode, reverse, randomize, increment, seed);
    std::vector<A_long> times(progression_order.size(), current_time);
    for (size_t i = 0; i < progression_order.size(); ++i) {
        if (progression_order[i] < times.size()) times[progression_order[i]] = t[i];
    }
    return times;
}

PF_Err pre_render_frame(PF_InData* in_data, PF_OutData* out_data, PF_PreRenderExtra* extra, const FrameGpu& gpu,
                        const PathSourceFactory& make_source, const PreRenderInspector& inspect) {
    if (!in_data || !extra || !extra->input || !extra->output || !extra->cb) return PF_Err_BAD_CALLBACK_PARAM;
    Timer timer;
    timer.start("PreRender()");
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    AEFX_SuiteScoper<PF_AngleParamSuite1> angle_suite(in_data, kPFAngleParamSuite, kPFAngleParamSuiteVersion1,
                                                      out_data);
    PF_PreRenderOutput& output = *extra->output;
    output.result_rect = {};
    output.max_result_rect = {};
    Frame frame{in_data, extra, angle_suite.get()};
    frame.mix_in(nullptr, 0);
    if (!gpu.usable) return PF_Err_INTERNAL_STRUCT_DAMAGED;

    timer.start("PF_CHECKOUT_PARAM()");
    std::vector<PF_ParamDef> array = checkout_params(frame);
    PF_ParamDef* params = array.data();
    renderer::PreRenderInput input;
    read_pen(params, input);
    const PathSettings settings = read_path_settings(frame, params);
    PathExtractionWarnings warnings;
    std::optional<std::string> left_out_note;
    const PlacedPaths placed =
        acquire_and_place(frame, {suites, params, settings, make_source}, input, warnings, left_out_note);
    input.reverse_draw_order = checkbox(params, PARAM_REVERSE_DRAW_ORDER);
    PreRenderHandoff* handoff = hand_over(output, warnings, out_data);
    if (placed.refusal) show_effect_message(out_data, *placed.refusal);

    if ((settings.sphere ? input.paths_3d.size() : input.paths.size()) == 0) {
        take_input_layer(frame, output);
        if (left_out_note && !frame.err) show_effect_message(out_data, *left_out_note);
    } else {
        std::string width_refusal;
        read_stroke_input(frame, params, placed, input, width_refusal);
        if (!width_refusal.empty()) show_effect_message(out_data, width_refusal);
        if (!frame.err) {
            if (inspect) inspect(input);
            prepare_strokes(frame, input, timer, {*handoff, output, out_data, gpu.max_texture_side, left_out_note});
        }
    }

    log_if_error(frame.err, "PreRender", in_data);
    timer.stop();
    timer.stop();
    print((timer.to_string() + "\n").c_str());
    return frame.err;
}
