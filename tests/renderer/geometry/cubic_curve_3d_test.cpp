#include "cubic_curve_3d.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using renderer::CubicCurve3D;
using glm::dvec3;

// The curve whose power-basis coefficients are c0..c3.
CubicCurve3D from_coefficients(dvec3 c0, dvec3 c1, dvec3 c2, dvec3 c3) {
    return CubicCurve3D::from_bezier(c0, c0 + c1 / 3.0, c0 + 2.0 * c1 / 3.0 + c2 / 3.0, c0 + c1 + c2 + c3);
}

dvec3 power_eval(const CubicCurve3D& c, double t) {
    const auto k = c.coefficients();
    return ((k[3] * t + k[2]) * t + k[1]) * t + k[0];
}

const CubicCurve3D kWiggle = CubicCurve3D::from_bezier({0, 0, 0}, {3, 5, -2}, {7, -4, 6}, {10, 1, 1});
// Planar cusp at t = 0.5 in x and y, with z turning back at the same parameter.
const CubicCurve3D kCusp = CubicCurve3D::from_bezier({0, 0, 0}, {1, 1, 1}, {0, 1, 1}, {1, 0, 0});

void expect_near(dvec3 a, dvec3 b, double eps) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(CubicCurve3D, FromVerticesTakesPointOutInPoint) {
    const renderer::PathVertex3 a{{1, 2, 3}, {-5, -5, -5}, {4, 5, 6}};
    const renderer::PathVertex3 b{{10, 11, 12}, {7, 8, 9}, {50, 50, 50}};
    const CubicCurve3D c = CubicCurve3D::from_bezier(a, b);
    EXPECT_EQ(c.p0, dvec3(1, 2, 3));
    EXPECT_EQ(c.p1, dvec3(4, 5, 6));
    EXPECT_EQ(c.p2, dvec3(7, 8, 9));
    EXPECT_EQ(c.p3, dvec3(10, 11, 12));
}

TEST(CubicCurve3D, EvalMatchesPowerBasisAndEndPoints) {
    EXPECT_EQ(kWiggle.eval(0.0), kWiggle.p0);
    EXPECT_EQ(kWiggle.eval(1.0), kWiggle.p3);
    for (double t : {0.1, 0.25, 0.5, 0.8, 0.99}) {
        SCOPED_TRACE(t);
        expect_near(kWiggle.eval(t), power_eval(kWiggle, t), 1e-12);
    }
}

TEST(CubicCurve3D, SplitHalvesRetraceTheCurve) {
    for (double s : {0.1, 0.5, 0.73}) {
        SCOPED_TRACE(s);
        const auto [left, right] = kWiggle.split(s);
        EXPECT_EQ(left.p3, right.p0);
        EXPECT_EQ(left.p0, kWiggle.p0);
        EXPECT_EQ(right.p3, kWiggle.p3);
        for (double u : {0.0, 0.3, 0.6, 1.0}) {
            expect_near(left.eval(u), kWiggle.eval(u * s), 1e-12);
            expect_near(right.eval(u), kWiggle.eval(s + u * (1.0 - s)), 1e-12);
        }
    }
}

// The box must hold every point of the curve and be touched by the curve on every face.
TEST(CubicCurve3D, BoundsAreTight) {
    const CubicCurve3D cases[] = {
        kWiggle,
        kCusp,
        CubicCurve3D::from_bezier({0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}),
        CubicCurve3D::from_bezier({0, 0, 0}, {0, 0, 9}, {0, 0, 9}, {0, 0, 0}),
    };
    constexpr int kSamples = 20000;
    for (const CubicCurve3D& c : cases) {
        const auto [lo, hi] = c.bounds();
        dvec3 seen_lo(INFINITY), seen_hi(-INFINITY);
        for (int i = 0; i <= kSamples; ++i) {
            const dvec3 p = c.eval(static_cast<double>(i) / kSamples);
            seen_lo = glm::min(seen_lo, p);
            seen_hi = glm::max(seen_hi, p);
        }
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_LE(lo[axis], seen_lo[axis] + 1e-12);
            EXPECT_GE(hi[axis], seen_hi[axis] - 1e-12);
            EXPECT_NEAR(lo[axis], seen_lo[axis], 1e-6);
            EXPECT_NEAR(hi[axis], seen_hi[axis], 1e-6);
        }
    }
}

TEST(CubicCurve3D, BoundsIgnoreNaNInteriorPoints) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const CubicCurve3D c = CubicCurve3D::from_bezier({0, 0, 0}, {nan, 1, 1}, {2, 2, 2}, {3, -1, 4});
    const auto [lo, hi] = c.bounds();
    // x is NaN wherever an interior point is evaluated, so only the end points count.
    EXPECT_EQ(lo.x, 0.0);
    EXPECT_EQ(hi.x, 3.0);
    EXPECT_EQ(lo.y, -1.0);
    EXPECT_GT(hi.y, 0.0);
}

TEST(CubicCurve3D, FindCusp) {
    struct Case {
        const char* name;
        double z_shift;  // where z' vanishes, relative to the x and y cusp at 0.5
        bool found;
    };
    const Case cases[] = {{"together", 0.0, true}, {"apart by 5e-8", 5e-8, true}, {"apart by 2e-7", 2e-7, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const double s = 0.5 + k.z_shift;
        // x' = 3(1 − 2t)², y' = 3 − 6t, z' = 1 − t / s.
        const CubicCurve3D c = from_coefficients({0, 0, 0}, {3, 3, 1}, {-6, -3, -0.5 / s}, {4, 0, 0});
        const std::optional<double> cusp = c.find_cusp();
        ASSERT_EQ(cusp.has_value(), k.found);
        if (k.found) {
            EXPECT_NEAR(*cusp, (0.5 + 0.5 + s) / 3.0, 1e-9);
        }
    }
    EXPECT_NEAR(kCusp.find_cusp().value_or(-1.0), 0.5, 1e-9);
    // A coordinate whose derivative never vanishes rules a cusp out.
    EXPECT_FALSE(kWiggle.find_cusp().has_value());
    EXPECT_FALSE(CubicCurve3D::from_bezier({1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}).find_cusp().has_value());
}

TEST(SdSegmentSquared, Table) {
    struct Case {
        dvec3 p;
        double expected;
    };
    const dvec3 a(0, 0, 0), b(4, 0, 0);
    const Case cases[] = {
        {{2, 3, 0}, 9},    // projects inside
        {{-3, 0, 4}, 25},  // before a
        {{7, 0, 4}, 25},   // beyond b
        {{1, 0, 0}, 0},    // on the segment
    };
    for (const Case& k : cases) EXPECT_DOUBLE_EQ(renderer::sd_segment_squared(k.p, a, b), k.expected);
    EXPECT_DOUBLE_EQ(renderer::sd_segment_squared({1, 2, 2}, a, a), 9.0);  // a point segment
}

// A segment that returns to its start is a loop, not a point: it is halved into pieces that
// follow it.
TEST(CubicCurve3DFlatten, LoopWithZeroChordIsHalved) {
    const CubicCurve3D loop = CubicCurve3D::from_bezier({0, 0, 0}, {0.05, 0.05, 0}, {-0.05, 0.05, 0}, {0, 0, 0});
    std::vector<dvec3> out;
    EXPECT_GE(loop.flatten(0.1, -1.0, out, renderer::kMaxSphereFlattenDepth), 2u);
    EXPECT_GE(out.size(), 2u);
}

TEST(CubicCurve3DFlatten, StraightSegmentsGiveTheirStartPointOnly) {
    const CubicCurve3D cases[] = {
        CubicCurve3D::from_bezier({0, 0, 0}, {0, 0, 0}, {3, 6, 9}, {3, 6, 9}),
        CubicCurve3D::from_bezier({0, 0, 0}, {1, 2, 3}, {2, 4, 6}, {3, 6, 9}),
    };
    for (const CubicCurve3D& c : cases) {
        std::vector<dvec3> out;
        EXPECT_EQ(c.flatten(0.1, 0.99, out, renderer::kMaxSphereFlattenDepth), 1u);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0], c.p0);
    }
}

// Regression: the angle test has no direction to measure on a point, so coincident control
// points used to be halved down to the full depth into 16384 copies of one point.
TEST(CubicCurve3DFlatten, PointThatHoldsStillGivesOnePoint) {
    const CubicCurve3D cases[] = {
        CubicCurve3D::from_bezier({5, 5, 5}, {5, 5, 5}, {5, 5, 5}, {5, 5, 5}),
        // rounding noise around one point
        CubicCurve3D::from_bezier({1e6, 1e6, 1e6}, {1e6 + 1e-10, 1e6, 1e6}, {1e6, 1e6 - 1e-10, 1e6},
                                  {1e6, 1e6, 1e6 + 1e-10}),
    };
    for (const CubicCurve3D& point : cases) {
        for (double tolerance : {0.0, 0.01}) {
            std::vector<dvec3> out;
            point.flatten(tolerance, 0.5, out, renderer::kMaxSphereFlattenDepth);
            EXPECT_LE(out.size(), tolerance == 0.0 ? size_t{1} << renderer::kMaxSphereFlattenDepth : 1u);
        }
    }
    std::vector<dvec3> out;
    EXPECT_EQ(cases[0].flatten(0.0, 0.5, out, renderer::kMaxSphereFlattenDepth), 1u);
    EXPECT_EQ(out.size(), 1u);
}

TEST(CubicCurve3DFlatten, NonFiniteCurveGivesNothing) {
    const double inf = std::numeric_limits<double>::infinity();
    const CubicCurve3D c = CubicCurve3D::from_bezier({0, 0, 0}, {inf, 0, 0}, {1, 1, 1}, {2, 2, 2});
    std::vector<dvec3> out;
    EXPECT_EQ(c.flatten(0.1, -1.0, out, renderer::kMaxSphereFlattenDepth), 0u);
    EXPECT_TRUE(out.empty());
}

TEST(CubicCurve3DFlatten, DepthCapBoundsThePointCount) {
    // Tolerance 0 accepts no curved piece, so only the cap stops the halving.
    std::vector<dvec3> out;
    EXPECT_EQ(kWiggle.flatten(0.0, -1.0, out, renderer::kMaxSphereFlattenDepth), 15u);
    EXPECT_EQ(out.size(), size_t{1} << renderer::kMaxSphereFlattenDepth);
}

// Every accepted piece lies within the tolerance of its chord, and consecutive chords turn
// by no more than the pieces' own tangents allow.
TEST(CubicCurve3DFlatten, ChordsStayWithinTolerance) {
    for (double tolerance : {1.0, 0.1, 0.01}) {
        SCOPED_TRACE(tolerance);
        std::vector<dvec3> points;
        kWiggle.flatten(tolerance, -1.0, points, renderer::kMaxSphereFlattenDepth);
        points.push_back(kWiggle.p3);
        constexpr int kSamples = 4000;
        for (int i = 0; i <= kSamples; ++i) {
            const dvec3 p = kWiggle.eval(static_cast<double>(i) / kSamples);
            double nearest = INFINITY;
            for (size_t s = 1; s < points.size(); ++s) {
                nearest = std::min(nearest, renderer::sd_segment_squared(p, points[s - 1], points[s]));
            }
            ASSERT_LE(std::sqrt(nearest), tolerance * 1.0001) << "sample " << i;
        }
    }
}

TEST(CubicCurve3DFlatten, AngleLimitAddsPoints) {
    std::vector<dvec3> loose, tight;
    kWiggle.flatten(0.5, -1.0, loose, renderer::kMaxSphereFlattenDepth);
    kWiggle.flatten(0.5, std::cos(0.05), tight, renderer::kMaxSphereFlattenDepth);
    EXPECT_GT(tight.size(), 2 * loose.size());
    for (size_t i = 2; i < tight.size(); ++i) {
        const dvec3 d0 = glm::normalize(tight[i - 1] - tight[i - 2]);
        const dvec3 d1 = glm::normalize(tight[i] - tight[i - 1]);
        EXPECT_GE(glm::dot(d0, d1), std::cos(0.1)) << i;
    }
}

TEST(FlattenSphere, VerticesAreFlattenedPoints) {
    const std::vector<renderer::PathVertex3> path = {
        {{0, 0, 0}, {0, 0, 0}, {2, 5, 1}},
        {{6, 0, 2}, {4, -3, 0}, {8, 3, 4}},
        {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}},
    };
    std::vector<dvec3> points{{-1, -1, -1}};  // appended to, never replaced
    std::vector<size_t> starts{99};
    const size_t depth = renderer::flatten_sphere(path, 0.05, std::cos(0.2), points, starts);
    EXPECT_GE(depth, 2u);
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[1], 1u);
    EXPECT_EQ(points[starts[1]], path[0].point);
    EXPECT_EQ(points[starts[2]], path[1].point);
    EXPECT_EQ(points.back(), path[2].point);
}

TEST(FlattenSphere, DegenerateInputGivesNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::vector<renderer::PathVertex3>> cases = {
        {},
        {{{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}},
        {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {{1, nan, 1}, {1, 1, 1}, {1, 1, 1}}},
    };
    for (const auto& path : cases) {
        std::vector<dvec3> points;
        std::vector<size_t> starts;
        EXPECT_EQ(renderer::flatten_sphere(path, 0.1, -1.0, points, starts), 0u);
        EXPECT_TRUE(points.empty());
        EXPECT_TRUE(starts.empty());
    }
}

}  // namespace
