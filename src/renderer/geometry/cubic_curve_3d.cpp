// The 3D cubic segment of the sphere pen and of the 3D stroke bounds, and the
// angle-and-chord flattening of 3D paths.
#include <algorithm>
#include <cmath>

#include "curve.hpp"
#include "cubic_curve_3d.hpp"

namespace renderer {

namespace {

// Cusp candidates whose per-axis parameters spread further than this are separate turns.
constexpr double kCuspSpread = 1e-7;
// A direction shorter than this carries no reliable orientation.
constexpr double kMinTangentLength = 1e-10;
// A piece whose control points all lie within this fraction of the tolerance of its start
// has no direction worth measuring.
constexpr double kStillFraction = 1e-6;

bool is_finite3(const glm::dvec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Parameters where coordinate `axis` of B'(t) = 3c3·t² + 2c2·t + c1 vanishes.
QuadraticSolutions derivative_roots(const std::array<glm::dvec3, 4>& c, int axis) {
    return solve_quadratic(3.0 * c[3][axis], 2.0 * c[2][axis], c[1][axis]);
}

// The first usable direction of the list, normalised; (1, 0, 0) when none is.
glm::dvec3 first_direction(std::initializer_list<glm::dvec3> candidates) {
    for (const glm::dvec3& v : candidates) {
        const double length = glm::length(v);
        if (length > kMinTangentLength) {
            const glm::dvec3 n = v / length;
            if (is_finite3(n)) return n;
        }
    }
    return {1.0, 0.0, 0.0};
}

}  // namespace

CubicCurve3D CubicCurve3D::from_bezier(const glm::dvec3& p0, const glm::dvec3& p1, const glm::dvec3& p2,
                                       const glm::dvec3& p3) {
    return CubicCurve3D{p0, p1, p2, p3};
}

CubicCurve3D CubicCurve3D::from_bezier(const PathVertex3& a, const PathVertex3& b) {
    return CubicCurve3D{a.point, a.out, b.in, b.point};
}

// Bernstein form: (1−t)³·p0 + 3t(1−t)²·p1 + 3t²(1−t)·p2 + t³·p3.
glm::dvec3 CubicCurve3D::eval(double t) const {
    const double s = 1.0 - t;
    return (s * s * s) * p0 + (3.0 * t * s * s) * p1 + (3.0 * t * t * s) * p2 + (t * t * t) * p3;
}

// De Casteljau's construction; both halves share the point at t.
std::pair<CubicCurve3D, CubicCurve3D> CubicCurve3D::split(double t) const {
    const glm::dvec3 p01 = glm::mix(p0, p1, t);
    const glm::dvec3 p12 = glm::mix(p1, p2, t);
    const glm::dvec3 p23 = glm::mix(p2, p3, t);
    const glm::dvec3 p012 = glm::mix(p01, p12, t);
    const glm::dvec3 p123 = glm::mix(p12, p23, t);
    const glm::dvec3 mid = glm::mix(p012, p123, t);
    return {CubicCurve3D{p0, p01, p012, mid}, CubicCurve3D{mid, p123, p23, p3}};
}

std::array<glm::dvec3, 4> CubicCurve3D::coefficients() const {
    return {p0, 3.0 * (p1 - p0), 3.0 * (p2 - 2.0 * p1 + p0), p3 - 3.0 * p2 + 3.0 * p1 - p0};
}

// The box of the end points, widened by the curve's points where one coordinate's
// derivative vanishes strictly inside the segment. A NaN point leaves the box unchanged.
std::pair<glm::dvec3, glm::dvec3> CubicCurve3D::bounds() const {
    glm::dvec3 lo = p0;
    glm::dvec3 hi = p0;
    const auto take = [&](const glm::dvec3& p) {
        for (int axis = 0; axis < 3; ++axis) {
            if (p[axis] < lo[axis]) lo[axis] = p[axis];
            if (p[axis] > hi[axis]) hi[axis] = p[axis];
        }
    };
    take(p3);
    const std::array<glm::dvec3, 4> c = coefficients();
    for (int axis = 0; axis < 3; ++axis) {
        const QuadraticSolutions roots = derivative_roots(c, axis);
        for (std::size_t r = 0; r < roots.count; ++r) {
            const double t = roots.roots[r];
            if (t > 0.0 && t < 1.0) take(eval(t));
        }
    }
    return {lo, hi};
}

// A cusp is where all three coordinates' derivatives vanish at (nearly) one parameter.
std::optional<double> CubicCurve3D::find_cusp() const {
    const std::array<glm::dvec3, 4> c = coefficients();
    std::array<QuadraticSolutions, 3> roots;
    for (int axis = 0; axis < 3; ++axis) {
        roots[axis] = filter_solutions(derivative_roots(c, axis));
        if (roots[axis].count == 0) return std::nullopt;
    }
    double best_spread = INFINITY;
    double best_mean = 0.0;
    for (std::size_t ix = 0; ix < roots[0].count; ++ix) {
        for (std::size_t iy = 0; iy < roots[1].count; ++iy) {
            for (std::size_t iz = 0; iz < roots[2].count; ++iz) {
                const double x = roots[0].roots[ix];
                const double y = roots[1].roots[iy];
                const double z = roots[2].roots[iz];
                const double spread = std::max({std::abs(x - y), std::abs(y - z), std::abs(z - x)});
                if (spread < best_spread) {
                    best_spread = spread;
                    best_mean = (x + y + z) / 3.0;
                }
            }
        }
    }
    if (best_spread < kCuspSpread) return best_mean;
    return std::nullopt;
}

bool CubicCurve3D::is_finite() const { return is_finite3(p0) && is_finite3(p1) && is_finite3(p2) && is_finite3(p3); }

double sd_segment_squared(const glm::dvec3& p, const glm::dvec3& a, const glm::dvec3& b) {
    const glm::dvec3 d = b - a;
    const glm::dvec3 q = p - a;
    const double dd = glm::dot(d, d);
    // A segment of zero length is its end point.
    if (dd == 0.0) return glm::dot(q, q);
    const double u = std::clamp(glm::dot(q, d) / dd, 0.0, 1.0);
    const glm::dvec3 e = u * d - q;
    return glm::dot(e, e);
}

// Accepts a piece when its inner control points lie within the tolerance of the chord and
// its end tangents turn by no more than the angle limit; otherwise halves it.
size_t CubicCurve3D::flatten_impl(double tolerance, double cos_limit, std::vector<glm::dvec3>& out,
                                  int depth) const {
    // A piece whose control points coincide (up to a vanishing fraction of the tolerance) is
    // a point that holds still: its tangents are noise, so the angle test would halve it
    // down to the full depth and emit thousands of copies of one point.
    const double tolerance2 = tolerance * tolerance;
    const double still2 = sqr(tolerance * kStillFraction);
    const bool holds_still = glm::dot(p1 - p0, p1 - p0) <= still2 && glm::dot(p2 - p0, p2 - p0) <= still2 &&
                             glm::dot(p3 - p0, p3 - p0) <= still2;
    // A zero chord (a loop that returns to its start) has no line to measure against: it
    // fails the flatness test and is halved.
    const bool zero_chord = glm::dot(p3 - p0, p3 - p0) == 0.0;
    const double e2 = std::max(sd_segment_squared(p1, p0, p3), sd_segment_squared(p2, p0, p3));
    const glm::dvec3 t0 = first_direction({p1 - p0, p2 - p0, p3 - p0});
    const glm::dvec3 t1 = first_direction({p3 - p2, p3 - p1, p3 - p0});
    if (depth <= 0 || holds_still || (!zero_chord && e2 <= tolerance2 && glm::dot(t0, t1) >= cos_limit)) {
        out.push_back(p0);
        return 1;
    }
    const auto [left, right] = split(0.5);
    const size_t a = left.flatten_impl(tolerance, cos_limit, out, depth - 1);
    const size_t b = right.flatten_impl(tolerance, cos_limit, out, depth - 1);
    return 1 + std::max(a, b);
}

size_t CubicCurve3D::flatten(double tolerance, double cos_limit, std::vector<glm::dvec3>& out, int depth) const {
    // NaN control points would pass no test and be halved to the full depth into NaN points.
    if (!is_finite()) return 0;
    if (const std::optional<double> cusp = find_cusp()) {
        const auto [left, right] = split(*cusp);
        const size_t a = left.flatten_impl(tolerance, cos_limit, out, depth - 1);
        const size_t b = right.flatten_impl(tolerance, cos_limit, out, depth - 1);
        return 1 + std::max(a, b);
    }
    return flatten_impl(tolerance, cos_limit, out, depth);
}

size_t flatten_sphere(const std::vector<PathVertex3>& vertices, double tolerance, double cos_limit,
                      std::vector<glm::dvec3>& points, std::vector<size_t>& segment_starts) {
    if (vertices.size() < 2) return 0;
    // Refuse the whole path rather than a segment, so that every vertex keeps its point.
    for (const PathVertex3& v : vertices) {
        if (!is_finite3(v.point) || !is_finite3(v.in) || !is_finite3(v.out)) return 0;
    }
    size_t depth = 0;
    for (size_t s = 0; s + 1 < vertices.size(); ++s) {
        segment_starts.push_back(points.size());
        const CubicCurve3D curve = CubicCurve3D::from_bezier(vertices[s], vertices[s + 1]);
        depth = std::max(depth, curve.flatten(tolerance, cos_limit, points, kMaxSphereFlattenDepth));
    }
    points.push_back(vertices.back().point);
    return depth;
}

}  // namespace renderer
