#include "render.hpp"

#include <new>
#include <stdexcept>

#include "frame_fill.hpp"
#include "frame_geometry_budget.hpp"
#include "frame_messages.hpp"
#include "stroke_geometry.hpp"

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
    BudgetedGeometry budgeted = assemble_within_budget(
        data, out.width, out.height, timer,
        {kFrameGeometryBudget, frame_cull_window(out.origin_x, out.origin_y, out.width, out.height), &context.geometry});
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

}  // namespace renderer
