// The geometry a frame uploads, as the GPU half of the renderer reads it, and the runs of its
// triangles that one draw takes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "gpu_records.hpp"
#include "records.hpp"

namespace renderer {

// The bytes one frame uploads: the pen's vertex list, its indices (round and sphere pens)
// and its bilinear patches (flat pen). Views into memory the caller keeps alive.
struct GpuGeometry {
    PenShape pen_shape = PenShape::Round;
    const void* vertices = nullptr;
    uint64_t vertex_bytes = 0;
    uint64_t vertex_count = 0;
    const uint32_t* indices = nullptr;
    uint64_t index_count = 0;
    const void* patches = nullptr;
    uint64_t patch_bytes = 0;
    // Sphere pen: index ranges of closed pieces wound outwards and wholly in view, drawn with
    // back faces culled; every other triangle is drawn from both sides.
    std::span<const IndexRange> culled_ranges;
};

// One draw of consecutive triangles: [first, first + count) of the index list (round and
// sphere pens) or the line-vertex list (flat pen).
struct DrawRange {
    uint32_t first = 0;
    uint32_t count = 0;
};

// The round and sphere pens draw indexed triangles, the flat pen triangles of its vertices.
inline bool is_indexed(const GpuGeometry& geometry) { return geometry.pen_shape != PenShape::Flat; }
inline uint64_t index_bytes_of(const GpuGeometry& geometry) {
    return is_indexed(geometry) ? 4 * geometry.index_count : 0;
}
// The round and sphere pens read no patch; the binding still needs one.
inline uint64_t patch_buffer_bytes(const GpuGeometry& geometry) {
    return std::max<uint64_t>(geometry.patch_bytes, BILINEAR_PATCH_STRIDE);
}

}  // namespace renderer
