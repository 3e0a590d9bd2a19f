// Two-dimensional curve kernel under the pens: power-basis cubics, their bounds and
// cusps, adaptive flattening into chords or into offset-aware point-normals, and the
// small scalar and vector helpers the pens share.
//
// Conventions: perp(v) = (-v.y, v.x); a missing direction or measurement is (NaN, NaN)
// and every consumer tests for it; nothing here reports errors or keeps state.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "records.hpp"

namespace renderer {

// ---- Scalar and vector helpers -------------------------------------------------------

constexpr double sqr(double x) { return x * x; }
constexpr double cube(double x) { return x * (x * x); }

// Unit vector at angle a (radians) from the positive x axis.
glm::dvec2 dvec2_from_angle(double a);

// A quarter turn towards positive angles.
constexpr glm::dvec2 perp(glm::dvec2 v) { return {-v.y, v.x}; }

constexpr double distance_squared(glm::dvec2 a, glm::dvec2 b) {
    const glm::dvec2 d = b - a;
    return d.x * d.x + d.y * d.y;
}

// z component of the 3D cross product: positive when b lies counter-clockwise of a.
constexpr double wedge(glm::dvec2 a, glm::dvec2 b) { return a.x * b.y - a.y * b.x; }

inline bool is_finite(glm::dvec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
inline bool is_finite(const glm::dmat2& m) { return is_finite(m[0]) && is_finite(m[1]); }

// The first vector, in list order, that can be normalised reliably (length above 1e-10
// and finite normalised components), normalised; empty when none qualifies.
std::optional<glm::dvec2> try_normalize(std::initializer_list<glm::dvec2> candidates);
std::optional<glm::dvec3> try_normalize(std::initializer_list<glm::dvec3> candidates);

// (s, u) with p0 + s*d0 = p1 + u*d1; (NaN, NaN) when the lines are parallel or the
// system cannot be inverted in doubles.
glm::dvec2 intersect(glm::dvec2 p0, glm::dvec2 d0, glm::dvec2 p1, glm::dvec2 d1);

// The vertex as seen when the path is walked backwards.
PathVertex2 flip(const PathVertex2& v);

// Unit start tangent of the segment a->b, falling back from the out handle to the in
// handle to the chord; (NaN, NaN) when all three vanish.
glm::dvec2 tangent_start(const PathVertex2& a, const PathVertex2& b);

// Tight box (minimum corner, maximum corner) of the segment a->b.
std::pair<glm::dvec2, glm::dvec2> calculate_cubic_bezier_aabb(const PathVertex2& a, const PathVertex2& b);

// ---- Quadratic solver ----------------------------------------------------------------

// Real roots in ascending order; slots beyond `count` hold 0.
struct QuadraticSolutions {
    std::size_t count = 0;
    std::array<double, 2> roots{0.0, 0.0};
};

// Real roots of a*t^2 + b*t + c = 0, falling back to the linear equation when the
// leading coefficient is (relatively) zero.
QuadraticSolutions solve_quadratic(double a, double b, double c);

// Keeps only the roots strictly inside (2e-13, 1 - 2e-13): parameters at or next to a
// piece's ends carry no information the piece's end points don't already give.
QuadraticSolutions filter_solutions(QuadraticSolutions solutions);

// ---- Point with normal ---------------------------------------------------------------

// A point on a centre line with the unit vector across the stroke there; the flat pen
// puts its edges at point +- half_width * normal.
struct PointNormal {
    glm::dvec2 point{0.0};
    glm::dvec2 normal{0.0};
};

// Blend of points and of normals, the normal renormalised (opposite normals at t = 0.5
// give NaN, which callers test for).
PointNormal mix(const PointNormal& a, const PointNormal& b, double t);
double distance(const PointNormal& a, const PointNormal& b);

// ---- Cubic curve ---------------------------------------------------------------------

// Caps on the flatteners' subdivision of one curve; when either is reached, the piece at
// hand is taken as it is. Finite input at sensible scales stays far below both; curve.cpp
// says how they were chosen.
inline constexpr unsigned kMaxFlattenDepth = 40;
inline constexpr std::size_t kMaxFlattenPieces = std::size_t{1} << 18;

// B(t) = c0 + c1 t + c2 t^2 + c3 t^3 for t in [0, 1].
struct CubicCurve {
    glm::dvec2 c0{0.0};
    glm::dvec2 c1{0.0};
    glm::dvec2 c2{0.0};
    glm::dvec2 c3{0.0};

    CubicCurve() = default;
    CubicCurve(glm::dvec2 c0_, glm::dvec2 c1_, glm::dvec2 c2_, glm::dvec2 c3_) : c0(c0_), c1(c1_), c2(c2_), c3(c3_) {}
    // The segment from a to b: control points a.point, a.out, b.in, b.point.
    CubicCurve(const PathVertex2& a, const PathVertex2& b);

    // B(t), Horner form.
    glm::dvec2 evaluate(double t) const { return ((c3 * t + c2) * t + c1) * t + c0; }
    // B'(t).
    glm::dvec2 derivative(double t) const { return (2.0 * c2 + 3.0 * t * c3) * t + c1; }
    // B''(t) / 2.
    glm::dvec2 half_second_derivative(double t) const { return c2 + 3.0 * t * c3; }
    // B(1).
    glm::dvec2 end_point() const { return c0 + c1 + c2 + c3; }
    // B'(1).
    glm::dvec2 end_derivative() const { return c1 + 2.0 * c2 + 3.0 * c3; }

    // The parts over [0, s] and [s, 1], each re-parameterised to [0, 1].
    std::pair<CubicCurve, CubicCurve> split(double s) const;

    // Tight box (minimum corner, maximum corner): only points of the curve enter.
    std::pair<glm::dvec2, glm::dvec2> bounds() const;

    // Parameter where both x' and y' vanish (within 1e-7), if any.
    std::optional<double> find_cusp() const;
    // Every such parameter, in ascending order: a curve that reverses twice along a line
    // (its handles beyond both ends) has two. The roots of x' and y' are paired as in
    // find_cusp, each x' root with its nearest y' root.
    QuadraticSolutions find_cusps() const;

    // Appends the start point of every chord whose distance to the curve is within the
    // tolerance, in curve order, never the end point. Returns the subdivision depth.
    // Both flatteners emit nothing for a curve with a non-finite coefficient or end point,
    // or for a NaN tolerance, and stop subdividing at kMaxFlattenDepth / kMaxFlattenPieces.
    unsigned flatten(double tolerance, std::vector<glm::dvec2>& out) const;
    // The recursive worker of flatten. `level` is the depth already spent above this piece
    // and `pieces_left` the pieces the whole curve may still be cut into; the short form
    // starts a fresh curve.
    unsigned flatten_impl(double tolerance, std::vector<glm::dvec2>& out) const;
    unsigned flatten_impl(double tolerance, std::vector<glm::dvec2>& out, unsigned level,
                          std::size_t& pieces_left) const;

    // Appends point-normals whose offset edges at +-width/2 stay within the tolerance of
    // the true offset curves, a full fan of normals at a cusp, and the end point with
    // its end normal. Returns the subdivision depth.
    unsigned flatten_width(double width, double tolerance, std::vector<PointNormal>& out) const;
    // The recursive worker of flatten_width; `level` and `pieces_left` as for flatten_impl.
    unsigned flatten_width_impl(double half_width, double tolerance, std::vector<PointNormal>& out,
                                bool emit_end) const;
    unsigned flatten_width_impl(double half_width, double tolerance, std::vector<PointNormal>& out, bool emit_end,
                                unsigned level, std::size_t& pieces_left) const;
};

// Unit normal of the curve at t: perp of the tangent, else (where B'(t) vanishes) minus
// half the second derivative, else perp of c3; (NaN, NaN) when all three vanish.
glm::dvec2 normal_at(const CubicCurve& curve, double t);

// Squared distance of the offset curve B + d*n from the line through its offset end points
// (start normal ns, end normal ne), measured where the curve runs parallel to that line.
double offset_error(const CubicCurve& curve, double d, glm::dvec2 ns, glm::dvec2 ne);

// ---- Paths ---------------------------------------------------------------------------

// Flattens every segment of the path; `segment_starts` gets, per segment, the index of
// its first point. The list ends on the path's last point (left out when that point is
// not finite). Returns the largest depth. A caller that can use no more than `max_points`
// points learns that the path needs more without flattening all of it: the list then stops
// after the first segment that takes it past them, with more than `max_points` points.
unsigned flatten(const std::vector<PathVertex2>& vertices, double tolerance, std::vector<glm::dvec2>& points,
                 std::vector<std::size_t>& segment_starts,
                 std::size_t max_points = std::numeric_limits<std::size_t>::max());

// The fewest points flatten() makes of the path at any tolerance: each segment that can be
// flattened keeps the start of every part between its cusps, however flat, and the path its
// finite end point.
std::size_t least_flatten_points(const std::vector<PathVertex2>& vertices);

// Width-aware flattening of every segment; each segment ends with its own end point and
// end normal, so a corner between segments appears as two entries at one point.
unsigned flatten_width(const std::vector<PathVertex2>& vertices, double width, double tolerance,
                       std::vector<PointNormal>& out, std::vector<std::size_t>& segment_starts);

}  // namespace renderer
