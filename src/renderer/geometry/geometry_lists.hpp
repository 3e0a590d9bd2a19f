// The lists of one frame's GPU geometry, the pens' records in the order they are uploaded,
// and their sizes in the terms of the frame's budget.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "flat_pen_patch.hpp"
#include "platform.hpp"
#include "round_pen.hpp"
#include "sphere_pen.hpp"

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
    // Vertices of pieces left out because each needed more than was left of the frame's budget
    // at the frame's tolerances (those the round pen counts before it draws, the most the
    // others had made when they stopped). Counted in the geometry's size, they take the frame
    // past its budget, to be coarsened or refused in words rather than drawn without them.
    uint64_t left_out_vertices = 0;
    // What an attempt past its budget drew on several threads and gave back rather than join:
    // counted in the geometry's size as the joined lists would be.
    GeometryBudget unjoined;
};

// The sizes of assembled geometry in the budget's terms, the vertices left out included.
GeometryBudget geometry_size(const StrokeGeometry& geometry);

// The first of the budget's quantities that `size` exceeds ("vertices", "indices",
// "patches", "bytes"), or nothing when it fits.
std::optional<std::string> exceeded_quantity(const GeometryBudget& size, const GeometryBudget& budget);

// The memory the lists of `g` hold, used or not.
uint64_t capacity_bytes(const StrokeGeometry& g);

// Makes room for `count` records in `list`, asking for large pages for the room made: the
// frame's joined lists run to tens of megabytes, and the first frame of a process writes them
// into fresh memory.
template <typename Record>
void make_room(std::vector<Record>& list, size_t count) {
    if (count <= list.capacity()) return;
    list.reserve(count);
    advise_large_pages(list.data() + list.size(), (list.capacity() - list.size()) * sizeof(Record));
}

}  // namespace renderer
