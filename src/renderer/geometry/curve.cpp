#include "curve.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace renderer {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Shortest vector try_normalize accepts: shorter ones carry rounding noise, not a direction.
constexpr double kMinNormalizeLength = 1e-10;

// Roots this close to a piece's ends are left to the end points themselves.
constexpr double kRootMargin = 2e-13;
constexpr double kRootUpper = 0.9999999999998;  // the double nearest 1 - 2e-13

// x' and y' roots closer than this are taken as one cusp.
// Speed |B'(t)| below this fraction of |c1| + 2|c2| + 3|c3| counts as standing still.
constexpr double kCuspSpeed = 1e-6;
constexpr double kCuspRootDistance = 1e-7;

// Most normals in the fan around a cusp. The fan needs pi / acos(1 - tolerance / half)
// normals, about 3000 for a 1000-pixel half-width at a 0.0005 tolerance; the cap only
// bites for a zero, negative or non-finite tolerance against a positive width.
constexpr double kMaxCuspFanSize = 65536.0;

glm::dvec2 nan2() { return {kNaN, kNaN}; }

// Whether a piece that misses the tolerance may still be halved. Halving shrinks the error
// of finite pieces about fourfold, so sensible input (coordinates within 1e6 pixels,
// tolerances of 0.0005 and more, half-widths up to a few thousand pixels) ends by depth 20
// on smooth curves and by about 30 next to a near-cusp or where a wide offset folds; there
// only a narrow band of pieces goes that deep. kMaxFlattenDepth = 40 leaves ten levels of
// margin over that and keeps the recursion's stack small. Where the error cannot shrink
// (coordinates so large that rounding exceeds the tolerance, or a zero tolerance against a
// curved piece) every branch would go on to the depth cap and the output would double with
// each level, so the piece count of the whole curve is capped as well: 2^18 pieces is four
// times what a segment spanning two million pixels needs at a 0.0005 tolerance. The pieces
// still pending when a cap is reached are emitted as they are, so the output stays
// continuous and in curve order.
bool may_split(unsigned level, std::size_t& pieces_left) {
    if (level + 1 >= kMaxFlattenDepth || pieces_left == 0) return false;
    --pieces_left;
    return true;
}

// v / |v| with a length that does not overflow for huge components (the plain formula
// squares them, and a vector of 1e200s would come out as a finite zero "direction").
glm::dvec2 unit(glm::dvec2 v) {
    double length = std::sqrt(v.x * v.x + v.y * v.y);
    if (!std::isfinite(length)) length = std::hypot(v.x, v.y);
    return v / length;
}

// Refusing non-finite pieces before measuring them is what keeps the flatteners from
// recursing on NaN errors, and keeps everything they emit finite.
bool is_usable(const CubicCurve& curve) {
    return is_finite(curve.c0) && is_finite(curve.c1) && is_finite(curve.c2) && is_finite(curve.c3) &&
           is_finite(curve.end_point());
}

bool is_root_in_open_unit(double t) { return t > 0.0 && t < 1.0; }

// Squared distance of the curve from its chord (clamped to the chord's ends), measured at
// the parameters where the curve runs parallel to the chord.
double chord_error(const CubicCurve& curve) {
    const glm::dvec2 chord = curve.end_point() - curve.c0;
    const QuadraticSolutions roots =
        solve_quadratic(3.0 * wedge(chord, curve.c3), 2.0 * wedge(chord, curve.c2), wedge(chord, curve.c1));
    double w = 0.0;
    for (std::size_t i = 0; i < roots.count; ++i) {
        const double t = roots.roots[i];
        if (!is_root_in_open_unit(t)) continue;
        const glm::dvec2 q = curve.evaluate(t) - curve.c0;
        double p = glm::dot(chord, q) / glm::dot(chord, chord);
        p = p < 0.0 ? 0.0 : (p > 1.0 ? 1.0 : p);  // keeps NaN, which then does not count
        const double d = distance_squared(p * chord, q);
        if (d > w) w = d;
    }
    return w;
}

// Number of normals in a cusp fan whose chords stay within the tolerance of the round
// end of radius half_width.
std::size_t cusp_fan_size(double half_width, double tolerance) {
    double c = 1.0 - tolerance / half_width;
    if (!(c >= -1.0)) c = -1.0;  // also maps NaN to the coarsest fan
    if (c > 1.0) c = 1.0;
    double n = std::ceil(2.0 * std::numbers::pi / (2.0 * std::acos(c)));
    if (!(n <= kMaxCuspFanSize)) n = kMaxCuspFanSize;
    return static_cast<std::size_t>(std::max(2.0, n));
}

void append_cusp_fan(const CubicCurve& curve, double s, double half_width, double tolerance,
                     std::vector<PointNormal>& out) {
    const glm::dvec2 point = curve.evaluate(s);
    const glm::dvec2 d = curve.derivative(s);
    glm::dvec2 r = unit(d);
    if (!is_finite(r)) {
        r = unit(perp(curve.half_second_derivative(s)));
        if (!is_finite(r)) r = unit(curve.c3);
    }
    if (!is_finite(point) || !is_finite(r) || std::isnan(tolerance)) return;
    const std::size_t n = cusp_fan_size(half_width, tolerance);
    const double step = 2.0 * std::numbers::pi / static_cast<double>(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double angle = static_cast<double>(i) * step;
        out.push_back({point, std::cos(angle) * r + std::sin(angle) * perp(r)});
    }
}

}  // namespace

glm::dvec2 dvec2_from_angle(double a) { return {std::cos(a), std::sin(a)}; }

glm::dvec2 normal_at(const CubicCurve& curve, double t) {
    const glm::dvec2 d = curve.derivative(t);
    const glm::dvec2 u = unit(d);
    if (is_finite(u)) return perp(u);
    const glm::dvec2 h = curve.half_second_derivative(t);
    const glm::dvec2 v = -unit(h);
    if (is_finite(v)) return v;
    return perp(unit(curve.c3));
}

double offset_error(const CubicCurve& curve, double d, glm::dvec2 ns, glm::dvec2 ne) {
    const glm::dvec2 a0 = curve.c0 + d * ns;
    const glm::dvec2 a1 = curve.end_point() + d * ne;
    const glm::dvec2 m = a1 - a0;
    const QuadraticSolutions roots = filter_solutions(
        solve_quadratic(3.0 * wedge(m, curve.c3), 2.0 * wedge(m, curve.c2), wedge(m, curve.c1)));
    double err = 0.0;
    for (std::size_t i = 0; i < roots.count; ++i) {
        const double t = roots.roots[i];
        const glm::dvec2 q = curve.evaluate(t) + d * normal_at(curve, t) - a0;
        const double e = distance_squared((glm::dot(m, q) / glm::dot(m, m)) * m, q);
        if (e > err) err = e;
    }
    return err;
}

std::optional<glm::dvec2> try_normalize(std::initializer_list<glm::dvec2> candidates) {
    for (const glm::dvec2& v : candidates) {
        double length = std::sqrt(v.x * v.x + v.y * v.y);
        if (!std::isfinite(length)) length = std::hypot(v.x, v.y);  // see unit()
        if (!(length > kMinNormalizeLength)) continue;
        const glm::dvec2 n = v / length;
        if (is_finite(n)) return n;
    }
    return std::nullopt;
}

std::optional<glm::dvec3> try_normalize(std::initializer_list<glm::dvec3> candidates) {
    for (const glm::dvec3& v : candidates) {
        double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        if (!std::isfinite(length)) length = std::hypot(v.x, v.y, v.z);  // see unit()
        if (!(length > kMinNormalizeLength)) continue;
        const glm::dvec3 n = v / length;
        if (std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z)) return n;
    }
    return std::nullopt;
}

// Solves [d0 | -d1] (s, u) = p1 - p0 through the adjugate of the matrix.
glm::dvec2 intersect(glm::dvec2 p0, glm::dvec2 d0, glm::dvec2 p1, glm::dvec2 d1) {
    const double k = 1.0 / (d0.y * d1.x - d0.x * d1.y);
    const glm::dmat2 inverse(glm::dvec2(-d1.y, -d0.y) * k, glm::dvec2(d1.x, d0.x) * k);
    if (!is_finite(inverse)) return nan2();
    return inverse * (p1 - p0);
}

PathVertex2 flip(const PathVertex2& v) { return {v.point, v.out, v.in}; }

glm::dvec2 tangent_start(const PathVertex2& a, const PathVertex2& b) {
    return try_normalize({a.out - a.point, b.in - a.point, b.point - a.point}).value_or(nan2());
}

std::pair<glm::dvec2, glm::dvec2> calculate_cubic_bezier_aabb(const PathVertex2& a, const PathVertex2& b) {
    return CubicCurve(a, b).bounds();
}

// Scaled to a monic equation first; when the scaling fails (a is zero or tiny against b
// and c) the equation is taken as linear. The larger root comes from the cancellation-free
// form and the other from Vieta's product.
QuadraticSolutions solve_quadratic(double a, double b, double c) {
    QuadraticSolutions result;
    const double sb = b / a;
    const double sc = c / a;
    if (!std::isfinite(sb) || !std::isfinite(sc)) {
        const double r = -c / b;
        if (std::isfinite(r)) {
            result.count = 1;
            result.roots[0] = r;
        } else if (b == 0.0 && c == 0.0) {
            result.count = 1;  // every t solves 0 = 0; 0 stands for them
        }
        return result;
    }
    const double disc = sb * sb - 4.0 * sc;
    double q;
    if (std::isfinite(disc)) {
        if (disc < 0.0) return result;
        if (disc == 0.0) {
            result.count = 1;
            result.roots[0] = -0.5 * sb;
            return result;
        }
        q = -0.5 * (sb + std::copysign(std::sqrt(disc), sb));
    } else {
        q = -sb;  // sb * sb overflowed: the large root is -sb to double precision
    }
    const double r2 = sc / q;
    if (std::isfinite(r2)) {
        result.count = 2;
        if (r2 > q) {
            result.roots = {q, r2};
        } else {
            result.roots = {r2, q};
        }
    } else {
        result.count = 1;
        result.roots[0] = q;
    }
    return result;
}

QuadraticSolutions filter_solutions(QuadraticSolutions solutions) {
    QuadraticSolutions kept;
    for (std::size_t i = 0; i < solutions.count; ++i) {
        const double r = solutions.roots[i];
        if (r > kRootMargin && r < kRootUpper) kept.roots[kept.count++] = r;
    }
    return kept;
}

PointNormal mix(const PointNormal& a, const PointNormal& b, double t) {
    const glm::dvec2 normal = b.normal * t + a.normal * (1.0 - t);
    return {b.point * t + a.point * (1.0 - t), normal / glm::length(normal)};
}

double distance(const PointNormal& a, const PointNormal& b) { return glm::length(b.point - a.point); }

// Power basis of the Bezier P0, P1, P2, P3.
CubicCurve::CubicCurve(const PathVertex2& a, const PathVertex2& b) {
    const glm::dvec2 p0 = a.point;
    const glm::dvec2 p1 = a.out;
    const glm::dvec2 p2 = b.in;
    const glm::dvec2 p3 = b.point;
    c0 = p0;
    c1 = 3.0 * (p1 - p0);
    c2 = 3.0 * (p2 - 2.0 * p1 + p0);
    c3 = 3.0 * p1 + (p3 - 3.0 * p2) - p0;
}

// Substituting t = s*u (left) and t = s + (1-s)*u (right) into B.
std::pair<CubicCurve, CubicCurve> CubicCurve::split(double s) const {
    const CubicCurve left(c0, c1 * s, c2 * sqr(s), c3 * cube(s));
    const double r = 1.0 - s;
    const CubicCurve right(evaluate(s), r * derivative(s), sqr(r) * half_second_derivative(s), cube(r) * c3);
    return {left, right};
}

// The extremes lie at the ends or where a coordinate's derivative vanishes.
std::pair<glm::dvec2, glm::dvec2> CubicCurve::bounds() const {
    glm::dvec2 lo = c0;
    glm::dvec2 hi = c0;
    // Comparisons keep NaN out of the box.
    const auto take = [&](glm::dvec2 p) {
        if (p.x < lo.x) lo.x = p.x;
        if (p.y < lo.y) lo.y = p.y;
        if (p.x > hi.x) hi.x = p.x;
        if (p.y > hi.y) hi.y = p.y;
    };
    take(end_point());
    for (int axis = 0; axis < 2; ++axis) {
        const QuadraticSolutions roots = solve_quadratic(3.0 * c3[axis], 2.0 * c2[axis], c1[axis]);
        for (std::size_t i = 0; i < roots.count; ++i) {
            if (is_root_in_open_unit(roots.roots[i])) take(evaluate(roots.roots[i]));
        }
    }
    return {lo, hi};
}

// A cusp is where x' and y' vanish together; roots found separately agree only to
// rounding, hence the distance threshold.
std::optional<double> CubicCurve::find_cusp() const {
    const QuadraticSolutions xs = filter_solutions(solve_quadratic(3.0 * c3.x, 2.0 * c2.x, c1.x));
    const QuadraticSolutions ys = filter_solutions(solve_quadratic(3.0 * c3.y, 2.0 * c2.y, c1.y));
    const bool x_constant = c1.x == 0.0 && c2.x == 0.0 && c3.x == 0.0;
    const bool y_constant = c1.y == 0.0 && c2.y == 0.0 && c3.y == 0.0;
    if (x_constant && y_constant) return std::nullopt;  // a point
    // Along an axis-parallel line every reversal of the moving coordinate is a cusp.
    if (x_constant) return ys.count > 0 ? std::optional<double>(ys.roots[0]) : std::nullopt;
    if (y_constant) return xs.count > 0 ? std::optional<double>(xs.roots[0]) : std::nullopt;
    double best = std::numeric_limits<double>::infinity();
    double tx = 0.0;
    double ty = 0.0;
    for (std::size_t i = 0; i < xs.count; ++i) {
        for (std::size_t j = 0; j < ys.count; ++j) {
            const double d = std::abs(xs.roots[i] - ys.roots[j]);
            if (d < best) {
                best = d;
                tx = xs.roots[i];
                ty = ys.roots[j];
            }
        }
    }
    if (best < kCuspRootDistance) return (tx + ty) * 0.5;
    return std::nullopt;
}

// A reversal is where the whole derivative vanishes. Pairing the roots of x' and y' finds it
// on a general curve; on a line the roots of the coordinate that barely moves come from
// rounding noise (or do not exist), so every root of either coordinate is taken whose speed
// B'(t) is negligible against the curve's own: that covers both cases.
QuadraticSolutions CubicCurve::find_cusps() const {
    const QuadraticSolutions xs = filter_solutions(solve_quadratic(3.0 * c3.x, 2.0 * c2.x, c1.x));
    const QuadraticSolutions ys = filter_solutions(solve_quadratic(3.0 * c3.y, 2.0 * c2.y, c1.y));
    const double scale = glm::length(c1) + 2.0 * glm::length(c2) + 3.0 * glm::length(c3);
    if (!(scale > 0.0) || !std::isfinite(scale)) return {};
    std::array<double, 4> candidates{};
    std::size_t count = 0;
    for (const QuadraticSolutions& roots : {xs, ys}) {
        for (std::size_t i = 0; i < roots.count; ++i) {
            if (glm::length(derivative(roots.roots[i])) <= kCuspSpeed * scale) candidates[count++] = roots.roots[i];
        }
    }
    // At most four candidates: an insertion sort.
    for (std::size_t i = 1; i < count; ++i) {
        for (std::size_t j = i; j > 0 && candidates[j] < candidates[j - 1]; --j) std::swap(candidates[j], candidates[j - 1]);
    }
    QuadraticSolutions cusps;
    for (std::size_t i = 0; i < count && cusps.count < 2; ++i) {
        // The x' and y' roots of one cusp lie within the pairing distance of each other.
        if (i + 1 < count && candidates[i + 1] - candidates[i] < kCuspRootDistance) {
            cusps.roots[cusps.count++] = (candidates[i] + candidates[i + 1]) * 0.5;
            ++i;
        } else {
            cusps.roots[cusps.count++] = candidates[i];
        }
    }
    return cusps;
}

namespace {

// Calls piece(part, index) for the parts of the curve between consecutive cusps, in order, and
// cusp(parameter) between two parts.
template <typename Piece, typename Cusp>
void for_each_part_between_cusps(const CubicCurve& curve, const QuadraticSolutions& cusps, Piece&& piece,
                                 Cusp&& cusp) {
    CubicCurve rest = curve;
    double from = 0.0;
    for (std::size_t i = 0; i < cusps.count; ++i) {
        const double s = cusps.roots[i];
        const auto [left, right] = rest.split((s - from) / (1.0 - from));
        piece(left, i);
        cusp(s);
        rest = right;
        from = s;
    }
    piece(rest, cusps.count);
}

}  // namespace

// Chords cannot follow the curve through a cusp's reversal, so every cusp becomes a split:
// a part that reverses along its own chord line would otherwise pass the flatness test whole
// and lose the stretch beyond its ends.
unsigned CubicCurve::flatten(double tolerance, std::vector<glm::dvec2>& out) const {
    std::size_t pieces_left = kMaxFlattenPieces;
    const QuadraticSolutions cusps = find_cusps();
    if (cusps.count == 0) return flatten_impl(tolerance, out, 0, pieces_left);
    unsigned depth = 0;
    for_each_part_between_cusps(
        *this, cusps,
        [&](const CubicCurve& part, std::size_t) {
            depth = std::max(depth, part.flatten_impl(tolerance, out, 1, pieces_left));
        },
        [](double) {});
    return 1 + depth;
}

unsigned CubicCurve::flatten_impl(double tolerance, std::vector<glm::dvec2>& out) const {
    std::size_t pieces_left = kMaxFlattenPieces;
    return flatten_impl(tolerance, out, 0, pieces_left);
}

// A non-finite piece (or a NaN tolerance, which no error could meet) emits nothing: its
// points could not be drawn, and measuring it would only recurse on NaN.
unsigned CubicCurve::flatten_impl(double tolerance, std::vector<glm::dvec2>& out, unsigned level,
                                  std::size_t& pieces_left) const {
    if (!is_usable(*this) || std::isnan(tolerance)) return 1;
    if (!may_split(level, pieces_left) || chord_error(*this) <= sqr(tolerance)) {
        out.push_back(c0);
        return 1;
    }
    const auto [left, right] = split(0.5);
    const unsigned dl = left.flatten_impl(tolerance, out, level + 1, pieces_left);
    const unsigned dr = right.flatten_impl(tolerance, out, level + 1, pieces_left);
    return 1 + std::max(dl, dr);
}

// At a cusp the offset edges swing through half a turn around the cusp point; a full fan
// of normals there lets the pen draw that round end on both sides. Every reversal gets one.
unsigned CubicCurve::flatten_width(double width, double tolerance, std::vector<PointNormal>& out) const {
    const double half_width = width * 0.5;
    std::size_t pieces_left = kMaxFlattenPieces;
    const QuadraticSolutions cusps = find_cusps();
    if (cusps.count == 0) return flatten_width_impl(half_width, tolerance, out, true, 0, pieces_left);
    unsigned depth = 0;
    for_each_part_between_cusps(
        *this, cusps,
        [&](const CubicCurve& part, std::size_t) {
            // Each part ends with its own end normal. The fan starts from the normal of the way
            // out of the cusp, the opposite of the way in; without the incoming end normal the
            // stretch from the part's last point to the cusp would be drawn as a bow-tie
            // between opposite normals, crossing over in the middle.
            depth = std::max(depth, part.flatten_width_impl(half_width, tolerance, out, true, 1, pieces_left));
        },
        [&](double s) { append_cusp_fan(*this, s, half_width, tolerance, out); });
    return 1 + depth;
}

unsigned CubicCurve::flatten_width_impl(double half_width, double tolerance, std::vector<PointNormal>& out,
                                        bool emit_end) const {
    std::size_t pieces_left = kMaxFlattenPieces;
    return flatten_width_impl(half_width, tolerance, out, emit_end, 0, pieces_left);
}

// Non-finite pieces and NaN tolerances emit nothing, as in flatten_impl.
unsigned CubicCurve::flatten_width_impl(double half_width, double tolerance, std::vector<PointNormal>& out,
                                        bool emit_end, unsigned level, std::size_t& pieces_left) const {
    if (!is_usable(*this) || std::isnan(tolerance)) return 1;
    const std::optional<glm::dvec2> ts = try_normalize({c1, c2, c3});
    const std::optional<glm::dvec2> te = try_normalize({end_derivative(), -(c2 + 3.0 * c3), c3});
    if (!ts || !te) return 1;
    const glm::dvec2 ns = perp(*ts);
    const glm::dvec2 ne = perp(*te);
    if (!may_split(level, pieces_left) ||
        sqr(tolerance) >= std::max(offset_error(*this, half_width, ns, ne), offset_error(*this, -half_width, ns, ne))) {
        out.push_back({c0, ns});
        if (emit_end) out.push_back({end_point(), ne});
        return 1;
    }
    const auto [left, right] = split(0.5);
    const unsigned dl = left.flatten_width_impl(half_width, tolerance, out, false, level + 1, pieces_left);
    const unsigned dr = right.flatten_width_impl(half_width, tolerance, out, emit_end, level + 1, pieces_left);
    return 1 + std::max(dl, dr);
}

unsigned flatten(const std::vector<PathVertex2>& vertices, double tolerance, std::vector<glm::dvec2>& points,
                 std::vector<std::size_t>& segment_starts, std::size_t max_points) {
    if (vertices.size() < 2) return 0;
    unsigned depth = 0;
    for (std::size_t i = 0; i + 1 < vertices.size(); ++i) {
        segment_starts.push_back(points.size());
        depth = std::max(depth, CubicCurve(vertices[i], vertices[i + 1]).flatten(tolerance, points));
        if (points.size() > max_points) return depth;
    }
    // A non-finite end point is dropped like the segments that would have led to it.
    if (is_finite(vertices.back().point)) points.push_back(vertices.back().point);
    return depth;
}

// CubicCurve::flatten splits at the same cusps, and flatten_impl keeps the start of any usable
// part whatever the tolerance, as a number.
std::size_t least_flatten_points(const std::vector<PathVertex2>& vertices) {
    if (vertices.size() < 2) return 0;
    std::size_t points = 0;
    for (std::size_t i = 0; i + 1 < vertices.size(); ++i) {
        const CubicCurve curve(vertices[i], vertices[i + 1]);
        for_each_part_between_cusps(
            curve, curve.find_cusps(), [&](const CubicCurve& part, std::size_t) { points += is_usable(part); },
            [](double) {});
    }
    return points + (is_finite(vertices.back().point) ? 1 : 0);
}

unsigned flatten_width(const std::vector<PathVertex2>& vertices, double width, double tolerance,
                       std::vector<PointNormal>& out, std::vector<std::size_t>& segment_starts) {
    if (vertices.size() < 2) return 0;
    unsigned depth = 0;
    for (std::size_t i = 0; i + 1 < vertices.size(); ++i) {
        segment_starts.push_back(out.size());
        depth = std::max(depth, CubicCurve(vertices[i], vertices[i + 1]).flatten_width(width, tolerance, out));
    }
    return depth;
}

}  // namespace renderer
