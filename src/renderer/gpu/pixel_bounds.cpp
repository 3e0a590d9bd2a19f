/*
 * Finds the output rectangle a geometry's strokes can reach. It scans each vertex record's
 * position, projects sphere-pen positions through path_to_screen, and keeps the extremes. It then
 * widens them by 1.5 pixels and clamps them to the output. A non-finite position, or one behind
 * the viewer, yields the whole output instead.
 */
#include "pixel_bounds.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace renderer {

PixelRect stroke_pixel_bounds(const GpuGeometry& geometry, const glm::dmat4& path_to_screen, const FrameOutput& out) {
    PixelRect whole{0, 0, static_cast<uint32_t>(std::max(out.width, 0)), static_cast<uint32_t>(std::max(out.height, 0))};
    const bool sphere = geometry.pen_shape == PenShape::Sphere;
    const uint64_t stride = sphere ? SPHERE_VERTEX_LAYOUT.stride
                            : geometry.pen_shape == PenShape::Flat ? LINE_VERTEX_LAYOUT.stride
                                                                   : CIRCLE_VERTEX_LAYOUT.stride;
    // Only records that vertex_bytes fully holds are read, whatever vertex_count says.
    const uint64_t count = std::min(geometry.vertex_count, geometry.vertex_bytes / stride);
    if (!geometry.vertices || count == 0) return {};
    const auto* bytes = static_cast<const unsigned char*>(geometry.vertices);
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    for (uint64_t i = 0; i < count; ++i) {
        float p[3] = {0, 0, 0};
        // The position opens each record: x, y, z for the sphere pen, and x, y for the others,
        // which are taken as screen positions already.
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
    // For example, with origin 0, extremes 10.2 and 20.6 give floor(8.7) = 8 and ceil(22.1) = 23,
    // so the span is [8, 23).
    r.x0 = clamp_to(std::floor(x0 - out.origin_x - 1.5), whole.x1);
    r.x1 = clamp_to(std::ceil(x1 - out.origin_x + 1.5), whole.x1);
    r.y0 = clamp_to(std::floor(y0 - out.origin_y - 1.5), whole.y1);
    r.y1 = clamp_to(std::ceil(y1 - out.origin_y + 1.5), whole.y1);
    return r;
}

}  // namespace renderer
