#include "flatten_budget.hpp"

#include <algorithm>
#include <cmath>

#include "curve.hpp"

namespace renderer {
namespace {

// Σ sqrt(0.75·M) over the segments, M the larger second difference of each one's control points.
double bend_sum(const std::vector<PathVertex2>& vertices) {
    double sum = 0.0;
    for (std::size_t i = 0; i + 1 < vertices.size(); ++i) {
        const glm::dvec2 p0 = vertices[i].point, p1 = vertices[i].out;
        const glm::dvec2 p2 = vertices[i + 1].in, p3 = vertices[i + 1].point;
        // Control points on the chord's line (a straight segment, however its handles are
        // spaced, or a chord of zero length) are accepted whole by the chord test.
        if (wedge(p1 - p0, p3 - p0) == 0.0 && wedge(p2 - p0, p3 - p0) == 0.0) continue;
        const double m = std::max(glm::length(p0 - 2.0 * p1 + p2), glm::length(p1 - 2.0 * p2 + p3));
        sum += std::sqrt(0.75 * m);
    }
    return sum;
}

std::size_t segment_count(const std::vector<PathVertex2>& vertices) {
    return vertices.size() < 2 ? 0 : vertices.size() - 1;
}

}  // namespace

// Per segment: at most 2·(2·sqrt(0.75·M/tolerance)) + 2 points (the power-of-two rounding and
// the cusp split each at most double, and each half keeps at least its start); plus the end.
double flatten_point_bound(const std::vector<PathVertex2>& vertices, double tolerance) {
    const std::size_t segments = segment_count(vertices);
    if (segments == 0) return 0.0;
    return 4.0 * bend_sum(vertices) / std::sqrt(tolerance) + 2.0 * static_cast<double>(segments) + 1.0;
}

double tolerance_within_budget(const std::vector<PathVertex2>& vertices, double tolerance, std::size_t max_points) {
    const double segments = static_cast<double>(segment_count(vertices));
    const double fixed = 2.0 * segments + 1.0;
    if (!(flatten_point_bound(vertices, tolerance) > static_cast<double>(max_points))) return tolerance;
    // Every segment keeps at least its start point whatever the tolerance, so when the segments
    // alone nearly fill the budget the curved part still gets as many points as they do.
    const double room = std::max(static_cast<double>(max_points) - fixed, fixed);
    const double needed = sqr(4.0 * bend_sum(vertices) / room);
    return std::max(tolerance, needed);
}

}  // namespace renderer
