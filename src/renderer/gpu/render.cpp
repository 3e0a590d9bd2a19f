// A frame's entry and its outline: the strokes assembled within the frame's budgets on the CPU,
// then the GPU half step by step, each step's work in the file named for its job.
#include "render.hpp"

#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "error_scopes.hpp"
#include "frame_fill.hpp"
#include "frame_geometry_budget.hpp"
#include "frame_messages.hpp"
#include "frame_resources.hpp"
#include "frame_upload.hpp"
#include "gpu_gradients.hpp"
#include "log_sink.hpp"
#include "memory_check.hpp"
#include "output_bytes.hpp"
#include "read_back.hpp"
#include "stroke_geometry.hpp"
#include "stroke_passes.hpp"
#include "sum_and_divide_passes.hpp"
#include "transparent_paths.hpp"

namespace renderer {

namespace {

GpuGeometry view_of(const StrokeGeometry& g, PenShape pen_shape) {
    GpuGeometry view;
    view.pen_shape = pen_shape;
    switch (pen_shape) {
        case PenShape::Round:
            view.vertices = g.circle_vertices.data();
            view.vertex_count = g.circle_vertices.size();
            view.vertex_bytes = sizeof(CircleVertex) * view.vertex_count;
            break;
        case PenShape::Flat:
            view.vertices = g.line_vertices.data();
            view.vertex_count = g.line_vertices.size();
            view.vertex_bytes = sizeof(LineVertex) * view.vertex_count;
            view.patches = g.patches.data();
            view.patch_bytes = sizeof(BilinearPatch) * g.patches.size();
            break;
        case PenShape::Sphere:
            view.vertices = g.sphere_vertices.data();
            view.vertex_count = g.sphere_vertices.size();
            view.vertex_bytes = sizeof(SphereVertex) * view.vertex_count;
            break;
    }
    view.indices = g.indices.data();
    view.index_count = g.indices.size();
    view.culled_ranges = g.culled_ranges;
    return view;
}

// The pipelines read the pens' records with these strides.
static_assert(sizeof(CircleVertex) == 20 && sizeof(LineVertex) == 12 && sizeof(SphereVertex) == 20);
static_assert(sizeof(BilinearPatch) == 56);

Err render_frame(WGPUContext& context, const PreRenderData& data, const RenderInput& input, const FrameOutput& out,
                 std::optional<std::string>& message, Timer& timer, SamplePasses passes) {
    // Paths that draw nothing cost nothing: they are left out before their geometry is made.
    const std::vector<bool> left_out = paths_drawing_nothing(data, transparent_gradients(input));
    BudgetedGeometry budgeted = assemble_within_budget(
        data, out.width, out.height, timer,
        {kFrameGeometryBudget, frame_cull_window(out.origin_x, out.origin_y, out.width, out.height), &context.geometry,
         left_out.empty() ? nullptr : &left_out});
    // However the frame ends, its lists' memory goes to the next frame.
    struct GiveBack {
        SpareLists& spare;
        StrokeGeometry& lists;
        ~GiveBack() {
            // Where there is no memory to keep the lists, they are released.
            try {
                spare.give_back(std::move(lists));
            } catch (...) {
            }
        }
    } give_back{context.geometry.lists, budgeted.geometry};
    if (budgeted.refusal) {
        message = budgeted.refusal;
        return kErrInternalStructDamaged;
    }
    if (budgeted.notice) message = budgeted.notice;
    const StrokeGeometry& geometry = budgeted.geometry;
    const bool no_vertex =
        geometry.circle_vertices.empty() && geometry.line_vertices.empty() && geometry.sphere_vertices.empty();
    if (no_vertex || out.width <= 0 || out.height <= 0) return out.clear ? out.clear() : kErrBadCallbackParam;
    // Stacked strokes cost the rasteriser the same at any tolerance: past the bound the frame
    // is refused before anything is drawn.
    const ScreenArea area{static_cast<double>(out.origin_x), static_cast<double>(out.origin_y),
                          static_cast<double>(out.width), static_cast<double>(out.height)};
    if (auto refusal =
            fill_refusal(frame_fill(geometry, data.pen_shape, data.path_to_screen, area), area, frame_fill_budget(area))) {
        message = std::move(refusal);
        return kErrInternalStructDamaged;
    }
    return draw_stroke_geometry(context, view_of(geometry, data.pen_shape), data.path_to_screen, input, out, message,
                                timer, passes);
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

Err render(WGPUContext& context, const PreRenderData& data, const RenderInput& input, const FrameOutput& out,
           std::optional<std::string>& message, Timer& timer, SamplePasses passes) {
    // Memory the frame cannot get fails the frame alone, in words, as its budgets do; what it
    // had allocated is released on the way out, and the next frame is drawn as usual.
    try {
        return render_frame(context, data, input, out, message, timer, passes);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    message = out_of_memory_message();
    return kErrInternalStructDamaged;
}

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
    // Logged where the device refused them.
    const PenPipelines* pens = frame_pens(context, geometry, input, plan, shape.format_index);
    if (!pens) return kErrOutOfMemory;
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
        message = not_enough_memory_message(allocating, address_space_cap());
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
    record_stroke_passes(work, encoder.get(), geometry, *pens, path_to_screen, plan);
    // Average, un-premultiply, reorder, and copy out the rows the strokes reach, band by band.
    std::vector<ReadBackBand> bands =
        record_read_back_bands(device, context, r, plan.bounds, shape.row_stride, limits.uniform_alignment);
    CommandBuffer command_buffer(wgpuCommandEncoderFinish(encoder.get(), nullptr));

    // Nothing is submitted when WebGPU rejected anything so far.
    if (const std::optional<Err> refused = close_error_scopes(scope, memory_scope, *prefix, lease.reusable, message)) {
        return *refused;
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
