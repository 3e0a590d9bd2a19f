/*
 * Measures a frame's assembled stroke geometry in the budget's terms, names the first budget
 * quantity that measure exceeds, and totals the memory the geometry's lists hold reserved.
 */
#include "geometry_lists.hpp"

namespace renderer {

namespace {

template <typename T>
uint64_t bytes_of(const std::vector<T>& list) {
    // Capacity rather than size, so room reserved by make_room but not yet filled still counts in
    // full.
    return list.capacity() * sizeof(T);
}

}  // namespace

GeometryBudget geometry_size(const StrokeGeometry& g) {
    GeometryBudget size;
    // Left-out and unjoined vertices have no records in these lists, so they enter only as counts.
    size.vertices = g.circle_vertices.size() + g.line_vertices.size() + g.sphere_vertices.size() +
                    g.left_out_vertices + g.unjoined.vertices;
    size.indices = g.indices.size() + g.unjoined.indices;
    size.patches = g.patches.size() + g.unjoined.patches;
    // The left-out vertices add nothing to the bytes, while the unjoined part brings its own byte
    // total.
    size.bytes = sizeof(CircleVertex) * g.circle_vertices.size() + sizeof(LineVertex) * g.line_vertices.size() +
                 sizeof(SphereVertex) * g.sphere_vertices.size() + sizeof(uint32_t) * g.indices.size() +
                 sizeof(BilinearPatch) * g.patches.size() + g.unjoined.bytes;
    return size;
}

std::optional<std::string> exceeded_quantity(const GeometryBudget& size, const GeometryBudget& budget) {
    // The quantities are checked in this order, so a size past both vertices and bytes reports
    // "vertices".
    if (size.vertices > budget.vertices) return "vertices";
    if (size.indices > budget.indices) return "indices";
    if (size.patches > budget.patches) return "patches";
    if (size.bytes > budget.bytes) return "bytes";
    return std::nullopt;
}

uint64_t capacity_bytes(const StrokeGeometry& g) {
    return bytes_of(g.circle_vertices) + bytes_of(g.line_vertices) + bytes_of(g.patches) + bytes_of(g.sphere_vertices) +
           bytes_of(g.indices) + bytes_of(g.index_run_starts) + bytes_of(g.line_vertex_run_starts) +
           bytes_of(g.culled_ranges);
}

}  // namespace renderer
