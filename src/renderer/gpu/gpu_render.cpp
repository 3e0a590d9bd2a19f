// The GPU half of a frame: the device's limits, the frame's resources (kept between frames),
// the jittered passes, averaging and read-back.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>

#include "frame_messages.hpp"
#include "log_sink.hpp"
#include "read_back_wait.hpp"
#include "render.hpp"
#include "texture_limit.hpp"

namespace renderer {

namespace {

// Texture rows the read-back copy writes must be this many bytes apart.
constexpr uint64_t COPY_ROW_ALIGNMENT = 256;

// The frame is divided and read back in bands of rows: the divide pass writes one band into
// a texture of the band's size, which is copied into one of two read-back buffers; while
// the CPU copies one band out, the GPU fills the other. A frame has about this many bands,
// so that they add an eighth of the output buffer three times over instead of a whole
// output texture and a whole read-back buffer.
constexpr uint32_t READ_BACK_BANDS = 8;
// A band is no smaller than this: small frames are read back in one go.
constexpr uint64_t MIN_BAND_BYTES = uint64_t{1} << 18;
constexpr size_t READ_BACK_BUFFERS = 2;
static_assert(read_back_row_stride(8, 1000) == 4096 && read_back_row_stride(8, 1001) == 4096 &&
              read_back_row_stride(32, 1) == COPY_ROW_ALIGNMENT);

// Accumulated samples recorded into one pass at most. All sixteen in one pass make the driver
// hold every sample's triangles at once (hundreds of megabytes for a busy frame); four passes
// keep it at one stroke pass's level, and fewer samples share a pass where their triangles
// would pass the context's pass_triangles.
constexpr uint32_t SAMPLES_PER_PASS = 4;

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

void map_async_callback(WGPUMapAsyncStatus status, WGPUStringView message, void* state, void*) {
    MapState::take(state)->deliver({status, to_string(message)});
}

// ---- Limits ------------------------------------------------------------------------------

// The largest single allocation, texture or buffer, that the device binds memory to
// reliably: a larger one fails inside the driver and loses the device, which no device limit
// reports.
constexpr uint64_t MAX_ALLOCATION_BYTES = uint64_t{1} << 31;
// GPU memory one frame may hold in all: its textures, buffers and read-back buffer.
constexpr uint64_t MAX_FRAME_GPU_BYTES = uint64_t{4} << 30;

struct FrameLimits {
    uint64_t max_buffer = 0;
    uint64_t uniform_alignment = 256;  // between the divide passes' uniforms
    uint64_t max_patch_buffer = 0;
    uint32_t max_texture = 0;
    uint64_t max_allocation = 0;  // the smaller of max_buffer and MAX_ALLOCATION_BYTES
};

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

// The device's limits on the frame's texture size and buffers.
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

// ---- Resources ---------------------------------------------------------------------------

// What a device that cannot allocate an object gives: an invalid one, and an out-of-memory
// error. Made where a test's seam says an allocation fails.
void raise_out_of_memory(WGPUDevice device, const char* label) {
    const std::string text = std::string("could not allocate ") + label + " (simulated)";
    wgpuDeviceInjectError(device, WGPUErrorType_OutOfMemory, WGPUStringView{text.data(), text.size()});
}

bool allocation_fails(const WGPUContext& context, const char* label) {
    return context.fail_allocation && context.fail_allocation(label);
}

WGPUBuffer create_buffer(WGPUDevice device, const WGPUBufferDescriptor& descriptor, bool fail, const char* label) {
    if (!fail) return wgpuDeviceCreateBuffer(device, &descriptor);
    raise_out_of_memory(device, label);
    return wgpuDeviceCreateErrorBuffer(device, &descriptor);
}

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

// What a frame draws with one sample at a time: a texture per stroke and a sum, or one
// accumulation target for all sixteen.
enum class PassKind { PerSample, Accumulate };

Texture create_texture(WGPUDevice device, const char* label, WGPUTextureUsage usage, WGPUTextureFormat format,
                       uint32_t width, uint32_t height, bool fail) {
    WGPUTextureDescriptor descriptor{};
    descriptor.label = string_view(label);
    descriptor.usage = usage;
    descriptor.dimension = WGPUTextureDimension_2D;
    descriptor.size = {width, height, 1};
    descriptor.format = format;
    descriptor.mipLevelCount = 1;
    descriptor.sampleCount = 1;
    if (!fail) return Texture(wgpuDeviceCreateTexture(device, &descriptor));
    raise_out_of_memory(device, label);
    return Texture(wgpuDeviceCreateErrorTexture(device, &descriptor));
}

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
uint32_t band_rows_of(uint32_t height, uint64_t row_stride) {
    const uint64_t rows = std::max<uint64_t>((uint64_t{height} + READ_BACK_BANDS - 1) / READ_BACK_BANDS,
                                             (MIN_BAND_BYTES + row_stride - 1) / row_stride);
    return static_cast<uint32_t>(std::clamp<uint64_t>(rows, 1, std::max<uint32_t>(height, 1)));
}

}  // namespace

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

namespace {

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
                                       uint32_t band_rows) {
    const WGPUTextureFormat sum_format = context.SUM_TEXTURE_FORMATS[sum_index_of_format(format_index)];
    constexpr WGPUTextureUsage attachment = WGPUTextureUsage_RenderAttachment;
    constexpr WGPUTextureUsage read = attachment | WGPUTextureUsage_TextureBinding;
    const WGPUTextureFormat depth_format =
        kind == PassKind::Accumulate ? ACCUMULATION_DEPTH_FORMAT : STROKE_DEPTH_FORMAT;
    std::vector<TextureSpec> specs = {{&FrameTextures::depth, "depth_texture", attachment, depth_format, height}};
    if (kind == PassKind::Accumulate) {
        specs.push_back({&FrameTextures::color, "accumulation_texture", read, sum_format, height});
    } else {
        specs.push_back(
            {&FrameTextures::color, "stroke_texture", read, context.STROKE_TEXTURE_FORMATS[format_index], height});
        specs.push_back({&FrameTextures::sum, "sum_texture", read, sum_format, height});
    }
    // The average is written in the output's own format, which quantises it as the output
    // expects.
    specs.push_back({&FrameTextures::band, "output_band_texture", attachment | WGPUTextureUsage_CopySrc,
                     OUTPUT_TEXTURE_FORMATS[format_index], band_rows});
    return specs;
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

void prepare_textures(WGPUContext& context, FrameTextures& t, PassKind kind, uint32_t width, uint32_t height,
                      uint32_t band_rows, int format_index) {
    const WGPUTextureFormat stroke_format = context.STROKE_TEXTURE_FORMATS[format_index];
    if (t.fits(kind, width, height, band_rows, format_index, stroke_format)) return;
    // The old set goes first: the frame never holds two.
    t.color.release();
    t.depth.release();
    t.sum.release();
    t.band.release();
    WGPUDevice device = context.device.get();
    for (const TextureSpec& spec : texture_specs(context, kind, format_index, height, band_rows)) {
        (t.*spec.slot).create(device, spec.label, spec.usage, spec.format, width, spec.rows,
                              allocation_fails(context, spec.label));
    }
    t.kind = kind;
    t.width = width;
    t.height = height;
    t.band_rows = band_rows;
    t.format_index = format_index;
    t.stroke_format = stroke_format;
}

bool keeps_out_buffers(const FrameResources& r, uint64_t size) { return r.out_buffers[0] && r.out_size == size; }

void prepare_out_buffers(const WGPUContext& context, FrameResources& r, uint64_t size) {
    if (keeps_out_buffers(r, size)) return;
    for (Buffer& buffer : r.out_buffers) buffer.reset();
    WGPUBufferDescriptor descriptor{};
    descriptor.label = string_view("out_buffer");
    descriptor.usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst;
    descriptor.size = size;
    const bool fail = allocation_fails(context, "out_buffer");
    for (Buffer& buffer : r.out_buffers) {
        buffer.reset(create_buffer(context.device.get(), descriptor, fail, "out_buffer"));
    }
    r.out_size = size;
}

WGPUBindGroupEntry buffer_binding(uint32_t binding, WGPUBuffer buffer, uint64_t offset = 0,
                                  uint64_t size = WGPU_WHOLE_SIZE) {
    WGPUBindGroupEntry entry{};
    entry.binding = binding;
    entry.buffer = buffer;
    entry.offset = offset;
    entry.size = size;
    return entry;
}

WGPUBindGroupEntry texture_binding(uint32_t binding, WGPUTextureView view) {
    WGPUBindGroupEntry entry{};
    entry.binding = binding;
    entry.textureView = view;
    return entry;
}

BindGroup create_bind_group(WGPUDevice device, const char* label, WGPUBindGroupLayout layout,
                            const std::vector<WGPUBindGroupEntry>& entries) {
    WGPUBindGroupDescriptor descriptor{};
    descriptor.label = string_view(label);
    descriptor.layout = layout;
    descriptor.entryCount = entries.size();
    descriptor.entries = entries.data();
    return BindGroup(wgpuDeviceCreateBindGroup(device, &descriptor));
}

// ---- The frame's plan ----------------------------------------------------------------------

// Which way a path-to-screen matrix turns triangles wound outwards on screen: counter-clockwise
// (0) where it keeps the handedness of path space, clockwise (1) where it mirrors it. None
// where the determinant is too small for its sign to survive rounding the matrix to single
// precision, which moves it by at most a few units in the last place of the permanent of
// the matrix's magnitudes: such a matrix flattens space, and no side of it is the back.
std::optional<int> sphere_facing(const glm::dmat4& m) {
    double permanent = 0.0;
    int p[4] = {0, 1, 2, 3};
    do {
        permanent += std::abs(m[0][p[0]] * m[1][p[1]] * m[2][p[2]] * m[3][p[3]]);
    } while (std::next_permutation(p, p + 4));
    const double det = glm::determinant(m);
    if (!(std::abs(det) > 1e-6 * permanent)) return std::nullopt;
    return det > 0.0 ? 0 : 1;
}

// Back faces are culled only where the output cannot show it. Where a back face meets the
// front face before it at a silhouette, their depths are equal to within the rasteriser's
// rounding and the frame drawn from both sides shows whichever rounds nearer: at 8 bits
// that never reaches a pixel's value, at 16 and 32 bits it does, by a few steps.
bool culls_back_faces(int format_index) { return format_index == format_index_of(8); }

// Draws of one sample's strokes at most. Each draw the frame records is held by the WebGPU
// implementation and again by the driver until the frame is done, sixteen times over: a
// bound on them keeps that memory from growing with the pieces.
constexpr size_t MAX_DRAWS_PER_SAMPLE = 1024;

// The sphere pen's draws in index order, with the pipeline of each: the culled ranges cull
// back faces (where the matrix tells which those are and the depth allows), the rest is
// drawn from both sides. Culling changes no pixel where it is done (culls_back_faces), so
// ranges past the bound on draws are all drawn from both sides in one draw.
void sphere_draws(const PenPipelines& pens, const GpuGeometry& geometry, const glm::dmat4& path_to_screen,
                  int format_index, std::vector<DrawRange>& ranges, std::vector<WGPURenderPipeline>& pipelines) {
    const WGPURenderPipeline both_sides = pens.sphere_stroke[format_index].get();
    const std::optional<int> facing =
        culls_back_faces(format_index) ? sphere_facing(path_to_screen) : std::nullopt;
    const WGPURenderPipeline culled = facing ? pens.sphere_culled[*facing][format_index].get() : both_sides;
    const uint64_t count = geometry.index_count / 3 * 3;
    uint64_t next = 0;
    auto add = [&](uint64_t first, uint64_t end, WGPURenderPipeline pipeline) {
        end = std::min(end, count);
        if (first >= end) return;
        if (!pipelines.empty() && pipelines.back() == pipeline && ranges.back().first + ranges.back().count == first) {
            ranges.back().count += static_cast<uint32_t>(end - first);
            return;
        }
        ranges.push_back({static_cast<uint32_t>(first), static_cast<uint32_t>(end - first)});
        pipelines.push_back(pipeline);
    };
    for (const IndexRange& range : geometry.culled_ranges) {
        // Ranges out of order or not whole triangles are drawn from both sides.
        if (range.first < next || range.first % 3 || range.end % 3) continue;
        add(next, range.first, both_sides);
        add(range.first, range.end, culled);
        next = std::max(next, std::min(range.end, count));
    }
    add(next, count, both_sides);
    if (ranges.size() > MAX_DRAWS_PER_SAMPLE) {
        ranges.assign(1, {0, static_cast<uint32_t>(count)});
        pipelines.assign(1, both_sides);
    }
}

struct FramePlan {
    PassKind kind = PassKind::PerSample;
    // Accumulating: the top-first draw order. Where it is more than one range, the triangles
    // are uploaded in this order, and each sample draws them in one draw.
    std::vector<DrawRange> ranges;
    PixelRect bounds;  // every pass is scissored to it; rows outside it are cleared on the CPU
    // Whether the passes clear only the bounds, by drawing over them, instead of clearing
    // whole textures: where the bounds are a small part of the frame.
    bool clear_bounds = false;
};

bool gradients_opaque(const GpuGradients& gradients) {
    return std::all_of(gradients.stops.begin(), gradients.stops.end(),
                       [](const ColorStop& s) { return s.color[3] == 1.0f; }) &&
           std::all_of(gradients.colors.begin(), gradients.colors.end(),
                       [](const PaletteColor& c) { return c.color[3] == 1.0f; });
}

FramePlan plan_frame(const GpuGeometry& geometry, const GpuGradients& gradients, const glm::dmat4& path_to_screen,
                     const FrameOutput& out, SamplePasses passes) {
    FramePlan plan;
    // One fragment per pixel and sample adds up to the per-sample picture only where the
    // top fragment hides what lies below it: opaque colours.
    if (passes == SamplePasses::Fastest && geometry.pen_shape != PenShape::Sphere && gradients_opaque(gradients)) {
        plan.ranges = top_first_ranges(geometry);
        if (!plan.ranges.empty()) plan.kind = PassKind::Accumulate;
    }
    // The textures always have the output's size, even where the strokes' bounds are smaller:
    // textures of another size move the pixels' clip arithmetic by rounding, and with it the
    // coverage of samples lying on an edge.
    plan.bounds = stroke_pixel_bounds(geometry, path_to_screen, out);
    // Nothing outside the bounds is ever read; a whole texture's clear is quicker than a draw
    // over most of it.
    const uint64_t bounds_area = uint64_t{plan.bounds.x1 - plan.bounds.x0} * (plan.bounds.y1 - plan.bounds.y0);
    plan.clear_bounds = !plan.bounds.empty() &&
                        2 * bounds_area <= uint64_t(std::max(out.width, 0)) * uint64_t(std::max(out.height, 0));
    return plan;
}

// Whether the accumulated samples' triangles are uploaded in their top-first order.
bool gathers(const FramePlan& plan) { return plan.kind == PassKind::Accumulate && plan.ranges.size() > 1; }

uint64_t items_in(const std::vector<DrawRange>& ranges) {
    uint64_t items = 0;
    for (const DrawRange& range : ranges) items += range.count;
    return items;
}

// ---- Passes --------------------------------------------------------------------------------

WGPURenderPassColorAttachment color_attachment(WGPUTextureView view, WGPULoadOp load) {
    WGPURenderPassColorAttachment attachment{};
    attachment.view = view;
    attachment.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
    attachment.loadOp = load;
    attachment.storeOp = WGPUStoreOp_Store;
    attachment.clearValue = {0.0, 0.0, 0.0, 0.0};
    return attachment;
}

WGPURenderPassDepthStencilAttachment depth_attachment(WGPUTextureView view, WGPULoadOp load, float clear_value) {
    WGPURenderPassDepthStencilAttachment depth{};
    depth.view = view;
    depth.depthLoadOp = load;
    depth.depthStoreOp = WGPUStoreOp_Store;
    depth.depthClearValue = clear_value;
    return depth;
}

RenderPassEncoder begin_pass(WGPUCommandEncoder encoder, const char* label,
                             const WGPURenderPassColorAttachment& color,
                             const WGPURenderPassDepthStencilAttachment* depth) {
    WGPURenderPassDescriptor descriptor{};
    descriptor.label = string_view(label);
    descriptor.colorAttachmentCount = 1;
    descriptor.colorAttachments = &color;
    descriptor.depthStencilAttachment = depth;
    return RenderPassEncoder(wgpuCommandEncoderBeginRenderPass(encoder, &descriptor));
}

void set_scissor(WGPURenderPassEncoder pass, const PixelRect& r) {
    wgpuRenderPassEncoderSetScissorRect(pass, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
}

// What every stroke pass of a frame draws.
struct StrokeDraw {
    WGPURenderPipeline pipeline = nullptr;
    WGPUBindGroup bind_group = nullptr;
    uint32_t sample_offset_stride = 0;
    bool indexed = false;
    WGPUBuffer vertex_buffer = nullptr;
    WGPUBuffer index_buffer = nullptr;
    const std::vector<DrawRange>* ranges = nullptr;
    // The pipeline of each range, where the ranges differ in it; else `pipeline` for all.
    const std::vector<WGPURenderPipeline>* range_pipelines = nullptr;
};

// One pass's share of a sample's draws, in their order, with the pipeline of each range.
struct PassDraws {
    std::vector<DrawRange> ranges;
    std::vector<WGPURenderPipeline> pipelines;
};

// The draws of one sample in shares of at most `most_triangles` triangles, each to be drawn in
// a pass of its own (kMaxPassTriangles); one share when they fit one pass.
std::vector<PassDraws> pass_shares(const StrokeDraw& draw, uint64_t most_triangles) {
    std::vector<PassDraws> shares(1);
    const uint64_t most = 3 * std::max<uint64_t>(most_triangles, 1);
    uint64_t in_share = 0;
    for (size_t i = 0; i < draw.ranges->size(); ++i) {
        DrawRange range = (*draw.ranges)[i];
        const WGPURenderPipeline pipeline = draw.range_pipelines ? (*draw.range_pipelines)[i] : draw.pipeline;
        while (range.count > 0) {
            if (in_share >= most) {
                shares.emplace_back();
                in_share = 0;
            }
            // Whole triangles to a share; what is left of a range that is not goes whole.
            uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(range.count, most - in_share) / 3 * 3);
            if (count == 0) count = range.count;
            shares.back().ranges.push_back({range.first, count});
            shares.back().pipelines.push_back(pipeline);
            range.first += count;
            range.count -= count;
            in_share += count;
        }
    }
    return shares;
}

uint64_t draws_in(const std::vector<PassDraws>& shares) {
    uint64_t draws = 0;
    for (const PassDraws& share : shares) draws += share.ranges.size();
    return draws;
}

// Draws a share of the ranges for `sample`; the instance index carries it to the shader.
void draw_sample(WGPURenderPassEncoder pass, const StrokeDraw& draw, const PassDraws& share, uint32_t sample) {
    const uint32_t dynamic_offset = sample * draw.sample_offset_stride;
    wgpuRenderPassEncoderSetBindGroup(pass, 0, draw.bind_group, 1, &dynamic_offset);
    for (const DrawRange& range : share.ranges) {
        if (draw.indexed) {
            wgpuRenderPassEncoderDrawIndexed(pass, range.count, 1, range.first, 0, sample);
        } else {
            wgpuRenderPassEncoderDraw(pass, range.count, 1, range.first, sample);
        }
    }
}

void bind_geometry(WGPURenderPassEncoder pass, const StrokeDraw& draw) {
    wgpuRenderPassEncoderSetPipeline(pass, draw.pipeline);
    wgpuRenderPassEncoderSetVertexBuffer(pass, 0, draw.vertex_buffer, 0, WGPU_WHOLE_SIZE);
    if (draw.indexed) {
        wgpuRenderPassEncoderSetIndexBuffer(pass, draw.index_buffer, WGPUIndexFormat_Uint32, 0, WGPU_WHOLE_SIZE);
    }
}

// Clears the scissored part of the pass's targets with `clear_pipeline`, the depth to `far`
// (0 or 1); the pass's targets were loaded.
void clear_scissor(WGPURenderPassEncoder pass, WGPURenderPipeline clear_pipeline, uint32_t far = 0) {
    wgpuRenderPassEncoderSetPipeline(pass, clear_pipeline);
    wgpuRenderPassEncoderDraw(pass, 3, 1, 0, far);
}

// A full-target pass of the sum or divide pipeline reading `bind_group`'s texture; with a
// `clear_pipeline`, the scissored part of the loaded target is cleared first.
void accumulation_pass(WGPUCommandEncoder encoder, const char* label, WGPUTextureView target, WGPULoadOp load,
                       const PixelRect& scissor, WGPURenderPipeline pipeline, WGPUBindGroup empty_bind_group,
                       WGPUBindGroup bind_group, WGPURenderPipeline clear_pipeline = nullptr) {
    RenderPassEncoder pass = begin_pass(encoder, label, color_attachment(target, load), nullptr);
    set_scissor(pass.get(), scissor);
    if (clear_pipeline) clear_scissor(pass.get(), clear_pipeline);
    wgpuRenderPassEncoderSetPipeline(pass.get(), pipeline);
    wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, empty_bind_group, 0, nullptr);
    wgpuRenderPassEncoderSetBindGroup(pass.get(), 1, bind_group, 0, nullptr);
    wgpuRenderPassEncoderDraw(pass.get(), 3, 1, 0, 0);
    wgpuRenderPassEncoderEnd(pass.get());
}

// Sixteen stroke passes into the stroke texture, each cleared, drawn and added into the sum;
// with `clear_bounds`, only the scissored part of each texture is cleared. A sample of more
// triangles than a pass draws is drawn in several, each loading what the one before stored.
void record_per_sample_passes(WGPUCommandEncoder encoder, const WGPUContext& context, const FrameTextures& t,
                              const StrokeDraw& draw, const std::vector<PassDraws>& shares, bool sphere,
                              const PixelRect& scissor, WGPUBindGroup sum_bind_group, bool clear_bounds) {
    const int sum_index = sum_index_of_format(t.format_index);
    const WGPURenderPipeline sum_pipeline = context.sum_render_pipelines[sum_index].get();
    const WGPULoadOp clear = clear_bounds ? WGPULoadOp_Load : WGPULoadOp_Clear;
    for (uint32_t sample = 0; sample < SAMPLE_COUNT; ++sample) {
        for (size_t k = 0; k < shares.size(); ++k) {
            const PassDraws& share = shares[k];
            const WGPULoadOp load = k == 0 ? clear : WGPULoadOp_Load;
            // Round and flat pens pass greater depths (later paths); the sphere keeps the nearest.
            const WGPURenderPassDepthStencilAttachment depth =
                depth_attachment(t.depth.view.get(), load, sphere ? 1.0f : 0.0f);
            RenderPassEncoder pass =
                begin_pass(encoder, "stroke_pass", color_attachment(t.color.view.get(), load), &depth);
            set_scissor(pass.get(), scissor);
            if (k == 0 && clear_bounds) {
                clear_scissor(pass.get(), context.stroke_clear_render_pipelines[t.format_index].get(), sphere ? 1 : 0);
            }
            bind_geometry(pass.get(), draw);
            // One instance: the per-sample pipelines take their depth from the drawing order.
            const uint32_t dynamic_offset = sample * draw.sample_offset_stride;
            wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, draw.bind_group, 1, &dynamic_offset);
            WGPURenderPipeline bound = draw.pipeline;
            for (size_t i = 0; i < share.ranges.size(); ++i) {
                const DrawRange& range = share.ranges[i];
                if (share.pipelines[i] != bound) {
                    bound = share.pipelines[i];
                    wgpuRenderPassEncoderSetPipeline(pass.get(), bound);
                }
                if (draw.indexed) {
                    wgpuRenderPassEncoderDrawIndexed(pass.get(), range.count, 1, range.first, 0, 0);
                } else {
                    wgpuRenderPassEncoderDraw(pass.get(), range.count, 1, range.first, 0);
                }
            }
            wgpuRenderPassEncoderEnd(pass.get());
        }
        accumulation_pass(encoder, "sum_pass", t.sum.view.get(), sample == 0 ? clear : WGPULoadOp_Load, scissor,
                          sum_pipeline, context.empty_bind_group.get(), sum_bind_group,
                          sample == 0 && clear_bounds ? context.sum_clear_render_pipelines[sum_index].get() : nullptr);
    }
}

// The sixteen samples added straight into the accumulation target, each at its own depth so
// that the depth buffer is cleared once; with `clear_bounds`, only its scissored part. Up to
// four samples share a pass, as many as keep it within the triangles a pass draws; a sample of
// more is drawn in several passes, one after the other.
void record_accumulated_passes(WGPUCommandEncoder encoder, const WGPUContext& context, const FrameTextures& t,
                               const StrokeDraw& draw, const std::vector<PassDraws>& shares,
                               const PixelRect& scissor, bool clear_bounds) {
    const uint64_t triangles = std::max<uint64_t>(items_in(*draw.ranges) / 3, 1);
    const uint32_t samples_per_pass =
        shares.size() > 1 ? 1
                          : static_cast<uint32_t>(std::clamp<uint64_t>(context.pass_triangles / triangles, 1,
                                                                       SAMPLES_PER_PASS));
    bool first_pass = true;
    for (uint32_t first = 0; first < SAMPLE_COUNT; first += samples_per_pass) {
        for (const PassDraws& share : shares) {
            const WGPULoadOp load = first_pass && !clear_bounds ? WGPULoadOp_Clear : WGPULoadOp_Load;
            const WGPURenderPassDepthStencilAttachment depth = depth_attachment(t.depth.view.get(), load, 0.0f);
            RenderPassEncoder pass =
                begin_pass(encoder, "accumulate_pass", color_attachment(t.color.view.get(), load), &depth);
            set_scissor(pass.get(), scissor);
            if (first_pass && clear_bounds) {
                clear_scissor(pass.get(),
                              context.accumulate_clear_render_pipelines[sum_index_of_format(t.format_index)].get());
            }
            first_pass = false;
            bind_geometry(pass.get(), draw);
            for (uint32_t sample = first; sample < std::min(SAMPLE_COUNT, first + samples_per_pass); ++sample) {
                draw_sample(pass.get(), draw, share, sample);
            }
            wgpuRenderPassEncoderEnd(pass.get());
        }
    }
}

// Rows [y0, y1) of the output, divided into the band texture and copied into one of the
// read-back buffers by their own command buffer.
struct ReadBackBand {
    uint32_t y0 = 0, y1 = 0;
    size_t buffer = 0;  // which of the frame's read-back buffers
    CommandBuffer commands;
};

// The bands of the rows the strokes reach, each averaged by the divide pass reading the
// uniforms at its own offset of `au_buffer` (whose first row is the band's).
std::vector<ReadBackBand> record_read_back_bands(WGPUDevice device, const WGPUContext& context, FrameResources& r,
                                                 const PixelRect& bounds, uint64_t row_stride,
                                                 uint64_t uniform_alignment) {
    std::vector<ReadBackBand> bands;
    const FrameTextures& t = r.textures;
    if (bounds.empty()) return bands;
    for (uint32_t y0 = bounds.y0; y0 < bounds.y1; y0 += t.band_rows) {
        ReadBackBand band;
        band.y0 = y0;
        band.y1 = std::min(bounds.y1, y0 + t.band_rows);
        band.buffer = bands.size() % READ_BACK_BUFFERS;
        const uint64_t uniforms_offset = (bands.size() + 1) * uniform_alignment;
        BindGroup divide_bind_group = create_bind_group(
            device, "divide_bind_group", context.accumulation_bind_group_layout.get(),
            {buffer_binding(0, r.accumulation_uniforms.get(), uniforms_offset, sizeof(AccumulationUniforms)),
             texture_binding(1, t.sum_view())});
        CommandEncoder encoder(wgpuDeviceCreateCommandEncoder(device, nullptr));
        const uint32_t rows = band.y1 - band.y0;
        // The divide pass writes every pixel of the columns the strokes reach and only those
        // are copied: what the band texture held before is never read, so it is not cleared.
        accumulation_pass(encoder.get(), "divide_pass", t.band.view.get(), WGPULoadOp_Load,
                          {bounds.x0, 0, bounds.x1, rows}, context.divide_render_pipelines[t.format_index].get(),
                          context.empty_bind_group.get(), divide_bind_group.get());
        WGPUTexelCopyTextureInfo copy_source{};
        copy_source.texture = t.band.texture.get();
        copy_source.origin = {bounds.x0, 0, 0};
        copy_source.aspect = WGPUTextureAspect_All;
        WGPUTexelCopyBufferInfo copy_destination{};
        copy_destination.layout = {0, static_cast<uint32_t>(row_stride), rows};
        copy_destination.buffer = r.out_buffers[band.buffer].get();
        const WGPUExtent3D copy_size{bounds.x1 - bounds.x0, rows, 1};
        wgpuCommandEncoderCopyTextureToBuffer(encoder.get(), &copy_source, &copy_destination, &copy_size);
        band.commands.reset(wgpuCommandEncoderFinish(encoder.get(), nullptr));
        bands.push_back(std::move(band));
    }
    return bands;
}

// ---- Read-back -----------------------------------------------------------------------------

void submit(WGPUQueue queue, const CommandBuffer& commands) {
    const WGPUCommandBuffer list[] = {commands.get()};
    wgpuQueueSubmit(queue, 1, list);
}

// What the read-back of one frame works with: the render's device, resources and queue, the
// host's output, and the render's log prefix, message, timer and device losses.
struct ReadBack {
    WGPUContext& context;
    FrameResources& resources;
    WGPUQueue queue;
    const RenderInput& input;
    const FrameOutput& out;
    uint64_t row_stride;
    const std::string& prefix;
    std::optional<std::string>& message;
    Timer& timer;
    bool& resources_reusable;  // cleared when a buffer may still be busy or invalid
    uint64_t losses_at_start;
};

// The row copy of a frame whose bands hold the columns `bounds` spans; every row of the
// output is written, cleared where no stroke reaches.
CopyOutputRow output_row_copy(const ReadBack& rb, const PixelRect& bounds) {
    const uint64_t pixel_bytes = output_pixel_bytes(rb.input.bit_depth);
    CopyOutputRow copy;
    copy.source_stride = rb.row_stride;
    copy.destination = static_cast<unsigned char*>(rb.out.data);
    copy.destination_stride = rb.out.rowbytes;
    copy.length = pixel_bytes * static_cast<uint64_t>(rb.out.width);
    copy.end_row = 0;
    copy.column = pixel_bytes * bounds.x0;
    copy.span = pixel_bytes * (bounds.x1 - bounds.x0);
    return copy;
}

// How a map for reading ended: whether its callback ran, and with what, and how the wait
// for it ended.
struct MapOutcome {
    std::shared_ptr<MapState> state = std::make_shared<MapState>();
    bool called = false;
    ReadBackWait waited = ReadBackWait::Arrived;
    MapResult result;
};

MapOutcome map_for_reading(const ReadBack& rb, WGPUBuffer buffer, uint64_t size) {
    MapOutcome m;
    WGPUBufferMapCallbackInfo map_info{};
    // Only a wait on this very future runs the callback, so it never runs on another
    // render's thread.
    map_info.mode = WGPUCallbackMode_WaitAnyOnly;
    map_info.callback = map_async_callback;
    map_info.userdata1 = MapState::share(m.state);
    const WGPUFuture map_future = wgpuBufferMapAsync(buffer, WGPUMapMode_Read, 0, static_cast<size_t>(size), map_info);
    m.waited = wait_for_read_back(
        [&] { return wait_once(rb.context.instance.get(), map_future, *m.state, READ_BACK_WAIT_NS); },
        [&] { return rb.context.device_losses.load() != rb.losses_at_start; }, rb.prefix);
    m.called = m.state->arrived() || !m.state->give_up();
    if (m.called) m.result = m.state->value();
    return m;
}

// A band's read-back buffer's rows, or the render's result where they cannot be had.
struct MappedRows {
    const unsigned char* rows = nullptr;
    Err err = kErrNone;
};

// The render's result for a map that delivered no rows, logged, with the user's message.
Err map_failure(const ReadBack& rb, const MapOutcome& m) {
    const std::string status_name(m.called ? map_status_name(*m.state) : std::string_view("callback never called"));
    log_error(rb.prefix + "out_buffer.mapAsync() failed: status=" + status_name + ", message=" + m.result.message);
    if (!m.called) return kErrOutOfMemory;
    rb.message = map_failed_message(status_name, m.result.message);
    return kErrInternalStructDamaged;
}

MappedRows map_rows(const ReadBack& rb, WGPUBuffer buffer, uint64_t size) {
    MapOutcome m = map_for_reading(rb, buffer, size);
    // A map still pending keeps the buffer busy: it goes with this render.
    if (!m.called) rb.resources_reusable = false;
    const bool mapped = m.called && m.result.status == WGPUMapAsyncStatus_Success;
    // A device lost while the frame was drawn vouches for nothing it read back: the
    // output stays as the caller prepared it (the rows of earlier bands excepted).
    if (rb.context.device_losses.load() != rb.losses_at_start) {
        rb.resources_reusable = false;
        if (mapped) wgpuBufferUnmap(buffer);
        log_error(rb.prefix + "device lost during the render; the output is left untouched");
        rb.message = device_lost_message();
        return {nullptr, kErrInternalStructDamaged};
    }
    if (!m.called && m.waited == ReadBackWait::TooLong) {
        log_error(rb.prefix + "out_buffer.mapAsync() not answered: the device was still drawing the frame after " +
                  std::to_string(READ_BACK_WAIT_LIMIT_NS / 1'000'000'000ull) + " s");
        rb.message = read_back_too_long_message();
        return {nullptr, kErrInternalStructDamaged};
    }
    if (mapped) {
        const auto* rows =
            static_cast<const unsigned char*>(wgpuBufferGetConstMappedRange(buffer, 0, static_cast<size_t>(size)));
        if (rows) return {rows, kErrNone};
        wgpuBufferUnmap(buffer);
        m.result.message = "the mapped range is not available";
    }
    return {nullptr, map_failure(rb, m)};
}

// Copies band k's rows into the output through the host's iteration; the first band also
// clears the rows above it, the last the rows below it.
Err copy_band(const ReadBack& rb, CopyOutputRow& copy, const std::vector<ReadBackBand>& bands, size_t k,
              const unsigned char* rows) {
    const ReadBackBand& band = bands[k];
    copy.source = rows;
    copy.first_row = static_cast<int32_t>(band.y0);
    copy.end_row = static_cast<int32_t>(band.y1);
    copy.row_offset = k == 0 ? 0 : static_cast<int32_t>(band.y0);
    const int32_t end = k + 1 == bands.size() ? static_cast<int32_t>(rb.out.height) : static_cast<int32_t>(band.y1);
    return rb.out.for_each_row(end - copy.row_offset, copy);
}

// Band by band: maps a band's read-back buffer, waits for it and copies its rows out; rows
// above the first band and below the last, where no stroke reaches, are cleared with the
// first and the last. The two first bands are already submitted; each band's buffer is
// submitted again for the band after next once its rows are out.
Err read_back(const ReadBack& rb, const std::vector<ReadBackBand>& bands, const PixelRect& bounds) {
    CopyOutputRow copy = output_row_copy(rb, bounds);
    if (bands.empty()) {
        rb.timer.stop_start("copy out_buffer to out.data");
        const Err cleared = rb.out.for_each_row(static_cast<int32_t>(rb.out.height), copy);
        rb.timer.stop();
        return cleared;
    }
    for (size_t k = 0; k < bands.size(); ++k) {
        WGPUBuffer buffer = rb.resources.out_buffers[bands[k].buffer].get();
        rb.timer.stop_start("out_buffer.mapAsync()");
        const MappedRows mapped = map_rows(rb, buffer, uint64_t{bands[k].y1 - bands[k].y0} * rb.row_stride);
        if (!mapped.rows) return mapped.err;
        rb.timer.stop_start("copy out_buffer to out.data");
        const Err copied = copy_band(rb, copy, bands, k, mapped.rows);
        wgpuBufferUnmap(buffer);
        if (copied != 0) {
            rb.timer.stop();
            return copied;
        }
        if (k + READ_BACK_BUFFERS < bands.size()) {
            rb.timer.stop_start("queue.submit(command_buffer)");
            submit(rb.queue, bands[k + READ_BACK_BUFFERS].commands);
        }
    }
    rb.timer.stop();
    return 0;
}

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

}  // namespace

std::string_view map_status_name(const MapState& state) {
    if (!state.arrived()) return "callback never called";
    switch (static_cast<uint32_t>(state.value().status)) {
        case 1: return "Success";
        case 2: return "InstanceDropped";
        case 3: return "Error";
        case 4: return "Aborted";
        case 5: return "Unknown";
        case 0x7FFFFFFF: return "Force32";
        default: return "<error>";
    }
}

void render_pop_error_scope_callback(WGPUPopErrorScopeStatus status, WGPUErrorType type, WGPUStringView message,
                                     void* prefix, void* had_error) {
    bool& flag = *static_cast<bool*>(had_error);
    if (type == WGPUErrorType_NoError) {
        flag = false;
        return;
    }
    flag = true;
    log_error(*static_cast<const std::string*>(prefix) + "pop error scope: status=" +
              std::string(pop_error_scope_status_name(status)) + ", type=" + std::string(error_type_name(type)) +
              ", message=" + to_string(message));
}

uint64_t gradient_stop_count(const RenderInput& input) {
    const TiledGradients& tiled = input.tiled;
    if (tiled.copies.empty()) {
        uint64_t count = 0;
        // The upload pads each list with at most two end stops.
        for (const auto& stops : input.gradients) count += stops.size() + 2;
        return count;
    }
    const uint64_t period = tiled.palettes.empty() ? 0 : tiled.palettes.front().size();
    const int64_t tiles = int64_t{tiled.last_tile} - tiled.first_tile + 1;
    uint64_t count = period * (tiled.palettes.size() + 1) + static_cast<uint64_t>(std::max<int64_t>(tiles, 0)) +
                     tiled.positions.size();
    for (const TiledGradientCopy& copy : tiled.copies) count += copy.head.size() + copy.tail.size() + 2;
    return count;
}

namespace {

ColorStop color_stop(const ArbGradientPt& s) {
    return {{s.red, s.green, s.blue, s.alpha}, static_cast<float>(s.position), {0, 0, 0}};
}

}  // namespace

GpuGradients build_gpu_gradients(std::vector<std::vector<ArbGradientPt>> gradients) {
    GpuGradients out;
    for (auto& stops : gradients) {
        // A stop without a finite position has no place on the gradient; the shader needs
        // every gradient to span [0, 1] with at least two comparable stops.
        std::erase_if(stops, [](const ArbGradientPt& s) { return !std::isfinite(s.position); });
        // Finished gradients come sorted.
        auto by_position = [](const ArbGradientPt& a, const ArbGradientPt& b) { return a.position < b.position; };
        if (!std::is_sorted(stops.begin(), stops.end(), by_position)) {
            std::stable_sort(stops.begin(), stops.end(), by_position);
        }
        if (stops.empty()) stops.push_back({0.0, 0.0f, 0.0f, 0.0f, 0.0f});
        if (stops.front().position > 0.0) {
            ArbGradientPt first = stops.front();
            first.position = 0.0;
            stops.insert(stops.begin(), first);
        }
        if (stops.back().position < 1.0) {
            ArbGradientPt last = stops.back();
            last.position = 1.0;
            stops.push_back(last);
        }
        GradientRecord record{};
        record.head_start = static_cast<uint32_t>(out.stops.size());
        for (const ArbGradientPt& s : stops) out.stops.push_back(color_stop(s));
        record.head_end = record.tail_start = record.tail_end = static_cast<uint32_t>(out.stops.size());
        out.records.push_back(record);
    }
    return out;
}

GpuGradients build_gpu_gradients(const TiledGradients& tiled) {
    GpuGradients out;
    const std::vector<ArbGradientPt> none;
    const std::vector<ArbGradientPt>& period = tiled.palettes.empty() ? none : tiled.palettes.front();
    const auto length = static_cast<uint32_t>(period.size());
    for (const ArbGradientPt& s : period) out.positions.push_back(fixed_position(s.position, tiled.scale));
    const auto tiles_start = static_cast<uint32_t>(out.positions.size());
    for (int64_t k = tiled.first_tile; k <= tiled.last_tile; ++k) {
        out.positions.push_back(fixed_position(static_cast<double>(k), tiled.scale));
    }
    for (const auto& palette : tiled.palettes) {
        for (size_t i = 0; i < length; ++i) {
            // A palette shorter than the period (the record says otherwise) reads black.
            const ArbGradientPt s = i < palette.size() ? palette[i] : ArbGradientPt{0.0, 0.0f, 0.0f, 0.0f, 0.0f};
            out.colors.push_back({{s.red, s.green, s.blue, s.alpha}});
        }
    }
    const uint64_t list_end = uint64_t{length} * static_cast<uint64_t>(std::max<int64_t>(
                                                     int64_t{tiled.last_tile} - tiled.first_tile + 1, 0));
    bool placed = true;
    for (double position : tiled.positions) {
        const std::optional<ExactPosition> exact = exact_position(position);
        placed = placed && exact.has_value();
        out.exact.push_back(exact.value_or(ExactPosition{}));
    }
    int scale_exponent = 0;
    const double scale_fraction = std::frexp(tiled.scale, &scale_exponent);
    const auto scale_mantissa = static_cast<uint64_t>(std::ldexp(scale_fraction, 53));
    const uint64_t exact_end = tiled.positions_first + tiled.positions.size();
    for (const TiledGradientCopy& copy : tiled.copies) {
        GradientRecord record{};
        // A run needs the list's own positions of its stops and a shift held exactly; one
        // without is left out (the render driver never makes one).
        const std::optional<ExactPosition> exact_shift = exact_position(copy.shift);
        const bool run = copy.run_begin < copy.run_end && copy.run_end <= list_end && list_end <= UINT32_MAX &&
                         copy.palette < tiled.palettes.size() && placed && exact_shift &&
                         copy.run_begin >= tiled.positions_first && copy.run_end <= exact_end &&
                         std::isfinite(tiled.scale) && tiled.scale > 0.0;
        record.head_start = static_cast<uint32_t>(out.stops.size());
        for (const ArbGradientPt& s : copy.head) out.stops.push_back(color_stop(s));
        record.head_end = record.tail_start = static_cast<uint32_t>(out.stops.size());
        for (const ArbGradientPt& s : copy.tail) out.stops.push_back(color_stop(s));
        // The shader looks between two stops: a copy with fewer gets transparent ones.
        const uint64_t count = copy.head.size() + copy.tail.size() + (run ? copy.run_end - copy.run_begin : 0);
        for (uint64_t pad = count; pad < 2; ++pad) out.stops.push_back(color_stop({double(pad), 0.0f, 0.0f, 0.0f, 0.0f}));
        record.tail_end = static_cast<uint32_t>(out.stops.size());
        if (run) {
            record.run_begin = static_cast<uint32_t>(copy.run_begin);
            record.run_end = static_cast<uint32_t>(copy.run_end);
            const FixedPosition shift = fixed_position(copy.shift, tiled.scale);
            record.shift[0] = shift.low;
            record.shift[1] = shift.high;
            std::copy(std::begin(exact_shift->words), std::end(exact_shift->words), record.exact_shift);
            record.scale_mantissa[0] = static_cast<uint32_t>(scale_mantissa);
            record.scale_mantissa[1] = static_cast<uint32_t>(scale_mantissa >> 32);
            record.scale_exponent = scale_exponent - 53;
            // Stop n's own position is exact[n - positions_first]: the index wraps around.
            record.exact_start = static_cast<uint32_t>(0 - tiled.positions_first);
        }
        record.period_length = length;
        record.tiles_start = tiles_start;
        record.colors_start = copy.palette * length;
        out.records.push_back(record);
    }
    return out;
}

GpuGradients build_gpu_gradients(const RenderInput& input) {
    return input.tiled.copies.empty() ? build_gpu_gradients(input.gradients) : build_gpu_gradients(input.tiled);
}

FixedPosition fixed_position(double x, double y) {
    // The product split into its rounded value and the rest (exact), each scaled exactly.
    const double product = x * y;
    const double rest = std::fma(x, y, -product);
    int64_t fixed = 0;
    // Outside the fixed point's reach (or not a number) a position is 0; the caller keeps
    // every position it needs well inside.
    if (std::abs(product) < 2 * kTiledReach) {
        const double scaled = std::ldexp(product, FIXED_POSITION_BITS);
        const double whole = std::nearbyint(scaled);
        fixed = static_cast<int64_t>(whole) + std::llround((scaled - whole) + std::ldexp(rest, FIXED_POSITION_BITS));
    }
    const auto bits = static_cast<uint64_t>(fixed);
    return {static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32)};
}

std::optional<ExactPosition> exact_position(double v) {
    if (!(std::abs(v) < 0x1p26)) return std::nullopt;
    if (v == 0.0) return ExactPosition{};
    int exponent = 0;
    const auto mantissa = static_cast<uint64_t>(std::ldexp(std::frexp(std::abs(v), &exponent), 53));
    // |v| × 2^EXACT_POSITION_BITS = mantissa × 2^shift.
    const int shift = exponent - 53 + EXACT_POSITION_BITS;
    uint64_t low = 0, high = 0;
    if (shift < 0) {
        if (shift <= -64 || (mantissa & ((uint64_t{1} << -shift) - 1)) != 0) return std::nullopt;
        low = mantissa >> -shift;
    } else if (shift < 64) {
        low = mantissa << shift;
        high = shift == 0 ? 0 : mantissa >> (64 - shift);
    } else {
        high = mantissa << (shift - 64);
    }
    if (v < 0.0) {
        low = ~low + 1;
        high = ~high + (low == 0 ? 1 : 0);
    }
    return ExactPosition{{static_cast<uint32_t>(low), static_cast<uint32_t>(low >> 32), static_cast<uint32_t>(high),
                          static_cast<uint32_t>(high >> 32)}};
}

namespace {

// The double an exact position holds (it was made from one).
double double_of(const ExactPosition& p) {
    uint64_t low = (uint64_t{p.words[1]} << 32) | p.words[0];
    uint64_t high = (uint64_t{p.words[3]} << 32) | p.words[2];
    const bool negative = high >> 63;
    if (negative) {
        low = ~low + 1;
        high = ~high + (low == 0 ? 1 : 0);
    }
    // Each part holds the bits of the double on its side of bit 64: both steps are exact.
    const double magnitude = std::ldexp(static_cast<double>(high), 64) + static_cast<double>(low);
    return std::ldexp(negative ? -magnitude : magnitude, -EXACT_POSITION_BITS);
}

}  // namespace

std::vector<ColorStop> stops_as_read(const GpuGradients& gradients, size_t g) {
    std::vector<ColorStop> out;
    if (g >= gradients.records.size()) return out;
    const GradientRecord& r = gradients.records[g];
    for (uint32_t i = r.head_start; i < r.head_end; ++i) out.push_back(gradients.stops[i]);
    const ExactPosition shift{{r.exact_shift[0], r.exact_shift[1], r.exact_shift[2], r.exact_shift[3]}};
    const double scale = std::ldexp(static_cast<double>((uint64_t{r.scale_mantissa[1]} << 32) | r.scale_mantissa[0]),
                                    r.scale_exponent);
    for (uint32_t n = r.run_begin; n < r.run_end; ++n) {
        const double shifted = double_of(gradients.exact[r.exact_start + n]) + double_of(shift);
        const PaletteColor& c = gradients.colors[r.colors_start + n % r.period_length];
        out.push_back({{c.color[0], c.color[1], c.color[2], c.color[3]}, static_cast<float>(shifted * scale), {0, 0, 0}});
    }
    for (uint32_t i = r.tail_start; i < r.tail_end; ++i) out.push_back(gradients.stops[i]);
    return out;
}

float float_of_fixed(FixedPosition p) {
    const auto fixed = static_cast<int64_t>((uint64_t{p.high} << 32) | p.low);
    // One rounding, of the integer to float; the power of two is exact.
    return std::ldexp(static_cast<float>(fixed), -FIXED_POSITION_BITS);
}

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
            su.path_to_screen[column * 4 + row] = static_cast<float>(path_to_screen[column][row]);
        }
    }
    su.gamma_factor = gamma_factor > 0.0f ? gamma_factor : 1.0f;
    su.color_space = static_cast<int32_t>(color_space);
    return su;
}

PixelRect stroke_pixel_bounds(const GpuGeometry& geometry, const glm::dmat4& path_to_screen, const FrameOutput& out) {
    PixelRect whole{0, 0, static_cast<uint32_t>(std::max(out.width, 0)), static_cast<uint32_t>(std::max(out.height, 0))};
    const bool sphere = geometry.pen_shape == PenShape::Sphere;
    const uint64_t stride = sphere ? SPHERE_VERTEX_LAYOUT.stride
                            : geometry.pen_shape == PenShape::Flat ? LINE_VERTEX_LAYOUT.stride
                                                                   : CIRCLE_VERTEX_LAYOUT.stride;
    const uint64_t count = std::min(geometry.vertex_count, geometry.vertex_bytes / stride);
    if (!geometry.vertices || count == 0) return {};
    const auto* bytes = static_cast<const unsigned char*>(geometry.vertices);
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    for (uint64_t i = 0; i < count; ++i) {
        float p[3] = {0, 0, 0};
        std::memcpy(p, bytes + i * stride, sphere ? 12 : 8);
        double x = p[0], y = p[1];
        if (sphere) {
            const glm::dvec4 s = path_to_screen * glm::dvec4(p[0], p[1], p[2], 1.0);
            // Behind the viewer the projection wraps around: no bound from it.
            if (!(s.w > 0.0)) return whole;
            x = s.x / s.w;
            y = s.y / s.w;
        }
        if (!std::isfinite(x) || !std::isfinite(y)) return whole;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    // Jitter moves the geometry by up to half a pixel; one pixel more absorbs float rounding.
    auto clamp_to = [](double v, uint32_t limit) {
        return static_cast<uint32_t>(std::clamp(v, 0.0, static_cast<double>(limit)));
    };
    PixelRect r;
    r.x0 = clamp_to(std::floor(x0 - out.origin_x - 1.5), whole.x1);
    r.x1 = clamp_to(std::ceil(x1 - out.origin_x + 1.5), whole.x1);
    r.y0 = clamp_to(std::floor(y0 - out.origin_y - 1.5), whole.y1);
    r.y1 = clamp_to(std::ceil(y1 - out.origin_y + 1.5), whole.y1);
    return r;
}

std::vector<DrawRange> top_first_ranges(const GpuGeometry& geometry) {
    const bool flat = geometry.pen_shape == PenShape::Flat;
    const uint64_t stride = flat ? LINE_VERTEX_LAYOUT.stride : CIRCLE_VERTEX_LAYOUT.stride;
    const uint64_t vertex_count = std::min(geometry.vertex_count, geometry.vertex_bytes / stride);
    const uint64_t patch_count = geometry.patch_bytes / BILINEAR_PATCH_STRIDE;
    const uint64_t items = flat ? vertex_count : geometry.index_count;
    if (geometry.pen_shape == PenShape::Sphere || items / 3 == 0 || items > UINT32_MAX ||
        (!flat && !geometry.indices) || !geometry.vertices) {
        return {};
    }
    const auto* vertices = static_cast<const unsigned char*>(geometry.vertices);
    const auto* patches = static_cast<const unsigned char*>(geometry.patches);
    // Drawing order of the triangle starting at item i; none where it cannot be read.
    auto order_of = [&](uint64_t i) -> std::optional<uint32_t> {
        uint32_t z = 0;
        if (flat) {
            uint32_t patch = 0;
            std::memcpy(&patch, vertices + i * stride + offsetof(LineVertex, patch_index), 4);
            if (patch >= patch_count || !patches) return std::nullopt;
            std::memcpy(&z, patches + uint64_t{patch} * BILINEAR_PATCH_STRIDE + offsetof(BilinearPatch, z_index), 4);
        } else {
            const uint32_t index = geometry.indices[i];
            if (index >= vertex_count) return std::nullopt;
            std::memcpy(&z, vertices + uint64_t{index} * stride + offsetof(CircleVertex, z_index), 4);
        }
        return z;
    };
    struct Run {
        uint32_t z;
        DrawRange range;
    };
    std::vector<Run> runs;
    const uint64_t end = items / 3 * 3;
    for (uint64_t i = 0; i < end; i += 3) {
        const std::optional<uint32_t> order = order_of(i);
        if (!order) return {};
        const uint32_t z = *order;
        if (!runs.empty() && runs.back().z == z) {
            runs.back().range.count += 3;
        } else {
            runs.push_back({z, {static_cast<uint32_t>(i), 3}});
        }
    }
    std::stable_sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.z > b.z; });
    std::vector<DrawRange> ranges;
    for (const Run& run : runs) {
        if (!ranges.empty() && ranges.back().first + ranges.back().count == run.range.first) {
            ranges.back().count += run.range.count;
        } else {
            ranges.push_back(run.range);
        }
    }
    return ranges;
}

namespace {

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

// A render's GPU work in progress: what its upload and recording steps share.
struct RenderWork {
    WGPUContext& context;
    WGPUDevice device;
    WGPUQueue queue;
    FrameResources& resources;
    const FrameLimits& limits;
    const FrameShape& shape;
};

// The round and sphere pens draw indexed triangles, the flat pen triangles of its vertices.
bool is_indexed(const GpuGeometry& geometry) { return geometry.pen_shape != PenShape::Flat; }
uint64_t index_bytes_of(const GpuGeometry& geometry) { return is_indexed(geometry) ? 4 * geometry.index_count : 0; }
// The round and sphere pens read no patch; the binding still needs one.
uint64_t patch_buffer_bytes(const GpuGeometry& geometry) {
    return std::max<uint64_t>(geometry.patch_bytes, BILINEAR_PATCH_STRIDE);
}

// Read-back bands of the rows `bounds` spans.
uint32_t band_count_of(const PixelRect& bounds, uint32_t band_rows) {
    return bounds.empty() ? 0 : (bounds.y1 - bounds.y0 + band_rows - 1) / band_rows;
}

// The accumulation uniforms: the sum passes' and one set for each read-back band's divide pass.
uint64_t accumulation_uniform_bytes(const PixelRect& bounds, uint32_t band_rows, uint64_t uniform_alignment) {
    return (uint64_t{band_count_of(bounds, band_rows)} + 1) * uniform_alignment;
}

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

// One of the frame's buffers: where it is kept, the bytes the frame puts in it, and the most a
// new one may hold.
struct FrameBuffer {
    GrowableBuffer FrameResources::*slot;
    uint64_t bytes;
    uint64_t limit;
};

// The buffers a frame holds, in the order it fills them; the flat pen's frame holds no index
// buffer. Where they are reserved, where the memory they take is asked for and where it is
// checked, the sizes are these.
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

// Everything the frame writes through the queue, each write staged in memory of its own until
// the queue has run it: at most what its buffers hold.
uint64_t upload_bytes(const std::vector<FrameBuffer>& buffers) {
    uint64_t bytes = 0;
    for (const FrameBuffer& buffer : buffers) bytes += buffer.bytes;
    return bytes;
}

// Every allocation the frame makes, against the device's reliable size and the frame's bound.
std::optional<std::string> memory_refusal(const WGPUContext& context, const FramePlan& plan, const FrameShape& shape,
                                          const std::vector<FrameBuffer>& frame_buffers, const FrameResources& r) {
    std::vector<std::pair<const char*, uint64_t>> buffers;
    for (const FrameBuffer& buffer : frame_buffers) buffers.emplace_back((r.*buffer.slot).label(), buffer.bytes);
    return check_memory(context, plan.kind, shape.format_index, shape.width, shape.height, shape.band_rows, buffers,
                        shape.band_buffer_size(), upload_bytes(frame_buffers));
}

// What WebGPU and the driver allocate for a frame besides its buffers and textures: its
// commands, bind groups and passes, and the rasteriser's working memory.
constexpr uint64_t FRAME_WORKING_BYTES = uint64_t{64} << 20;

// What the frame is about to allocate through WebGPU: the buffers and textures it does not
// keep from the last frame, the staging of its uploads and the working memory besides.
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

// Bytes gathered at a time for an upload in another order than the geometry's.
constexpr uint64_t UPLOAD_CHUNK_BYTES = uint64_t{4} << 20;

// Writes the items of `ranges`, each `item_bytes` long, one range after another from the
// start of `buffer`, a chunk at a time.
void write_gathered(const GrowableBuffer& buffer, WGPUQueue queue, const void* items, uint64_t item_bytes,
                    const std::vector<DrawRange>& ranges) {
    const auto* source = static_cast<const unsigned char*>(items);
    std::vector<unsigned char> chunk;
    chunk.reserve(std::min(UPLOAD_CHUNK_BYTES, items_in(ranges) * item_bytes));
    uint64_t written = 0;
    auto flush = [&] {
        buffer.write(queue, chunk.data(), chunk.size(), written);
        written += chunk.size();
        chunk.clear();
    };
    for (const DrawRange& range : ranges) {
        const unsigned char* from = source + uint64_t{range.first} * item_bytes;
        uint64_t left = uint64_t{range.count} * item_bytes;
        while (left > 0) {
            const uint64_t n = std::min(left, UPLOAD_CHUNK_BYTES - chunk.size());
            chunk.insert(chunk.end(), from, from + n);
            from += n;
            left -= n;
            if (chunk.size() == UPLOAD_CHUNK_BYTES) flush();
        }
    }
    if (!chunk.empty()) flush();
}

// Room in each of the frame's buffers. One the frame does not hold (the flat pen's index
// buffer) goes first.
void reserve_buffers(RenderWork& w, const std::vector<FrameBuffer>& buffers) {
    FrameResources& r = w.resources;
    for (GrowableBuffer* held : r.buffers()) {
        if (std::none_of(buffers.begin(), buffers.end(), [&](const FrameBuffer& b) { return &(r.*b.slot) == held; })) {
            held->release();
        }
    }
    for (const FrameBuffer& buffer : buffers) (r.*buffer.slot).reserve(w.device, buffer.bytes, buffer.limit);
}

// The pen's lists; where the frame gathers, the triangles in their top-first order (the round
// pen's indices, the flat pen's vertices), so that each accumulated sample is one draw.
void upload_geometry(RenderWork& w, const GpuGeometry& geometry, const FramePlan& plan) {
    FrameResources& r = w.resources;
    const bool gather = gathers(plan);
    if (gather && !is_indexed(geometry)) {
        write_gathered(r.vertices, w.queue, geometry.vertices, LINE_VERTEX_LAYOUT.stride, plan.ranges);
    } else {
        r.vertices.write(w.queue, geometry.vertices, geometry.vertex_bytes);
    }
    if (is_indexed(geometry)) {
        if (gather) {
            write_gathered(r.indices, w.queue, geometry.indices, sizeof(uint32_t), plan.ranges);
        } else {
            r.indices.write(w.queue, geometry.indices, index_bytes_of(geometry));
        }
    }
    r.patches.write(w.queue, geometry.patches, geometry.patch_bytes);
}

// The gradients' storage buffers, each as the shader binds it whole.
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

template <typename Record>
void upload_records(RenderWork& w, const GrowableBuffer& buffer, const std::vector<Record>& records) {
    buffer.write(w.queue, records.data(), sizeof(Record) * records.size());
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
    for (uint32_t k = 0; k <= band_count; ++k) {
        const AccumulationUniforms au{SAMPLE_COUNT, bit_depth == 8 ? 257.0f : 1.0f,
                                      bit_depth == 16 ? 65535.0f / 32768.0f : 1.0f,
                                      k == 0 ? 0 : bounds.y0 + (k - 1) * band_rows};
        std::memcpy(uniforms.data() + k * w.limits.uniform_alignment, &au, sizeof au);
    }
    r.accumulation_uniforms.write(w.queue, uniforms.data(), uniforms.size());
}

// Whether a frame's gradients blend colours as they are stored: a gamma factor of 1 (or none),
// in RGB or HSL. Oklab keeps the power functions even then: its cube roots would carry their
// absence (a change in the last place) into the colour several times over.
bool blends_linearly(float gamma_factor, ColorSpace space) {
    return !(gamma_factor > 0.0f && gamma_factor != 1.0f) && space != ColorSpace::Oklab;
}

// The pipelines of the pen and the kind of passes, by format index.
const std::array<RenderPipeline, 3>& stroke_pipelines(const PenPipelines& pens, PenShape pen, PassKind kind) {
    const bool indexed = pen != PenShape::Flat;
    if (kind == PassKind::Accumulate) return indexed ? pens.circle_accumulate : pens.line_accumulate;
    if (pen == PenShape::Sphere) return pens.sphere_stroke;
    return indexed ? pens.circle_stroke : pens.line_stroke;
}

// The sixteen samples' stroke passes, scissored to the strokes' bounds.
void record_stroke_passes(RenderWork& w, WGPUCommandEncoder encoder, const GpuGeometry& geometry,
                          const RenderInput& input, const glm::dmat4& path_to_screen, const FramePlan& plan) {
    w.context.last_frame_stroke_draws = 0;
    if (plan.bounds.empty()) return;
    const WGPUContext& context = w.context;
    const PenPipelines& pens = context.pens[blends_linearly(input.gamma_factor, input.color_space)];
    FrameResources& r = w.resources;
    const bool indexed = is_indexed(geometry);
    const bool sphere = geometry.pen_shape == PenShape::Sphere;
    const bool accumulate = plan.kind == PassKind::Accumulate;
    // Per sample, everything is drawn in its own order.
    const std::vector<DrawRange> whole = {
        {0, static_cast<uint32_t>(indexed ? geometry.index_count : geometry.vertex_count)}};
    const bool drawable = geometry.vertex_bytes > 0 && (!indexed || index_bytes_of(geometry) > 0);
    const std::vector<DrawRange> nothing;
    // Accumulating, the upload put the triangles in their drawing order.
    const std::vector<DrawRange> gathered = {{0, static_cast<uint32_t>(items_in(plan.ranges))}};
    std::vector<DrawRange> sphere_ranges;
    std::vector<WGPURenderPipeline> sphere_pipelines;
    if (sphere) sphere_draws(pens, geometry, path_to_screen, w.shape.format_index, sphere_ranges, sphere_pipelines);
    BindGroup sum_bind_group;
    if (!accumulate) {
        sum_bind_group = create_bind_group(
            w.device, "sum_bind_group", context.accumulation_bind_group_layout.get(),
            {buffer_binding(0, r.accumulation_uniforms.get(), 0, sizeof(AccumulationUniforms)),
             texture_binding(1, r.textures.color.view.get())});
    }
    BindGroup stroke_bind_group = create_bind_group(
        w.device, "stroke_bind_group", context.stroke_bind_group_layout.get(),
        {buffer_binding(0, r.stroke_uniforms.get(), 0, sizeof(StrokeUniforms)),
         buffer_binding(1, context.sample_offsets_buffer.get(), 0, 8), buffer_binding(2, r.patches.get()),
         buffer_binding(3, r.gradients.get()), buffer_binding(4, r.color_stops.get()),
         buffer_binding(5, r.tiled_positions.get()), buffer_binding(6, r.palette_colors.get()),
         buffer_binding(7, r.exact_positions.get())});
    StrokeDraw draw;
    draw.pipeline = stroke_pipelines(pens, geometry.pen_shape, plan.kind)[w.shape.format_index].get();
    draw.bind_group = stroke_bind_group.get();
    draw.sample_offset_stride = context.sample_offset_stride;
    draw.indexed = indexed;
    draw.vertex_buffer = r.vertices.get();
    draw.index_buffer = r.indices.get();
    draw.ranges = !drawable    ? &nothing
                  : accumulate ? (gathers(plan) ? &gathered : &plan.ranges)
                  : sphere     ? &sphere_ranges
                               : &whole;
    if (sphere) draw.range_pipelines = &sphere_pipelines;
    const std::vector<PassDraws> shares = pass_shares(draw, context.pass_triangles);
    w.context.last_frame_stroke_draws = SAMPLE_COUNT * draws_in(shares);
    if (accumulate) {
        record_accumulated_passes(encoder, context, r.textures, draw, shares, plan.bounds, plan.clear_bounds);
    } else {
        record_per_sample_passes(encoder, context, r.textures, draw, shares, sphere, plan.bounds,
                                 sum_bind_group.get(), plan.clear_bounds);
    }
}

// Refuses an output world the read-back cannot write whole rows into; an empty one needs
// no work at all.
std::optional<Err> output_refusal(const FrameOutput& out, int bit_depth) {
    if (out.width <= 0 || out.height <= 0) return kErrNone;
    if (!out.data || out.rowbytes < static_cast<int64_t>(output_pixel_bytes(bit_depth) * out.width)) {
        return kErrBadCallbackParam;
    }
    return std::nullopt;
}

}  // namespace

Err draw_stroke_geometry(WGPUContext& context, const GpuGeometry& geometry, const glm::dmat4& path_to_screen,
                            const RenderInput& input, const FrameOutput& out, std::optional<std::string>& message,
                            Timer& timer, SamplePasses passes) {
    if (const std::optional<Err> refused = output_refusal(out, input.bit_depth)) return *refused;
    timer.start("create resources");
    // A device lost since the last frame is rebuilt first; the frame holds it to the end.
    const auto device_hold = context.hold_device();
    if (!context.ok) {
        message = device_not_rebuilt_message();
        return kErrInternalStructDamaged;
    }
    const uint64_t losses_at_start = context.device_losses.load();
    const uint64_t id = context.render_count.fetch_add(1);
    auto prefix = std::make_shared<std::string>("renderer::render(id=" + std::to_string(id) + "): ");
    WGPUDevice device = context.device.get();
    // Allocations the device cannot make are the frame's refusal; other errors are faults.
    ErrorScope memory_scope(context.instance.get(), device, render_pop_error_scope_callback, prefix,
                            WGPUErrorFilter_OutOfMemory);
    ErrorScope scope(context.instance.get(), device, render_pop_error_scope_callback, prefix);

    // Every size the frame needs is checked before anything is allocated.
    FrameLimits limits;
    if (!read_limits(device, limits)) {
        message = limits_unreadable_message();
        return kErrInternalStructDamaged;
    }
    const FrameShape shape(out, input.bit_depth);
    if (auto refusal = check_limits(limits, geometry, shape.width, shape.height, shape.out_size())) {
        message = std::move(refusal);
        return kErrInternalStructDamaged;
    }
    // Gradients are counted before they are built: a frame's copies can ask for many.
    if (const uint64_t stops = gradient_stop_count(input); stops > MAX_GRADIENT_STOPS) {
        message = gradient_stops_message(stops, MAX_GRADIENT_STOPS);
        return kErrInternalStructDamaged;
    }
    // Resources: kept from the last frame where they fit, filled through the queue.
    FrameResourcesLease lease{context, context.take_frame_resources()};
    if (!lease.resources) lease.resources = std::make_shared<FrameResources>();
    FrameResources& r = *lease.resources;
    const GpuGradients gradients = build_gpu_gradients(input);
    if (auto refusal = check_gradient_limits(limits, gradients, r)) {
        message = std::move(refusal);
        return kErrInternalStructDamaged;
    }
    const FramePlan plan = plan_frame(geometry, gradients, path_to_screen, out, passes);
    const std::vector<FrameBuffer> buffers = frame_buffers(limits, plan, shape, geometry, gradients);
    if (auto refusal = memory_refusal(context, plan, shape, buffers, r)) {
        message = std::move(refusal);
        return kErrInternalStructDamaged;
    }
    Queue queue(wgpuDeviceGetQueue(device));
    RenderWork work{context, device, queue.get(), r, limits, shape};
    // The WebGPU implementation does not survive an allocation of its own failing: what it is
    // about to allocate is asked for first.
    const uint64_t allocating = frame_allocation_bytes(work, plan, buffers);
    if (context.memory_available && !context.memory_available(allocating)) {
        log_error(*prefix + "not enough free memory for the frame's " + std::to_string(allocating) + " bytes");
        message = not_enough_memory_message(allocating);
        return kErrInternalStructDamaged;
    }
    for (GrowableBuffer* buffer : r.buffers()) buffer->fail_allocation = allocation_fails(context, buffer->label());
    reserve_buffers(work, buffers);
    upload_geometry(work, geometry, plan);
    upload_gradients(work, gradients);
    upload_uniforms(work,
                    make_stroke_uniforms(out.width, out.height, out.origin_x, out.origin_y, path_to_screen,
                                         input.gamma_factor, input.color_space),
                    input.bit_depth, plan.bounds);
    prepare_textures(context, r.textures, plan.kind, shape.width, shape.height, shape.band_rows, shape.format_index);
    prepare_out_buffers(context, r, shape.band_buffer_size());

    timer.stop_start("record command_buffer");
    CommandEncoder encoder(wgpuDeviceCreateCommandEncoder(device, nullptr));
    record_stroke_passes(work, encoder.get(), geometry, input, path_to_screen, plan);
    // Average, un-premultiply, reorder, and copy out the rows the strokes reach, band by band.
    std::vector<ReadBackBand> bands =
        record_read_back_bands(device, context, r, plan.bounds, shape.row_stride, limits.uniform_alignment);
    CommandBuffer command_buffer(wgpuCommandEncoderFinish(encoder.get(), nullptr));

    // Nothing is submitted when WebGPU rejected anything so far.
    const ScopeOutcome validation = scope.close();
    const ScopeOutcome memory = memory_scope.close();
    if (memory == ScopeOutcome::Error) {
        log_error(*prefix + "out of GPU memory, aborting render now");
        // The buffers or textures the device could not make are invalid: the set goes with
        // this render.
        lease.reusable = false;
        message = gpu_out_of_memory_message();
        return kErrInternalStructDamaged;
    }
    // A scope that never answered vouches for nothing, yet tells of no memory run out.
    if (validation != ScopeOutcome::NoError || memory == ScopeOutcome::NoAnswer) {
        log_error(*prefix + (validation == ScopeOutcome::Error ? "had_error=true" : "an error scope gave no answer") +
                  ", aborting render now");
        // Buffers WebGPU refused may be invalid: the set goes with this render.
        lease.reusable = false;
        return kErrOutOfMemory;
    }

    timer.stop_start("queue.submit(command_buffer)");
    submit(queue.get(), command_buffer);
    for (size_t k = 0; k < std::min(bands.size(), READ_BACK_BUFFERS); ++k) submit(queue.get(), bands[k].commands);
    if (context.after_submit) context.after_submit(context);

    // Rows no stroke reaches are cleared by the copy.
    const ReadBack rb{context,  r,       queue.get(), input, out, shape.row_stride, *prefix, message,
                      timer,    lease.reusable, losses_at_start};
    return read_back(rb, bands, plan.bounds);
}

}  // namespace renderer
