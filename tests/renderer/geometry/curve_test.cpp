/*
 * Unit tests for the curve module: the quadratic solver and its root filter, small vector helpers,
 * cubic construction, evaluation and splitting, bounding boxes, cusp search, and the chord and
 * width-aware flatteners, per curve and per path. Curves are built either from two path vertices
 * (point, in handle, out handle) or from four power-basis coefficients c0..c3 with B(t) = c0 + c1
 * t + c2 t² + c3 t³. Results are checked against independent references such as de Casteljau,
 * dense sampling or constants written out exactly. The path tests also check how each segment's
 * output is appended and indexed through the starts vector.
 */
#include "curve.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace renderer {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The semicubical parabola x = (t - 1/2)^2, y = (t - 1/2)^3: an exact cusp at t = 1/2,
// at the origin, pointing along -x.
CubicCurve cusp_curve() { return CubicCurve({0.25, -0.125}, {-1.0, 0.75}, {1.0, -1.5}, {0.0, 1.0}); }

// A curve whose x' has roots tx and 0.9 and whose y' has roots 0.1 and ty.
CubicCurve curve_with_derivative_roots(double tx, double ty) {
    // The coefficients are chosen so that x'(t) = 3k(t − tx)(t − 0.9) and y'(t) = 3k(t − ty)(t −
    // 0.1); k only scales the curve.
    const double k = 1000.0;
    return CubicCurve({0, 0}, {3 * k * tx * 0.9, 3 * k * ty * 0.1}, {-1.5 * k * (tx + 0.9), -1.5 * k * (ty + 0.1)},
                      {k, k});
}

// ---- Quadratic solver ----------------------------------------------------------------

TEST(SolveQuadratic, TableOfCases) {
    // Coefficients of a t² + b t + c, the expected root count, and the expected roots, with unused
    // slots zero.
    struct Case {
        double a, b, c;
        std::size_t count;
        double r0, r1;
    };
    // For the tiny leading term, 1e-300 t² + t − 1 has roots near −1e300 and 1. For the huge b, t²
    // + 1e200 t + 1 has roots −1e200 and −1e-200. Roots come in ascending order.
    const Case cases[] = {
        {0, 0, 0, 1, 0, 0},           // every t: 0 stands for them
        {0, 2, -1, 1, 0.5, 0},        // linear
        {0, 0, 1, 0, 0, 0},           // no t at all
        {1, 0, 1, 0, 0, 0},           // complex pair
        {1, -2, 1, 1, 1, 0},          // double root
        {1, 2, 1, 1, -1, 0},          //
        {1, -3, 2, 2, 1, 2},          // ascending order
        {1, 0, -1, 2, -1, 1},         // b = 0
        {2, -2, 0, 2, 0, 1},          // c = 0
        {1e-300, 1, -1, 2, -1 / 1e-300, 1},  // leading term tiny: sb * sb overflows, the linear root survives
        {1, 1e200, 1, 2, -1e200, -1e-200},  // huge b: no cancellation in the small root
    };
    // EXPECT_EQ demands bit-exact roots, including zero in each unused slot, so any reordering of
    // the solver's arithmetic can break this table.
    for (const Case& c : cases) {
        const QuadraticSolutions s = solve_quadratic(c.a, c.b, c.c);
        EXPECT_EQ(s.count, c.count) << c.a << " " << c.b << " " << c.c;
        EXPECT_EQ(s.roots[0], c.r0) << c.a << " " << c.b << " " << c.c;
        EXPECT_EQ(s.roots[1], c.r1) << c.a << " " << c.b << " " << c.c;
    }
}

// a(t − r1)(t − r2) expands to a t² − a(r1 + r2) t + a r1 r2. The sign of a alternates with i, so
// both parabola orientations are covered.
TEST(SolveQuadratic, RecoversTheRootsOfRandomProducts) {
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> root(-10.0, 10.0);
    std::uniform_real_distribution<double> scale(0.1, 10.0);
    for (int i = 0; i < 2000; ++i) {
        double r1 = root(rng);
        double r2 = root(rng);
        // Near a double root, a coefficient rounding of about 1e-16 can move the roots by about
        // its square root, far beyond the 1e-9 checked below.
        if (std::abs(r1 - r2) < 1e-3) continue;  // near-double roots are ill-conditioned
        // The solver reports roots in ascending order, so the reference pair is sorted to match.
        if (r1 > r2) std::swap(r1, r2);
        const double a = (i % 2 ? -1.0 : 1.0) * scale(rng);
        const QuadraticSolutions s = solve_quadratic(a, -a * (r1 + r2), a * r1 * r2);
        ASSERT_EQ(s.count, 2u) << r1 << " " << r2;
        // The error bound is relative for large roots and absolute (1e-9) for roots of magnitude
        // below 1.
        EXPECT_NEAR(s.roots[0], r1, 1e-9 * std::max(1.0, std::abs(r1))) << r1 << " " << r2 << " a=" << a;
        EXPECT_NEAR(s.roots[1], r2, 1e-9 * std::max(1.0, std::abs(r2))) << r1 << " " << r2 << " a=" << a;
    }
}

// Roots equal to either margin are dropped, while the next representable value inward is kept.
// Survivors move to the front, and each freed slot reads zero.
TEST(FilterSolutions, KeepsOnlyRootsStrictlyInsideTheMargins) {
    struct Case {
        QuadraticSolutions in;
        QuadraticSolutions out;
    };
    // The upper margin, 1 − 2e-13 written as a decimal; the lower one is 2e-13.
    const double upper = 0.9999999999998;
    const Case cases[] = {
        {{2, {2e-13, 0.5}}, {1, {0.5, 0}}},
        {{2, {0.5, upper}}, {1, {0.5, 0}}},
        {{2, {std::nextafter(2e-13, 1.0), std::nextafter(upper, 0.0)}},
         {2, {std::nextafter(2e-13, 1.0), std::nextafter(upper, 0.0)}}},
        {{2, {0.25, 0.75}}, {2, {0.25, 0.75}}},
        {{2, {-1, 2}}, {0, {0, 0}}},
        {{1, {0, 0}}, {0, {0, 0}}},
        {{0, {0, 0}}, {0, {0, 0}}},
    };
    for (const Case& c : cases) {
        const QuadraticSolutions f = filter_solutions(c.in);
        EXPECT_EQ(f.count, c.out.count) << c.in.roots[0] << " " << c.in.roots[1];
        // The whole roots array is compared, so the zeroing of dropped slots is checked too.
        EXPECT_EQ(f.roots, c.out.roots) << c.in.roots[0] << " " << c.in.roots[1];
    }
}

// ---- Helpers -------------------------------------------------------------------------

TEST(Helpers, ScalarAndVectorFormulas) {
    // perp turns a quarter turn counterclockwise, so (x, y) becomes (−y, x). wedge is a.x·b.y −
    // a.y·b.x. For example, (1, 1) to (4, 5) gives 3² + 4² = 25.
    EXPECT_EQ(sqr(-3.0), 9.0);
    EXPECT_EQ(cube(-2.0), -8.0);
    EXPECT_EQ(perp({2.0, 3.0}), glm::dvec2(-3.0, 2.0));
    EXPECT_EQ(wedge({1.0, 0.0}, {0.0, 1.0}), 1.0);
    EXPECT_EQ(wedge({0.0, 1.0}, {1.0, 0.0}), -1.0);
    EXPECT_EQ(distance_squared({1.0, 1.0}, {4.0, 5.0}), 25.0);
    // cos(π/2) rounds to about 6e-17 rather than 0, so x is compared loosely, while y is exactly
    // 1.
    const glm::dvec2 v = dvec2_from_angle(std::numbers::pi / 2);
    EXPECT_NEAR(v.x, 0.0, 1e-15);
    EXPECT_EQ(v.y, 1.0);
    // distance between two PointNormal values uses only their points: 5 from (0,0) to (3,4),
    // whatever the normals.
    EXPECT_EQ(distance(PointNormal{{0, 0}, {1, 0}}, PointNormal{{3, 4}, {0, 1}}), 5.0);
}

TEST(Helpers, IsFiniteLooksAtEveryComponent) {
    EXPECT_TRUE(is_finite(glm::dvec2(1e308, -1e308)));
    EXPECT_FALSE(is_finite(glm::dvec2(kNaN, 0)));
    EXPECT_FALSE(is_finite(glm::dvec2(0, -kInf)));
    EXPECT_TRUE(is_finite(glm::dmat2(1.0)));
    // Entry i of the dmat2 is column i/2, row i%2, so all four components are poisoned in turn.
    for (int i = 0; i < 4; ++i) {
        glm::dmat2 m(1.0);
        m[i / 2][i % 2] = kNaN;
        EXPECT_FALSE(is_finite(m)) << i;
        m[i / 2][i % 2] = kInf;
        EXPECT_FALSE(is_finite(m)) << i;
    }
}

// The first vector in the list longer than the threshold is normalised; NaN and infinite entries
// are skipped. A length of exactly 1e-10 is rejected and 2e-10 is accepted. (1e-11, 1e-11) has
// length about 1.4e-11, so that list gives nullopt.
TEST(Helpers, TryNormalizeTakesTheFirstUsableVector) {
    struct Case {
        std::vector<glm::dvec2> list;
        std::optional<glm::dvec2> expected;
    };
    const Case cases[] = {
        {{{3, 4}}, glm::dvec2(0.6, 0.8)},
        {{{0, 0}, {0, 2}}, glm::dvec2(0, 1)},
        {{{1e-10, 0}, {0, -5}}, glm::dvec2(0, -1)},  // the threshold itself is too short
        {{{2e-10, 0}}, glm::dvec2(1, 0)},
        {{{kNaN, 1}, {kInf, 0}, {-7, 0}}, glm::dvec2(-1, 0)},
        {{{0, 0}, {1e-11, 1e-11}}, std::nullopt},
        {{}, std::nullopt},
        // Squaring these overflows; the direction must survive anyway.
        {{{3e200, 4e200}}, glm::dvec2(0.6, 0.8)},
    };
    for (const Case& c : cases) {
        std::optional<glm::dvec2> got;
        // try_normalize takes an initializer_list built at the call, which a vector cannot supply,
        // so each list length in the table (0 to 3) is spelled out.
        switch (c.list.size()) {
            case 0: got = try_normalize(std::initializer_list<glm::dvec2>{}); break;
            case 1: got = try_normalize({c.list[0]}); break;
            case 2: got = try_normalize({c.list[0], c.list[1]}); break;
            default: got = try_normalize({c.list[0], c.list[1], c.list[2]}); break;
        }
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.list.size();
        if (got) {
            EXPECT_NEAR(got->x, c.expected->x, 1e-15);
            EXPECT_NEAR(got->y, c.expected->y, 1e-15);
        }
    }
}

// The same rules apply in 3D: the zero vector and the NaN entry are skipped before (0, 3, 4). In
// the last list, 1e-11 is too short and the infinite entry is skipped, so nothing is usable.
TEST(Helpers, TryNormalizeInThreeDimensions) {
    const auto a = try_normalize({glm::dvec3(0, 0, 0), glm::dvec3(kNaN, 0, 0), glm::dvec3(0, 3, 4)});
    ASSERT_TRUE(a.has_value());
    EXPECT_NEAR(a->y, 0.6, 1e-15);
    EXPECT_NEAR(a->z, 0.8, 1e-15);
    const auto big = try_normalize({glm::dvec3(0, 3e200, 4e200)});
    ASSERT_TRUE(big.has_value());
    EXPECT_NEAR(big->z, 0.8, 1e-15);
    EXPECT_FALSE(try_normalize({glm::dvec3(1e-11, 0, 0), glm::dvec3(kInf, 0, 0)}).has_value());
}

// intersect returns (s, u) with p0 + s·d0 = p1 + u·d1. Here s(1, 0) = (2, 3) + u(0, 1) gives s = 2
// and u = −3.
TEST(Helpers, IntersectSolvesBothLineParameters) {
    const glm::dvec2 su = intersect({0, 0}, {1, 0}, {2, 3}, {0, 1});
    EXPECT_EQ(su, glm::dvec2(2, -3));
    // Oblique lines: both parameters must land on the same point.
    const glm::dvec2 p0(1, 2), d0(2, 1), p1(-3, 5), d1(1, -4);
    const glm::dvec2 r = intersect(p0, d0, p1, d1);
    const glm::dvec2 a = p0 + r.x * d0;
    const glm::dvec2 b = p1 + r.y * d1;
    EXPECT_NEAR(a.x, b.x, 1e-12);
    EXPECT_NEAR(a.y, b.y, 1e-12);
    // Parallel, degenerate and non-finite directions have no intersection.
    for (const auto& [da, db] : {std::pair{glm::dvec2(1, 1), glm::dvec2(-2, -2)},
                                 std::pair{glm::dvec2(0, 0), glm::dvec2(0, 1)},
                                 std::pair{glm::dvec2(kNaN, 0), glm::dvec2(0, 1)}}) {
        // Each of these fails with both parameters NaN, not some finite fallback.
        const glm::dvec2 n = intersect({0, 0}, da, {1, 0}, db);
        EXPECT_TRUE(std::isnan(n.x) && std::isnan(n.y)) << da.x << "," << da.y;
    }
}

TEST(Helpers, FlipExchangesTheHandles) {
    const PathVertex2 v{{1, 2}, {3, 4}, {5, 6}};
    const PathVertex2 f = flip(v);
    EXPECT_EQ(f.point, v.point);
    EXPECT_EQ(f.in, v.out);
    EXPECT_EQ(f.out, v.in);
}

// The direction from a's point is taken first to a.out, then to b.in, then to b.point, using the
// first that is not degenerate. In the second case, b.in = (−3, 0) gives (−1, 0), not the chord's
// (1, 0).
TEST(Helpers, TangentStartFallsBackFromHandleToHandleToChord) {
    struct Case {
        PathVertex2 a, b;
        glm::dvec2 expected;
    };
    const Case cases[] = {
        {{{0, 0}, {0, 0}, {0, 2}}, {{5, 0}, {5, 5}, {5, 0}}, {0, 1}},      // out handle
        {{{0, 0}, {0, 0}, {0, 0}}, {{5, 0}, {-3, 0}, {5, 0}}, {-1, 0}},    // in handle of b
        {{{0, 0}, {0, 0}, {0, 0}}, {{0, 5}, {0, 0}, {0, 5}}, {0, 1}},      // chord
        {{{1, 1}, {1, 1}, {1, 1}}, {{1, 1}, {1, 1}, {1, 1}}, {kNaN, kNaN}},  // a point
    };
    for (const Case& c : cases) {
        const glm::dvec2 t = tangent_start(c.a, c.b);
        if (std::isnan(c.expected.x)) {
            EXPECT_TRUE(std::isnan(t.x) && std::isnan(t.y));
        } else {
            EXPECT_NEAR(t.x, c.expected.x, 1e-15);
            EXPECT_NEAR(t.y, c.expected.y, 1e-15);
        }
    }
}

// Points are interpolated linearly. Normals are interpolated and then renormalised: (0.5, 0.5)
// becomes (√0.5, √0.5).
TEST(Helpers, MixBlendsPointsAndRenormalisesNormals) {
    const PointNormal a{{0, 0}, {1, 0}};
    const PointNormal b{{4, 2}, {0, 1}};
    const PointNormal m = mix(a, b, 0.5);
    EXPECT_EQ(m.point, glm::dvec2(2, 1));
    EXPECT_NEAR(m.normal.x, std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(m.normal.y, std::sqrt(0.5), 1e-15);
    EXPECT_EQ(mix(a, b, 0.0).point, a.point);
    EXPECT_EQ(mix(a, b, 1.0).normal, b.normal);
    // Opposite normals cancel: NaN, which consumers test for.
    const PointNormal o = mix(a, PointNormal{{1, 0}, {-1, 0}}, 0.5);
    EXPECT_TRUE(std::isnan(o.normal.x));
}

// ---- Curve construction, evaluation and splitting ------------------------------------

TEST(CubicCurve, BuiltFromVerticesMatchesTheBezier) {
    // The Bezier controls are a.point, a.out, b.in and b.point; a.in and b.out play no part, so
    // they are left zero. The end derivatives are 3(P1 − P0) and 3(P3 − P2).
    const PathVertex2 a{{1, 2}, {0, 0}, {4, 7}};
    const PathVertex2 b{{9, -1}, {6, 5}, {0, 0}};
    const CubicCurve c(a, b);
    EXPECT_EQ(c.evaluate(0), a.point);
    EXPECT_EQ(c.end_point(), b.point);
    EXPECT_EQ(c.derivative(0), 3.0 * (a.out - a.point));
    EXPECT_EQ(c.end_derivative(), 3.0 * (b.point - b.in));
    // Against de Casteljau at a few parameters.
    for (double t : {0.1, 0.5, 0.77}) {
        // This reference is de Casteljau's construction: three rounds of linear interpolation
        // between the control points.
        const auto lerp = [t](glm::dvec2 p, glm::dvec2 q) { return p + (q - p) * t; };
        const glm::dvec2 p01 = lerp(a.point, a.out), p12 = lerp(a.out, b.in), p23 = lerp(b.in, b.point);
        const glm::dvec2 expected = lerp(lerp(p01, p12), lerp(p12, p23));
        EXPECT_NEAR(c.evaluate(t).x, expected.x, 1e-12) << t;
        EXPECT_NEAR(c.evaluate(t).y, expected.y, 1e-12) << t;
    }
}

// split(s) gives a left part covering [0, s] and a right part covering [s, 1], each reparametrised
// to [0, 1]. s = 1e-6 tests a very short left part.
TEST(CubicCurve, SplitPartsRetraceTheCurve) {
    const CubicCurve c({1, 2}, {30, -4}, {-50, 60}, {25, -40});
    for (double s : {0.5, 0.25, 0.9, 1e-6}) {
        const auto [left, right] = c.split(s);
        for (double u : {0.0, 0.3, 0.5, 1.0}) {
            const glm::dvec2 l = left.evaluate(u) - c.evaluate(s * u);
            const glm::dvec2 r = right.evaluate(u) - c.evaluate(s + (1 - s) * u);
            EXPECT_LT(glm::length(l), 1e-12) << s << " " << u;
            EXPECT_LT(glm::length(r), 1e-12) << s << " " << u;
        }
    }
}

// The left part's c_i is c_i·2^-i. The right part's coefficients are B(½), B'(½)/2 and B''(½)/8 by
// Horner. EXPECT_EQ requires split(0.5) to round exactly as these expressions do.
TEST(CubicCurve, MidpointSplitUsesTheWrittenOutConstants) {
    const CubicCurve c({0.1, 2.3}, {4.5, -6.7}, {8.9, 1.2}, {-3.4, 5.6});
    const auto [l, r] = c.split(0.5);
    EXPECT_EQ(l.c0, c.c0);
    EXPECT_EQ(l.c1, c.c1 * 0.5);
    EXPECT_EQ(l.c2, c.c2 * 0.25);
    EXPECT_EQ(l.c3, c.c3 * 0.125);
    EXPECT_EQ(r.c0, c.c0 + ((c.c3 * 0.5 + c.c2) * 0.5 + c.c1) * 0.5);
    EXPECT_EQ(r.c1, ((2.0 * c.c2 + 1.5 * c.c3) * 0.5 + c.c1) * 0.5);
    EXPECT_EQ(r.c2, (1.5 * c.c3 + c.c2) * 0.25);
    EXPECT_EQ(r.c3, c.c3 * 0.125);
}

// ---- Bounds --------------------------------------------------------------------------

TEST(Bounds, ArchReachesItsTopBetweenTheEnds) {
    // With controls (0,0), (0,1), (1,1), (1,0), y(t) = 3t(1 − t), which peaks at t = ½ with y =
    // 0.75, above both ends.
    const PathVertex2 a{{0, 0}, {0, 0}, {0, 1}};
    const PathVertex2 b{{1, 0}, {1, 1}, {0, 0}};
    const auto [lo, hi] = calculate_cubic_bezier_aabb(a, b);
    EXPECT_EQ(lo, glm::dvec2(0, 0));
    EXPECT_EQ(hi, glm::dvec2(1, 0.75));
}

TEST(Bounds, ExtremesPastTheEndsInBothAxes) {
    // x overshoots both ends, y dips below and rises above them.
    const PathVertex2 a{{0, 0}, {0, 0}, {-10, -10}};
    const PathVertex2 b{{1, 0}, {11, 10}, {0, 0}};
    const auto [lo, hi] = calculate_cubic_bezier_aabb(a, b);
    EXPECT_LT(lo.x, 0);
    EXPECT_GT(hi.x, 1);
    EXPECT_LT(lo.y, 0);
    EXPECT_GT(hi.y, 0);
    EXPECT_NEAR(lo.x, 1.0 - hi.x, 1e-12);  // the curve is point-symmetric about (0.5, 0)
    EXPECT_NEAR(lo.y, -hi.y, 1e-12);
}

// Each sample must lie inside the box, within 1e-12 of slack. The box must also be tight: each
// corner lies within 1e-3 of the sampled extremes.
TEST(Bounds, RandomCurvesAreBoxedTightly) {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> u(-100.0, 100.0);
    for (int i = 0; i < 200; ++i) {
        const CubicCurve c({u(rng), u(rng)}, {u(rng), u(rng)}, {u(rng), u(rng)}, {u(rng), u(rng)});
        const auto [lo, hi] = c.bounds();
        glm::dvec2 slo(kInf), shi(-kInf);
        constexpr int kSamples = 4000;
        for (int k = 0; k <= kSamples; ++k) {
            const glm::dvec2 p = c.evaluate(static_cast<double>(k) / kSamples);
            EXPECT_GE(p.x, lo.x - 1e-12) << i;
            EXPECT_GE(p.y, lo.y - 1e-12) << i;
            EXPECT_LE(p.x, hi.x + 1e-12) << i;
            EXPECT_LE(p.y, hi.y + 1e-12) << i;
            slo = glm::min(slo, p);
            shi = glm::max(shi, p);
        }
        // At an interior extreme the derivative vanishes, so samples come within
        // |B''| * spacing^2 / 8 of it; far less than this.
        EXPECT_LT(glm::length(slo - lo), 1e-3) << i;
        EXPECT_LT(glm::length(shi - hi), 1e-3) << i;
    }
}

// ---- Cusp search ---------------------------------------------------------------------

TEST(FindCusp, DerivativeRootDistanceThreshold) {
    // A cusp is reported only when x' and y' share a root up to a small gap: 5e-8 is accepted and
    // 2e-7 is rejected. The cusp is then placed at the midpoint of the two roots. The other roots,
    // 0.9 and 0.1, are kept far from the pair.
    struct Case {
        double tx, ty;
        bool found;
    };
    const Case cases[] = {{0.5, 0.5, true}, {0.5, 0.5 + 5e-8, true}, {0.5, 0.5 + 2e-7, false},
                          {0.3, 0.3 - 5e-8, true}, {0.5, 0.6, false}};
    for (const Case& c : cases) {
        const std::optional<double> s = curve_with_derivative_roots(c.tx, c.ty).find_cusp();
        ASSERT_EQ(s.has_value(), c.found) << c.tx << " " << c.ty;
        if (s) {
            EXPECT_NEAR(*s, (c.tx + c.ty) * 0.5, 1e-12) << c.tx << " " << c.ty;
        }
    }
    // cusp_curve's derivative roots are both exactly ½, so the exact value is required.
    EXPECT_EQ(cusp_curve().find_cusp(), std::optional<double>(0.5));
}

TEST(FindCusp, ConstantCoordinateAndPointCurves) {
    // x constant, y'(t) = 3(t + 0.5)(t - 0.6): the only reversal inside is at 0.6.
    const CubicCurve vertical({2, 0}, {0, -0.9}, {0, -0.15}, {0, 1});
    const std::optional<double> v = vertical.find_cusp();
    ASSERT_TRUE(v.has_value());
    EXPECT_NEAR(*v, 0.6, 1e-15);
    // y constant, x'(t) = 3(t - 0.25)(t - 0.75): the first reversal.
    const CubicCurve horizontal({0, 5}, {0.5625, 0}, {-1.5, 0}, {1, 0});
    const std::optional<double> h = horizontal.find_cusp();
    ASSERT_TRUE(h.has_value());
    EXPECT_NEAR(*h, 0.25, 1e-15);
    // A straight line without reversal, and a point.
    EXPECT_FALSE(CubicCurve({0, 5}, {1, 0}, {0, 0}, {0, 0}).find_cusp().has_value());
    EXPECT_FALSE(CubicCurve({3, 4}, {0, 0}, {0, 0}, {0, 0}).find_cusp().has_value());
}

// ---- Chord flattening ----------------------------------------------------------------

TEST(Flatten, StraightAndClosedPiecesGiveTheirStartOnly) {
    // flatten_impl emits only the start of each piece. A curve that needs no subdivision gives its
    // start point alone, with depth 1; the end point is left to the caller.
    struct Case {
        const char* name;
        PathVertex2 a, b;
    };
    const Case cases[] = {
        {"straight", {{0, 0}, {0, 0}, {1, 0}}, {{3, 0}, {2, 0}, {3, 0}}},
        // (flatten would split this one at its reversal first)
        {"handles overshooting on the chord line", {{0, 0}, {0, 0}, {-5, -5}}, {{3, 3}, {9, 9}, {3, 3}}},
        {"closed loop", {{1, 1}, {0, 0}, {40, 30}}, {{1, 1}, {-20, 50}, {0, 0}}},
    };
    for (const Case& c : cases) {
        std::vector<glm::dvec2> out;
        EXPECT_EQ(CubicCurve(c.a, c.b).flatten_impl(0.1, out), 1u) << c.name;
        EXPECT_EQ(out, std::vector<glm::dvec2>{c.a.point}) << c.name;
    }
    std::vector<glm::dvec2> out;
    const Case& loop = cases[2];
    // The closed loop also gives only its start point through flatten, not just through
    // flatten_impl.
    EXPECT_EQ(CubicCurve(loop.a, loop.b).flatten(0.1, out), 1u);
    EXPECT_EQ(out, std::vector<glm::dvec2>{loop.a.point});
}

TEST(Flatten, CuspSplitsTheCurveFirst) {
    std::vector<glm::dvec2> out;
    // The cusp is found at t = ½, where B is exactly (0, 0), so the exact equality search below
    // can find it.
    const unsigned depth = cusp_curve().flatten(0.001, out);
    EXPECT_GE(depth, 2u);
    // The cusp point itself starts the right part.
    EXPECT_NE(std::find(out.begin(), out.end(), glm::dvec2(0, 0)), out.end());
}

TEST(FlattenPath, StraightTwoVertexPath) {
    const std::vector<PathVertex2> path = {{{0, 0}, {0, 0}, {1, 0}}, {{3, 0}, {2, 0}, {3, 0}}};
    std::vector<glm::dvec2> points;
    std::vector<std::size_t> starts;
    // At path level, the last vertex's point is appended after the pieces, and starts records the
    // index of each segment's first point.
    EXPECT_EQ(flatten(path, 0.1, points, starts), 1u);
    EXPECT_EQ(points, (std::vector<glm::dvec2>{{0, 0}, {3, 0}}));
    EXPECT_EQ(starts, std::vector<std::size_t>{0});
}

// With no segment, depth 0 is returned and nothing is appended, not even to starts.
TEST(FlattenPath, FewerThanTwoVerticesGiveNothing) {
    for (const std::vector<PathVertex2>& path : {std::vector<PathVertex2>{}, std::vector<PathVertex2>{{{1, 2}, {}, {}}}}) {
        std::vector<glm::dvec2> points;
        std::vector<PointNormal> normals;
        std::vector<std::size_t> starts;
        EXPECT_EQ(flatten(path, 0.1, points, starts), 0u);
        EXPECT_EQ(flatten_width(path, 4.0, 0.1, normals, starts), 0u);
        EXPECT_TRUE(points.empty());
        EXPECT_TRUE(normals.empty());
        EXPECT_TRUE(starts.empty());
    }
}

std::vector<PathVertex2> three_vertex_path() {
    return {{{0, 0}, {0, 0}, {0, 50}}, {{100, 0}, {100, 50}, {100, -50}}, {{200, 0}, {200, -50}, {0, 0}}};
}

TEST(FlattenPath, SegmentsShareNoPointAndTheListEndsOnTheLastVertex) {
    const std::vector<PathVertex2> path = three_vertex_path();
    // Indices in starts are absolute into points, so the sentinel already there shifts the first
    // segment to index 1.
    std::vector<glm::dvec2> points = {{-1, -1}};  // output is appended
    std::vector<std::size_t> starts;
    const unsigned depth = flatten(path, 0.05, points, starts);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0], 1u);
    EXPECT_EQ(points[starts[0]], path[0].point);
    EXPECT_EQ(points[starts[1]], path[1].point);
    EXPECT_EQ(points.back(), path[2].point);
    // No point repeats the one before it, so a segment's end is not duplicated as the next
    // segment's start. i starts at 2 to skip the sentinel.
    for (std::size_t i = 2; i < points.size(); ++i) EXPECT_NE(points[i], points[i - 1]) << i;
    // Depth of the whole path is the deeper segment's.
    std::vector<glm::dvec2> scratch;
    // Only the depths matter here, so both calls share one scratch vector.
    EXPECT_EQ(depth, std::max(CubicCurve(path[0], path[1]).flatten(0.05, scratch),
                              CubicCurve(path[1], path[2]).flatten(0.05, scratch)));
}

// ---- Width-aware flattening ----------------------------------------------------------

TEST(FlattenWidth, StraightSegmentGivesBothEndsWithTheLineNormal) {
    std::vector<PointNormal> out;
    const CubicCurve line(PathVertex2{{0, 0}, {0, 0}, {1, 0}}, PathVertex2{{3, 0}, {2, 0}, {3, 0}});
    // Depth 1 and both ends are emitted. The tangent is (1, 0), and its quarter turn gives the
    // normal (0, 1) at both ends.
    EXPECT_EQ(line.flatten_width(10.0, 0.1, out), 1u);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].point, glm::dvec2(0, 0));
    EXPECT_EQ(out[1].point, glm::dvec2(3, 0));
    EXPECT_EQ(out[0].normal, glm::dvec2(0, 1));
    EXPECT_EQ(out[1].normal, glm::dvec2(0, 1));
}

TEST(FlattenWidth, NoUsableTangentGivesNothing) {
    std::vector<PointNormal> out;
    // A point curve has no tangent from which to form a normal, so nothing is emitted, yet depth
    // is still 1.
    EXPECT_EQ(CubicCurve({3, 4}, {0, 0}, {0, 0}, {0, 0}).flatten_width(10.0, 0.1, out), 1u);
    EXPECT_TRUE(out.empty());
}

TEST(FlattenWidth, CornerBetweenSegmentsIsTwoEntriesAtOnePoint) {
    // All handles coincide with their points, so both segments are straight and take their
    // tangents from the chord fallback.
    const std::vector<PathVertex2> path = {{{0, 0}, {0, 0}, {0, 0}}, {{10, 0}, {10, 0}, {10, 0}},
                                           {{10, 10}, {10, 10}, {10, 10}}};
    std::vector<PointNormal> out;
    std::vector<std::size_t> starts;
    flatten_width(path, 2.0, 0.1, out, starts);
    // Each segment emits its own start and end, so the joint at (10, 0) appears twice: as index 1
    // for the first segment and index 2 for the second.
    ASSERT_EQ(starts, (std::vector<std::size_t>{0, 2}));
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[1].point, glm::dvec2(10, 0));
    EXPECT_EQ(out[2].point, glm::dvec2(10, 0));
    EXPECT_EQ(out[1].normal, glm::dvec2(0, 1));   // incoming segment runs along +x
    EXPECT_EQ(out[2].normal, glm::dvec2(-1, 0));  // outgoing segment runs along +y
}

TEST(FlattenWidth, EverySegmentEndsWithItsEndPoint) {
    const std::vector<PathVertex2> path = three_vertex_path();
    std::vector<PointNormal> out;
    std::vector<std::size_t> starts;
    flatten_width(path, 8.0, 0.05, out, starts);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(out[starts[0]].point, path[0].point);
    EXPECT_EQ(out[starts[1]].point, path[1].point);
    // starts[1] − 1 is the first segment's last entry, which is its own end point.
    EXPECT_EQ(out[starts[1] - 1].point, path[1].point);
    EXPECT_EQ(out.back().point, path[2].point);
    for (const PointNormal& pn : out) EXPECT_NEAR(glm::length(pn.normal), 1.0, 1e-12);
}

// Entries at the cusp point after the left part's own end: the fan, then the start of the
// right part.
std::vector<PointNormal> cusp_entries(double width, double tolerance) {
    // This relies on the cusp landing exactly on (0, 0). The first entry there is the left part's
    // end, so it is erased.
    std::vector<PointNormal> out;
    cusp_curve().flatten_width(width, tolerance, out);
    std::vector<PointNormal> at_cusp;
    for (const PointNormal& pn : out) {
        if (pn.point == glm::dvec2(0, 0)) at_cusp.push_back(pn);
    }
    EXPECT_FALSE(at_cusp.empty());
    if (!at_cusp.empty()) at_cusp.erase(at_cusp.begin());
    return at_cusp;
}

TEST(FlattenWidth, PartBeforeACuspEndsWithItsOwnNormal) {
    // The way in and the way out of a cusp are opposite: the part before it ends with the
    // normal of the way in, and the fan starts from the opposite one, so that no patch joins a
    // point-normal before the cusp to the fan's first normal across the stroke.
    std::vector<PointNormal> out;
    cusp_curve().flatten_width(20.0, 0.1, out);
    // This finds the left part's end entry at the cusp; the next entry is the fan's first.
    std::size_t first = 0;
    while (first < out.size() && out[first].point != glm::dvec2(0, 0)) ++first;
    ASSERT_LT(first + 1, out.size());
    EXPECT_NEAR(out[first].normal.x, -out[first + 1].normal.x, 1e-12);
    EXPECT_NEAR(out[first].normal.y, -out[first + 1].normal.y, 1e-12);
}

TEST(Flatten, EveryReversalOfALineIsKept) {
    using glm::dvec2;
    // A straight cubic whose handles lie beyond its ends runs past its end, turns, runs back
    // past its start and turns again: the flattened line reaches both turning points. Along
    // the x axis (x' alone reverses) and along a slanted line (x' and y' together).
    for (const dvec2 dir : {dvec2(1, 0), glm::normalize(dvec2(3, 1))}) {
        const dvec2 o(50, 40);
        // Along dir, the controls sit at 0, 100, −70 and 30 from o, so the curve overshoots both
        // ends before turning back.
        const PathVertex2 a{o, o, o + 100.0 * dir}, b{o + 30.0 * dir, o - 70.0 * dir, o + 30.0 * dir};
        std::vector<dvec2> points;
        std::vector<std::size_t> starts;
        flatten(std::vector<PathVertex2>{a, b}, 0.1, points, starts);
        double lo = 1e300, hi = -1e300;
        for (dvec2 p : points) {
            lo = std::min(lo, glm::dot(p - o, dir));
            hi = std::max(hi, glm::dot(p - o, dir));
        }
        // x(t) = 300t(1−t)² − 210t²(1−t) + 30t³ (along dir): extremes near 41.2 and −12.1.
        double true_lo = 1e300, true_hi = -1e300;
        const CubicCurve curve(a, b);
        for (int i = 0; i <= 100000; ++i) {
            const double x = glm::dot(curve.evaluate(i / 100000.0) - o, dir);
            true_lo = std::min(true_lo, x);
            true_hi = std::max(true_hi, x);
        }
        // The 1e-6 bound is far below the 0.1 tolerance. Coming within the tolerance is not
        // enough: an emitted point must sit at each turning point.
        EXPECT_NEAR(hi, true_hi, 1e-6);
        EXPECT_NEAR(lo, true_lo, 1e-6);
    }
}

TEST(FlattenWidth, CuspFanSize) {
    struct Case {
        double half_width, tolerance;
        std::size_t fan;
    };
    // The count includes the right part's start, hence fan + 1 below. The counts agree with ceil(π
    // / acos(1 − tolerance/half_width)). For 10 and 0.1, acos(0.99) ≈ 0.1415, and π/0.1415 ≈ 22.2,
    // giving 23. For 1000 and 0.0005, π/0.001 ≈ 3141.6, giving 3142. Where that ratio is
    // undefined, the count is 2.
    const Case cases[] = {{10.0, 0.1, 23}, {0.0, 0.1, 2}, {1.0, 5.0, 2}, {1000.0, 0.0005, 3142}};
    for (const Case& c : cases) {
        EXPECT_EQ(cusp_entries(2.0 * c.half_width, c.tolerance).size(), c.fan + 1)
            << c.half_width << " " << c.tolerance;
    }
}

TEST(FlattenWidth, CuspFanCoversTheTurnEvenly) {
    const std::vector<PointNormal> fan = cusp_entries(20.0, 0.1);
    ASSERT_EQ(fan.size(), 24u);
    // Reference direction: B'(1/2) vanishes, so the quarter-turned half second derivative.
    EXPECT_NEAR(fan[0].normal.x, 0.0, 1e-15);
    EXPECT_NEAR(fan[0].normal.y, 1.0, 1e-15);
    const double step = 2.0 * std::numbers::pi / 23.0;
    for (std::size_t i = 0; i < 23; ++i) {
        EXPECT_NEAR(glm::length(fan[i].normal), 1.0, 1e-12);
        const glm::dvec2 next = fan[(i + 1) % 23].normal;
        // atan2 of the wedge product and the dot product is the signed angle between neighbours.
        // Each of the 23 normals turns counterclockwise by 2π/23, and the wrap from the last back
        // to the first closes the full circle.
        EXPECT_NEAR(std::atan2(wedge(fan[i].normal, next), glm::dot(fan[i].normal, next)), step, 1e-12) << i;
    }
}

}  // namespace
}  // namespace renderer
