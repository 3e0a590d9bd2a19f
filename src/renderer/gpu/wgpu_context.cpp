/*
 * Builds and rebuilds the WebGPU instance, adapter, device and all render pipelines of the stroke
 * renderer, and logs device losses and errors. The constructor calls `build()`, which goes from
 * instance to adapter to device, waiting on each callback answer with a time limit. It then hands
 * pipeline creation to a builder thread, or runs it inline, while `ok` is unsettled so that
 * readers of `ok` block until it is set. The loss callback only increments a counter; `recover()`,
 * reached through `hold_device()`, compares it with the count at the last build and, under the
 * exclusive device lock, releases every device object and builds again.
 */
#include "wgpu_context.hpp"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <system_error>
#include <cstring>
#include <vector>

#include "device_memory.hpp"
#include "log_sink.hpp"
#include "gpu_records.hpp"
#include "platform.hpp"
#include "shader_source.hpp"

namespace renderer {

namespace {

// Linux builds run on Vulkan; letting the library choose could hand out its Null backend,
// which accepts every command and draws nothing.
#if defined(__linux__)
constexpr WGPUBackendType REQUESTED_BACKEND = WGPUBackendType_Vulkan;
#else
constexpr WGPUBackendType REQUESTED_BACKEND = WGPUBackendType_Undefined;
#endif

// All of these are requested together in `request_device`; an adapter lacking any one of them
// makes the device request fail rather than run without it.
constexpr WGPUFeatureName REQUIRED_FEATURES[] = {
    WGPUFeatureName_Float32Filterable,
    WGPUFeatureName_Unorm16TextureFormats,
    // Blending into 32-bit float targets; those replace 16-bit unorm where that cannot blend.
    WGPUFeatureName_Float32Blendable,
    // Render threads share the device without a lock of ours.
    WGPUFeatureName_ImplicitDeviceSynchronization,
};

// Every context log line goes through `log_error` with the render-count prefix, whatever its
// severity.
void log_line(const WGPUContext& context, const std::string& text) {
    log_error(create_log_prefix(context) + text);
}

// What the adapter callback hands to the waiting request: the status, and the adapter wrapped in
// an owning handle even when the request failed.
struct AdapterResult {
    WGPURequestAdapterStatus status{};
    Adapter adapter;
};
using AdapterAnswer = CallbackAnswer<AdapterResult>;
// May run on any thread the library picks (AllowSpontaneous); `answer` is the pointer made by
// `AdapterAnswer::share`, taken back once here.
void on_adapter(WGPURequestAdapterStatus status, WGPUAdapter adapter, WGPUStringView message, void* answer, void*) {
    if (status != WGPURequestAdapterStatus_Success) {
        // The failure message goes to stdout and is flushed at once, besides the later log line in
        // `build()`.
        std::printf("Could not get WebGPU adapter: %s\n", to_string(message).c_str());
        std::fflush(stdout);
    }
    // A waiter that gave up leaves the adapter to be released here.
    AdapterAnswer::take(answer)->deliver({status, Adapter(adapter)});
}

struct DeviceResult {
    WGPURequestDeviceStatus status{};
    Device device;
};
using DeviceAnswer = CallbackAnswer<DeviceResult>;
// Same scheme as `on_adapter`: the device is delivered owned, and a waiter that gave up leaves it
// to be released with the answer.
void on_device(WGPURequestDeviceStatus status, WGPUDevice device, WGPUStringView message, void* answer, void*) {
    if (status != WGPURequestDeviceStatus_Success) {
        std::printf("Could not get WebGPU device: %s\n", to_string(message).c_str());
        std::fflush(stdout);
    }
    DeviceAnswer::take(answer)->deliver({status, Device(device)});
}

// Copies a text the adapter reports, when it has a pointer and is not of length 0.
void copy_if_present(WGPUStringView text, std::string& into) {
    // An empty or absent text leaves `into` unchanged, so a name copied during an earlier build
    // stays in place.
    if (text.data == nullptr || text.length == 0) return;
    into = text.length == WGPU_STRLEN ? std::string(text.data) : std::string(text.data, text.length);
}

// All bits set makes every numeric limit its type's maximum, which is the header's undefined value
// for each limit, so the device keeps its default wherever `required_limits` sets nothing.
WGPULimits undefined_limits() {
    WGPULimits limits;
    std::memset(&limits, 0xFF, sizeof limits);
    // The memset also filled the chain pointer; it must be null so that no extension struct is
    // followed.
    limits.nextInChain = nullptr;
    return limits;
}

// A `minBindingSize` of 0 leaves the size check to draw time; every other field stays zero, so the
// entry describes only a buffer binding.
WGPUBindGroupLayoutEntry buffer_entry(uint32_t binding, WGPUShaderStage visibility, WGPUBufferBindingType type,
                                      bool dynamic_offset) {
    WGPUBindGroupLayoutEntry entry{};
    entry.binding = binding;
    entry.visibility = visibility;
    entry.buffer.type = type;
    entry.buffer.hasDynamicOffset = dynamic_offset ? 1 : 0;
    entry.buffer.minBindingSize = 0;
    return entry;
}

BindGroupLayout create_bind_group_layout(WGPUDevice device, const char* label,
                                         const std::vector<WGPUBindGroupLayoutEntry>& entries) {
    WGPUBindGroupLayoutDescriptor descriptor{};
    descriptor.label = string_view(label);
    descriptor.entryCount = entries.size();
    // An empty list passes a null pointer with a count of 0.
    descriptor.entries = entries.empty() ? nullptr : entries.data();
    return BindGroupLayout(wgpuDeviceCreateBindGroupLayout(device, &descriptor));
}

PipelineLayout create_pipeline_layout(WGPUDevice device, const char* label,
                                      const std::vector<WGPUBindGroupLayout>& layouts) {
    WGPUPipelineLayoutDescriptor descriptor{};
    descriptor.label = string_view(label);
    descriptor.bindGroupLayoutCount = layouts.size();
    descriptor.bindGroupLayouts = layouts.data();
    return PipelineLayout(wgpuDeviceCreatePipelineLayout(device, &descriptor));
}

// Source colours are premultiplied by alpha: the source is added whole and the destination is
// scaled by one minus the source alpha, for colour and alpha alike.
constexpr WGPUBlendState PREMULTIPLIED_OVER = {
    {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_OneMinusSrcAlpha},
    {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_OneMinusSrcAlpha}};
// Both factors are one, so every draw adds its output into what the target already holds.
constexpr WGPUBlendState ADDITIVE = {{WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_One},
                                     {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_One}};

// Everything that tells one pipeline from another; the rest is shared.
struct PipelineSpec {
    const char* label;
    WGPUPipelineLayout layout;
    const char* vertex_entry;
    const VertexLayout* vertex_layout;  // null: no vertex buffer
    WGPUFrontFace front_face;
    WGPUCullMode cull_mode;
    WGPUTextureFormat depth_format;  // Undefined: no depth test
    WGPUCompareFunction depth_compare;
    const char* fragment_entry;
    WGPUTextureFormat format;
    // null: the fragment output replaces the target without blending.
    const WGPUBlendState* blend;
    // Pipeline-overridable constants of the fragment stage; empty unless a factory or
    // `create_pen_pipelines` adds some.
    std::vector<WGPUConstantEntry> fragment_constants = {};
};

// An override constant given by name, with a null chain pointer.
WGPUConstantEntry constant(const char* key, double value) { return {nullptr, string_view(key), value}; }

// The vertex buffer layout, depth state, colour target and fragment state all live on this stack
// frame, and the descriptor points into them; that suffices because the pipeline is created before
// they go out of scope.
RenderPipeline create_pipeline(WGPUDevice device, WGPUShaderModule module, const PipelineSpec& spec) {
    WGPUVertexBufferLayout buffer_layout{};
    buffer_layout.stepMode = WGPUVertexStepMode_Vertex;
    if (spec.vertex_layout) {
        buffer_layout.arrayStride = spec.vertex_layout->stride;
        buffer_layout.attributeCount = spec.vertex_layout->attribute_count;
        // This points into the layout's own array, so the `VertexLayout` must outlive the call;
        // the spec factories pass addresses of globals.
        buffer_layout.attributes = spec.vertex_layout->attributes.data();
    }

    WGPUDepthStencilState depth_stencil{};
    depth_stencil.format = spec.depth_format;
    // Every pipeline that has depth writes it, the clear pipelines included, which compare Always
    // and so overwrite the depth wherever they draw.
    depth_stencil.depthWriteEnabled = WGPUOptionalBool_True;
    depth_stencil.depthCompare = spec.depth_compare;
    // Stencil faces, masks and bias stay zero: no stencil is used.

    WGPUColorTargetState target{};
    target.format = spec.format;
    target.blend = spec.blend;
    target.writeMask = WGPUColorWriteMask_All;

    WGPUFragmentState fragment{};
    fragment.module = module;
    fragment.entryPoint = string_view(spec.fragment_entry);
    fragment.constantCount = spec.fragment_constants.size();
    fragment.constants = spec.fragment_constants.empty() ? nullptr : spec.fragment_constants.data();
    // One colour target per pipeline.
    fragment.targetCount = 1;
    fragment.targets = &target;

    WGPURenderPipelineDescriptor descriptor{};
    descriptor.label = string_view(spec.label);
    descriptor.layout = spec.layout;
    descriptor.vertex.module = module;
    descriptor.vertex.entryPoint = string_view(spec.vertex_entry);
    // Without a vertex layout, no vertex buffer is declared and the zeroed buffer layout above
    // goes unused.
    descriptor.vertex.bufferCount = spec.vertex_layout ? 1 : 0;
    descriptor.vertex.buffers = spec.vertex_layout ? &buffer_layout : nullptr;
    descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
    descriptor.primitive.frontFace = spec.front_face;
    descriptor.primitive.cullMode = spec.cull_mode;
    // An Undefined depth format drops the depth-stencil state entirely, for passes that have no
    // depth attachment.
    descriptor.depthStencil = spec.depth_format != WGPUTextureFormat_Undefined ? &depth_stencil : nullptr;
    // One sample per pixel with every sample-mask bit set; the sixteen jittered samples are
    // accumulated by separate passes instead.
    descriptor.multisample.count = 1;
    descriptor.multisample.mask = 0xFFFFFFFFu;
    descriptor.fragment = &fragment;
    return RenderPipeline(wgpuDeviceCreateRenderPipeline(device, &descriptor));
}

// Circles cull back faces with counter-clockwise fronts, blend premultiplied, and pass where their
// depth is greater than the stored one.
PipelineSpec circle_spec(WGPUPipelineLayout layout, WGPUTextureFormat format) {
    return {"circle_stroke_render_pipeline",
            layout,
            "vs_circle_stroke",
            &CIRCLE_VERTEX_LAYOUT,
            WGPUFrontFace_CCW,
            WGPUCullMode_Back,
            STROKE_DEPTH_FORMAT,
            WGPUCompareFunction_Greater,
            "fs_circle_stroke",
            format,
            &PREMULTIPLIED_OVER};
}

PipelineSpec line_spec(WGPUPipelineLayout layout, WGPUTextureFormat format) {
    // Lines cull nothing, so an Undefined front face is accepted.
    return {"line_stroke_render_pipeline",
            layout,
            "vs_line_stroke",
            &LINE_VERTEX_LAYOUT,
            WGPUFrontFace_Undefined,
            WGPUCullMode_Undefined,
            STROKE_DEPTH_FORMAT,
            WGPUCompareFunction_Greater,
            "fs_line_stroke",
            format,
            &PREMULTIPLIED_OVER};
}

// Sphere strokes draw without blending and without culling, and pass on Less, unlike circles and
// lines, which pass on Greater.
PipelineSpec sphere_spec(WGPUPipelineLayout layout, WGPUTextureFormat format) {
    return {"sphere_stroke_render_pipeline",
            layout,
            "vs_sphere_stroke",
            &SPHERE_VERTEX_LAYOUT,
            WGPUFrontFace_CCW,
            WGPUCullMode_None,
            STROKE_DEPTH_FORMAT,
            WGPUCompareFunction_Less,
            "fs_sphere_stroke",
            format,
            nullptr};
}

// The sphere pipeline culling the back faces of triangles wound outwards, which turn
// counter-clockwise on screen unless the matrix mirrors them.
PipelineSpec sphere_culled_spec(WGPUPipelineLayout layout, WGPUTextureFormat format, bool mirrored) {
    PipelineSpec spec = sphere_spec(layout, format);
    spec.label = "sphere_culled_render_pipeline";
    // A mirroring matrix flips the on-screen winding, so the front becomes clockwise;
    // `create_pen_pipelines` stores the two variants at index `mirrored`.
    spec.front_face = mirrored ? WGPUFrontFace_CW : WGPUFrontFace_CCW;
    spec.cull_mode = WGPUCullMode_Back;
    return spec;
}

// A full-target pass of the sum or divide shader into `format`, reading sums of the format
// `sum_format`.
PipelineSpec accumulation_spec(const char* label, WGPUPipelineLayout layout, const char* fragment_entry,
                               WGPUTextureFormat format, const WGPUBlendState* blend, WGPUTextureFormat sum_format) {
    // No vertex buffer and no depth: `vs_tri` covers the target by itself, and `packed_sum` tells
    // the shader whether the sums are packed into float channels.
    return {label,
            layout,
            "vs_tri",
            nullptr,
            WGPUFrontFace_Undefined,
            WGPUCullMode_Undefined,
            WGPUTextureFormat_Undefined,
            WGPUCompareFunction_Undefined,
            fragment_entry,
            format,
            blend,
            {constant("packed_sum", is_packed_sum(sum_format) ? 1.0 : 0.0)}};
}

// A round- or flat-pen pipeline that adds every sample into the accumulation target, each
// sample at its own depth; its samples are what `stroke_format` would have held,
// divided as the sum pass divides them, and the target has the sum texture's format
// `sum_format`. At 8 bits that holds every partial sum exactly, as the per-sample sum
// texture does: 16-bit normalized, where every sample is a multiple of 1/65535 (a level of
// the 8-bit stroke texture divided by 257) and sixteen of them add up to at most
// 4080/65535; or the packed levels.
PipelineSpec accumulate_spec(PipelineSpec pen, const char* label, const char* vertex_entry, const char* fragment_entry,
                             WGPUTextureFormat stroke_format, double sum_multiplier, WGPUTextureFormat sum_format) {
    // Only these fields change; layout, vertex layout, culling and depth compare come from the
    // pen's own spec.
    pen.label = label;
    pen.depth_format = ACCUMULATION_DEPTH_FORMAT;
    pen.vertex_entry = vertex_entry;
    pen.fragment_entry = fragment_entry;
    pen.format = sum_format;
    // Additive, so each sample's draw adds its share into the sum target.
    pen.blend = &ADDITIVE;
    // `stroke_levels` follows from the stroke format and `sample_divisor` from the caller;
    // `create_pen_pipelines` passes 257 for format 0 and 1 for the others.
    pen.fragment_constants = {constant("stroke_levels", stroke_levels_of(stroke_format)),
                              constant("sample_divisor", sum_multiplier),
                              constant("packed_sum", is_packed_sum(sum_format) ? 1.0 : 0.0)};
    return pen;
}

// Whether the device blends into `format`: a throw-away pipeline under its own error scope.
bool can_blend_into(WGPUContext& context, WGPUShaderModule module, WGPUPipelineLayout layout,
                    WGPUTextureFormat format) {
    // The probe's own error is expected; it is not logged.
    ErrorScope scope(context.instance.get(), context.device.get(),
                     [](WGPUPopErrorScopeStatus, WGPUErrorType type, WGPUStringView, void*, void* had_error) {
                         *static_cast<bool*>(had_error) = type != WGPUErrorType_NoError;
                     },
                     nullptr);
    // Creating the pipeline is the probe itself: the pipeline is never used, and it is released on
    // return, after the `close()` in the return expression has already run.
    RenderPipeline pipeline = create_pipeline(context.device.get(), module,
                                              accumulation_spec("blend_probe_pipeline", layout, "fs_sum", format, &ADDITIVE, format));
    // A missing answer counts as no blending, as an error does; only an explicit no-error answer
    // keeps 16-bit normalized.
    return scope.close() == ScopeOutcome::NoError;
}

// The blended formats this device can use. Where it cannot blend into 16-bit normalized,
// 32-bit float stands in for the 16-bit stroke texture, and the 8-bit sum keeps the same
// integers packed into two float channels, in as many bytes.
void choose_texture_formats(WGPUContext& context, WGPUShaderModule module, WGPUPipelineLayout layout) {
    // When the device blends into RGBA16Unorm, the preferred formats stay untouched; the probe
    // used that format both as target and as sum format.
    if (can_blend_into(context, module, layout, WGPUTextureFormat_RGBA16Unorm)) return;
    // Replaces RGBA16Unorm wherever it appears among the stroke formats; every other format stays.
    for (auto& format : context.STROKE_TEXTURE_FORMATS) {
        if (format == WGPUTextureFormat_RGBA16Unorm) format = WGPUTextureFormat_RGBA32Float;
    }
    // Only the first sum format changes; `sum_index_of_format` maps each stroke format index onto
    // one of the two sum formats.
    context.SUM_TEXTURE_FORMATS[0] = PACKED_SUM_TEXTURE_FORMAT;
}

// The instance, kept across rebuilds of the device.
bool ensure_instance(WGPUContext& context) {
    // Made once: a rebuild after device loss reuses it, and only the destructor resets it.
    if (!context.instance) {
        WGPUInstanceDescriptor instance_descriptor{};
        // The read-back waits on its map with a time limit, which needs timed waits.
        instance_descriptor.capabilities.timedWaitAnyEnable = 1;
        context.instance.reset(wgpuCreateInstance(&instance_descriptor));
    }
    // Creation may return null; that is logged, and the build stops before any adapter is
    // requested.
    if (!context.instance) {
        log_line(context, "failed to create instance");
        return false;
    }
    return true;
}

Adapter request_adapter(WGPUContext& context) {
    WGPURequestAdapterOptions options{};
    // High performance is asked for; the backend is Vulkan on Linux and left to the library
    // elsewhere.
    options.powerPreference = WGPUPowerPreference_HighPerformance;
    options.backendType = REQUESTED_BACKEND;
    auto adapter_answer = std::make_shared<AdapterAnswer>();
    WGPURequestAdapterCallbackInfo adapter_callback{};
    adapter_callback.mode = WGPUCallbackMode_AllowSpontaneous;
    adapter_callback.callback = on_adapter;
    adapter_callback.userdata1 = AdapterAnswer::share(adapter_answer);
    WGPUInstance instance = context.instance.get();
    // On timeout, `give_up()` decides the race with the callback: when it fails, the answer
    // arrived after all and is used; when it succeeds, the late callback releases the adapter
    // itself.
    if (wait_for_answer(instance, wgpuInstanceRequestAdapter(instance, &options, adapter_callback), *adapter_answer,
                        ANSWER_WAIT_NS) ||
        !adapter_answer->give_up()) {
        // Moved out, so the answer no longer owns the adapter handle.
        return std::move(adapter_answer->value().adapter);
    }
    // An empty handle covers both refusal and timeout.
    return Adapter();
}

// Logs the adapter's description and keeps its device name and description; false for the
// Null backend, which accepts every command and draws nothing: no usable GPU.
bool take_adapter_info(WGPUContext& context, WGPUAdapter adapter) {
    WGPUAdapterInfo info{};
    // An info query that fails is logged but does not refuse the adapter.
    if (wgpuAdapterGetInfo(adapter, &info) != WGPUStatus_Success) {
        log_line(context, "failed to get adapter info");
        return true;
    }
    log_line(context, "Adapter Info:\n" + to_string(info, "  "));
    // Read before the members are freed below.
    const bool null_backend = info.backendType == WGPUBackendType_Null;
    copy_if_present(info.device, context.device_name);
    copy_if_present(info.description, context.adapter_description);
    // Frees the strings the library put into `info`; the copies made above are independent
    // `std::string`s.
    wgpuAdapterInfoFreeMembers(info);
    if (null_backend) {
        // Overrides any copied device name, so whoever shows it sees why there is no GPU.
        context.device_name = "GPU unavailable (no working GPU driver)";
        log_line(context, "refused adapter of the Null backend: no working GPU driver");
        return false;
    }
    return true;
}

// Every limit at the device's default but the texture size and buffer sizes, which may be
// the adapter's.
WGPULimits required_limits(const WGPUContext& context, WGPUAdapter adapter) {
    // Starting from all-undefined, only three limits are raised to the adapter's values; when the
    // adapter's limits cannot be read, all of them stay at the defaults.
    WGPULimits required = undefined_limits();
    WGPULimits adapter_limits{};
    if (wgpuAdapterGetLimits(adapter, &adapter_limits) == WGPUStatus_Success) {
        required.maxTextureDimension2D = adapter_limits.maxTextureDimension2D;
        required.maxStorageBufferBindingSize = adapter_limits.maxStorageBufferBindingSize;
        required.maxBufferSize = adapter_limits.maxBufferSize;
    } else {
        log_line(context, "failed to get adapter limits");
    }
    return required;
}

// Registers the loss and uncaptured-error callbacks with `&context` as user data, so the context
// must outlive the device; it does, since its destructor releases the device first.
bool request_device(WGPUContext& context, WGPUAdapter adapter, const WGPULimits& limits) {
    WGPUDeviceDescriptor device_descriptor{};
    // A null, zero-length view means no label.
    device_descriptor.label = WGPUStringView{nullptr, 0};
    device_descriptor.requiredFeatureCount = std::size(REQUIRED_FEATURES);
    device_descriptor.requiredFeatures = REQUIRED_FEATURES;
    device_descriptor.requiredLimits = &limits;
    device_descriptor.defaultQueue.label = WGPUStringView{nullptr, 0};
    // A loss may be reported on any thread, including during `release_device_objects`, which is
    // why the loss callback checks `releasing_device`.
    device_descriptor.deviceLostCallbackInfo.mode = WGPUCallbackMode_AllowSpontaneous;
    device_descriptor.deviceLostCallbackInfo.callback = device_lost_callback;
    device_descriptor.deviceLostCallbackInfo.userdata1 = &context;
    device_descriptor.uncapturedErrorCallbackInfo.callback = uncaptured_error_callback;
    device_descriptor.uncapturedErrorCallbackInfo.userdata1 = &context;
    auto device_answer = std::make_shared<DeviceAnswer>();
    WGPURequestDeviceCallbackInfo device_callback{};
    device_callback.mode = WGPUCallbackMode_AllowSpontaneous;
    device_callback.callback = on_device;
    device_callback.userdata1 = DeviceAnswer::share(device_answer);
    // The same timeout race as the adapter request: a late answer is still used unless `give_up()`
    // succeeded.
    if (wait_for_answer(context.instance.get(), wgpuAdapterRequestDevice(adapter, &device_descriptor, device_callback),
                        *device_answer, ANSWER_WAIT_NS) ||
        !device_answer->give_up()) {
        context.device = std::move(device_answer->value().device);
    }
    // After a failure or timeout, the device stays empty and false is returned.
    return static_cast<bool>(context.device);
}

// The sixteen jitter offsets, each in a slot of its own at the uniform offset alignment.
void create_sample_offsets(WGPUContext& context, uint32_t alignment) {
    // Each slot has at least eight bytes for one offset, and a larger alignment widens it: an
    // alignment of 256 puts the slots at 0, 256, … and makes the buffer 16 × 256 = 4096 bytes.
    context.sample_offset_stride = std::max<uint32_t>(8, alignment);
    WGPUBufferDescriptor descriptor{};
    descriptor.label = string_view("sample_offsets_buffer");
    descriptor.usage = WGPUBufferUsage_Uniform;
    descriptor.size = uint64_t{SAMPLE_COUNT} * context.sample_offset_stride;
    // Mapped at creation, so the offsets are written directly without a queue write.
    descriptor.mappedAtCreation = 1;
    context.sample_offsets_buffer.reset(wgpuDeviceCreateBuffer(context.device.get(), &descriptor));
    WGPUBuffer buffer = context.sample_offsets_buffer.get();
    const uint64_t size = wgpuBufferGetSize(buffer);
    auto* bytes = static_cast<unsigned char*>(wgpuBufferGetMappedRange(buffer, 0, size));
    // Writes only when the mapping exists and covers the requested size; the padding between slots
    // is zeroed first.
    if (bytes && size >= descriptor.size) {
        std::memset(bytes, 0, size);
        for (uint32_t i = 0; i < SAMPLE_COUNT; ++i) {
            std::memcpy(bytes + uint64_t{i} * context.sample_offset_stride, SAMPLE_OFFSETS[i].data(), 8);
        }
    }
    // Unmapped in every case, so the buffer can be bound as a uniform.
    wgpuBufferUnmap(buffer);
}

// The pipeline layouts the pipelines are built with; they live while the pipelines are made.
struct Layouts {
    PipelineLayout stroke;
    // Group 0 of the accumulation layout is left empty, so the accumulation bind group sits at
    // index 1.
    BindGroupLayout empty;
    PipelineLayout accumulation;
    PipelineLayout clear;
};

// The context's bind group layouts and empty bind group, and the pipeline layouts.
Layouts create_layouts(WGPUContext& context) {
    WGPUDevice d = context.device.get();
    Layouts layouts;
    constexpr WGPUShaderStage both = WGPUShaderStage_Vertex | WGPUShaderStage_Fragment;
    // Bindings 0 to 2 are visible to both stages and 3 to 7 only to fragments; binding 1 alone
    // takes a dynamic offset, given at bind time.
    context.stroke_bind_group_layout = create_bind_group_layout(
        d, "stroke_bind_group_layout",
        {buffer_entry(0, both, WGPUBufferBindingType_Uniform, false),
         buffer_entry(1, both, WGPUBufferBindingType_Uniform, true),
         buffer_entry(2, both, WGPUBufferBindingType_ReadOnlyStorage, false),
         buffer_entry(3, WGPUShaderStage_Fragment, WGPUBufferBindingType_ReadOnlyStorage, false),
         buffer_entry(4, WGPUShaderStage_Fragment, WGPUBufferBindingType_ReadOnlyStorage, false),
         buffer_entry(5, WGPUShaderStage_Fragment, WGPUBufferBindingType_ReadOnlyStorage, false),
         buffer_entry(6, WGPUShaderStage_Fragment, WGPUBufferBindingType_ReadOnlyStorage, false),
         buffer_entry(7, WGPUShaderStage_Fragment, WGPUBufferBindingType_ReadOnlyStorage, false)});
    layouts.stroke = create_pipeline_layout(d, "stroke_pipeline_layout", {context.stroke_bind_group_layout.get()});
    layouts.empty = create_bind_group_layout(d, "empty_bind_group_layout", {});
    WGPUBindGroupDescriptor empty{};
    empty.label = string_view("empty_bind_group");
    empty.layout = layouts.empty.get();
    // This empty group fills slot 0 of the accumulation pipeline layout when drawing.
    context.empty_bind_group.reset(wgpuDeviceCreateBindGroup(d, &empty));
    WGPUBindGroupLayoutEntry texture_entry{};
    texture_entry.binding = 1;
    texture_entry.visibility = WGPUShaderStage_Fragment;
    // Unfilterable float accepts every float format as the sum texture, the 32-bit ones included,
    // since no sampler is bound with it.
    texture_entry.texture.sampleType = WGPUTextureSampleType_UnfilterableFloat;
    texture_entry.texture.viewDimension = WGPUTextureViewDimension_2D;
    context.accumulation_bind_group_layout = create_bind_group_layout(
        d, "accumulation_bind_group_layout",
        {buffer_entry(0, WGPUShaderStage_Fragment, WGPUBufferBindingType_Uniform, false), texture_entry});
    layouts.accumulation = create_pipeline_layout(
        d, "accumulation_pipeline_layout", {layouts.empty.get(), context.accumulation_bind_group_layout.get()});
    // The clear pipelines take no bindings at all.
    layouts.clear = create_pipeline_layout(d, "clear_pipeline_layout", {});
    return layouts;
}

ShaderModule create_shader_module(WGPUDevice device, const char* source) {
    WGPUShaderSourceWGSL wgsl{};
    wgsl.chain.sType = WGPUSType_ShaderSourceWGSL;
    // Any compile error in the WGSL surfaces in the error scope that the caller holds open.
    wgsl.code = string_view(source);
    WGPUShaderModuleDescriptor descriptor{};
    descriptor.nextInChain = &wgsl.chain;
    descriptor.label = WGPUStringView{nullptr, 0};
    return ShaderModule(wgpuDeviceCreateShaderModule(device, &descriptor));
}

// The pipelines of `pen` for stroke texture format `i` into `pens`, the round and flat pens'
// accumulating ones too, blending gradient colours under a gamma or linearly.
void create_pen_pipelines(WGPUContext& context, WGPUShaderModule module, WGPUPipelineLayout stroke, bool linear,
                          PenShape pen, int i, PenPipelines& pens) {
    WGPUDevice d = context.device.get();
    auto create = [&](PipelineSpec spec) {
        // Every pipeline made through `create` gets `linear_blend` appended after the spec's own
        // constants.
        spec.fragment_constants.push_back(constant("linear_blend", linear ? 1.0 : 0.0));
        return create_pipeline(d, module, spec);
    };
    const WGPUTextureFormat format = context.STROKE_TEXTURE_FORMATS[i];
    // Format 0's samples take a divisor of 257 and the others 1; per `accumulate_spec`, that makes
    // an 8-bit level a multiple of 1/65535.
    const double sum_multiplier = i == 0 ? 257.0 : 1.0;
    const WGPUTextureFormat sum_format = context.SUM_TEXTURE_FORMATS[sum_index_of_format(i)];
    switch (pen) {
        case PenShape::Round:
            pens.circle_stroke[i] = create(circle_spec(stroke, format));
            pens.circle_accumulate[i] =
                create(accumulate_spec(circle_spec(stroke, format), "circle_accumulate_render_pipeline",
                                       "vs_circle_accumulate", "fs_circle_accumulate", format, sum_multiplier, sum_format));
            break;
        case PenShape::Flat:
            pens.line_stroke[i] = create(line_spec(stroke, format));
            pens.line_accumulate[i] =
                create(accumulate_spec(line_spec(stroke, format), "line_accumulate_render_pipeline", "vs_line_accumulate",
                                       "fs_line_accumulate", format, sum_multiplier, sum_format));
            break;
        case PenShape::Sphere:
            pens.sphere_stroke[i] = create(sphere_spec(stroke, format));
            // Index 0 holds the unmirrored culling pipeline, index 1 the mirrored one.
            for (bool mirrored : {false, true}) pens.sphere_culled[mirrored][i] = create(sphere_culled_spec(stroke, format, mirrored));
            break;
    }
}

// The pens built at start-up; `tiled_pens` builds the same kinds on demand, one pen and format at
// a time.
constexpr PenShape PENS[] = {PenShape::Round, PenShape::Flat, PenShape::Sphere};

// Every pen's pipelines for each stroke texture format, blending under a gamma and linearly.
void create_pen_pipelines(WGPUContext& context, WGPUShaderModule module, const Layouts& layouts) {
    for (bool linear : {false, true}) {
        for (int i = 0; i < 3; ++i) {
            for (PenShape pen : PENS) {
                // A stop request ends all three loops at once; the partial set is then refused by
                // `build_pipelines` through `stop_building_`.
                if (context.stopping()) return;
                create_pen_pipelines(context, module, layouts.stroke.get(), linear, pen, i, context.pens[linear]);
            }
        }
    }
}

// The sum and divide pipelines.
void create_accumulation_pipelines(WGPUContext& context, WGPUShaderModule module, const Layouts& layouts) {
    WGPUDevice d = context.device.get();
    const auto& sum_formats = context.SUM_TEXTURE_FORMATS;
    // One sum pipeline per sum format, each adding into its own format.
    for (int i = 0; i < 2; ++i) {
        context.sum_render_pipelines[i] = create_pipeline(
            d, module,
            accumulation_spec("sum_render_pipeline", layouts.accumulation.get(), "fs_sum", sum_formats[i], &ADDITIVE,
                              sum_formats[i]));
    }
    // One divide pipeline per output format, reading the sum format that belongs to stroke format
    // index `i` and writing without blending.
    for (int i = 0; i < 3; ++i) {
        context.divide_render_pipelines[i] = create_pipeline(
            d, module,
            accumulation_spec("divide_render_pipeline", layouts.accumulation.get(), "fs_divide",
                              OUTPUT_TEXTURE_FORMATS[i], nullptr, sum_formats[sum_index_of_format(i)]));
    }
}

// The pipelines that clear the scissored part of a pass's targets.
void create_clear_pipelines(WGPUContext& context, WGPUShaderModule module, const Layouts& layouts) {
    WGPUDevice d = context.device.get();
    // Depth compare Always with depth writes on, so the clear overwrites colour and depth inside
    // the scissor rectangle.
    auto clear_spec = [&](const char* label, WGPUTextureFormat format, WGPUTextureFormat depth_format) {
        return PipelineSpec{label,         layouts.clear.get(), "vs_clear",  nullptr, WGPUFrontFace_Undefined,
                            WGPUCullMode_Undefined, depth_format, WGPUCompareFunction_Always, "fs_clear", format,
                            nullptr};
    };
    // Accumulate clears carry the accumulation depth format; sum clears have no depth.
    for (int i = 0; i < 2; ++i) {
        context.accumulate_clear_render_pipelines[i] = create_pipeline(
            d, module,
            clear_spec("accumulate_clear_render_pipeline", context.SUM_TEXTURE_FORMATS[i], ACCUMULATION_DEPTH_FORMAT));
        context.sum_clear_render_pipelines[i] = create_pipeline(
            d, module,
            clear_spec("sum_clear_render_pipeline", context.SUM_TEXTURE_FORMATS[i], WGPUTextureFormat_Undefined));
    }
    for (int i = 0; i < 3; ++i) {
        context.stroke_clear_render_pipelines[i] = create_pipeline(
            d, module,
            clear_spec("stroke_clear_render_pipeline", context.STROKE_TEXTURE_FORMATS[i], STROKE_DEPTH_FORMAT));
    }
}

}  // namespace

// Before any render the prefix says so; afterwards the id is one less than `render_count`, so a
// count of 3 prints id=2.
std::string create_log_prefix(const WGPUContext& context) {
    const uint64_t count = context.render_count.load();
    return "wgpu-context(" + (count == 0 ? std::string("before first render") : "id=" + std::to_string(count - 1)) +
           "): ";
}

void device_lost_callback(const WGPUDevice*, WGPUDeviceLostReason reason, WGPUStringView message, void* context,
                          void*) {
    auto& self = *static_cast<WGPUContext*>(context);
    // Releasing our own device reports it as destroyed; that is shutdown, not a fault.
    if (self.releasing_device.load() && reason == WGPUDeviceLostReason_Destroyed) return;
    // Whatever the reason, the device is gone: the next render builds another.
    self.device_losses.fetch_add(1);
    log_line(self, "device lost: reason=" + std::string(device_lost_reason_name(reason)) +
                       ", message=" + to_string(message));
}

void uncaptured_error_callback(const WGPUDevice*, WGPUErrorType type, WGPUStringView message, void* context,
                               void*) {
    // Only logged: an uncaptured error does not mark the context unusable.
    log_line(*static_cast<const WGPUContext*>(context), "uncaptured error: type=" +
                                                             std::string(uncaptured_error_type_name(type)) +
                                                             ", message=" + to_string(message));
}

// The report used by the context's own scopes: it sets the flag on every answer and logs only when
// an error came back.
void pop_error_scope_callback(WGPUPopErrorScopeStatus status, WGPUErrorType type, WGPUStringView message,
                              void* context, void* had_error) {
    bool& flag = *static_cast<bool*>(had_error);
    if (type == WGPUErrorType_NoError) {
        flag = false;
        return;
    }
    flag = true;
    log_line(*static_cast<const WGPUContext*>(context),
             "pop error scope: status=" + std::string(pop_error_scope_status_name(status)) +
                 ", type=" + std::string(error_type_name(type)) + ", message=" + to_string(message));
}

// The pop's callback owns this and deletes it when it runs.
struct ErrorScope::Pending {
    // Shared with the scope, so a late callback can still deliver after the scope has given up.
    std::shared_ptr<CallbackAnswer<bool>> answer;
    Report report;
    // Keeps the report's context alive until the callback runs; the context itself passes a
    // non-owning pointer with a no-op deleter.
    std::shared_ptr<void> report_context;
};

ErrorScope::ErrorScope(WGPUInstance instance, WGPUDevice device, Report report, std::shared_ptr<void> report_context,
                       WGPUErrorFilter filter)
    : instance_(instance), device_(device), answer_(std::make_shared<CallbackAnswer<bool>>()) {
    // Everything the pop needs is had here, before the push: where it cannot be, there is no
    // scope to pop.
    pending_.reset(new Pending{answer_, report, std::move(report_context)});
    wgpuDevicePushErrorScope(device_, filter);
}

ErrorScope::~ErrorScope() {
    // A scope never closed explicitly is still popped, so pushes and pops stay paired; its outcome
    // is dropped.
    if (open_) close();
}

ScopeOutcome ErrorScope::close() {
    // Marked closed first, so the destructor never pops a second time.
    open_ = false;
    WGPUPopErrorScopeCallbackInfo info{};
    info.mode = WGPUCallbackMode_AllowSpontaneous;
    info.callback = [](WGPUPopErrorScopeStatus status, WGPUErrorType type, WGPUStringView message, void* p, void*) {
        // Takes ownership back from `userdata1`, so `Pending` is freed even if the report throws.
        std::unique_ptr<Pending> pending(static_cast<Pending*>(p));
        // Starts true: a report that never sets the flag leaves the scope counted as failed.
        bool had_error = true;
        // Nothing throws across the C interface: an error whose report cannot be logged (no
        // memory) is still answered.
        try {
            pending->report(status, type, message, pending->report_context.get(), &had_error);
        } catch (...) {
        }
        pending->answer->deliver(had_error);
    };
    // Ownership passes to the callback, so `Pending` can outlive this scope.
    info.userdata1 = pending_.release();
    // On timeout, a successful `give_up()` means the answer will never be read; otherwise the late
    // answer is used.
    if (!wait_for_answer(instance_, wgpuDevicePopErrorScope(device_, info), *answer_, ANSWER_WAIT_NS) &&
        answer_->give_up()) {
        return ScopeOutcome::NoAnswer;
    }
    return answer_->value() ? ScopeOutcome::Error : ScopeOutcome::NoError;
}

std::shared_ptr<FrameResources> WGPUContext::take_frame_resources() {
    std::lock_guard lock(spare_mutex_);
    // With no spare set, null is returned.
    if (spare_frame_resources_.empty()) return nullptr;
    // The most recently returned set is handed out first.
    std::shared_ptr<FrameResources> resources = std::move(spare_frame_resources_.back());
    spare_frame_resources_.pop_back();
    return resources;
}

void WGPUContext::give_back_frame_resources(std::shared_ptr<FrameResources> resources) {
    // Concurrent renders each hold a set; no more are kept between frames than the threads
    // that usually render at once need.
    constexpr size_t MAX_SPARE = 2;
    std::lock_guard lock(spare_mutex_);
    // Null sets are ignored; past two spares a set is not kept and is freed when its last owner
    // lets go.
    if (resources && spare_frame_resources_.size() < MAX_SPARE) spare_frame_resources_.push_back(std::move(resources));
}

UsableFlag::operator bool() const {
    std::unique_lock lock(mutex_);
    // Blocks until a value has been set since the last `unsettle()`, so a reader during a
    // background build waits for its result.
    settled_changed_.wait(lock, [this] { return settled_; });
    return usable_;
}

UsableFlag& UsableFlag::operator=(bool usable) {
    {
        std::lock_guard lock(mutex_);
        usable_ = usable;
        settled_ = true;
    }
    // Notified after unlocking, so woken waiters do not block straight away on the mutex.
    settled_changed_.notify_all();
    return *this;
}

void UsableFlag::unsettle() {
    std::lock_guard lock(mutex_);
    // No notify: waiters only need waking once a value arrives.
    settled_ = false;
}

bool can_map_frame_memory(uint64_t bytes) {
    // A size larger than `size_t` can hold counts as not mappable before the narrowing cast.
    return bytes <= SIZE_MAX && can_map_memory(static_cast<std::size_t>(bytes));
}

WGPUContext::WGPUContext() : shader_source_(PLAIN_STROKE_SHADER_SOURCE), tiled_shader_source_(STROKE_SHADER_SOURCE) {
    // The losses counted so far become the baseline, so `recover()` does not rebuild straight
    // after construction.
    losses_when_built_ = device_losses.load();
    build();
}

WGPUContext::WGPUContext(const char* shader_source)
    : shader_source_(shader_source ? shader_source : ""), tiled_shader_source_(shader_source_) {
    losses_when_built_ = device_losses.load();
    build();
}

const PenPipelines* WGPUContext::tiled_pens(bool linear, PenShape pen, int format_index) {
    // Pens are counted from Round; only the three shapes and format indices 0 to 2 are accepted,
    // anything else gives null.
    const int p = static_cast<int>(pen) - static_cast<int>(PenShape::Round);
    if (p < 0 || p > 2 || format_index < 0 || format_index > 2) return nullptr;
    std::lock_guard lock(tiled_mutex_);
    // One flag per linear mode, pen and format, so each combination is built once, and only marked
    // after it succeeded.
    bool& built = tiled_built_[linear][p][format_index];
    if (built) return &tiled_pens_[linear];
    // The no-op deleter keeps the shared pointer from ever deleting the context.
    ErrorScope scope(instance.get(), device.get(), pop_error_scope_callback, std::shared_ptr<void>(this, [](void*) {}));
    // The tiled module is compiled on first use and kept until the device objects are released.
    if (!tiled_module_) tiled_module_ = create_shader_module(device.get(), tiled_shader_source_.c_str());
    create_pen_pipelines(*this, tiled_module_.get(), stroke_pipeline_layout_.get(), linear, pen, format_index,
                         tiled_pens_[linear]);
    if (scope.close() != ScopeOutcome::NoError) {
        log_line(*this, "failed to build the pipelines of tiled gradients");
        // The flag stays false, so the next call tries again.
        return nullptr;
    }
    built = true;
    return &tiled_pens_[linear];
}

bool WGPUContext::recover() {
    // Fast path without the lock while no loss has been counted since the last build.
    if (device_losses.load() == losses_when_built_.load()) return ok;
    std::unique_lock lock(device_mutex_);
    const uint64_t losses = device_losses.load();
    // Checked again under the exclusive lock, since another thread may have rebuilt while this one
    // waited.
    if (losses == losses_when_built_.load()) return ok;
    log_line(*this, "device lost: rebuilding adapter, device and pipelines");
    release_device_objects();
    build();
    if (ok) {
        // The count read before the rebuild becomes the baseline, so a loss during the rebuild
        // triggers another one.
        losses_when_built_ = losses;
        log_line(*this, "rebuilt adapter, device and pipelines after the device was lost");
    } else {
        log_line(*this, "failed to rebuild the device; the next render tries again");
    }
    return ok;
}

std::shared_lock<std::shared_mutex> WGPUContext::hold_device() {
    recover();
    // Recovers first, then shares the device with other renders; a rebuild needs the exclusive
    // lock and so waits until all shared locks are let go.
    return std::shared_lock(device_mutex_);
}

void WGPUContext::build() {
    if (!ensure_instance(*this)) return;
    Adapter adapter = request_adapter(*this);
    if (!adapter) {
        log_line(*this, "failed to request adapter");
        return;
    }
    if (!take_adapter_info(*this, adapter.get())) return;
    // The refusal text about the adapter's memory becomes `unusable_words` and is logged; no
    // device is requested.
    if (auto refusal = device_memory_refusal(adapter.get(), can_map_frame_memory)) {
        unusable_words = *refusal;
        log_line(*this, unusable_words);
        return;
    }
    if (!request_device(*this, adapter.get(), required_limits(*this, adapter.get()))) {
        log_line(*this, "failed to request device");
        return;
    }
    WGPULimits device_limits{};
    if (wgpuDeviceGetLimits(device.get(), &device_limits) != WGPUStatus_Success) {
        log_line(*this, "failed to get device limits");
        return;
    }
    // The pipelines take most of the start-up: built meanwhile, or here where no thread can
    // be had.
    ok.unsettle();
    // The uniform offset alignment sets the stride of the sample-offset slots.
    const uint32_t alignment = device_limits.minUniformBufferOffsetAlignment;
    try {
        // The thread captures `this`; `release_device_objects` joins it before freeing anything it
        // writes.
        builder_ = std::thread([this, alignment] { build_pipelines(alignment); });
    } catch (const std::system_error&) {
        // Where no thread can be started, the pipelines are built here and `ok` is settled before
        // `build` returns.
        build_pipelines(alignment);
    }
}

void WGPUContext::build_pipelines(uint32_t uniform_alignment) {
    // One scope covers the whole build, so a validation error in any object makes the build not
    // ok.
    ErrorScope scope(instance.get(), device.get(), pop_error_scope_callback, std::shared_ptr<void>(this, [](void*) {}));
    create_sample_offsets(*this, uniform_alignment);
    Layouts layouts = create_layouts(*this);
    ShaderModule module = create_shader_module(device.get(), shader_source_.c_str());
    // Formats are chosen before any pipeline is made, because every pipeline made after this reads
    // them.
    choose_texture_formats(*this, module.get(), layouts.accumulation.get());
    create_pen_pipelines(*this, module.get(), layouts);
    // After a stop request, the remaining pipelines are skipped and the build is refused below.
    if (!stopping()) {
        create_accumulation_pipelines(*this, module.get(), layouts);
        create_clear_pipelines(*this, module.get(), layouts);
    }
    // The stroke layout is kept for `tiled_pens`, which makes more pipelines with it later.
    stroke_pipeline_layout_ = std::move(layouts.stroke);
    // An answer that never came cannot vouch for the objects; a build stopped early has
    // left some out.
    const bool built = scope.close() == ScopeOutcome::NoError && !stop_building_;
    // Settles the flag and wakes every thread waiting on it.
    ok = built;
    // The shader module and the other layouts go out of scope here; the pipelines keep what
    // they need.
}

WGPUContext::~WGPUContext() {
    // Device objects go first, joining the builder, then the instance the device came from.
    release_device_objects();
    instance.reset();
}

namespace {

// Reverse of the member order, each array last first.
void release_pen_pipelines(PenPipelines& pens) {
    auto release = [](auto& pipelines) {
        for (auto it = pipelines.rbegin(); it != pipelines.rend(); ++it) it->reset();
    };
    release(pens.line_accumulate);
    release(pens.circle_accumulate);
    release(pens.sphere_culled[1]);
    release(pens.sphere_culled[0]);
    release(pens.sphere_stroke);
    release(pens.line_stroke);
    release(pens.circle_stroke);
}

}  // namespace

void WGPUContext::release_device_objects() {
    // Asks a running builder to stop and waits for it, then clears the request so the next build
    // runs in full.
    stop_building_ = true;
    if (builder_.joinable()) builder_.join();
    stop_building_ = false;
    // Readers see not-usable at once, without waiting.
    ok = false;
    // Reverse of the member order, each array last first.
    auto release = [](auto& pipelines) {
        for (auto it = pipelines.rbegin(); it != pipelines.rend(); ++it) it->reset();
    };
    {
        std::lock_guard lock(spare_mutex_);
        // Spare frame resources may hold device objects, so they go before the device.
        spare_frame_resources_.clear();
    }
    {
        std::lock_guard lock(tiled_mutex_);
        for (auto pens = tiled_pens_.rbegin(); pens != tiled_pens_.rend(); ++pens) release_pen_pipelines(*pens);
        // Every flag is cleared, so a rebuilt device builds its tiled pipelines afresh.
        tiled_built_ = {};
        tiled_module_.reset();
    }
    stroke_pipeline_layout_.reset();
    release(sum_clear_render_pipelines);
    release(stroke_clear_render_pipelines);
    release(accumulate_clear_render_pipelines);
    release(divide_render_pipelines);
    release(sum_render_pipelines);
    for (auto pens = this->pens.rbegin(); pens != this->pens.rend(); ++pens) release_pen_pipelines(*pens);
    accumulation_bind_group_layout.reset();
    stroke_bind_group_layout.reset();
    empty_bind_group.reset();
    sample_offsets_buffer.reset();
    sample_offset_stride = 0;
    // Formats return to the preferred ones, so the next device probes blending anew.
    STROKE_TEXTURE_FORMATS = PREFERRED_STROKE_TEXTURE_FORMATS;
    SUM_TEXTURE_FORMATS = PREFERRED_SUM_TEXTURE_FORMATS;
    // Set around the reset, so the Destroyed loss our own release reports is ignored by
    // `device_lost_callback`.
    releasing_device = true;
    device.reset();
    releasing_device = false;
}

}  // namespace renderer
