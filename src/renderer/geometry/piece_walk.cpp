/*
 * Implements the shared pen helpers: finiteness tests over points and handles, the gate a 2D piece
 * must pass before it is measured, ring and arc chord counts from a radius and tolerance, polyline
 * length and profile scaling, and the tangent searches that step over zero-length segments. No
 * function holds state; corner_at and first_segment_with_tangent both rest on has_tangent, which
 * counts a non-finite tangent_start result as no tangent.
 */
#include "piece_walk.hpp"

#include <cmath>
#include <limits>
#include <numbers>

namespace renderer {

bool is_finite(const PathVertex2& v) { return is_finite(v.point) && is_finite(v.in) && is_finite(v.out); }

bool all_finite(const std::vector<PathVertex2>& vertices) {
    return std::all_of(vertices.begin(), vertices.end(), [](const PathVertex2& v) { return is_finite(v); });
}

bool all_finite(const std::vector<glm::dvec2>& points) {
    return std::all_of(points.begin(), points.end(), [](glm::dvec2 p) { return is_finite(p); });
}

bool is_positive_number(double x) { return std::isfinite(x) && x > 0.0; }

// Checks are ordered cheapest first; the seam vertex is tested only when the piece has one.
bool is_drawable(const TrimmedPath2& piece, const std::vector<PathVertex2>& profile) {
    return piece.vertices.size() >= 2 && profile.size() >= 2 && all_finite(piece.vertices) && all_finite(profile) &&
           (!piece.vertex_before_start || is_finite(*piece.vertex_before_start)) &&
           fits_f32(piece.gradient_start) && fits_f32(piece.gradient_end);
}

// The n-gon with vertices at r + e has its edge midpoints at r − e or beyond when
// cos(π/n) ≥ (r − e)/(r + e). The ratio is clamped before it becomes a count: a zero or
// negative tolerance, or a radius far beyond it, would otherwise ask for an unbounded ring.
uint32_t ring_size(double radius, double tolerance, uint32_t max_vertices) {
    max_vertices = std::max<uint32_t>(max_vertices, 3);
    radius = std::max(radius, 0.0);  // a disc of negative radius is its centre
    // Example: radius 10, tolerance 1 gives 9/11 ≈ 0.818, acos ≈ 0.613, π/0.613 ≈ 5.12, so a ring
    // of 6.
    double ratio = (radius - tolerance) / (radius + tolerance);
    if (!(ratio >= -1.0)) ratio = -1.0;  // also a NaN ratio: the coarsest ring
    if (ratio > 1.0) ratio = 1.0;
    // A ratio of exactly 1 makes acos 0 and n infinite, which the cap below turns into
    // max_vertices; a ratio of −1 gives n = 1, raised to 3.
    const double n = std::ceil(std::numbers::pi / std::acos(ratio));
    if (!(n > 3.0)) return 3;
    if (n >= static_cast<double>(max_vertices)) return max_vertices;
    return static_cast<uint32_t>(n);
}

std::optional<uint32_t> arc_step_count(double sweep, double radius, double tolerance) {
    // Example: a half turn at radius 100 and tolerance 0.01 gives 2·acos(0.9999) ≈ 0.0283,
    // π/0.0283 ≈ 111.1, so 112 chords; a negative sweep clamps to 3.
    const double ratio = sweep / (2.0 * std::acos(std::max(0.0, 1.0 - tolerance / radius)));
    if (std::isnan(ratio)) return std::nullopt;
    return static_cast<uint32_t>(std::ceil(std::clamp(ratio, double(kMinArcSteps), double(kMaxArcSteps))));
}

double ring_vertex_radius(double radius, uint32_t n) {
    return radius / sqr(std::cos(std::numbers::pi / (2.0 * static_cast<double>(n))));
}

double polyline_length(const std::vector<glm::dvec2>& points) {
    double length = 0.0;
    // Empty or single-point lists give 0.
    for (std::size_t i = 1; i < points.size(); ++i) length += glm::length(points[i] - points[i - 1]);
    return length;
}

void scale_profile_to_length(std::vector<PathVertex2>& profile, double length) {
    for (PathVertex2& v : profile) {
        v.point.x *= length;
        v.in.x *= length;
        v.out.x *= length;
    }
}

bool has_tangent(const PathVertex2& a, const PathVertex2& b) { return is_finite(tangent_start(a, b)); }

glm::dvec2 back_direction(const PathVertex2& u, const PathVertex2& v) {
    const std::optional<glm::dvec2> d = try_normalize({v.in - v.point, u.out - v.point, u.point - v.point});
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    return d ? *d : glm::dvec2(kNaN, kNaN);
}

std::optional<Corner> corner_at(const std::vector<PathVertex2>& vertices, std::size_t q) {
    if (q == 0 || q + 1 >= vertices.size() || !has_tangent(vertices[q], vertices[q + 1])) return std::nullopt;
    // Counts s down from q − 1 to 0; testing before decrementing keeps the unsigned index from
    // wrapping.
    for (std::size_t s = q; s-- > 0;) {
        if (has_tangent(vertices[s], vertices[s + 1])) return Corner{s, q};
    }
    return std::nullopt;
}

std::optional<std::size_t> first_segment_with_tangent(const std::vector<PathVertex2>& vertices, std::size_t first) {
    // Fewer than two vertices, or `first` at or past the last, give nothing.
    for (std::size_t s = first; s + 1 < vertices.size(); ++s) {
        if (has_tangent(vertices[s], vertices[s + 1])) return s;
    }
    return std::nullopt;
}

}  // namespace renderer
