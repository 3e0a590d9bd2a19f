#include "frame_resources.hpp"

#include <string>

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
static_assert(read_back_row_stride(8, 1000) == 4096 && read_back_row_stride(8, 1001) == 4096 &&
              read_back_row_stride(32, 1) == COPY_ROW_ALIGNMENT);

// What a device that cannot allocate an object gives: an invalid one, and an out-of-memory
// error. Made where a test's seam says an allocation fails.
void raise_out_of_memory(WGPUDevice device, const char* label) {
    const std::string text = std::string("could not allocate ") + label + " (simulated)";
    wgpuDeviceInjectError(device, WGPUErrorType_OutOfMemory, WGPUStringView{text.data(), text.size()});
}

}  // namespace

bool allocation_fails(const WGPUContext& context, const char* label) {
    return context.fail_allocation && context.fail_allocation(label);
}

WGPUBuffer create_buffer(WGPUDevice device, const WGPUBufferDescriptor& descriptor, bool fail, const char* label) {
    if (!fail) return wgpuDeviceCreateBuffer(device, &descriptor);
    raise_out_of_memory(device, label);
    return wgpuDeviceCreateErrorBuffer(device, &descriptor);
}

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

uint32_t band_rows_of(uint32_t height, uint64_t row_stride) {
    const uint64_t rows = std::max<uint64_t>((uint64_t{height} + READ_BACK_BANDS - 1) / READ_BACK_BANDS,
                                             (MIN_BAND_BYTES + row_stride - 1) / row_stride);
    return static_cast<uint32_t>(std::clamp<uint64_t>(rows, 1, std::max<uint32_t>(height, 1)));
}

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

uint32_t band_count_of(const PixelRect& bounds, uint32_t band_rows) {
    return bounds.empty() ? 0 : (bounds.y1 - bounds.y0 + band_rows - 1) / band_rows;
}

// The accumulation uniforms: the sum passes' and one set for each read-back band's divide pass.
uint64_t accumulation_uniform_bytes(const PixelRect& bounds, uint32_t band_rows, uint64_t uniform_alignment) {
    return (uint64_t{band_count_of(bounds, band_rows)} + 1) * uniform_alignment;
}

void reserve_buffers(RenderWork& w, const std::vector<FrameBuffer>& buffers) {
    FrameResources& r = w.resources;
    for (GrowableBuffer* held : r.buffers()) {
        if (std::none_of(buffers.begin(), buffers.end(), [&](const FrameBuffer& b) { return &(r.*b.slot) == held; })) {
            held->release();
        }
    }
    for (const FrameBuffer& buffer : buffers) (r.*buffer.slot).reserve(w.device, buffer.bytes, buffer.limit);
}

}  // namespace renderer
