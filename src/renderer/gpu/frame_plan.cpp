#include "frame_plan.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <optional>

#include "pass_budget.hpp"

namespace renderer {

namespace {

bool gradients_opaque(const GpuGradients& gradients) {
    return std::all_of(gradients.stops.begin(), gradients.stops.end(),
                       [](const ColorStop& s) { return s.color[3] == 1.0f; }) &&
           std::all_of(gradients.colors.begin(), gradients.colors.end(),
                       [](const PaletteColor& c) { return c.color[3] == 1.0f; });
}

bool runs_over_tiled_list(const GpuGradients& gradients) {
    return std::any_of(gradients.records.begin(), gradients.records.end(),
                       [](const GradientRecord& r) { return r.run_begin < r.run_end; });
}

// Triangles of the round or flat pen whose box on screen, widened by the jitter, meets
// `bounds`; a triangle whose corners cannot all be read, or are not all finite, counts as
// meeting them.
uint64_t triangles_meeting(const GpuGeometry& geometry, const PixelRect& bounds, const FrameOutput& out) {
    const bool flat = geometry.pen_shape == PenShape::Flat;
    const uint64_t stride = flat ? LINE_VERTEX_LAYOUT.stride : CIRCLE_VERTEX_LAYOUT.stride;
    const uint64_t vertex_count = std::min(geometry.vertex_count, geometry.vertex_bytes / stride);
    const uint64_t items = flat ? vertex_count : geometry.index_count;
    const auto* vertices = static_cast<const unsigned char*>(geometry.vertices);
    if (!vertices || (!flat && !geometry.indices)) return items / 3;
    // In the layer's coordinates, as the vertices are: the jitter moves them by up to half a
    // pixel; one pixel more absorbs float rounding.
    const double x0 = static_cast<double>(bounds.x0) + out.origin_x - 1.5;
    const double x1 = static_cast<double>(bounds.x1) + out.origin_x + 1.5;
    const double y0 = static_cast<double>(bounds.y0) + out.origin_y - 1.5;
    const double y1 = static_cast<double>(bounds.y1) + out.origin_y + 1.5;
    uint64_t meeting = 0;
    for (uint64_t i = 0; i + 3 <= items; i += 3) {
        float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
        bool readable = true;
        for (uint64_t k = i; k < i + 3; ++k) {
            const uint64_t vertex = flat ? k : geometry.indices[k];
            if (vertex >= vertex_count) {
                readable = false;
                break;
            }
            float p[2];
            std::memcpy(p, vertices + vertex * stride, sizeof p);
            if (!std::isfinite(p[0]) || !std::isfinite(p[1])) {
                readable = false;
                break;
            }
            for (int axis = 0; axis < 2; ++axis) {
                lo[axis] = std::min(lo[axis], p[axis]);
                hi[axis] = std::max(hi[axis], p[axis]);
            }
        }
        const bool apart = readable && (hi[0] < x0 || lo[0] > x1 || hi[1] < y0 || lo[1] > y1);
        meeting += apart ? 0 : 1;
    }
    return meeting;
}

}  // namespace

FramePlan plan_frame(const GpuGeometry& geometry, const GpuGradients& gradients, const glm::dmat4& path_to_screen,
                     const FrameOutput& out, SamplePasses passes) {
    FramePlan plan;
    // One fragment per pixel and sample adds up to the per-sample picture only where the
    // top fragment hides what lies below it: opaque colours.
    if (passes == SamplePasses::Fastest && geometry.pen_shape != PenShape::Sphere && gradients_opaque(gradients)) {
        plan.ranges = top_first_ranges(geometry);
        if (!plan.ranges.empty()) plan.kind = PassKind::Accumulate;
        plan.draws_runs = geometry.pen_shape == PenShape::Flat;
    }
    // The textures always have the output's size, even where the strokes' bounds are smaller:
    // textures of another size move the pixels' clip arithmetic by rounding, and with it the
    // coverage of samples lying on an edge.
    plan.bounds = stroke_pixel_bounds(geometry, path_to_screen, out);
    plan.held_triangles = held_triangles(geometry, plan.bounds, out);
    plan.tiled_search = runs_over_tiled_list(gradients);
    // Nothing outside the bounds is ever read; a whole texture's clear is quicker than a draw
    // over most of it.
    const uint64_t bounds_area = uint64_t{plan.bounds.x1 - plan.bounds.x0} * (plan.bounds.y1 - plan.bounds.y0);
    plan.clear_bounds = !plan.bounds.empty() &&
                        2 * bounds_area <= uint64_t(std::max(out.width, 0)) * uint64_t(std::max(out.height, 0));
    return plan;
}

uint64_t held_triangles(const GpuGeometry& geometry, const PixelRect& bounds, const FrameOutput& out) {
    const uint64_t triangles = (is_indexed(geometry) ? geometry.index_count : geometry.vertex_count) / 3;
    const bool samples_fill_a_pass = triangles > kPassBytes / kRasterBytesPerTriangle / kMostSamplesPerPass;
    if (!samples_fill_a_pass || geometry.pen_shape == PenShape::Sphere) return triangles;
    return triangles_meeting(geometry, bounds, out);
}

// Whether the accumulated samples' triangles are uploaded in their top-first order.
bool gathers(const FramePlan& plan) {
    return plan.kind == PassKind::Accumulate && plan.ranges.size() > (plan.draws_runs ? kMostDrawsPerSample : 1);
}

uint64_t items_in(const std::vector<DrawRange>& ranges) {
    uint64_t items = 0;
    for (const DrawRange& range : ranges) items += range.count;
    return items;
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

}  // namespace renderer
