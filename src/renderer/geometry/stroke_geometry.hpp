// The first step of a frame: the prepared pieces become the GPU geometry of their pen,
// stamped with each piece's gradient and drawing order. The frame's assembly hands each
// piece to its pen; the sphere pen plans its frame its own way (sphere_pen_frame.hpp).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "assembly_options.hpp"
#include "geometry_lists.hpp"
#include "records.hpp"
#include "round_pen.hpp"
#include "timer.hpp"

namespace renderer {

// Reverses the order of the triangles (three consecutive items) between each pair of
// consecutive run starts; each triangle keeps its own item order.
template <typename Item>
void reverse_triangle_runs(std::vector<Item>& items, const std::vector<uint64_t>& run_starts) {
    for (size_t r = 0; r + 1 < run_starts.size(); ++r) {
        const uint64_t first = run_starts[r] / 3 * 3;
        const uint64_t last = std::min<uint64_t>(run_starts[r + 1] / 3 * 3, items.size() / 3 * 3);
        if (first >= last) continue;
        std::reverse(items.begin() + first, items.begin() + last);
        for (uint64_t t = first; t < last; t += 3) std::swap(items[t], items[t + 2]);
    }
}

// The whole frame's geometry, timed as "triangulate()" on `timer`. `width` and `height`
// are the output's size (the sphere pen's view ray).
StrokeGeometry assemble_stroke_geometry(const PreRenderData& data, int32_t width, int32_t height, Timer& timer,
                                        const AssemblyOptions& options = {});

}  // namespace renderer
