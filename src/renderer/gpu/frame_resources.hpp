// The frame's buffers and textures, kept by the context between frames and replaced when a
// frame needs more or much less; the frame's sizes and the read-back bands they are cut into.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "frame_output.hpp"
#include "frame_plan.hpp"
#include "output_bytes.hpp"
#include "pixel_bounds.hpp"
#include "wgpu_context.hpp"

namespace renderer {

// The read-back buffers a frame fills in turn, one band each: while the CPU copies one band
// out, the GPU fills the other.
inline constexpr size_t READ_BACK_BUFFERS = 2;

// Bytes of one texel of `format`.
constexpr uint64_t texel_bytes(WGPUTextureFormat format) {
    switch (format) {
        case WGPUTextureFormat_RGBA8Unorm: return 4;
        case WGPUTextureFormat_RGBA16Unorm:
        case WGPUTextureFormat_RGBA16Float:
        case WGPUTextureFormat_RG32Float: return 8;
        case WGPUTextureFormat_Depth16Unorm: return 2;
        case WGPUTextureFormat_Depth32Float: return 4;
        default: return 16;
    }
}

// Bytes of a texture of `format`, `width` texels by `rows`.
constexpr uint64_t texture_bytes(WGPUTextureFormat format, uint32_t width, uint32_t rows) {
    return texel_bytes(format) * width * rows;
}

// Whether a test's seam makes the allocation of `label` fail.
bool allocation_fails(const WGPUContext& context, const char* label);

// A buffer made as the descriptor says, or, where `fail`, the invalid one and the
// out-of-memory error of a device that cannot make it.
WGPUBuffer create_buffer(WGPUDevice device, const WGPUBufferDescriptor& descriptor, bool fail, const char* label);

// A buffer kept between frames, replaced when a frame needs more or much less, and filled
// through the queue.
class GrowableBuffer {
public:
    GrowableBuffer(const char* label, WGPUBufferUsage usage) : label_(label), usage_(usage | WGPUBufferUsage_CopyDst) {}

    // Room for `size` bytes: a new buffer has what the frame needs (at most `limit`) and is
    // kept while later frames need between four fifths of it and all of it, so that no
    // frame holds much more than it uses, whatever came before it.
    void reserve(WGPUDevice device, uint64_t size, uint64_t limit) {
        size = std::max<uint64_t>(size, 4);
        if (keeps(size)) return;
        // The old buffer goes first: the frame never holds two.
        buffer_.reset();
        const uint64_t capacity = capacity_for(size, limit);
        WGPUBufferDescriptor descriptor{};
        descriptor.label = string_view(label_);
        descriptor.usage = usage_;
        descriptor.size = capacity;
        buffer_.reset(create_buffer(device, descriptor, fail_allocation, label_));
        capacity_ = capacity;
    }
    // The bytes `reserve` allocates for `size`: none where it keeps the buffer it holds.
    uint64_t allocation_for(uint64_t size, uint64_t limit) const {
        size = std::max<uint64_t>(size, 4);
        return keeps(size) ? 0 : capacity_for(size, limit);
    }
    void write(WGPUQueue queue, const void* data, uint64_t bytes, uint64_t offset = 0) const {
        if (data && bytes) wgpuQueueWriteBuffer(queue, buffer_.get(), offset, data, static_cast<size_t>(bytes));
    }
    void release() {
        buffer_.reset();
        capacity_ = 0;
    }
    WGPUBuffer get() const { return buffer_.get(); }
    uint64_t capacity() const { return buffer_ ? capacity_ : 0; }
    const char* label() const { return label_; }

    // Set for one frame where a test's seam makes this buffer's allocation fail.
    bool fail_allocation = false;

private:
    bool keeps(uint64_t size) const { return buffer_ && capacity_ >= size && capacity_ - capacity_ / 5 <= size; }
    static uint64_t capacity_for(uint64_t size, uint64_t limit) {
        return std::max(size, std::min((size + 3) / 4 * 4, limit));
    }

    const char* label_;
    WGPUBufferUsage usage_;
    Buffer buffer_;
    uint64_t capacity_ = 0;
};

// A texture made as asked, or, where `fail`, the invalid one and the out-of-memory error
// of a device that cannot make it.
Texture create_texture(WGPUDevice device, const char* label, WGPUTextureUsage usage, WGPUTextureFormat format,
                       uint32_t width, uint32_t height, bool fail);

// A texture with its default view.
struct ViewedTexture {
    Texture texture;
    TextureView view;
    uint64_t bytes = 0;

    void create(WGPUDevice device, const char* label, WGPUTextureUsage usage, WGPUTextureFormat format,
                uint32_t width, uint32_t height, bool fail) {
        view.reset();
        texture = create_texture(device, label, usage, format, width, height, fail);
        view.reset(wgpuTextureCreateView(texture.get(), nullptr));
        bytes = texture_bytes(format, width, height);
    }
    void release() {
        view.reset();
        texture.reset();
        bytes = 0;
    }
};

// The frame's textures, for one kind of passes and one output format.
struct FrameTextures {
    PassKind kind = PassKind::PerSample;
    uint32_t width = 0, height = 0, band_rows = 0;
    int format_index = -1;
    WGPUTextureFormat stroke_format = WGPUTextureFormat_Undefined;
    ViewedTexture color;  // per sample: the stroke texture; accumulating: the accumulation target
    ViewedTexture depth;
    ViewedTexture sum;  // per sample only
    ViewedTexture band;  // the divided rows of one read-back band, in the output's format

    bool fits(PassKind k, uint32_t w, uint32_t h, uint32_t rows, int f, WGPUTextureFormat stroke) const {
        return color.texture && kind == k && width == w && height == h && band_rows == rows && format_index == f &&
               stroke_format == stroke;
    }
    // What the divide pass reads: the sum of the sixteen samples.
    WGPUTextureView sum_view() const { return sum.view ? sum.view.get() : color.view.get(); }
    uint64_t bytes() const { return color.bytes + depth.bytes + sum.bytes + band.bytes; }
};

// Rows of one read-back band of a frame `height` rows high whose rows are `row_stride`
// bytes apart in the read-back buffer.
uint32_t band_rows_of(uint32_t height, uint64_t row_stride);

// Buffers and textures of one render, kept by the context between frames so that a frame
// of the size of the last one allocates nothing.
struct FrameResources {
    GrowableBuffer vertices{"vertex_buffer", WGPUBufferUsage_Vertex};
    GrowableBuffer indices{"index_buffer", WGPUBufferUsage_Index};
    GrowableBuffer patches{"bilinear_patches_buffer", WGPUBufferUsage_Storage};
    GrowableBuffer gradients{"gradients_buffer", WGPUBufferUsage_Storage};
    GrowableBuffer color_stops{"color_stops_buffer", WGPUBufferUsage_Storage};
    GrowableBuffer tiled_positions{"tiled_positions_buffer", WGPUBufferUsage_Storage};
    GrowableBuffer palette_colors{"palette_colors_buffer", WGPUBufferUsage_Storage};
    GrowableBuffer exact_positions{"exact_positions_buffer", WGPUBufferUsage_Storage};
    GrowableBuffer stroke_uniforms{"su_buffer", WGPUBufferUsage_Uniform};
    GrowableBuffer accumulation_uniforms{"au_buffer", WGPUBufferUsage_Uniform};
    FrameTextures textures;
    std::array<Buffer, READ_BACK_BUFFERS> out_buffers;  // one read-back band each
    uint64_t out_size = 0;  // of each
    // Where an upload is gathered into another order, a chunk of it at a time (at most a few
    // MiB); kept with the buffers it fills, so that a frame does not map and fault in fresh
    // pages for it every time.
    std::vector<unsigned char> gather_chunk;

    std::array<GrowableBuffer*, 10> buffers() { return buffers_of<GrowableBuffer>(*this); }
    std::array<const GrowableBuffer*, 10> buffers() const { return buffers_of<const GrowableBuffer>(*this); }
    uint64_t bytes() const {
        uint64_t total = textures.bytes() + (out_buffers[0] ? READ_BACK_BUFFERS * out_size : 0);
        for (const GrowableBuffer* buffer : buffers()) total += buffer->capacity();
        return total;
    }

private:
    // Every buffer, const where `self` is.
    template <typename Buffer, typename Self>
    static std::array<Buffer*, 10> buffers_of(Self& self) {
        return {&self.vertices,       &self.indices,         &self.patches,         &self.gradients,
                &self.color_stops,    &self.tiled_positions, &self.palette_colors,  &self.exact_positions,
                &self.stroke_uniforms, &self.accumulation_uniforms};
    }
};

// One texture of a frame: where it is kept, its label, usage, format and rows (the frame's
// or a band's).
struct TextureSpec {
    ViewedTexture FrameTextures::*slot;
    const char* label;
    WGPUTextureUsage usage;
    WGPUTextureFormat format;
    uint32_t rows;
};

// The textures a frame of this kind and format makes, in the order it makes them.
std::vector<TextureSpec> texture_specs(const WGPUContext& context, PassKind kind, int format_index, uint32_t height,
                                       uint32_t band_rows);

// The textures of this kind and format, made anew where the ones held do not fit.
void prepare_textures(WGPUContext& context, FrameTextures& t, PassKind kind, uint32_t width, uint32_t height,
                      uint32_t band_rows, int format_index);

// Whether the read-back buffers held are of `size` bytes each.
bool keeps_out_buffers(const FrameResources& r, uint64_t size);
// The read-back buffers, `size` bytes each, made anew where the ones held are not.
void prepare_out_buffers(const WGPUContext& context, FrameResources& r, uint64_t size);

// A frame's sizes and formats: its output, the read-back's rows and bands, the format index.
struct FrameShape {
    uint32_t width = 0, height = 0;
    uint64_t row_stride = 0;
    int format_index = 0;
    uint32_t band_rows = 0;

    FrameShape(const FrameOutput& out, int bit_depth)
        : width(static_cast<uint32_t>(out.width)), height(static_cast<uint32_t>(out.height)),
          row_stride(read_back_row_stride(bit_depth, width)), format_index(format_index_of(bit_depth)),
          band_rows(band_rows_of(height, row_stride)) {}
    uint64_t out_size() const { return row_stride * height; }
    uint64_t band_buffer_size() const { return row_stride * band_rows; }
};

struct FrameLimits;

// A render's GPU work in progress: what its upload and recording steps share.
struct RenderWork {
    WGPUContext& context;
    WGPUDevice device;
    WGPUQueue queue;
    FrameResources& resources;
    const FrameLimits& limits;
    const FrameShape& shape;
};

// Read-back bands of the rows `bounds` spans.
uint32_t band_count_of(const PixelRect& bounds, uint32_t band_rows);

// The accumulation uniforms: the sum passes' and one set for each read-back band's divide pass.
uint64_t accumulation_uniform_bytes(const PixelRect& bounds, uint32_t band_rows, uint64_t uniform_alignment);

// One of the frame's buffers: where it is kept, the bytes the frame puts in it, and the most a
// new one may hold.
struct FrameBuffer {
    GrowableBuffer FrameResources::*slot;
    uint64_t bytes;
    uint64_t limit;
};

// Room in each of the frame's buffers. One the frame does not hold (the flat pen's index
// buffer) goes first.
void reserve_buffers(RenderWork& w, const std::vector<FrameBuffer>& buffers);

// Hands the resources back to the context when the render is done with them.
struct FrameResourcesLease {
    WGPUContext& context;
    std::shared_ptr<FrameResources> resources;
    bool reusable = true;
    ~FrameResourcesLease() {
        if (!resources) return;
        context.last_frame_gpu_bytes = resources->bytes();
        if (!reusable) return;
        // Where there is no memory to keep the set, it is released.
        try {
            context.give_back_frame_resources(std::move(resources));
        } catch (...) {
        }
    }
};

}  // namespace renderer
