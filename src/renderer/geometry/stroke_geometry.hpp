// The first step of a frame: the prepared pieces become the GPU geometry of their pen,
// stamped with each piece's gradient and drawing order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "round_pen.hpp"
#include "flat_pen.hpp"
#include "records.hpp"
#include "sphere_pen.hpp"
#include "timer.hpp"

namespace renderer {

struct StrokeGeometry {
    std::vector<CircleVertex> circle_vertices;
    std::vector<LineVertex> line_vertices;  // three per triangle, unindexed
    std::vector<BilinearPatch> patches;
    std::vector<SphereVertex> sphere_vertices;
    std::vector<uint32_t> indices;  // round and sphere pens, three per triangle
    // Index and line-vertex counts where each run of pieces of one source path starts,
    // followed by the final counts.
    std::vector<uint64_t> index_run_starts;
    std::vector<uint64_t> line_vertex_run_starts;
    // Sphere pen: the indices of the pieces wound outwards and wholly in view, which are
    // drawn with their back faces culled; the rest is drawn from both sides.
    std::vector<IndexRange> culled_ranges;
};

// Samples per width-profile segment of the attribute table the profile is cut by.
inline constexpr size_t kWidthSamplesPerSegment = 100;

// The profile's x sampled 100 times per segment after an initial 0; the last value is 1.
std::vector<double> width_attribute_table(const std::vector<PathVertex2>& thickness_graph);

// The part of the profile between x = width_start and x = width_end, with x rescaled to run
// from 0 to 1 over it and y (a width factor) turned into the half-width for `width`.
std::vector<PathVertex2> cut_width_profile(const std::vector<PathVertex2>& thickness_graph,
                                           const std::vector<double>& table, double width_start,
                                           double width_end, double width);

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

// Where the centre of the output lies in path space on the near side (origin) and the
// viewing direction there, from the inverse of the path-to-screen matrix.
struct ViewRay {
    glm::dvec3 origin{0.0};
    glm::dvec3 direction{0.0};
};
ViewRay view_ray(const glm::dmat4& path_to_screen, int32_t width, int32_t height);

// Output pixels spanned by one path unit at the piece's typical distance from the viewer;
// not a number for a piece of fewer than two vertices.
double sphere_screen_scale(const TrimmedPath3& piece, const glm::dmat4& path_to_screen, const ViewRay& ray);

struct GeometryBudget;

// How a frame is assembled. Both flattening tolerances are multiplied by `tolerance_scale`.
// With a budget, assembly stops after the first piece that takes the geometry past it (the
// caller sees that from the sizes). `reserve`, when given, is room made in the lists at once.
// `cull_window`, when given, is the frame's: the round pen leaves out what it certainly culls,
// and the sphere pen winds the pieces wholly inside it outwards, to be drawn culled.
struct AssemblyOptions {
    const GeometryBudget* budget = nullptr;
    double tolerance_scale = 1.0;
    const GeometryBudget* reserve = nullptr;
    std::optional<CullWindow> cull_window;
};

// The whole frame's geometry, timed as "triangulate()" on `timer`. `width` and `height`
// are the output's size (the sphere pen's view ray).
StrokeGeometry assemble_stroke_geometry(const PreRenderData& data, int32_t width, int32_t height, Timer& timer,
                                        const AssemblyOptions& options = {});

}  // namespace renderer
