/*
 * Tests the triangles that the flat-pen code emits for projecting and round caps and for miter,
 * bevel and round joins, plus the cap information taken from a path and its width profile. Each
 * test fills a LineCapInfo of point, direction, half-width and the two side slopes, calls one
 * triangulate function into an Output, and checks vertex positions, the single patch named by t,
 * and that invariant_violation returns an empty string. The last test feeds random and non-finite
 * information to all five operations.
 */
#include "flat_pen_caps_joins.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "flat_pen_output.hpp"

namespace {

using glm::dvec2;
using renderer::LineCapInfo;
using renderer::LineJoin;
using renderer::LineVertex;
using renderer::PathVertex2;
using flat_pen_test::corner;
using flat_pen_test::is_big_patch;
using flat_pen_test::Output;

// Non-finite slopes, directions and tolerances come from these; each such test still demands
// finite triangles or a fallback shape.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.14159265358979323846;

// Reads vertex i's position as a dvec2, so comparisons and glm math run in double.
dvec2 at(const Output& out, std::size_t i) { return dvec2(out.vertices[i].position); }

// Every operation here emits exactly one patch that is_big_patch accepts, and every vertex points
// at index 0; t0 is compared exactly against a float, so callers pass 0.4f or 0.75f for the double
// t they gave the operation.
void expect_one_big_patch_named(const Output& out, float t) {
    ASSERT_EQ(out.patches.size(), 1u);
    EXPECT_TRUE(is_big_patch(out.patches[0]));
    EXPECT_EQ(out.patches[0].t0, t);
    for (const LineVertex& v : out.vertices) EXPECT_EQ(v.patch_index, 0u);
}

// Per-component check with an absolute tolerance of 1e-5 by default.
void expect_near(dvec2 actual, dvec2 expected, double eps = 1e-5) {
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
}

// ---- Projecting cap --------------------------------------------------------------------

struct ProjectingCase {
    const char* name;
    // Slopes of the positive and negative edges at the end, and the limit that decides whether
    // their flare is drawn.
    double positive_slope, negative_slope, cap_limit;
    // Six vertices are two triangles forming the cap's rectangle or flared quad; three are a
    // single triangle where converging edges close.
    std::vector<dvec2> expected;  // the emitted vertices, in order
};

TEST(ProjectingCap, ShapesFromTheEdgeFlares) {
    // End at the origin looking along +x with half-width 2; perp(d) = +y.
    const ProjectingCase cases[] = {
        {"constant width, lowest limit", 0, 0, 1, {{0, 2}, {2, 2}, {2, -2}, {2, -2}, {0, -2}, {0, 2}}},
        {"flare +1 beyond limit 1.5", 1, 1, 1.5, {{0, 2}, {2, 2}, {2, -2}, {2, -2}, {0, -2}, {0, 2}}},
        {"flare +1 within limit 3", 1, 1, 3, {{0, 2}, {2, 4}, {2, -4}, {2, -4}, {0, -2}, {0, 2}}},
        {"one side flaring", 0.5, 0, 4, {{0, 2}, {2, 3}, {2, -2}, {2, -2}, {0, -2}, {0, 2}}},
        {"converging edges meet early", -1.5, -1.5, 4, {{4.0 / 3.0, 0}, {0, -2}, {0, 2}}},
        {"infinite flare drawn straight", kInf, kInf, 4, {{0, 2}, {2, 2}, {2, -2}, {2, -2}, {0, -2}, {0, 2}}},
        {"NaN flare drawn straight", kNaN, 0, 4, {{0, 2}, {2, 2}, {2, -2}, {2, -2}, {0, -2}, {0, 2}}},
    };
    // The cap reaches one half-width, 2, along d. The cases agree with the limit bounding 1 +
    // slope: flare 1 gives a ratio of 2, drawn straight under limit 1.5 and out to y = ±4 under
    // limit 3. Slope −1.5 shrinks the half-width 2 to zero after 2/1.5 = 4/3, hence the tip (4/3,
    // 0).
    for (const ProjectingCase& c : cases) {
        SCOPED_TRACE(c.name);
        Output out;
        // Fields in order: point, direction, half-width, positive side slope, negative side slope.
        const LineCapInfo info{{0, 0}, {1, 0}, 2.0, c.positive_slope, c.negative_slope};
        renderer::triangulate_line_projecting_cap(info, 0.75, c.cap_limit, out.vertices, out.patches);
        ASSERT_EQ(out.vertices.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) expect_near(at(out, i), c.expected[i]);
        expect_one_big_patch_named(out, 0.75f);
    }
}

TEST(ProjectingCap, InfinitelyConvergingSideStaysFinite) {
    Output out;
    // An infinitely steep converging side is expected to close at once into a single finite
    // triangle.
    renderer::triangulate_line_projecting_cap({{0, 0}, {1, 0}, 2.0, -kInf, 0.0}, 0.0, 4.0, out.vertices, out.patches);
    EXPECT_EQ(flat_pen_test::invariant_violation(out), "");
    EXPECT_EQ(out.vertices.size(), 3u);
}

// ---- Round cap -------------------------------------------------------------------------

TEST(RoundCap, ConstantWidthIsAHalfCircle) {
    Output out;
    const double g = 10.0;
    // P = (5, 5) and d = (0, 1), so P − g·perp(d) = (15, 5), P + g·d = (5, 15) and P + g·perp(d) =
    // (−5, 5).
    renderer::triangulate_line_round_cap({{5, 5}, {0, 1}, g, 0.0, 0.0}, 0.5, 4.0, 0.01, out.vertices, out.patches);
    // At least one leading triangle plus three arc triangles.
    ASSERT_GE(out.vertices.size(), 3u * (1 + 3));
    expect_one_big_patch_named(out, 0.5f);
    // The first triangle is the degenerate (arc start, P − g·perp(d), P).
    expect_near(at(out, 0), {15, 5});
    expect_near(at(out, 1), {15, 5});
    // The arc runs from P − g·perp(d) through P + g·d to P + g·perp(d), around P.
    double area = 0.0;
    // From vertex 3 on, each triangle is a fan slice: two rim points at distance g and the centre
    // P, all on the d side (y ≥ 5).
    for (std::size_t i = 3; i < out.vertices.size(); i += 3) {
        EXPECT_NEAR(glm::length(at(out, i) - dvec2(5, 5)), g, 1e-4);
        EXPECT_NEAR(glm::length(at(out, i + 1) - dvec2(5, 5)), g, 1e-4);
        expect_near(at(out, i + 2), {5, 5});
        EXPECT_GE(at(out, i).y, 5.0 - 1e-4);
        area += 0.5 * std::abs(renderer::wedge(at(out, i + 1) - at(out, i), at(out, i + 2) - at(out, i)));
    }
    expect_near(at(out, 3), {15, 5});
    expect_near(at(out, out.vertices.size() - 2), {-5, 5});
    // The slices' total area must be within 0.2% of the half disc πg²/2 at tolerance 0.01.
    EXPECT_NEAR(area, kPi * g * g / 2.0, kPi * g * g * 0.002);
}

TEST(RoundCap, FlaringEdgesGetATangentCircle) {
    // Both edges flare by 1: a circle of radius √2·g about P + g·d touches both.
    Output out;
    const double g = 4.0;
    renderer::triangulate_line_round_cap({{0, 0}, {1, 0}, g, 1.0, 1.0}, 0.0, 2.0, 0.01, out.vertices, out.patches);
    ASSERT_GE(out.vertices.size(), 12u);
    // A circle about (4, 0) of radius 4√2 passes through (0, −4) and (0, 4), the edge points at P,
    // so the arc starts and ends on them.
    expect_near(at(out, 3), {0, -g});
    expect_near(at(out, out.vertices.size() - 2), {0, g});
    for (std::size_t i = 3; i < out.vertices.size(); i += 3)
        EXPECT_NEAR(glm::length(at(out, i) - dvec2(g, 0)), std::sqrt(2.0) * g, 1e-4);

    // Beyond the cap limit the same flare gets a plain half circle.
    Output plain;
    // Only the cap limit differs from the call above: 1.0 instead of 2.0, and the arc goes back to
    // radius g about P.
    renderer::triangulate_line_round_cap({{0, 0}, {1, 0}, g, 1.0, 1.0}, 0.0, 1.0, 0.01, plain.vertices, plain.patches);
    for (std::size_t i = 3; i < plain.vertices.size(); i += 3) EXPECT_NEAR(glm::length(at(plain, i)), g, 1e-4);
}

// Both edges flaring without bound leave the tangent circle undefined (0/0): a plain half
// circle, as for any flare beyond the cap limit.
TEST(RoundCap, InfiniteFlaresFallBackToAHalfCircle) {
    Output out;
    // Both flares infinite with cap limit 4.0; every rim point must still sit at distance 3 from
    // P.
    renderer::triangulate_line_round_cap({{0, 0}, {1, 0}, 3.0, kInf, kInf}, 0.0, 4.0, 0.01, out.vertices, out.patches);
    ASSERT_EQ(flat_pen_test::invariant_violation(out), "");
    ASSERT_GE(out.vertices.size(), 12u);
    for (std::size_t i = 3; i < out.vertices.size(); i += 3) EXPECT_NEAR(glm::length(at(out, i)), 3.0, 1e-5);
}

TEST(RoundCap, ArcStepsAreBoundedAndNothingForNoDirection) {
    const struct {
        const char* name;
        double half_width, tolerance;
    } cases[] = {
        {"huge width", 1e12, 0.01},
        {"vanishing tolerance", 100.0, 1e-300},
        {"zero tolerance", 100.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Output out;
        renderer::triangulate_line_round_cap({{0, 0}, {1, 0}, c.half_width, 0.0, 0.0}, 0.0, 4.0, c.tolerance,
                                             out.vertices, out.patches);
        EXPECT_EQ(flat_pen_test::invariant_violation(out), "");
        // More than nine vertices means at least three triangles, and the upper bound of 1 + 1024
        // triangles must hold even for zero tolerance or a width of 1e12.
        EXPECT_GT(out.vertices.size(), 3u * 3);
        EXPECT_LE(out.vertices.size(), 3u * (1 + 1024));
    }
    Output none;
    // A NaN direction must give neither cap anything, not even a patch.
    renderer::triangulate_line_round_cap({{0, 0}, {kNaN, kNaN}, 3.0, 0.0, 0.0}, 0.0, 4.0, 0.01, none.vertices,
                                         none.patches);
    renderer::triangulate_line_projecting_cap({{0, 0}, {kNaN, 0}, 3.0, 0.0, 0.0}, 0.0, 4.0, none.vertices,
                                              none.patches);
    EXPECT_TRUE(none.vertices.empty());
    EXPECT_TRUE(none.patches.empty());
}

// ---- Joins -------------------------------------------------------------------------------

// A left turn at the origin: in along +x, out along +y, half-width 1 (outer side −y / +x).
const LineCapInfo kIncoming{{0, 0}, {1, 0}, 1.0, 0.0, 0.0};
// Outgoing information points back against travel, as start cap information does (see the {−1, 0}
// direction below), so travel along +y is stored as (0, −1).
const LineCapInfo kOutgoing{{0, 0}, {0, -1}, 1.0, 0.0, 0.0};

// Every join is named at t = 0.4 with the default tolerance 0.01.
Output join(const LineCapInfo& in, const LineCapInfo& out, LineJoin kind, double limit, double tolerance = 0.01) {
    Output o;
    renderer::triangulate_line_line_join(in, out, 0.4, kind, limit, tolerance, o.vertices, o.patches);
    return o;
}

TEST(LineJoin, MiterWithinAndBeyondItsLimit) {
    // The miter tip (1, −1) is √2 ≈ 1.414 half-widths from the corner: kept under limit 2.0,
    // dropped under 1.4.
    const Output within = join(kIncoming, kOutgoing, LineJoin::Miter, 2.0);
    ASSERT_EQ(within.vertices.size(), 6u);
    // The first three vertices are the outer bevel triangle: the two edge points and the corner.
    expect_near(at(within, 0), {0, -1});
    expect_near(at(within, 1), {1, 0});
    expect_near(at(within, 2), {0, 0});
    expect_near(at(within, 5), {1, -1});  // the tip, √2 from the corner
    expect_one_big_patch_named(within, 0.4f);

    // √2 > 1.4: only the outer bevel triangle, in the corner's colour.
    const Output beyond = join(kIncoming, kOutgoing, LineJoin::Miter, 1.4);
    ASSERT_EQ(beyond.vertices.size(), 3u);
    expect_one_big_patch_named(beyond, 0.4f);
}

TEST(LineJoin, BevelAddsNothingToTheWalksBowTie) {
    const Output out = join(kIncoming, kOutgoing, LineJoin::Bevel, 4.0);
    // A bevel join adds no vertices and no patch at all.
    EXPECT_TRUE(out.vertices.empty());
    EXPECT_TRUE(out.patches.empty());
}

TEST(LineJoin, RoundArcFollowsTheOuterCircle) {
    const Output out = join(kIncoming, kOutgoing, LineJoin::Round, 4.0);
    ASSERT_GE(out.vertices.size(), 3u + 3u * 3);
    expect_one_big_patch_named(out, 0.4f);
    // After the bevel triangle, each arc slice's two rim points lie on the unit circle in the
    // outer quadrant x ≥ 0, y ≤ 0.
    for (std::size_t i = 3; i < out.vertices.size(); i += 3) {
        EXPECT_NEAR(glm::length(at(out, i + 1)), 1.0, 1e-5);
        EXPECT_NEAR(glm::length(at(out, i + 2)), 1.0, 1e-5);
        EXPECT_GE(at(out, i + 1).x, -1e-6);
        EXPECT_LE(at(out, i + 1).y, 1e-6);
    }
}

TEST(LineJoin, RoundAtAReversalIsAHalfCircleAnchoredOnTheOutgoingEdge) {
    // In along +x, out along −x: both directions point +x.
    const LineCapInfo outgoing{{0, 0}, {1, 0}, 1.0, 0.0, 0.0};
    const Output out = join(kIncoming, outgoing, LineJoin::Round, 4.0);
    ASSERT_GE(out.vertices.size(), 3u + 3u * 3);
    double sweep = 0.0;
    // Every slice is anchored at (0, 1) on the outgoing edge; the angles its rim points span must
    // add up to π, a half circle on the x ≥ 0 side.
    for (std::size_t i = 3; i < out.vertices.size(); i += 3) {
        expect_near(at(out, i), {0, 1});
        EXPECT_NEAR(glm::length(at(out, i + 1)), 1.0, 1e-5);
        EXPECT_GE(at(out, i + 1).x, -1e-6);
        sweep += std::abs(std::atan2(renderer::wedge(at(out, i + 1), at(out, i + 2)), glm::dot(at(out, i + 1), at(out, i + 2))));
    }
    EXPECT_NEAR(sweep, kPi, 1e-5);
}

// Where the circle is 0/0 (a smooth vertex: coincident edge points, opposite edges) or a
// side slope is NaN, the arc's count is not a number: only the bevel, and no endless loop.
TEST(LineJoin, UndefinedCircleOrMiterLeavesTheBevel) {
    // The outgoing direction (−1, 0) means travel goes on along +x: no turn, so the join circle is
    // 0/0.
    const LineCapInfo straight_on{{0, 0}, {-1, 0}, 1.0, 0.0, 0.0};
    const LineCapInfo nan_slope{{0, 0}, {0, -1}, 1.0, kNaN, kNaN};
    const struct {
        const char* name;
        LineCapInfo in, out;
        LineJoin join;
    } cases[] = {
        {"smooth vertex, round", kIncoming, straight_on, LineJoin::Round},
        {"smooth vertex, miter", kIncoming, straight_on, LineJoin::Miter},
        {"NaN slope, round", kIncoming, nan_slope, LineJoin::Round},
        {"NaN slope, miter", kIncoming, nan_slope, LineJoin::Miter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Output out = join(c.in, c.out, c.join, 4.0);
        // Only the bevel triangle, whether round or miter was asked for.
        EXPECT_EQ(out.vertices.size(), 3u);
        expect_one_big_patch_named(out, 0.4f);
    }
}

TEST(LineJoin, RoundArcStepsAreBounded) {
    const LineCapInfo in{{0, 0}, {1, 0}, 1e9, 0.0, 0.0};
    const LineCapInfo out{{0, 0}, {0, -1}, 1e9, 0.0, 0.0};
    // Half-width 1e9 with tolerance 1e-9 would need a huge number of steps; the count must stay
    // within 1 + 1024 triangles.
    const Output o = join(in, out, LineJoin::Round, 4.0, 1e-9);
    EXPECT_EQ(flat_pen_test::invariant_violation(o), "");
    EXPECT_GT(o.vertices.size(), 3u);
    EXPECT_LE(o.vertices.size(), 3u * (1 + 1024));
}

// ---- Travel and cap information ----------------------------------------------------------

TEST(TravelUntilTolerance, StraightCurvedAndPointCurves) {
    const renderer::CubicCurve straight(corner({0, 0}), corner({100, 0}));
    // A straight curve is expected to yield exactly 1 − 2^−17, compared with EXPECT_EQ and no
    // tolerance.
    EXPECT_EQ(renderer::travel_until_tolerance(straight, 10.0, 0.01), 1.0 - std::ldexp(1.0, -17));

    const renderer::CubicCurve bend(PathVertex2{{0, 0}, {0, 0}, {55, 0}}, PathVertex2{{100, 100}, {100, 45}, {100, 100}});
    const double coarse = renderer::travel_until_tolerance(bend, 10.0, 1.0);
    // A tighter tolerance must allow less travel along the bend than a coarse one, and both must
    // stay below 1.
    const double fine = renderer::travel_until_tolerance(bend, 10.0, 0.01);
    EXPECT_GT(fine, 0.0);
    EXPECT_LT(fine, coarse);
    EXPECT_LT(coarse, 1.0);

    const renderer::CubicCurve point(corner({3, 3}), corner({3, 3}));
    // A curve that never leaves its point has no travel: NaN.
    EXPECT_TRUE(std::isnan(renderer::travel_until_tolerance(point, 10.0, 0.01)));
}

TEST(TryGetStartLineCapInfo, SlopesFollowTheBend) {
    const PathVertex2 a = corner({0, 0});
    const PathVertex2 b = corner({100, 0});
    // Start and end at the same vertex give no cap information.
    EXPECT_FALSE(renderer::try_get_start_line_cap_info(5, 1, a, a, 0.01, 0).has_value());

    const auto flat = renderer::try_get_start_line_cap_info(5, 0, a, b, 0.01, 0);
    ASSERT_TRUE(flat.has_value());
    expect_near(flat->point, {0, 0});
    expect_near(flat->direction, {-1, 0});
    EXPECT_EQ(flat->half_width, 5);
    EXPECT_EQ(flat->positive_side_slope, 0);
    EXPECT_EQ(flat->negative_side_slope, 0);

    // Second argument 0.5 on a straight piece makes both side slopes exactly 0.5.
    const auto straight = renderer::try_get_start_line_cap_info(5, 0.5, a, b, 0.01, 0);
    ASSERT_TRUE(straight.has_value());
    EXPECT_NEAR(straight->positive_side_slope, 0.5, 1e-12);
    EXPECT_NEAR(straight->negative_side_slope, 0.5, 1e-12);

    // Turning left (towards +y): the left edge, on the negative side of the backwards
    // direction, is the inner and shorter one.
    const PathVertex2 bend_start{{0, 0}, {0, 0}, {55, 0}};
    const PathVertex2 bend_end{{100, 100}, {100, 45}, {100, 100}};
    const auto bent = renderer::try_get_start_line_cap_info(20, 0.5, bend_start, bend_end, 0.01, 0);
    ASSERT_TRUE(bent.has_value());
    // The bend makes the negative side slope larger than 0.5 and the positive one smaller, though
    // still above zero.
    EXPECT_GT(bent->negative_side_slope, 0.5);
    EXPECT_LT(bent->positive_side_slope, 0.5);
    EXPECT_GT(bent->positive_side_slope, 0.0);
}

TEST(LineCapInfoOfAPiece, StartAndEndOfATaperedStraightPiece) {
    const std::vector<PathVertex2> path = {corner({0, 0}), corner({0, 0}), corner({100, 0})};
    const std::vector<PathVertex2> profile = {corner({0, 10}), corner({100, 20})};  // x already in pixels
    // The width grows from 10 to 20 over 100 pixels, a slope of 0.1. The start looks backwards, so
    // there it shrinks: −0.1.
    const LineCapInfo start = renderer::get_start_line_cap_info(path, profile, 0.005);
    expect_near(start.point, {0, 0});
    expect_near(start.direction, {-1, 0});
    EXPECT_EQ(start.half_width, 10);
    EXPECT_NEAR(start.positive_side_slope, -0.1, 1e-12);
    EXPECT_NEAR(start.negative_side_slope, -0.1, 1e-12);

    const LineCapInfo end = renderer::get_end_line_cap_info(path, profile, 0.01);
    expect_near(end.point, {100, 0});
    expect_near(end.direction, {1, 0});
    EXPECT_EQ(end.half_width, 20);
    EXPECT_NEAR(end.positive_side_slope, 0.1, 1e-12);
    EXPECT_NEAR(end.negative_side_slope, 0.1, 1e-12);

    const std::vector<PathVertex2> point = {corner({4, 4}), corner({4, 4})};
    // A path that is a single point gives NaN in every field.
    const LineCapInfo none = renderer::get_start_line_cap_info(point, profile, 0.01);
    EXPECT_TRUE(std::isnan(none.point.x) && std::isnan(none.direction.y) && std::isnan(none.half_width) &&
                std::isnan(none.positive_side_slope) && std::isnan(none.negative_side_slope));
    EXPECT_TRUE(std::isnan(renderer::get_end_line_cap_info(point, profile, 0.01).direction.x));
}

// Random and hostile end information: every operation terminates with whole, finite
// triangles that name an existing patch, and a bounded count of them.
TEST(CapsAndJoins, FuzzedInformationKeepsTheInvariants) {
    // A fixed seed replays the same 3000 cases, so a failure can be found again from its printed
    // case number.
    std::mt19937_64 rng(0xcafe);
    const double hostile[] = {0.0, -0.0, 1e-300, 1e-9, -1.0, -1.5, -2.0, 1e7, -1e7, 1e12, -1e12, 3.4e38, 1e300, kInf, -kInf, kNaN};
    std::uniform_real_distribution<double> usual(-3.0, 3.0);
    // About 20% of values are replaced by an entry of the hostile table, including zeros of both
    // signs, huge values, infinities and NaN.
    const auto value = [&](double x) { return rng() % 100 < 20 ? hostile[rng() % std::size(hostile)] : x; };
    const auto info = [&] {
        const double angle = usual(rng) * kPi;
        return LineCapInfo{{value(usual(rng) * 100), value(usual(rng) * 100)},
                           {value(std::cos(angle)), value(std::sin(angle))},
                           value(std::abs(usual(rng)) * 10),
                           value(usual(rng)),
                           value(usual(rng))};
    };
    for (int n = 0; n < 3000; ++n) {
        const LineCapInfo a = info();
        LineCapInfo b = info();
        // Half the joins share one corner point, as real joins do; the rest test points that do
        // not meet.
        if (rng() % 2) b.point = a.point;  // joins meet at one corner
        const double t = value(0.5), limit = value(1.0 + std::abs(usual(rng))), tolerance = value(0.01);
        Output out;
        // n % 5 picks the operation: 0 a projecting cap, 1 a round cap, and 2 to 4 a join whose
        // LineJoin value is n % 5 − 1.
        switch (n % 5) {
            case 0: renderer::triangulate_line_projecting_cap(a, t, limit, out.vertices, out.patches); break;
            case 1: renderer::triangulate_line_round_cap(a, t, limit, tolerance, out.vertices, out.patches); break;
            default:
                renderer::triangulate_line_line_join(a, b, t, static_cast<LineJoin>(n % 5 - 1), limit, tolerance,
                                                     out.vertices, out.patches);
        }
        ASSERT_EQ(flat_pen_test::invariant_violation(out), "") << "case " << n;
        ASSERT_LE(out.patches.size(), 1u) << "case " << n;
        // The allowed count is 3·(2 + 1024): room for two triangles beyond the 1024-step limit.
        ASSERT_LE(out.vertices.size(), 3u * (2 + 1024)) << "case " << n;
    }
}

}  // namespace
