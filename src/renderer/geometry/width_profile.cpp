#include "width_profile.hpp"

#include <algorithm>

#include "curve.hpp"

namespace renderer {

namespace {

// The editor stores heights downwards from the top and handles as offsets.
void to_drawing_form(PathVertex2& v) {
    v.in.x += v.point.x;
    v.out.x += v.point.x;
    const double y = 1.0 - v.point.y;
    v.point.y = std::max(kMinWidthFactor, y);
    v.in.y = std::max(kMinWidthFactor, y - v.in.y);
    v.out.y = std::max(kMinWidthFactor, y - v.out.y);
}

// A handle beyond the far end of its segment is moved towards its own point along its
// direction until it reaches that end, which keeps its tangent; one behind its own point
// is only clamped.
// `forwards` tells whether the segment runs towards larger x from the handle's point.
glm::dvec2 pull_handle_into(const glm::dvec2& point, glm::dvec2 handle, double near_x, double far_x, bool forwards) {
    const bool behind = forwards ? handle.x < near_x : handle.x > near_x;
    const bool beyond = forwards ? handle.x > far_x : handle.x < far_x;
    if (behind) {
        handle.x = near_x;
    } else if (beyond) {
        handle = point + (handle - point) * (far_x - near_x) / (handle.x - near_x);
        // The ratio can round a hair past the end; x must not leave the segment's range.
        handle.x = far_x;
    }
    return handle;
}

}  // namespace

std::vector<PathVertex2> normalize_thickness_graph(std::vector<PathVertex2> graph) {
    for (PathVertex2& v : graph) {
        to_drawing_form(v);
    }
    for (std::size_t k = 0; k + 1 < graph.size(); ++k) {
        PathVertex2& a = graph[k];
        PathVertex2& b = graph[k + 1];
        const double x0 = a.point.x;
        const double x1 = b.point.x;
        a.out = pull_handle_into(a.point, a.out, x0, x1, true);
        b.in = pull_handle_into(b.point, b.in, x1, x0, false);
    }
    return graph;
}

double max_thickness_graph_height(const std::vector<PathVertex2>& graph) {
    double height = 0.0;
    for (std::size_t k = 0; k + 1 < graph.size(); ++k) {
        const double top = calculate_cubic_bezier_aabb(graph[k], graph[k + 1]).second.y;
        if (top > height) {
            height = top;
        }
    }
    return height;
}

}  // namespace renderer
