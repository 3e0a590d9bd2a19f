#include "pre_render.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "frame_geometry_budget.hpp"
#include "least_geometry.hpp"
#include "pre_render_checks.hpp"
#include "seen_stretches.hpp"
#include "stroke_bounds.hpp"
#include "trim_paths.hpp"
#include "width_profile.hpp"

namespace renderer {

namespace {

// max(floor, x) that also turns NaN into the floor.
double at_least(double floor, double x) { return x > floor ? x : floor; }

// Limits used by the bounds: the values as given, so that the rectangle matches what
// the user asked for, unless they are NaN, where the pens get the floor.
double as_given_or(double given, double floor) { return std::isnan(given) ? floor : given; }

// Negative widths count as 0; a width that is not finite draws nothing, so it counts as 0
// and its path is left out.
std::vector<PathConfig> clamp_path_configs(const std::vector<PathConfig>& configs, std::vector<bool>& dropped) {
    std::vector<PathConfig> out = configs;
    dropped.assign(configs.size(), false);
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (!std::isfinite(out[i].width)) {
            dropped[i] = true;
            out[i].width = 0.0;
        }
        out[i].width = at_least(0.0, out[i].width);
    }
    return out;
}

std::vector<Trim> clamp_trims(std::vector<Trim> trims) {
    for (Trim& t : trims) {
        t.start = std::min(1.0, at_least(0.0, t.start));
        t.end = std::min(1.0, at_least(0.0, t.end));
    }
    return trims;
}

std::optional<Dash> clamp_dash(const std::optional<Dash>& dash) {
    if (!dash) {
        return std::nullopt;
    }
    return Dash{at_least(0.0, dash->dash), at_least(0.0, dash->gap), dash->offset};
}

TrimSettings trim_settings(const PreRenderInput& input, std::vector<Trim> trims, const std::optional<Dash>& dash,
                           const std::vector<bool>& dropped, const PathBudget& budget) {
    TrimSettings settings;
    settings.trims = std::move(trims);
    settings.mode = input.trim_multiple_paths;
    settings.trim_order = input.trim_order;
    settings.path_progression_order = input.path_progression_order;
    settings.dash = dash;
    settings.width_scope = input.width_scope;
    settings.gradient_scope = input.gradient_scope;
    // The gradient index of a path is its repeater copy.
    settings.copies.reserve(input.path_configs.size());
    for (const PathConfig& config : input.path_configs) settings.copies.push_back(config.gradient_index);
    settings.empty = dropped;
    settings.budget = budget;
    return settings;
}

template <typename Path>
auto trim_selected(const std::vector<Path>& paths, const TrimSettings& settings, bool reverse,
                   const SeenStretches& seen) {
    auto frame = trim_frame(paths, settings, seen);
    if (reverse) {
        std::reverse(frame.pieces.begin(), frame.pieces.end());
    }
    return frame;
}

// What a frame's sight tests need: the host's request, each path's reach, the paths that
// reach farther than a frame's geometry holds, and the budget they share. Built only where the
// host said what it asks for, and dashes are laid or some path reaches that far.
struct FrameSight {
    SightBudget budget;
    std::vector<double> reaches;
    std::vector<bool> far;
};

// A path with every coordinate finite whose control points, grown by `reach`, pass
// kHeldMagnitude on some axis.
template <typename Path>
bool reaches_far(const Path& path, double reach) {
    bool far = false;
    for (const auto& v : path.vertices) {
        for (const auto& p : {v.point, v.in, v.out}) {
            for (glm::length_t c = 0; c < p.length(); ++c) {
                if (!std::isfinite(p[c])) return false;
                far = far || !(std::abs(p[c]) + reach <= kHeldMagnitude);
            }
        }
    }
    return far;
}

std::optional<FrameSight> frame_sight(const PreRenderInput& input, const std::optional<Dash>& dash,
                                      const std::vector<PathConfig>& configs, BoundsStyle style,
                                      const std::vector<PathVertex2>& graph) {
    if (!input.output_request) {
        return std::nullopt;
    }
    style.max_width_factor = max_profile_height(graph);
    const IntRect& r = *input.output_request;
    FrameSight sight;
    sight.budget.window = {glm::dvec2(r.left, r.top), glm::dvec2(r.right, r.bottom)};
    bool any_far = false;
    const bool sphere = input.pen_shape == PenShape::Sphere;
    for (std::size_t i = 0; i < configs.size(); ++i) {
        const double reach = sphere ? largest_half_width(configs, i, style.max_width_factor)
                                    : stroke_reach_2d(configs, i, style);
        sight.reaches.push_back(kReachPerHalfWidth * reach);
        const bool far = sphere ? i < input.paths_3d.size() && reaches_far(input.paths_3d[i], sight.reaches.back())
                                : i < input.paths.size() && reaches_far(input.paths[i], sight.reaches.back());
        sight.far.push_back(far);
        any_far = any_far || far;
    }
    if (!dash && !any_far) {
        return std::nullopt;
    }
    return sight;
}

SeenStretches seen_2d(const std::vector<Path2>& paths, FrameSight& sight) {
    return [&paths, &sight](std::size_t i, const ArcLengths& lengths) {
        return seen_stretches(paths[i].vertices, lengths, sight.reaches[i], sight.budget);
    };
}

SeenStretches seen_3d(const std::vector<Path3>& paths, const glm::dmat4& path_to_screen, FrameSight& sight) {
    return [&paths, &path_to_screen, &sight](std::size_t i, const ArcLengths& lengths) {
        return seen_stretches(paths[i].vertices, lengths, sight.reaches[i], path_to_screen, sight.budget);
    };
}

}  // namespace

PreRenderResult pre_render(const PreRenderInput& input, Timer& timer, const PathBudget& budget) {
    if (auto fault = find_input_fault(input)) {
        PreRenderResult failed;
        failed.err = kInvalidInputErr;
        failed.error = "pre_render: the input breaks \"" + *fault + "\"";
        return failed;
    }
    const bool sphere = input.pen_shape == PenShape::Sphere;
    // Paths past the budget are refused before they are measured.
    if (auto refusal = paths_refusal(sphere ? count_paths(input.paths_3d) : count_paths(input.paths), budget)) {
        PreRenderResult refused;
        refused.err = kPathBudgetErr;
        refused.error = "pre_render: " + *refusal;
        refused.message = std::move(refusal);
        return refused;
    }

    std::vector<bool> dropped;
    std::vector<PathConfig> configs = clamp_path_configs(input.path_configs, dropped);
    const double cap_limit = at_least(1.0, input.cap_limit);
    const double join_limit = at_least(1.0, input.join_limit);
    const std::vector<Trim> trims = clamp_trims(input.trims);
    const std::optional<Dash> dash = clamp_dash(input.dash);
    std::vector<PathVertex2> graph = normalize_thickness_graph(input.thickness_graph);

    BoundsStyle style{input.pen_shape, input.cap, as_given_or(input.cap_limit, cap_limit), input.join,
                      as_given_or(input.join_limit, join_limit), 0.0};

    timer.start("trim_paths()");
    std::optional<FrameSight> sight = frame_sight(input, dash, configs, style, graph);
    TrimSettings settings = trim_settings(input, trims, dash, dropped, budget);
    if (sight) settings.far = sight->far;
    TrimmedFrame2 frame_2d;
    TrimmedFrame3 frame_3d;
    if (sphere) {
        const SeenStretches seen = sight ? seen_3d(input.paths_3d, input.path_to_screen, *sight) : SeenStretches{};
        frame_3d = trim_selected(input.paths_3d, settings, input.reverse_draw_order, seen);
    } else {
        const SeenStretches seen = sight ? seen_2d(input.paths, *sight) : SeenStretches{};
        frame_2d = trim_selected(input.paths, settings, input.reverse_draw_order, seen);
    }
    timer.stop();

    PreRenderResult result;
    PreRenderData& data = result.data;
    data.pen_shape = input.pen_shape;
    data.thickness_graph = std::move(graph);
    data.trimmed_paths = std::move(frame_2d.pieces);
    data.trimmed_paths_3d = std::move(frame_3d.pieces);
    data.path_configs = std::move(configs);
    data.path_to_screen = input.path_to_screen;
    data.cap = input.cap;
    data.cap_limit = cap_limit;
    data.join = input.join;
    data.join_limit = join_limit;
    data.path_tolerance = at_least(0.01, input.path_tolerance);
    data.width_tolerance = at_least(0.001, input.width_tolerance);
    data.compounding = input.compounding;

    // Pieces that no tolerance brings under the frame's geometry budget are refused before
    // they are measured. The render's cull window is not known here: counted as if it had one,
    // and kept for the render, which has one as a rule.
    data.least_culled_geometry = least_frame_geometry(data, coarsening_scale(kMaxFrameCoarsenings), true);
    std::optional<std::string> refusal =
        least_geometry_refusal(*data.least_culled_geometry, budget.geometry, geometry_advice(data));
    if (refusal) {
        PreRenderResult refused;
        refused.err = kPathBudgetErr;
        refused.error = "pre_render: " + *refusal;
        refused.message = std::move(refusal);
        return refused;
    }

    timer.start("calculate approximate bounding rect");
    timer.start("find max thickness graph height");
    style.max_width_factor = max_profile_height(data.thickness_graph);
    timer.stop_start("find bounds of paths");
    BoundsAccumulator bounds;
    if (sphere) {
        add_pieces_3d(bounds, data.trimmed_paths_3d, data.path_configs, style.max_width_factor, input.path_to_screen);
        add_pieces_3d(bounds, frame_3d.unseen, data.path_configs, style.max_width_factor, input.path_to_screen);
    } else {
        add_pieces_2d(bounds, data.trimmed_paths, data.path_configs, style);
        add_unseen_2d(bounds, frame_2d.unseen, data.path_configs, style);
    }
    timer.stop();
    timer.stop();

    if (bounds.empty()) {
        return PreRenderResult{};
    }
    result.rect = bounds.to_rect();
    result.message = thinning_message(sphere ? frame_3d.thinning : frame_2d.thinning, budget);
    return result;
}

}  // namespace renderer
