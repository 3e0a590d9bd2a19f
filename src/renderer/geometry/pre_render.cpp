#include "pre_render.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "pre_render_checks.hpp"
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

// The selected paths with the dropped ones emptied, copied only when something is dropped.
template <typename Path>
const std::vector<Path>& without_dropped(const std::vector<Path>& paths, const std::vector<bool>& dropped,
                                         std::vector<Path>& storage) {
    if (std::find(dropped.begin(), dropped.end(), true) == dropped.end()) {
        return paths;
    }
    storage = paths;
    for (std::size_t i = 0; i < storage.size(); ++i) {
        if (dropped[i]) {
            storage[i].vertices.clear();
        }
    }
    return storage;
}

template <typename Path>
auto trim_selected(const std::vector<Path>& paths, const std::vector<bool>& dropped, const PreRenderInput& input,
                   const std::vector<Trim>& trims, const std::optional<Dash>& dash) {
    std::vector<Path> storage;
    auto pieces = trim_paths(without_dropped(paths, dropped, storage), trims, input.trim_multiple_paths,
                             input.trim_order, input.path_progression_order, dash, input.width_scope,
                             input.gradient_scope);
    if (input.reverse_draw_order) {
        std::reverse(pieces.begin(), pieces.end());
    }
    return pieces;
}

}  // namespace

PreRenderResult pre_render(const PreRenderInput& input, Timer& timer) {
    if (auto fault = find_input_fault(input)) {
        PreRenderResult failed;
        failed.err = kInvalidInputErr;
        failed.error = "pre_render: the input breaks \"" + *fault + "\"";
        return failed;
    }
    const bool sphere = input.pen_shape == PenShape::Sphere;

    std::vector<bool> dropped;
    std::vector<PathConfig> configs = clamp_path_configs(input.path_configs, dropped);
    const double cap_limit = at_least(1.0, input.cap_limit);
    const double join_limit = at_least(1.0, input.join_limit);
    const std::vector<Trim> trims = clamp_trims(input.trims);
    const std::optional<Dash> dash = clamp_dash(input.dash);
    std::vector<PathVertex2> graph = normalize_thickness_graph(input.thickness_graph);

    timer.start("trim_paths()");
    std::vector<TrimmedPath2> pieces_2d;
    std::vector<TrimmedPath3> pieces_3d;
    if (sphere) {
        pieces_3d = trim_selected(input.paths_3d, dropped, input, trims, dash);
    } else {
        pieces_2d = trim_selected(input.paths, dropped, input, trims, dash);
    }
    timer.stop();

    timer.start("calculate approximate bounding rect");
    timer.start("find max thickness graph height");
    const double max_width_factor = max_thickness_graph_height(graph);
    timer.stop_start("find bounds of paths");
    BoundsAccumulator bounds;
    if (sphere) {
        add_pieces_3d(bounds, pieces_3d, configs, max_width_factor, input.path_to_screen);
    } else {
        const BoundsStyle style{input.pen_shape, input.cap, as_given_or(input.cap_limit, cap_limit), input.join,
                                as_given_or(input.join_limit, join_limit), max_width_factor};
        add_pieces_2d(bounds, pieces_2d, configs, style);
    }
    timer.stop();
    timer.stop();

    PreRenderResult result;
    if (bounds.empty()) {
        return result;
    }
    result.rect = bounds.to_rect();
    PreRenderData& data = result.data;
    data.pen_shape = input.pen_shape;
    data.thickness_graph = std::move(graph);
    data.trimmed_paths = std::move(pieces_2d);
    data.trimmed_paths_3d = std::move(pieces_3d);
    data.path_configs = std::move(configs);
    data.path_to_screen = input.path_to_screen;
    data.cap = input.cap;
    data.cap_limit = cap_limit;
    data.join = input.join;
    data.join_limit = join_limit;
    data.path_tolerance = at_least(0.01, input.path_tolerance);
    data.width_tolerance = at_least(0.001, input.width_tolerance);
    return result;
}

}  // namespace renderer
