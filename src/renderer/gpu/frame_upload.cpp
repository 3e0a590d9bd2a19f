/*
 * Writes a frame's geometry, gradient records and uniforms into buffers already reserved in the
 * frame's resources, through the queue. Vertices and indices go in the geometry's own order or,
 * where the plan gathers, in the plan's top-first ranges, packed back to back a chunk at a time in
 * the resources' reused scratch vector. The uniforms are the stroke transform plus one
 * accumulation set for the sum passes and one for each read-back band.
 */
#include "frame_upload.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "memory_check.hpp"

namespace renderer {

namespace {

// Bytes gathered at a time for an upload in another order than the geometry's.
constexpr uint64_t UPLOAD_CHUNK_BYTES = uint64_t{4} << 20;

// Writes the items of `ranges`, each `item_bytes` long, one range after another from the
// start of `buffer`, a chunk at a time gathered in `chunk`.
void write_gathered(const GrowableBuffer& buffer, WGPUQueue queue, const void* items, uint64_t item_bytes,
                    const std::vector<DrawRange>& ranges, std::vector<unsigned char>& chunk) {
    const auto* source = static_cast<const unsigned char*>(items);
    chunk.clear();
    // Reserves no more than one chunk, and less when all the ranges' items together are smaller.
    chunk.reserve(std::min(UPLOAD_CHUNK_BYTES, items_in(ranges) * item_bytes));
    uint64_t written = 0;
    // Each flush writes at the running offset, so the ranges land contiguously from the buffer's
    // start in the ranges' order.
    auto flush = [&] {
        buffer.write(queue, chunk.data(), chunk.size(), written);
        written += chunk.size();
        chunk.clear();
    };
    for (const DrawRange& range : ranges) {
        const unsigned char* from = source + uint64_t{range.first} * item_bytes;
        uint64_t left = uint64_t{range.count} * item_bytes;
        while (left > 0) {
            // A range can straddle chunks: with 3 MiB held and a 2 MiB range, 1 MiB fills the
            // chunk, which is flushed, and the remaining 1 MiB starts the next one.
            const uint64_t n = std::min(left, UPLOAD_CHUNK_BYTES - chunk.size());
            chunk.insert(chunk.end(), from, from + n);
            from += n;
            left -= n;
            if (chunk.size() == UPLOAD_CHUNK_BYTES) flush();
        }
    }
    // The last chunk is partial, or the ranges were empty and nothing is written.
    if (!chunk.empty()) flush();
}

template <typename Record>
void upload_records(RenderWork& w, const GrowableBuffer& buffer, const std::vector<Record>& records) {
    buffer.write(w.queue, records.data(), sizeof(Record) * records.size());
}

}  // namespace

StrokeUniforms make_stroke_uniforms(int32_t width, int32_t height, int32_t origin_x, int32_t origin_y,
                                    const glm::dmat4& path_to_screen, float gamma_factor, ColorSpace color_space) {
    StrokeUniforms su{};
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // Screen x maps to 2(x - origin_x)/W - 1, y to 1 - 2(y - origin_y)/H.
    su.screen_to_clip[0] = 2.0f / w;
    su.screen_to_clip[5] = -2.0f / h;
    su.screen_to_clip[10] = 1.0f;
    su.screen_to_clip[12] = -2.0f * static_cast<float>(origin_x) / w - 1.0f;
    su.screen_to_clip[13] = 2.0f * static_cast<float>(origin_y) / h + 1.0f;
    su.screen_to_clip[15] = 1.0f;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            // glm's m[column][row] read into column * 4 + row keeps the column-major layout.
            su.path_to_screen[column * 4 + row] = static_cast<float>(path_to_screen[column][row]);
        }
    }
    // A zero or negative factor falls back to 1.
    su.gamma_factor = gamma_factor > 0.0f ? gamma_factor : 1.0f;
    su.color_space = static_cast<int32_t>(color_space);
    return su;
}

void upload_geometry(RenderWork& w, const GpuGeometry& geometry, const FramePlan& plan) {
    FrameResources& r = w.resources;
    const bool gather = gathers(plan);
    // Only unindexed geometry gathers its vertices. Indexed geometry gathers its indices instead
    // and keeps the vertices in place, because the indices point into them.
    if (gather && !is_indexed(geometry)) {
        write_gathered(r.vertices, w.queue, geometry.vertices, LINE_VERTEX_LAYOUT.stride, plan.ranges,
                       r.gather_chunk);
    } else {
        r.vertices.write(w.queue, geometry.vertices, geometry.vertex_bytes);
    }
    if (is_indexed(geometry)) {
        if (gather) {
            write_gathered(r.indices, w.queue, geometry.indices, sizeof(uint32_t), plan.ranges, r.gather_chunk);
        } else {
            r.indices.write(w.queue, geometry.indices, index_bytes_of(geometry));
        }
    }
    r.patches.write(w.queue, geometry.patches, geometry.patch_bytes);
}

void upload_gradients(RenderWork& w, const GpuGradients& gradients) {
    FrameResources& r = w.resources;
    upload_records(w, r.gradients, gradients.records);
    upload_records(w, r.color_stops, gradients.stops);
    upload_records(w, r.tiled_positions, gradients.positions);
    upload_records(w, r.palette_colors, gradients.colors);
    upload_records(w, r.exact_positions, gradients.exact);
}

// The stroke uniforms, and the accumulation uniforms: the sum passes read the first, the
// divide pass of band k those at k + 1, whose first row is the band's.
void upload_uniforms(RenderWork& w, const StrokeUniforms& su, int bit_depth, const PixelRect& bounds) {
    FrameResources& r = w.resources;
    r.stroke_uniforms.write(w.queue, &su, sizeof su);
    const uint32_t band_rows = w.shape.band_rows;
    const uint32_t band_count = band_count_of(bounds, band_rows);
    std::vector<unsigned char> uniforms(accumulation_uniform_bytes(bounds, band_rows, w.limits.uniform_alignment));
    // The loop runs band_count + 1 times and fills one uniform_alignment-sized slot each, matching
    // accumulation_uniform_bytes.
    for (uint32_t k = 0; k <= band_count; ++k) {
        const AccumulationUniforms au{SAMPLE_COUNT, bit_depth == 8 ? 257.0f : 1.0f,
                                      bit_depth == 16 ? 65535.0f / 32768.0f : 1.0f,
                                      k == 0 ? 0 : bounds.y0 + (k - 1) * band_rows};
        std::memcpy(uniforms.data() + k * w.limits.uniform_alignment, &au, sizeof au);
    }
    r.accumulation_uniforms.write(w.queue, uniforms.data(), uniforms.size());
}

}  // namespace renderer
