// The GPU half of a frame: resources, the sixteen jittered passes, averaging and read-back.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "ZarnicPro_Err.hpp"
#include "render.hpp"

namespace renderer {

namespace {

// The read-back is polled this many times after the first attempt, sleeping j × 10 ms
// before attempt j: at most 550 ms of sleep on top of the waits.
constexpr int MAP_POLL_RETRIES = 10;
// One poll waits this long for the submitted frame; lavapipe needs seconds for large frames.
constexpr uint64_t MAP_POLL_WAIT_NS = 5'000'000'000ull;

// Texture rows the read-back copy writes must be this many bytes apart.
constexpr uint64_t COPY_ROW_ALIGNMENT = 256;
// Each row rounds up to a multiple of COPY_ROW_ALIGNMENT: 1000 8-bit pixels of 4 bytes are 4000
// bytes and 1001 are 4004, and both become 4096; a single 32-bit float pixel still takes a full
// 256-byte row.
static_assert(read_back_row_stride(8, 1000) == 4096 && read_back_row_stride(8, 1001) == 4096 &&
              read_back_row_stride(32, 1) == COPY_ROW_ALIGNMENT);

// Size of the storage buffer given to the patch binding when the geometry brings no patch bytes,
// so the binding is never empty.
constexpr uint64_t PATCH_BYTES = 56;

// Creates a buffer already mapped, zeroes all `size` bytes, copies at most `size` of `data` into
// the front and unmaps it. A `size` larger than `data_bytes` leaves zeroed padding. With no mapped
// range, nothing is written but the buffer is still unmapped and returned.
Buffer create_filled_buffer(WGPUDevice device, const char* label, WGPUBufferUsage usage, const void* data,
                            uint64_t data_bytes, uint64_t size) {
    WGPUBufferDescriptor descriptor{};
    descriptor.label = string_view(label);
    descriptor.usage = usage;
    descriptor.size = size;
    descriptor.mappedAtCreation = 1;
    Buffer buffer(wgpuDeviceCreateBuffer(device, &descriptor));
    if (void* range = wgpuBufferGetMappedRange(buffer.get(), 0, static_cast<size_t>(size))) {
        std::memset(range, 0, static_cast<size_t>(size));
        if (data && data_bytes) std::memcpy(range, data, static_cast<size_t>(std::min(data_bytes, size)));
    }
    wgpuBufferUnmap(buffer.get());
    return buffer;
}

// One 2D texture with a single mip level and a single sample per texel, sized to the output.
Texture create_texture(WGPUDevice device, const char* label, WGPUTextureUsage usage, WGPUTextureFormat format,
                       uint32_t width, uint32_t height) {
    WGPUTextureDescriptor descriptor{};
    descriptor.label = string_view(label);
    descriptor.usage = usage;
    descriptor.dimension = WGPUTextureDimension_2D;
    descriptor.size = {width, height, 1};
    descriptor.format = format;
    descriptor.mipLevelCount = 1;
    descriptor.sampleCount = 1;
    return Texture(wgpuDeviceCreateTexture(device, &descriptor));
}

// Binds from offset 0. By default the whole buffer is bound; a size narrows that window, which a
// dynamic offset then moves.
WGPUBindGroupEntry buffer_binding(uint32_t binding, WGPUBuffer buffer, uint64_t size = WGPU_WHOLE_SIZE) {
    WGPUBindGroupEntry entry{};
    entry.binding = binding;
    entry.buffer = buffer;
    entry.offset = 0;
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

// A Clear load fills the target with transparent black, and every pass stores its result for the
// passes that read it afterwards.
WGPURenderPassColorAttachment color_attachment(WGPUTextureView view, WGPULoadOp load) {
    WGPURenderPassColorAttachment attachment{};
    attachment.view = view;
    attachment.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
    attachment.loadOp = load;
    attachment.storeOp = WGPUStoreOp_Store;
    attachment.clearValue = {0.0, 0.0, 0.0, 0.0};
    return attachment;
}

// `color` is read through a pointer while the pass begins, so a temporary passed in stays valid
// for the whole call.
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

// A full-target pass of the sum or divide pipeline reading `bind_group`'s texture.
void accumulation_pass(WGPUCommandEncoder encoder, const char* label, WGPUTextureView target, WGPULoadOp load,
                       WGPURenderPipeline pipeline, WGPUBindGroup empty_bind_group, WGPUBindGroup bind_group) {
    // Three vertices and no vertex buffer: the pipeline's vertex shader makes the covering
    // triangle. Group 0 is bound to the empty bind group so that the texture's bind group sits at
    // group 1.
    RenderPassEncoder pass = begin_pass(encoder, label, color_attachment(target, load), nullptr);
    wgpuRenderPassEncoderSetPipeline(pass.get(), pipeline);
    wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, empty_bind_group, 0, nullptr);
    wgpuRenderPassEncoderSetBindGroup(pass.get(), 1, bind_group, 0, nullptr);
    wgpuRenderPassEncoderDraw(pass.get(), 3, 1, 0, 0);
    wgpuRenderPassEncoderEnd(pass.get());
}

// Pops the render's error scope; true when it had captured an error (already logged).
bool pop_render_error_scope(WGPUContext& context, const std::string& prefix) {
    // The flag and the prefix live on this stack frame, and the callback writes into them through
    // `answer`.
    bool had_error = false;
    struct Answer {
        const std::string* prefix;
        bool* had_error;
        bool called = false;
    } answer{&prefix, &had_error};
    WGPUPopErrorScopeCallbackInfo info{};
    // The callback may run inside wgpuDevicePopErrorScope itself, which is why `called` is checked
    // right after the pop.
    info.mode = WGPUCallbackMode_AllowSpontaneous;
    // A lambda without captures converts to the plain function pointer the callback info needs. It
    // forwards to render_pop_error_scope_callback, which only reads the prefix, so the const_cast
    // is there only to pass it as void*.
    info.callback = [](WGPUPopErrorScopeStatus status, WGPUErrorType type, WGPUStringView message, void* a, void*) {
        auto* self = static_cast<Answer*>(a);
        self->called = true;
        render_pop_error_scope_callback(status, type, message, const_cast<std::string*>(self->prefix),
                                        self->had_error);
    };
    info.userdata1 = &answer;
    WGPUFuture future = wgpuDevicePopErrorScope(context.device.get(), info);
    if (!answer.called) {
        // The answer normally arrives during the pop; the stack state must not outlive it.
        WGPUFutureWaitInfo wait{future, 0};
        wgpuInstanceWaitAny(context.instance.get(), 1, &wait, UINT64_MAX);
    }
    return had_error;
}

// `holder` is the heap shared_ptr made at the map request. Deleting it here releases the
// callback's reference, and the render thread reads the state through its own reference.
void map_async_callback(WGPUMapAsyncStatus status, WGPUStringView message, void* holder, void*) {
    // The callback owns one reference to the state and drops it here.
    std::unique_ptr<std::shared_ptr<MapState>> state(static_cast<std::shared_ptr<MapState>*>(holder));
    (*state)->called = true;
    (*state)->status = status;
    (*state)->message = to_string(message);
}

// `what` carries its trailing space: ("vertex buffer size ", 300, 256, "too much path geometry")
// gives "vertex buffer size 300 bytes exceeds GPU limit of 256 bytes (too much path geometry)".
std::string limit_message(const char* what, uint64_t size, uint64_t limit, const char* why) {
    return std::string(what) + std::to_string(size) + " bytes exceeds GPU limit of " + std::to_string(limit) +
           " bytes (" + why + ")";
}

}  // namespace

// Used in log lines and user messages. A map that never answered is reported as such whatever
// status is stored, and a status value not listed gives "<error>".
std::string_view map_status_name(const MapState& state) {
    if (!state.called) return "callback never called";
    switch (static_cast<uint32_t>(state.status)) {
        case 1: return "Success";
        case 2: return "InstanceDropped";
        case 3: return "Error";
        case 4: return "Aborted";
        case 5: return "Unknown";
        case 0x7FFFFFFF: return "Force32";
        default: return "<error>";
    }
}

// Only the error type decides the flag: NoError clears it, and any other type sets it and writes
// one log line with status, type and message.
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

// Takes the gradients by value and edits that copy. The result holds all the gradients' stops in
// one list, plus one [start, end) range per gradient in input order.
GpuGradients build_gpu_gradients(std::vector<std::vector<ArbGradientPt>> gradients) {
    GpuGradients out;
    for (auto& stops : gradients) {
        // A stop without a finite position has no place on the gradient; the shader needs
        // every gradient to span [0, 1] with at least two comparable stops.
        std::erase_if(stops, [](const ArbGradientPt& s) { return !std::isfinite(s.position); });
        // The sort is stable, so stops at the same position keep their given order and a hard edge
        // between two colours survives.
        std::stable_sort(stops.begin(), stops.end(),
                         [](const ArbGradientPt& a, const ArbGradientPt& b) { return a.position < b.position; });
        // A gradient with no usable stops gets one all-zero stop, and the end padding below then
        // adds a second one at 1.
        if (stops.empty()) stops.push_back({0.0, 0.0f, 0.0f, 0.0f, 0.0f});
        // The ends are padded with copies of the outer colours. Stops at 0.3 and 0.7 become four
        // stops: 0 and 0.3 with the first colour, 0.7 and 1 with the second.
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
        // Offsets index the combined list: a first gradient of four stops gets {0, 4}, and a
        // second of two gets {4, 6}.
        const auto start = static_cast<uint32_t>(out.stops.size());
        for (const ArbGradientPt& s : stops) {
            out.stops.push_back({{s.red, s.green, s.blue, s.alpha}, static_cast<float>(s.position), {0, 0, 0}});
        }
        out.offsets.push_back({start, static_cast<uint32_t>(out.stops.size())});
    }
    return out;
}

// Fills the matrices column-major, as StrokeUniforms states. Indices 0, 5, 10 and 15 hold the
// diagonal, and 12 and 13 the translation column.
StrokeUniforms make_stroke_uniforms(int32_t width, int32_t height, int32_t origin_x, int32_t origin_y,
                                    const glm::dmat4& path_to_screen, float gamma_factor, ColorSpace color_space) {
    StrokeUniforms su{};
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // Screen x maps to 2(x - origin_x)/W - 1, y to 1 - 2(y - origin_y)/H.
    su.screen_to_clip[0] = 2.0f / w;
    // The negative scale flips y, so screen rows grow downward: with origin_y 0 and height 100,
    // row 0 maps to +1 and row 100 to -1.
    su.screen_to_clip[5] = -2.0f / h;
    su.screen_to_clip[10] = 1.0f;
    su.screen_to_clip[12] = -2.0f * static_cast<float>(origin_x) / w - 1.0f;
    su.screen_to_clip[13] = 2.0f * static_cast<float>(origin_y) / h + 1.0f;
    su.screen_to_clip[15] = 1.0f;
    // glm indexes [column][row], so the path matrix is copied in the same column-major order,
    // converted to float.
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            su.path_to_screen[column * 4 + row] = static_cast<float>(path_to_screen[column][row]);
        }
    }
    // A gamma factor of zero or below is replaced by 1.
    su.gamma_factor = gamma_factor > 0.0f ? gamma_factor : 1.0f;
    su.color_space = static_cast<int32_t>(color_space);
    return su;
}

PF_Err draw_stroke_geometry(WGPUContext& context, const GpuGeometry& geometry, const glm::dmat4& path_to_screen,
                            const RenderInput& input, PF_LayerDef& out, std::optional<std::string>& message,
                            Timer& timer) {
    // The read-back writes whole rows: a world too small for them is refused before any work.
    if (out.width <= 0 || out.height <= 0) return PF_Err_NONE;
    // A null buffer, or rows too short to hold `width` output pixels, is refused before any GPU
    // object is created.
    if (!out.data || out.rowbytes < static_cast<int64_t>(output_pixel_bytes(input.bit_depth) * out.width)) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    timer.start("create resources");
    // fetch_add returns the count before the increment, so the first render gets id 0.
    const uint64_t id = context.render_count.fetch_add(1);
    const std::string prefix = "renderer::render(id=" + std::to_string(id) + "): ";
    WGPUDevice device = context.device.get();
    // Every early return below pops this scope through pop_render_error_scope, so no pushed scope
    // is left on the device.
    wgpuDevicePushErrorScope(device, WGPUErrorFilter_Validation);

    WGPULimits limits{};
    // Limits are read on each render, and every size check below compares against them.
    if (wgpuDeviceGetLimits(device, &limits) != WGPUStatus_Success) {
        message = "failed to read the GPU's limits";
        pop_render_error_scope(context, prefix);
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    const uint64_t max_buffer = limits.maxBufferSize;
    const auto width = static_cast<uint32_t>(out.width);
    const auto height = static_cast<uint32_t>(out.height);

    // Step 4: the textures have the output's size.
    const uint32_t max_texture = limits.maxTextureDimension2D;
    // Each side is checked on its own: 9000 x 10 fails when the limit is 8192.
    if (width > max_texture || height > max_texture) {
        message = "requested texture size " + std::to_string(width) + " x " + std::to_string(height) +
                  " exceeds GPU limit of " + std::to_string(max_texture) + " x " + std::to_string(max_texture);
        pop_render_error_scope(context, prefix);
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }

    // Steps 5 to 7: geometry buffers, each checked before it is allocated.
    if (geometry.vertex_bytes > max_buffer) {
        message = limit_message("vertex buffer size ", geometry.vertex_bytes, max_buffer, "too much path geometry");
        pop_render_error_scope(context, prefix);
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    // Each buffer is checked against maxBufferSize before it is made, so an oversized one ends the
    // render with a message instead of a WebGPU error.
    Buffer vertex_buffer = create_filled_buffer(device, "vertex_buffer", WGPUBufferUsage_Vertex, geometry.vertices,
                                                geometry.vertex_bytes, geometry.vertex_bytes);
    // The flat pen draws its vertices as they come; the other pens draw through 32-bit indices, 4
    // bytes each.
    const bool indexed = geometry.pen_shape != PenShape::Flat;
    Buffer index_buffer;
    const uint64_t index_bytes = 4 * geometry.index_count;
    if (indexed) {
        if (index_bytes > max_buffer) {
            message = limit_message("index buffer size ", index_bytes, max_buffer, "too much path geometry");
            pop_render_error_scope(context, prefix);
            return PF_Err_INTERNAL_STRUCT_DAMAGED;
        }
        index_buffer = create_filled_buffer(device, "index_buffer", WGPUBufferUsage_Index, geometry.indices,
                                            index_bytes, index_bytes);
    }
    // With no patches, a zeroed PATCH_BYTES buffer is still bound, since the stroke bind group
    // always has binding 2.
    const uint64_t patch_size = geometry.patch_bytes ? geometry.patch_bytes : PATCH_BYTES;
    // The patch buffer is bound as storage, so it must fit both the buffer size limit and the
    // storage binding limit.
    const uint64_t patch_limit = std::min<uint64_t>(max_buffer, limits.maxStorageBufferBindingSize);
    if (patch_size > patch_limit) {
        message = limit_message("patch buffer size ", patch_size, patch_limit, "too much path geometry");
        pop_render_error_scope(context, prefix);
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    Buffer patches_buffer = create_filled_buffer(device, "bilinear_patches_buffer", WGPUBufferUsage_Storage,
                                                 geometry.patches, geometry.patch_bytes, patch_size);

    // Step 8: gradients.
    const GpuGradients gradients = build_gpu_gradients(input.gradients);
    const uint64_t offsets_bytes = sizeof(GradientOffset) * gradients.offsets.size();
    const uint64_t stops_bytes = sizeof(ColorStop) * gradients.stops.size();
    // A list with no records still gets a buffer one record long (zeroed).
    Buffer gradient_offsets_buffer =
        create_filled_buffer(device, "gradient_offsets_buffer", WGPUBufferUsage_Storage, gradients.offsets.data(),
                             offsets_bytes, std::max<uint64_t>(offsets_bytes, sizeof(GradientOffset)));
    Buffer color_stops_buffer =
        create_filled_buffer(device, "color_stops_buffer", WGPUBufferUsage_Storage, gradients.stops.data(),
                             stops_bytes, std::max<uint64_t>(stops_bytes, sizeof(ColorStop)));

    // Step 9: uniforms, textures and bind groups.
    const StrokeUniforms su = make_stroke_uniforms(out.width, out.height, out.origin_x, out.origin_y, path_to_screen,
                                                   input.gamma_factor, input.color_space);
    Buffer su_buffer = create_filled_buffer(device, "su_buffer", WGPUBufferUsage_Uniform, &su, sizeof su, sizeof su);
    const int format_index = format_index_of(input.bit_depth);
    const int sum_index = sum_index_of(input.bit_depth);
    // 8-bit output gets a sum multiplier of 257 and 16-bit output a multiplier of 65535/32768;
    // every other case is 1. Both accumulation passes read these values.
    const AccumulationUniforms au{SAMPLE_COUNT, input.bit_depth == 8 ? 257.0f : 1.0f,
                                  input.bit_depth == 16 ? 65535.0f / 32768.0f : 1.0f, 0};
    Buffer au_buffer = create_filled_buffer(device, "au_buffer", WGPUBufferUsage_Uniform, &au, sizeof au, sizeof au);

    // The stroke format is the device's choice for this depth, while the output format is fixed.
    // They differ where the device cannot blend into the output format.
    const WGPUTextureFormat stroke_format = context.STROKE_TEXTURE_FORMATS[format_index];
    const WGPUTextureFormat output_format = OUTPUT_TEXTURE_FORMATS[format_index];
    Texture stroke_texture = create_texture(
        device, "stroke_texture",
        WGPUTextureUsage_CopySrc | WGPUTextureUsage_TextureBinding | WGPUTextureUsage_RenderAttachment, stroke_format,
        width, height);
    TextureView stroke_texture_view(wgpuTextureCreateView(stroke_texture.get(), nullptr));
    // Depth32Float, the same format as STROKE_DEPTH_FORMAT. It is cleared by each sample's pass.
    Texture depth_texture = create_texture(device, "depth_texture", WGPUTextureUsage_RenderAttachment,
                                           WGPUTextureFormat_Depth32Float, width, height);
    TextureView depth_texture_view(wgpuTextureCreateView(depth_texture.get(), nullptr));
    Texture sum_texture =
        create_texture(device, "sum_texture", WGPUTextureUsage_TextureBinding | WGPUTextureUsage_RenderAttachment,
                       context.SUM_TEXTURE_FORMATS[sum_index], width, height);
    TextureView sum_texture_view(wgpuTextureCreateView(sum_texture.get(), nullptr));
    // Where the stroke texture stands in with a wider format, the average is written into a
    // texture of the output's own format, which quantises it as the output expects.
    Texture output_texture;
    TextureView output_texture_view;
    // Where the formats match, the divide pass writes back into the stroke texture, which no
    // longer has a use after the last sum pass.
    if (stroke_format != output_format) {
        output_texture = create_texture(device, "output_texture",
                                        WGPUTextureUsage_CopySrc | WGPUTextureUsage_RenderAttachment, output_format,
                                        width, height);
        output_texture_view.reset(wgpuTextureCreateView(output_texture.get(), nullptr));
    }
    // The divide pass writes this texture, and the read-back copy reads from it.
    WGPUTexture result_texture = output_texture ? output_texture.get() : stroke_texture.get();
    WGPUTextureView result_view = output_texture ? output_texture_view.get() : stroke_texture_view.get();

    // Binding 1 shows 8 bytes of the offsets buffer, one x,y pair of floats. The dynamic offset
    // set for each pass moves this window to that pass's sample.
    BindGroup stroke_bind_group = create_bind_group(
        device, "stroke_bind_group", context.stroke_bind_group_layout.get(),
        {buffer_binding(0, su_buffer.get()), buffer_binding(1, context.sample_offsets_buffer.get(), 8),
         buffer_binding(2, patches_buffer.get()), buffer_binding(3, gradient_offsets_buffer.get()),
         buffer_binding(4, color_stops_buffer.get())});
    // The sum pass reads the stroke texture, the divide pass reads the sum texture, and both read
    // the same accumulation uniforms.
    BindGroup sum_bind_group =
        create_bind_group(device, "sum_bind_group", context.accumulation_bind_group_layout.get(),
                          {buffer_binding(0, au_buffer.get()), texture_binding(1, stroke_texture_view.get())});
    BindGroup divide_bind_group =
        create_bind_group(device, "divide_bind_group", context.accumulation_bind_group_layout.get(),
                          {buffer_binding(0, au_buffer.get()), texture_binding(1, sum_texture_view.get())});

    // Step 10: the read-back buffer.
    const uint64_t row_stride = read_back_row_stride(input.bit_depth, width);
    const uint64_t out_size = row_stride * height;
    if (out_size > max_buffer) {
        message = limit_message("out_buffer size ", out_size, max_buffer, "texture size too big");
        pop_render_error_scope(context, prefix);
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    WGPUBufferDescriptor out_descriptor{};
    out_descriptor.label = string_view("out_buffer");
    out_descriptor.usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst;
    out_descriptor.size = out_size;
    // Not mapped at creation: the copy fills it on the GPU, and only then is it mapped for
    // reading.
    Buffer out_buffer(wgpuDeviceCreateBuffer(device, &out_descriptor));

    // Step 11: sixteen jittered stroke passes, each added into the sum.
    timer.stop_start("record command_buffer");
    // One encoder records all sixteen stroke and sum pairs, the divide pass and the copy. The
    // passes run in the order recorded, all in one submission.
    CommandEncoder encoder(wgpuDeviceCreateCommandEncoder(device, nullptr));
    const bool sphere = geometry.pen_shape == PenShape::Sphere;
    // Chosen by pen and by format index. The sum and divide pipelines are chosen by their own
    // indices.
    const WGPURenderPipeline stroke_pipeline =
        (sphere ? context.sphere_stroke_render_pipelines
                : indexed ? context.circle_stroke_render_pipelines : context.line_stroke_render_pipelines)[format_index]
            .get();
    const auto vertex_count = static_cast<uint32_t>(geometry.vertex_count);
    const auto index_count = static_cast<uint32_t>(geometry.index_count);
    // Each sample clears the stroke texture and depth, draws all the geometry with its jitter, and
    // adds the result into the sum. The first sum pass loads a newly made texture, which WebGPU
    // starts at zero.
    for (uint32_t sample = 0; sample < SAMPLE_COUNT; ++sample) {
        WGPURenderPassDepthStencilAttachment depth{};
        depth.view = depth_texture_view.get();
        depth.depthLoadOp = WGPULoadOp_Clear;
        depth.depthStoreOp = WGPUStoreOp_Store;
        // Round and flat pens pass greater depths (later paths); the sphere keeps the nearest.
        depth.depthClearValue = sphere ? 1.0f : 0.0f;
        {
            RenderPassEncoder pass = begin_pass(encoder.get(), "stroke_pass",
                                                color_attachment(stroke_texture_view.get(), WGPULoadOp_Clear), &depth);
            wgpuRenderPassEncoderSetPipeline(pass.get(), stroke_pipeline);
            // The byte offset into the offsets buffer: were the stride 256, sample 3 would read
            // from byte 768.
            const uint32_t dynamic_offset = sample * context.sample_offset_stride;
            wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, stroke_bind_group.get(), 1, &dynamic_offset);
            // With no geometry the pass still clears the stroke texture, so that sample adds
            // transparent black to the sum.
            if (geometry.vertex_bytes > 0) {
                wgpuRenderPassEncoderSetVertexBuffer(pass.get(), 0, vertex_buffer.get(), 0, WGPU_WHOLE_SIZE);
                if (!indexed) {
                    wgpuRenderPassEncoderDraw(pass.get(), vertex_count, 1, 0, 0);
                } else if (index_bytes > 0) {
                    wgpuRenderPassEncoderSetIndexBuffer(pass.get(), index_buffer.get(), WGPUIndexFormat_Uint32, 0,
                                                        WGPU_WHOLE_SIZE);
                    wgpuRenderPassEncoderDrawIndexed(pass.get(), index_count, 1, 0, 0, 0);
                }
            }
            wgpuRenderPassEncoderEnd(pass.get());
        }
        // Load keeps what earlier samples added, and the sum pipeline blends this sample in.
        accumulation_pass(encoder.get(), "sum_pass", sum_texture_view.get(), WGPULoadOp_Load,
                          context.sum_render_pipelines[sum_index].get(), context.empty_bind_group.get(),
                          sum_bind_group.get());
    }

    // Step 12: average, un-premultiply, reorder, and copy out.
    accumulation_pass(encoder.get(), "divide_pass", result_view, WGPULoadOp_Clear,
                      context.divide_render_pipelines[format_index].get(), context.empty_bind_group.get(),
                      divide_bind_group.get());
    // Zero-initialised, so the copy starts at mip 0, texel (0, 0).
    WGPUTexelCopyTextureInfo copy_source{};
    copy_source.texture = result_texture;
    copy_source.aspect = WGPUTextureAspect_All;
    WGPUTexelCopyBufferInfo copy_destination{};
    // Rows are row_stride bytes apart in the buffer, padded to COPY_ROW_ALIGNMENT, and there are
    // `height` of them.
    copy_destination.layout = {0, static_cast<uint32_t>(row_stride), height};
    copy_destination.buffer = out_buffer.get();
    const WGPUExtent3D copy_size{width, height, 1};
    wgpuCommandEncoderCopyTextureToBuffer(encoder.get(), &copy_source, &copy_destination, &copy_size);
    CommandBuffer command_buffer(wgpuCommandEncoderFinish(encoder.get(), nullptr));

    // Step 13: nothing is submitted when WebGPU rejected anything so far.
    if (pop_render_error_scope(context, prefix)) {
        // Any error captured since the scope was pushed, including any object that failed to be
        // made, ends the render with out-of-memory, and nothing is submitted.
        log_error(prefix + "had_error=true, aborting render now");
        return PF_Err_OUT_OF_MEMORY;
    }

    // Step 14.
    timer.stop_start("queue.submit(command_buffer)");
    {
        // The queue reference is taken for this block only and released when it ends, after the
        // submit.
        Queue queue(wgpuDeviceGetQueue(device));
        const WGPUCommandBuffer commands[] = {command_buffer.get()};
        wgpuQueueSubmit(queue.get(), 1, commands);
    }

    // Step 15: map the read-back buffer and wait on the map itself.
    timer.stop_start("out_buffer.mapAsync()");
    // Shared, so the state outlives this frame if the callback writes into it after the render has
    // returned.
    auto map_state = std::make_shared<MapState>();
    WGPUBufferMapCallbackInfo map_info{};
    // Only a wait on this very future runs the callback, so it never runs on another
    // render's thread.
    map_info.mode = WGPUCallbackMode_WaitAnyOnly;
    map_info.callback = map_async_callback;
    // The callback's own reference, freed by map_async_callback when it runs.
    map_info.userdata1 = new std::shared_ptr<MapState>(map_state);
    WGPUFuture map_future = wgpuBufferMapAsync(out_buffer.get(), WGPUMapMode_Read, 0, static_cast<size_t>(out_size),
                                               map_info);
    // Attempt 0 waits without sleeping, and up to ten retries follow it. Each waits up to 5 s, so
    // the waits alone can reach 55 s.
    for (int attempt = 0; attempt <= MAP_POLL_RETRIES; ++attempt) {
        if (attempt > 0) {
            log_error(prefix + "device.poll() failed to invoke out_buffer.mapAsync() callback, retrying (" +
                      std::to_string(attempt) + "/" + std::to_string(MAP_POLL_RETRIES) + ")");
            std::this_thread::sleep_for(std::chrono::milliseconds(10 * attempt));
        }
        WGPUFutureWaitInfo wait{map_future, 0};
        wgpuInstanceWaitAny(context.instance.get(), 1, &wait, MAP_POLL_WAIT_NS);
        // The loop stops as soon as the callback has run, whatever status it reported; the status
        // is checked below.
        if (map_state->called) break;
    }

    // Step 16.
    if (map_state->called && map_state->status == WGPUMapAsyncStatus_Success) {
        // A null range is treated as a failed map, and the message set below explains it.
        const auto* mapped = static_cast<const unsigned char*>(
            wgpuBufferGetConstMappedRange(out_buffer.get(), 0, static_cast<size_t>(out_size)));
        if (mapped) {
            timer.stop_start("copy out_buffer to out.data");
            // Copies output_pixel_bytes x width bytes per row from rows row_stride apart into host
            // rows out.rowbytes apart, so the padding is never copied.
            CopyOutputRow copy_output_row{mapped, row_stride, static_cast<unsigned char*>(out.data), out.rowbytes,
                                          output_pixel_bytes(input.bit_depth) * width};
            // Unmaps the buffer when this block is left, after iterate has read all rows.
            struct Unmap {
                WGPUBuffer buffer;
                ~Unmap() { wgpuBufferUnmap(buffer); }
            } unmap{out_buffer.get()};
            // The host's result for the copy is the render's result.
            const int result = iterate(input.in_data, input.out_data, out.height, copy_output_row);
            timer.stop();
            return result;
        }
        // Falls through to the failure report with this message.
        map_state->message = "the mapped range is not available";
    }

    // Step 17.
    log_error(prefix + "out_buffer.mapAsync() failed: status=" + std::string(map_status_name(*map_state)) +
              ", message=" + map_state->message);
    // A map that never answered returns out-of-memory with no user message; a map that answered
    // with a failure sets the message and returns a damaged-structure error.
    if (!map_state->called) return PF_Err_OUT_OF_MEMORY;
    message = "out_buffer.mapAsync() failed (" + std::string(map_status_name(*map_state)) +
              "): " + map_state->message + " (failed to move texture from GPU to CPU)";
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
}

}  // namespace renderer
