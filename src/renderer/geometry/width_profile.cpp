#include "width_profile.hpp"

#include <algorithm>

#include "curve.hpp"
#include "path_attribute.hpp"

namespace renderer {

namespace {

// x of a cubic Bezier in power form at t.
double bezier_x(double x0, double x1, double x2, double x3, double t) {
    const double c1 = 3.0 * (x1 - x0);
    const double c2 = 3.0 * (x0 - 2.0 * x1 + x2);
    const double c3 = x3 - x0 + 3.0 * (x1 - x2);
    return ((c3 * t + c2) * t + c1) * t + x0;
}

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

double max_profile_height(const std::vector<PathVertex2>& profile) {
    double height = 0.0;
    for (std::size_t k = 0; k + 1 < profile.size(); ++k) {
        height = std::max(height, calculate_cubic_bezier_aabb(profile[k], profile[k + 1]).second.y);
    }
    return height;
}

std::vector<double> width_attribute_table(const std::vector<PathVertex2>& graph) {
    std::vector<double> table = {0.0};
    for (size_t k = 0; k + 1 < graph.size(); ++k) {
        for (size_t i = 1; i <= kWidthSamplesPerSegment; ++i) {
            table.push_back(bezier_x(graph[k].point.x, graph[k].out.x, graph[k + 1].in.x, graph[k + 1].point.x,
                                     static_cast<double>(i) / kWidthSamplesPerSegment));
        }
    }
    table.back() = 1.0;
    return table;
}

std::vector<PathVertex2> cut_width_profile(const std::vector<PathVertex2>& graph, const std::vector<double>& table,
                                           double width_start, double width_end, double width) {
    std::vector<PathVertex2> profile =
        trim_path_by_attribute(graph, table, kWidthSamplesPerSegment, width_start, width_end);
    const double span = width_end - width_start;
    auto map = [&](glm::dvec2& p) { p = {(p.x - width_start) / span, p.y * width * 0.5}; };
    for (PathVertex2& v : profile) {
        map(v.point);
        map(v.in);
        map(v.out);
    }
    return profile;
}

}  // namespace renderer
