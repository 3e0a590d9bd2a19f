/*
 * Marks gradients that add no colour, then paths whose round or flat pen pieces can be dropped.
 * transparent_gradients yields one flag per gradient from the render input. paths_drawing_nothing
 * reads those flags by each path's gradient index and then checks drawing order across the trimmed
 * pieces.
 */
#include "transparent_paths.hpp"

#include <algorithm>
#include <limits>

namespace renderer {

namespace {

bool clear(const ArbGradientPt& s) {
    auto unit = [](float c) { return c >= 0.0f && c <= 1.0f; };
    // Alpha must be exactly 0. A NaN channel fails both comparisons, so that stop is not clear.
    return s.alpha == 0.0f && unit(s.red) && unit(s.green) && unit(s.blue);
}

// all_of is true on an empty list, so a gradient with no stops counts as transparent.
bool all_clear(const std::vector<ArbGradientPt>& stops) { return std::all_of(stops.begin(), stops.end(), clear); }

}  // namespace

std::vector<bool> transparent_gradients(const RenderInput& input) {
    std::vector<bool> transparent;
    const TiledGradients& tiled = input.tiled;
    if (tiled.copies.empty()) {
        // An empty list is drawn with one transparent black stop.
        for (const auto& stops : input.gradients) transparent.push_back(all_clear(stops));
        return transparent;
    }
    for (const TiledGradientCopy& copy : tiled.copies) {
        // The palette only matters when the run is non-empty. A palette index past the list makes
        // the copy not transparent.
        const bool run = copy.run_begin < copy.run_end;
        transparent.push_back(all_clear(copy.head) && all_clear(copy.tail) &&
                              (!run || (copy.palette < tiled.palettes.size() && all_clear(tiled.palettes[copy.palette]))));
    }
    return transparent;
}

std::vector<bool> paths_drawing_nothing(const PreRenderData& data, const std::vector<bool>& transparent_gradients) {
    if (data.pen_shape != PenShape::Round && data.pen_shape != PenShape::Flat) return {};
    const std::vector<TrimmedPath2>& pieces = data.trimmed_paths;
    auto transparent = [&](uint64_t path) {
        if (path >= data.path_configs.size()) return false;
        const uint32_t gradient = data.path_configs[path].gradient_index;
        return gradient < transparent_gradients.size() && transparent_gradients[gradient];
    };
    std::vector<bool> left_out(data.path_configs.size(), false);
    bool any = false;
    for (uint64_t path = 0; path < left_out.size(); ++path) {
        left_out[path] = transparent(path);
        any = any || left_out[path];
    }
    if (!any) return {};
    // From the last piece back: the lowest order drawn after each piece.
    uint64_t lowest_after = std::numeric_limits<uint64_t>::max();
    // For example, pieces of paths 3, 1, 2 with path 3 transparent: walking back, lowest_after
    // becomes 2, then 1. At path 3, 1 < 3, so path 3 is kept.
    for (size_t i = pieces.size(); i-- > 0;) {
        const uint64_t path = pieces[i].path_index;
        // A piece whose path is past the list is never left out, but it still lowers lowest_after.
        if (path < left_out.size() && left_out[path] && lowest_after < path) left_out[path] = false;
        lowest_after = std::min(lowest_after, path);
    }
    // Every transparent path had a lower order drawn after it, so none is left out.
    if (std::none_of(left_out.begin(), left_out.end(), [](bool out) { return out; })) return {};
    return left_out;
}

}  // namespace renderer
