// The GPU side of the effect that lives as long as the plug-in is loaded: the device and
// everything that does not change between frames (jitter offsets, bind group layouts,
// every pipeline for every output format, built meanwhile on a thread of its own; those of
// the tiled gradients' search when a frame first needs them); and, for as long, the
// geometry's threads and spare memory, which the frames of every host thread share.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "geometry_context.hpp"
#include "pass_budget.hpp"
#include "records.hpp"
#include "webgpu.h"
#include "webgpu_names.hpp"
#include "wgpu_wrappers.hpp"

namespace renderer {

constexpr uint32_t SAMPLE_COUNT = 16;

// Triangles one stroke pass draws at most where the process can map their rasteriser's
// memory (pass_budget.hpp); less where it cannot.
constexpr uint64_t kMaxPassTriangles = kPassBytes / kRasterBytesPerTriangle;

// Sub-pixel jitter offsets in output pixels, x then y, each within +-0.5.
constexpr std::array<std::array<float, 2>, SAMPLE_COUNT> SAMPLE_OFFSETS = {{
    {0.31944764f, 0.17382097f},    {-0.21582812f, -0.021982163f}, {0.22552216f, -0.32184944f},
    {-0.41468614f, 0.028460503f},  {0.18159944f, 0.45287812f},    {-0.021549165f, 0.28938717f},
    {0.3995192f, -0.47707337f},    {0.074702024f, -0.1789709f},   {-0.27716878f, 0.42925537f},
    {0.4575243f, 0.32355046f},     {-0.4536202f, -0.43022895f},   {0.040762424f, 0.12147057f},
    {-0.3144191f, -0.2233035f},    {-0.109764606f, -0.25475624f}, {0.2856359f, -0.111242056f},
    {-0.17036146f, 0.1899854f},
}};

// Format index of an output bit depth: 0 for 8 bits, 1 for 16, 2 for 32-bit float.
constexpr int format_index_of(int bit_depth) { return bit_depth == 8 ? 0 : bit_depth == 16 ? 1 : 2; }
// Sum-texture index of an output bit depth: 0 for 8 bits, 1 otherwise.
constexpr int sum_index_of(int bit_depth) { return bit_depth == 8 ? 0 : 1; }
// The same for a format index.
constexpr int sum_index_of_format(int format_index) { return format_index == 0 ? 0 : 1; }

// The formats the divide pass writes and the host's pixels are copied from.
constexpr std::array<WGPUTextureFormat, 3> OUTPUT_TEXTURE_FORMATS = {
    WGPUTextureFormat_RGBA8Unorm, WGPUTextureFormat_RGBA16Unorm, WGPUTextureFormat_RGBA32Float};

// Where the device can blend into them, the stroke and sum textures use the output
// formats' precision; where it cannot (16-bit unorm on some devices), the blended
// targets use 32-bit float, which holds every 16-bit value exactly.
constexpr std::array<WGPUTextureFormat, 3> PREFERRED_STROKE_TEXTURE_FORMATS = {
    WGPUTextureFormat_RGBA8Unorm, WGPUTextureFormat_RGBA16Unorm, WGPUTextureFormat_RGBA32Float};
constexpr std::array<WGPUTextureFormat, 2> PREFERRED_SUM_TEXTURE_FORMATS = {WGPUTextureFormat_RGBA16Unorm,
                                                                            WGPUTextureFormat_RGBA32Float};

// The 8-bit sum where 16-bit normalized cannot be blended into: the four channels' levels
// as exact integer sums, two to a float channel (see PACK in shader/accumulation.wgsl).
constexpr WGPUTextureFormat PACKED_SUM_TEXTURE_FORMAT = WGPUTextureFormat_RG32Float;
constexpr bool is_packed_sum(WGPUTextureFormat format) { return format == PACKED_SUM_TEXTURE_FORMAT; }

// Depth of the per-sample passes: the round and flat pens' drawing orders as float bit
// patterns, the sphere pen's distances.
constexpr WGPUTextureFormat STROKE_DEPTH_FORMAT = WGPUTextureFormat_Depth32Float;
// Depth of the accumulated samples, which needs one level per sample: depth_of_sample in
// shader/pens.wgsl puts sample i at level 4096 i + 2048 of the 65535.
constexpr WGPUTextureFormat ACCUMULATION_DEPTH_FORMAT = WGPUTextureFormat_Depth16Unorm;
static_assert(SAMPLE_COUNT * 4096 <= 65536);

// Where the per-sample stroke texture holds a normalized format, the accumulated samples
// are rounded to its levels; 0 keeps them as they are (float formats).
constexpr double stroke_levels_of(WGPUTextureFormat format) {
    return format == WGPUTextureFormat_RGBA8Unorm ? 255.0 : format == WGPUTextureFormat_RGBA16Unorm ? 65535.0 : 0.0;
}

// What a WebGPU callback answers. It lives on the heap, shared between the waiter and the
// callback (each holds a reference), so an answer that arrives after the waiter stopped
// waiting still writes into live memory; a waiter that gave up no longer takes it.
template <typename Value>
class CallbackAnswer {
public:
    // Stores the answer; false when the waiter has given up (the callback then releases
    // whatever it was handed).
    bool deliver(Value value) {
        std::lock_guard lock(mutex_);
        if (abandoned_) return false;
        value_ = std::move(value);
        called_ = true;
        return true;
    }
    bool arrived() const {
        std::lock_guard lock(mutex_);
        return called_;
    }
    // Stops waiting: from now on a late answer is refused. True when nothing had arrived.
    bool give_up() {
        std::lock_guard lock(mutex_);
        if (!called_) abandoned_ = true;
        return !called_;
    }
    // Only after arrived() returned true.
    Value& value() { return value_; }
    const Value& value() const { return value_; }

    // The user-data pointer that hands a callback its own reference.
    static void* share(const std::shared_ptr<CallbackAnswer>& answer) {
        return new std::shared_ptr<CallbackAnswer>(answer);
    }
    // Inside the callback: takes back the reference `share` handed out.
    static std::shared_ptr<CallbackAnswer> take(void* userdata) {
        std::unique_ptr<std::shared_ptr<CallbackAnswer>> holder(static_cast<std::shared_ptr<CallbackAnswer>*>(userdata));
        return std::move(*holder);
    }

private:
    mutable std::mutex mutex_;
    bool called_ = false;
    bool abandoned_ = false;
    Value value_{};
};

// How one wait for an answer ended: it arrived; the time ran out while the work it answers
// was still going on; or the wait returned without it.
enum class WaitOutcome { Arrived, TimedOut, Ended };

// Waits at most `timeout_ns` for `answer`, delivered through `future`.
template <typename Value>
WaitOutcome wait_once(WGPUInstance instance, WGPUFuture future, const CallbackAnswer<Value>& answer,
                      uint64_t timeout_ns) {
    if (answer.arrived()) return WaitOutcome::Arrived;
    WGPUFutureWaitInfo info{future, 0};
    const WGPUWaitStatus status = wgpuInstanceWaitAny(instance, 1, &info, timeout_ns);
    if (answer.arrived()) return WaitOutcome::Arrived;
    return status == WGPUWaitStatus_TimedOut ? WaitOutcome::TimedOut : WaitOutcome::Ended;
}

// Waits at most `timeout_ns` for `answer`, delivered through `future`; true once it has arrived.
template <typename Value>
bool wait_for_answer(WGPUInstance instance, WGPUFuture future, const CallbackAnswer<Value>& answer,
                     uint64_t timeout_ns) {
    return wait_once(instance, future, answer, timeout_ns) == WaitOutcome::Arrived;
}

// Answers of WebGPU that do not come during their request call are waited for this long.
constexpr uint64_t ANSWER_WAIT_NS = 10'000'000'000ull;

// How an error scope's pop was answered: no error, an error, or no answer within
// ANSWER_WAIT_NS, which vouches for nothing and tells of no error either.
enum class ScopeOutcome { NoError, Error, NoAnswer };

// An error scope (validation errors unless another filter is given) pushed on construction
// and popped by `close` or, if that never happened (an early return), by the destructor.
// Scopes nest: the one pushed last is closed first. `report` logs what the scope captured:
// (status, type, message, report_context, bool* had_error).
class ErrorScope {
public:
    using Report = void (*)(WGPUPopErrorScopeStatus, WGPUErrorType, WGPUStringView, void*, void*);
    ErrorScope(WGPUInstance instance, WGPUDevice device, Report report, std::shared_ptr<void> report_context,
               WGPUErrorFilter filter = WGPUErrorFilter_Validation);
    ~ErrorScope();
    ErrorScope(const ErrorScope&) = delete;
    ErrorScope& operator=(const ErrorScope&) = delete;

    // Pops the scope, once at most. Needs no memory of its own, so a render left for want of
    // memory still pops its scopes.
    ScopeOutcome close();

private:
    // What the pop's callback takes: the answer and the report.
    struct Pending;

    WGPUInstance instance_;
    WGPUDevice device_;
    // Made before the scope is pushed; handed to the pop's callback by `close`.
    std::unique_ptr<Pending> pending_;
    std::shared_ptr<CallbackAnswer<bool>> answer_;
    bool open_ = true;
};

struct FrameResources;

// The pens' pipelines, each by stroke texture format.
struct PenPipelines {
    std::array<RenderPipeline, 3> circle_stroke;
    std::array<RenderPipeline, 3> line_stroke;
    std::array<RenderPipeline, 3> sphere_stroke;
    // The sphere pen culling back faces, for triangles wound outwards: [0] where the
    // path-to-screen matrix keeps their counter-clockwise turn on screen, [1] where it mirrors it.
    std::array<std::array<RenderPipeline, 3>, 2> sphere_culled;
    // The round and flat pens drawing every sample straight into one accumulation target of
    // the sum texture's format, one per stroke texture format whose samples they reproduce.
    std::array<RenderPipeline, 3> circle_accumulate;
    std::array<RenderPipeline, 3> line_accumulate;
};

// Whether the context is usable, settled once its build has ended, pipelines and all.
// Reading it waits until then: the pipelines are built on a thread of their own, so that
// global setup (and a host that only asks for the parameters) need not wait for them, and
// the first reader that needs them, a frame's pre-render or render, waits instead.
class UsableFlag {
public:
    operator bool() const;
    UsableFlag& operator=(bool usable);
    // A build has begun: readers wait for the next assignment.
    void unsettle();

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable settled_changed_;
    bool settled_ = true;
    bool usable_ = false;
};

// Whether `bytes` can be mapped into the process now (can_map_memory).
bool can_map_frame_memory(uint64_t bytes);

class WGPUContext {
public:
    WGPUContext();
    // Builds every pipeline, those of tiled gradients too, from another WGSL text (a test that
    // a broken shader is caught, or one that probes the shader's functions).
    explicit WGPUContext(const char* shader_source);
    ~WGPUContext();
    WGPUContext(const WGPUContext&) = delete;
    WGPUContext& operator=(const WGPUContext&) = delete;

    // Started before the device is built and joined after it is released.
    GeometryContext geometry;
    // Read by render threads while a rebuild after a device loss may change it.
    UsableFlag ok;
    // Kept for the device's whole life: map and wait events are delivered through it.
    Instance instance;
    Device device;
    uint32_t sample_offset_stride = 0;
    Buffer sample_offsets_buffer;
    BindGroup empty_bind_group;
    BindGroupLayout stroke_bind_group_layout;
    BindGroupLayout accumulation_bind_group_layout;
    std::atomic<uint64_t> render_count{0};
    std::string device_name = "GPU unavailable";
    std::string adapter_description;
    // Why `ok` is false, in the user's words, where that is known: the process could not map
    // what opening the device takes. Global setup fails with it and every frame is refused with it.
    std::string unusable_words;
    // This device's choice of blended formats (see PREFERRED_*_TEXTURE_FORMATS).
    std::array<WGPUTextureFormat, 3> STROKE_TEXTURE_FORMATS = PREFERRED_STROKE_TEXTURE_FORMATS;
    std::array<WGPUTextureFormat, 2> SUM_TEXTURE_FORMATS = PREFERRED_SUM_TEXTURE_FORMATS;
    // [0] blends gradient colours under the frame's gamma factor; [1] serves frames whose
    // gradients blend colours as they are stored (a gamma factor of 1, in RGB or HSL) and
    // leaves the power functions out. A pipeline constant tells them apart: a test of the uniforms would cost
    // the rasteriser both of its sides for every fragment.
    std::array<PenPipelines, 2> pens;
    // The pens' pipelines for frames whose copies run over a tiled list (the gradient search
    // with the exact arithmetic), blending as `pens`: those of `pen` at stroke texture format
    // `format_index` built, when a frame first needs them, and kept until the device goes.
    // Null where the device refused them (logged). Safe from concurrent renders.
    const PenPipelines* tiled_pens(bool linear, PenShape pen, int format_index);
    std::array<RenderPipeline, 2> sum_render_pipelines;
    std::array<RenderPipeline, 3> divide_render_pipelines;
    // Clear the scissored rows and columns of a pass's targets (a pass's own clear takes the
    // whole texture): the accumulation target and its depth, by sum format; a stroke texture
    // and its depth, by output format; a sum texture, by sum format. Instance 0 clears the
    // depth to 0, instance 1 to 1.
    std::array<RenderPipeline, 2> accumulate_clear_render_pipelines;
    std::array<RenderPipeline, 3> stroke_clear_render_pipelines;
    std::array<RenderPipeline, 2> sum_clear_render_pipelines;

    // Buffers and textures of finished frames, kept for the next frame of the same size;
    // each render takes one set for itself and gives it back.
    std::shared_ptr<FrameResources> take_frame_resources();
    void give_back_frame_resources(std::shared_ptr<FrameResources> resources);
    // GPU bytes the last finished frame held (buffers and textures).
    std::atomic<uint64_t> last_frame_gpu_bytes{0};

    // Whether the build in progress is to end early.
    bool stopping() const { return stop_building_; }

    // Set while the destructor releases the device, whose own loss report is then expected.
    std::atomic<bool> releasing_device{false};

    // Device losses reported so far; our own release of the device is not one.
    std::atomic<uint64_t> device_losses{0};
    // When the device was lost since it was built: releases everything built on it and builds
    // adapter, device, layouts and pipelines anew, logging both steps; waits until no render
    // holds the device. A failed rebuild is tried again on the next call. Returns `ok`.
    bool recover();
    // Holds the device for one render, after recovering it if it was lost: renders share it,
    // a rebuild waits until none holds it.
    std::shared_lock<std::shared_mutex> hold_device();

    // Called with the context right after a frame's commands are submitted, before its
    // read-back; lets a test lose the device in the middle of a render. Set before rendering.
    std::function<void(WGPUContext&)> after_submit;
    // Whether the process can take the bytes a frame is about to allocate through WebGPU,
    // asked before the first of them; a test makes memory run out with another answer. Set
    // before rendering.
    std::function<bool(uint64_t bytes)> memory_available = can_map_frame_memory;
    // Asked with the label of each buffer or texture a frame makes; true makes that one fail
    // as it does on a device out of memory (an invalid object and an out-of-memory error).
    // Lets a test run the device out of memory. Set before rendering.
    std::function<bool(std::string_view label)> fail_allocation;
    // Draws the last frame recorded for its strokes, all samples together.
    std::atomic<uint64_t> last_frame_stroke_draws{0};
    // A bound on the triangles one stroke pass draws, below what memory allows (pass_budget.hpp):
    // a test lowers it to split small frames' passes. Set before rendering.
    uint64_t pass_triangles = UINT64_MAX;

private:
    // Builds adapter and device, then starts the thread that builds the rest.
    void build();
    // On that thread: the jitter offsets, layouts, shader and pipelines; settles `ok`.
    void build_pipelines(uint32_t uniform_alignment);
    void release_device_objects();

    std::thread builder_;
    // Set to end the build early: the context is going, or its device is lost.
    std::atomic<bool> stop_building_{false};

    // The start-up pipelines' program, and the tiled gradients' one.
    std::string shader_source_;
    std::string tiled_shader_source_;
    // Kept for the pipelines built after start-up.
    PipelineLayout stroke_pipeline_layout_;
    // The tiled gradients' program and pipelines, and which of them are built: by blending,
    // pen (round, flat, sphere) and stroke texture format.
    std::mutex tiled_mutex_;
    ShaderModule tiled_module_;
    std::array<PenPipelines, 2> tiled_pens_;
    std::array<std::array<std::array<bool, 3>, 3>, 2> tiled_built_{};
    std::shared_mutex device_mutex_;
    // `device_losses` as it stood when the current device was built.
    std::atomic<uint64_t> losses_when_built_{0};
    std::mutex spare_mutex_;
    std::vector<std::shared_ptr<FrameResources>> spare_frame_resources_;
};

// "wgpu-context(id=N): " with N the last render started, or "before first render".
std::string create_log_prefix(const WGPUContext& context);

void device_lost_callback(const WGPUDevice* device, WGPUDeviceLostReason reason, WGPUStringView message,
                          void* context, void* unused);
void uncaptured_error_callback(const WGPUDevice* device, WGPUErrorType type, WGPUStringView message,
                               void* context, void* unused);
// `had_error` points at a bool: cleared for "no error", set (and logged) otherwise.
void pop_error_scope_callback(WGPUPopErrorScopeStatus status, WGPUErrorType type, WGPUStringView message,
                              void* context, void* had_error);

}  // namespace renderer
