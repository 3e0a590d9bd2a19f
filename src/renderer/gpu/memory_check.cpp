#include "memory_check.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "frame_messages.hpp"
#include "texture_limit.hpp"

namespace renderer {

namespace {

// The largest single allocation, texture or buffer, that the device binds memory to
// reliably: a larger one fails inside the driver and loses the device, which no device limit
// reports.
constexpr uint64_t MAX_ALLOCATION_BYTES = uint64_t{1} << 31;
// GPU memory one frame may hold in all: its textures, buffers and read-back buffer.
constexpr uint64_t MAX_FRAME_GPU_BYTES = uint64_t{4} << 30;

}  // namespace

bool read_limits(WGPUDevice device, FrameLimits& limits) {
    WGPULimits device_limits{};
    if (wgpuDeviceGetLimits(device, &device_limits) != WGPUStatus_Success) return false;
    limits.max_buffer = device_limits.maxBufferSize;
    limits.max_patch_buffer = std::min<uint64_t>(device_limits.maxBufferSize, device_limits.maxStorageBufferBindingSize);
    limits.max_texture = device_limits.maxTextureDimension2D;
    limits.max_allocation = std::min(limits.max_buffer, MAX_ALLOCATION_BYTES);
    limits.uniform_alignment = std::max<uint64_t>(device_limits.minUniformBufferOffsetAlignment, sizeof(AccumulationUniforms));
    return true;
}

std::optional<std::string> check_limits(const FrameLimits& limits, const GpuGeometry& geometry, uint32_t width,
                                        uint32_t height, uint64_t out_size) {
    if (auto refusal = texture_size_refusal(width, height, limits.max_texture)) return refusal;
    if (geometry.vertex_bytes > limits.max_buffer) {
        return limit_message("vertex buffer size ", geometry.vertex_bytes, limits.max_buffer, "too much path geometry");
    }
    const uint64_t index_bytes = 4 * geometry.index_count;
    if (geometry.pen_shape != PenShape::Flat && index_bytes > limits.max_buffer) {
        return limit_message("index buffer size ", index_bytes, limits.max_buffer, "too much path geometry");
    }
    const uint64_t patch_size = std::max<uint64_t>(geometry.patch_bytes, BILINEAR_PATCH_STRIDE);
    if (patch_size > limits.max_patch_buffer) {
        return limit_message("patch buffer size ", patch_size, limits.max_patch_buffer, "too much path geometry");
    }
    if (out_size > limits.max_buffer) {
        return limit_message("out_buffer size ", out_size, limits.max_buffer, "texture size too big");
    }
    return std::nullopt;
}

namespace {

// Each storage buffer holds at least one record: a binding of none is invalid.
template <typename Record>
uint64_t storage_bytes(const std::vector<Record>& records) {
    return sizeof(Record) * std::max<size_t>(records.size(), 1);
}

// The gradients' storage buffers of the frame's resources, with the bytes each holds.
std::array<std::pair<GrowableBuffer FrameResources::*, uint64_t>, 5> gradient_buffers(const GpuGradients& g) {
    return {{{&FrameResources::gradients, storage_bytes(g.records)},
             {&FrameResources::color_stops, storage_bytes(g.stops)},
             {&FrameResources::tiled_positions, storage_bytes(g.positions)},
             {&FrameResources::palette_colors, storage_bytes(g.colors)},
             {&FrameResources::exact_positions, storage_bytes(g.exact)}}};
}

// Every allocation of the frame, each within the largest the device makes reliably and all
// together, with the staging copies of its uploads, within the frame's memory bound; checked
// before the first is made, since a failed allocation can lose the device.
std::optional<std::string> check_memory(const WGPUContext& context, PassKind kind, int format_index, uint32_t width,
                                        uint32_t height, uint32_t band_rows,
                                        const std::vector<std::pair<const char*, uint64_t>>& buffers,
                                        uint64_t out_size, uint64_t staging) {
    struct Allocation {
        std::string what;
        uint64_t bytes;
        const char* why;
    };
    std::vector<Allocation> all;
    for (const TextureSpec& spec : texture_specs(context, kind, format_index, height, band_rows)) {
        all.push_back({spec.label, texture_bytes(spec.format, width, spec.rows), "texture size too big"});
    }
    for (const auto& [what, bytes] : buffers) all.push_back({what, bytes, "too much path geometry"});
    for (size_t i = 0; i < READ_BACK_BUFFERS; ++i) all.push_back({"out_buffer", out_size, "texture size too big"});
    uint64_t total = staging;
    for (const Allocation& a : all) {
        if (a.bytes > MAX_ALLOCATION_BYTES) {
            return allocation_limit_message(a.what, a.bytes, MAX_ALLOCATION_BYTES, a.why);
        }
        total += a.bytes;
    }
    if (total > MAX_FRAME_GPU_BYTES) {
        return frame_gpu_memory_message(total, MAX_FRAME_GPU_BYTES);
    }
    return std::nullopt;
}

// Everything the frame writes through the queue, each write staged in memory of its own until
// the queue has run it: at most what its buffers hold.
uint64_t upload_bytes(const std::vector<FrameBuffer>& buffers) {
    uint64_t bytes = 0;
    for (const FrameBuffer& buffer : buffers) bytes += buffer.bytes;
    return bytes;
}

// What WebGPU and the driver allocate for a frame besides its buffers and textures: its
// commands, bind groups and passes, and the rasteriser's working memory.
constexpr uint64_t FRAME_WORKING_BYTES = uint64_t{64} << 20;

}  // namespace

std::optional<std::string> check_gradient_limits(const FrameLimits& limits, const GpuGradients& gradients,
                                                  const FrameResources& r) {
    for (const auto& [slot, bytes] : gradient_buffers(gradients)) {
        if (bytes > limits.max_patch_buffer) {
            return limit_message(std::string((r.*slot).label()) + " size ", bytes, limits.max_patch_buffer,
                                 "too many gradient stops");
        }
    }
    return std::nullopt;
}

std::vector<FrameBuffer> frame_buffers(const FrameLimits& limits, const FramePlan& plan, const FrameShape& shape,
                                       const GpuGeometry& geometry, const GpuGradients& gradients) {
    const uint64_t storage_limit = std::min(limits.max_patch_buffer, limits.max_allocation);
    std::vector<FrameBuffer> buffers = {{&FrameResources::vertices, geometry.vertex_bytes, limits.max_allocation}};
    if (is_indexed(geometry)) {
        buffers.push_back({&FrameResources::indices, index_bytes_of(geometry), limits.max_allocation});
    }
    buffers.push_back({&FrameResources::patches, patch_buffer_bytes(geometry), storage_limit});
    for (const auto& [slot, bytes] : gradient_buffers(gradients)) buffers.push_back({slot, bytes, storage_limit});
    buffers.push_back({&FrameResources::stroke_uniforms, sizeof(StrokeUniforms), limits.max_buffer});
    buffers.push_back({&FrameResources::accumulation_uniforms,
                       accumulation_uniform_bytes(plan.bounds, shape.band_rows, limits.uniform_alignment),
                       limits.max_buffer});
    return buffers;
}

std::optional<std::string> memory_refusal(const WGPUContext& context, const FramePlan& plan, const FrameShape& shape,
                                          const std::vector<FrameBuffer>& frame_buffers, const FrameResources& r) {
    std::vector<std::pair<const char*, uint64_t>> buffers;
    for (const FrameBuffer& buffer : frame_buffers) buffers.emplace_back((r.*buffer.slot).label(), buffer.bytes);
    return check_memory(context, plan.kind, shape.format_index, shape.width, shape.height, shape.band_rows, buffers,
                        shape.band_buffer_size(), upload_bytes(frame_buffers));
}

uint64_t frame_allocation_bytes(const RenderWork& w, const FramePlan& plan, const std::vector<FrameBuffer>& buffers) {
    const FrameResources& r = w.resources;
    const FrameShape& shape = w.shape;
    uint64_t bytes = FRAME_WORKING_BYTES + upload_bytes(buffers);
    for (const FrameBuffer& buffer : buffers) bytes += (r.*buffer.slot).allocation_for(buffer.bytes, buffer.limit);
    const WGPUTextureFormat stroke_format = w.context.STROKE_TEXTURE_FORMATS[shape.format_index];
    if (!r.textures.fits(plan.kind, shape.width, shape.height, shape.band_rows, shape.format_index, stroke_format)) {
        for (const TextureSpec& spec :
             texture_specs(w.context, plan.kind, shape.format_index, shape.height, shape.band_rows)) {
            bytes += texture_bytes(spec.format, shape.width, spec.rows);
        }
    }
    if (!keeps_out_buffers(r, shape.band_buffer_size())) bytes += READ_BACK_BUFFERS * shape.band_buffer_size();
    return bytes;
}

}  // namespace renderer
