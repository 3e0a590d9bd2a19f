#include "flat_pen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "curve.hpp"
#include "flat_pen_output.hpp"
#include "stroke_corpus.hpp"

namespace {

using glm::dvec2;
using renderer::BilinearPatch;
using renderer::LineCap;
using renderer::LineJoin;
using renderer::LineVertex;
using renderer::PathVertex2;
using renderer::TrimmedPath2;
using namespace flat_pen_test;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.14159265358979323846;

// ---- Patches of a piece --------------------------------------------------------------

TEST(TriangulateLine, StraightStretchGivesTheExactPatch) {
    const Output out = triangulate(polyline_piece({{0, 0}, {2, 0}}), linear_profile(1, 1));
    ASSERT_EQ(out.patches.size(), 1u);
    ASSERT_EQ(out.vertices.size(), 6u);
    const BilinearPatch& p = out.patches[0];
    EXPECT_EQ(p.c0, glm::vec2(0, -1));
    EXPECT_EQ(p.c1, glm::vec2(0, 2));
    EXPECT_EQ(p.c2, glm::vec2(2, 0));
    EXPECT_EQ(p.c3, glm::vec2(0, 0));
    EXPECT_EQ(p.c4, -4.0f);
    EXPECT_EQ(p.c5, 0.0f);
    EXPECT_EQ(p.t0, 0.0f);
    EXPECT_EQ(p.t1, 1.0f);
    EXPECT_NEAR(triangle_area(out.vertices), 2.2 * 2.2, 1e-5);
}

struct AreaCase {
    const char* name;
    double start_half_width, end_half_width;
    LineCap cap;
    double area;
};

TEST(TriangulateLine, CoveredAreaOfAStraightStroke) {
    // Length 200, width 40: the band alone, a taper (half), projecting caps (one half-width
    // square each side of each end) and round caps (a disc in all).
    const AreaCase cases[] = {
        {"butt", 20, 20, LineCap::Butt, 8000.0},
        {"taper to nothing", 20, 0, LineCap::Butt, 4000.0},
        {"taper from nothing", 0, 20, LineCap::Butt, 4000.0},
        {"projecting", 20, 20, LineCap::Projecting, 8000.0 + 2 * 40.0 * 20.0},
        {"round", 20, 20, LineCap::Round, 8000.0 + kPi * 20.0 * 20.0},
        // The caps continue the flaring edges: half-width 20 → 21 beyond the start, 10 → 9.5
        // beyond the end.
        {"projecting on a taper", 20, 10, LineCap::Projecting, 6000.0 + 20.0 * 41.0 + 10.0 * 19.5},
    };
    for (const AreaCase& c : cases) {
        SCOPED_TRACE(c.name);
        Style style;
        style.cap = c.cap;
        const Output out = triangulate(polyline_piece({{100, 50}, {300, 50}}), linear_profile(c.start_half_width, c.end_half_width), style);
        EXPECT_EQ(invariant_violation(out), "");
        const coverage::PatchCoverage cov = measure(out);
        EXPECT_NEAR(cov.drawn.area, c.area, c.area * 0.003);
        EXPECT_EQ(cov.bad_patch_indices, 0u);
        EXPECT_NEAR(cov.uncovered_patch_area, 0.0, 1e-9) << "a patch reaches outside its triangles";
    }
}

TEST(TriangulateLine, GradientFollowsArcLengthAndCapsTakeTheEnds) {
    TrimmedPath2 piece = polyline_piece({{0, 0}, {50, 0}, {50, 150}});
    piece.gradient_start = 0.2;
    piece.gradient_end = 0.6;
    Style style;
    style.cap = LineCap::Projecting;
    style.join = LineJoin::Bevel;
    const Output out = triangulate(piece, linear_profile(5, 5), style);
    ASSERT_EQ(invariant_violation(out), "");
    ASSERT_GE(out.patches.size(), 4u);
    // Start cap, bands (the corner at a quarter of the length), end cap.
    EXPECT_TRUE(is_big_patch(out.patches.front()));
    EXPECT_FLOAT_EQ(out.patches.front().t0, 0.2f);
    EXPECT_TRUE(is_big_patch(out.patches.back()));
    EXPECT_FLOAT_EQ(out.patches.back().t0, 0.6f);
    float last = 0.2f;
    for (std::size_t i = 1; i + 1 < out.patches.size(); ++i) {
        const BilinearPatch& p = out.patches[i];
        EXPECT_FLOAT_EQ(p.t0, last);
        last = p.t1;
        // The band between the corner's two normals sits at exactly a quarter of the length.
        if (p.t0 == p.t1) {
            EXPECT_FLOAT_EQ(p.t0, 0.3f);
        }
    }
    EXPECT_FLOAT_EQ(last, 0.6f);
}

// The offset edges at ± the largest half-width, not at half of it, must stay within the
// path tolerance of the true offset curves.
TEST(TriangulateLine, BothOffsetEdgesStayWithinThePathTolerance) {
    TrimmedPath2 piece;
    piece.vertices = {{{0, 0}, {0, 0}, {120, 0}}, {{200, 160}, {200, 40}, {200, 160}}};
    piece.gradient_end = 1.0;
    const double half_width = 80.0;
    Style style;
    style.path_tolerance = 0.05;
    const Output out = triangulate(piece, linear_profile(half_width, half_width), style);
    ASSERT_EQ(invariant_violation(out), "");

    // Edges of the band: p00→p10 on the right of the centre line, p01→p11 on the left.
    struct Edge { dvec2 a, b; };
    std::vector<Edge> right, left;
    for (const BilinearPatch& p : out.patches) {
        const dvec2 c0(p.c0), c1(p.c1), c2(p.c2), c3(p.c3);
        right.push_back({c0, c0 + c2});
        left.push_back({c0 + c1, c0 + c1 + c2 + c3});
    }
    const auto distance_to = [](const std::vector<Edge>& edges, dvec2 p) {
        double best = kInf;
        for (const Edge& e : edges) {
            const dvec2 ab = e.b - e.a;
            const double t = std::clamp(glm::dot(p - e.a, ab) / glm::dot(ab, ab), 0.0, 1.0);
            best = std::min(best, glm::length(e.a + t * ab - p));
        }
        return best;
    };
    const renderer::CubicCurve curve(piece.vertices[0], piece.vertices[1]);
    double worst = 0.0;
    for (int k = 0; k <= 4000; ++k) {
        const double t = k / 4000.0;
        const dvec2 n = renderer::perp(glm::normalize(curve.derivative(t)));
        worst = std::max(worst, distance_to(right, curve.evaluate(t) - half_width * n));
        worst = std::max(worst, distance_to(left, curve.evaluate(t) + half_width * n));
    }
    // A little room for the corners' rounding to single precision.
    EXPECT_LE(worst, style.path_tolerance + 0.002);
}

// A closed square centre line of side 100, half-width 10, drawn as one whole closed piece:
// the ring's area is 120² − 80², less what each of the four corners leaves out.
TEST(TriangulateLine, ClosedPieceJoinsAtEveryCornerAndAtTheSeam) {
    TrimmedPath2 piece = polyline_piece({{50, 50}, {150, 50}, {150, 150}, {50, 150}, {50, 50}});
    piece.vertex_before_start = piece.vertices[3];
    piece.joined_at_end = true;
    const struct {
        LineJoin join;
        double area;
    } cases[] = {
        {LineJoin::Miter, 8000.0},
        {LineJoin::Bevel, 8000.0 - 4 * 50.0},
        {LineJoin::Round, 8000.0 - 4 * (100.0 - kPi * 100.0 / 4.0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.join));
        Style style;
        style.cap = LineCap::Projecting;  // must not appear: the piece has no open end
        style.join = c.join;
        const Output out = triangulate(piece, linear_profile(10, 10), style);
        ASSERT_EQ(invariant_violation(out), "");
        EXPECT_NEAR(measure(out).drawn.area, c.area, c.area * 0.003);

        // A repeated first vertex (a zero-length first segment) leaves the seam's join to
        // the first segment that has a direction.
        TrimmedPath2 repeated = piece;
        repeated.vertices.insert(repeated.vertices.begin(), repeated.vertices.front());
        const Output again = triangulate(repeated, linear_profile(10, 10), style);
        ASSERT_EQ(invariant_violation(again), "");
        EXPECT_NEAR(measure(again).drawn.area, c.area, c.area * 0.003) << "repeated first vertex";
    }
}

// A piece cut across the seam of a closed path ends elsewhere; its bevel at the seam takes
// the normal of the segment arriving from vertex_before_start.
TEST(TriangulateLine, SeamBevelOfAPieceCutAcrossTheSeam) {
    TrimmedPath2 open = polyline_piece({{50, 50}, {150, 50}});
    TrimmedPath2 seamed = open;
    seamed.vertex_before_start = flat_pen_test::corner({50, 150});  // arriving downwards (−y) at (50, 50)
    Style style;
    style.join = LineJoin::Bevel;
    const double plain = measure(triangulate(open, linear_profile(10, 10), style)).drawn.area;
    const Output out = triangulate(seamed, linear_profile(10, 10), style);
    ASSERT_EQ(invariant_violation(out), "");
    // The bow-tie adds the outer bevel triangle (legs of one half-width) outside the band.
    EXPECT_NEAR(measure(out).drawn.area - plain, 50.0, 1.5);
}

// Regression: a zero-length segment flattens to nothing and shares its start index with the
// next segment; every later corner must still get its join.
TEST(TriangulateLine, CornersAfterAZeroLengthSegmentKeepTheirJoins) {
    const std::vector<dvec2> with_duplicate = {{0, 0}, {100, 0}, {100, 0}, {100, 100}, {200, 100}};
    const std::vector<dvec2> without = {{0, 0}, {100, 0}, {100, 100}, {200, 100}};
    Style style;
    style.join = LineJoin::Miter;
    const Output a = triangulate(polyline_piece(with_duplicate), linear_profile(10, 10), style);
    const Output b = triangulate(polyline_piece(without), linear_profile(10, 10), style);
    ASSERT_EQ(invariant_violation(a), "");
    const auto joins = [](const Output& o) { return std::count_if(o.patches.begin(), o.patches.end(), is_big_patch); };
    EXPECT_EQ(joins(b), 2);
    EXPECT_EQ(joins(a), 2);
    EXPECT_NEAR(measure(a).drawn.area, measure(b).drawn.area, 1.0);
}

// ---- Degenerate and hostile pieces ---------------------------------------------------

struct NothingCase {
    const char* name;
    TrimmedPath2 piece;
    std::vector<PathVertex2> profile;
    double path_tolerance = 0.01;
};

TEST(TriangulateLine, DegenerateOrNonFiniteInputDrawsNothing) {
    const auto piece = [](std::vector<dvec2> pts) { return polyline_piece(pts); };
    TrimmedPath2 nan_handle = piece({{0, 0}, {10, 0}});
    nan_handle.vertices[0].out.x = kNaN;
    TrimmedPath2 nan_gradient = piece({{0, 0}, {10, 0}});
    nan_gradient.gradient_end = kNaN;
    TrimmedPath2 nan_before = piece({{0, 0}, {10, 0}});
    nan_before.vertex_before_start = flat_pen_test::corner({kNaN, 0});
    const NothingCase cases[] = {
        {"one vertex", piece({{0, 0}}), linear_profile(5, 5)},
        {"a point", piece({{3, 3}, {3, 3}}), linear_profile(5, 5)},
        {"a point repeated", piece({{3, 3}, {3, 3}, {3, 3}}), linear_profile(5, 5)},
        {"one profile point", piece({{0, 0}, {10, 0}}), {flat_pen_test::corner({0, 5})}},
        {"infinite coordinate", piece({{0, 0}, {kInf, 0}}), linear_profile(5, 5)},
        {"NaN handle", nan_handle, linear_profile(5, 5)},
        {"infinite width", piece({{0, 0}, {10, 0}}), linear_profile(kInf, kInf)},
        {"NaN width", piece({{0, 0}, {10, 0}}), linear_profile(kNaN, 5)},
        {"NaN gradient", nan_gradient, linear_profile(5, 5)},
        {"NaN vertex before start", nan_before, linear_profile(5, 5)},
        {"zero tolerance", piece({{0, 0}, {10, 0}}), linear_profile(5, 5), 0.0},
        {"NaN tolerance", piece({{0, 0}, {10, 0}}), linear_profile(5, 5), kNaN},
    };
    for (const NothingCase& c : cases) {
        for (LineCap cap : {LineCap::Round, LineCap::Projecting, LineCap::Butt}) {
            SCOPED_TRACE(testing::Message() << c.name << ", cap " << static_cast<int>(cap));
            Style style;
            style.cap = cap;
            style.path_tolerance = c.path_tolerance;
            const Output out = triangulate(c.piece, c.profile, style);
            EXPECT_TRUE(out.vertices.empty());
            EXPECT_TRUE(out.patches.empty());
        }
    }
}

TEST(TriangulateLine, HugeWidthsStayFiniteAndBounded) {
    for (double half_width : {1e21, 3.4e38, 1e300}) {
        for (LineCap cap : {LineCap::Round, LineCap::Projecting, LineCap::Butt}) {
            SCOPED_TRACE(testing::Message() << half_width << ", cap " << static_cast<int>(cap));
            TrimmedPath2 piece;
            piece.vertices = {{{0, 0}, {0, 0}, {50, 80}}, {{100, 0}, {90, -70}, {100, 0}}};
            Style style;
            style.cap = cap;
            const Output out = triangulate(piece, linear_profile(half_width, half_width), style);
            EXPECT_EQ(invariant_violation(out), "");
            EXPECT_LT(out.patches.size(), 100000u);
        }
    }
}

// ---- Hard cases from other renderers ---------------------------------------------------

struct StrokeRun {
    std::size_t vertices = 0;
    std::size_t patches = 0;
};

StrokeRun run_corpus_case(const CorpusCase& c, LineCap cap, LineJoin join, std::string& violation) {
    TrimmedPath2 piece;
    piece.vertices = corpus_path_vertices(c);
    piece.gradient_end = 1.0;
    if (c.closed && piece.vertices.size() >= 3) {
        piece.vertex_before_start = piece.vertices[piece.vertices.size() - 2];
        piece.joined_at_end = true;
    }
    // The render step hands the pen half of the (non-negative) stroke width.
    const double half_width = std::isnan(c.width) ? c.width : std::max(c.width, 0.0) * 0.5;
    Style style;
    style.cap = cap;
    style.join = join;
    style.cap_limit = std::max(1.0, c.miter_limit.value_or(4.0));
    style.join_limit = style.cap_limit;
    style.path_tolerance = std::max(0.01, c.tolerance.value_or(0.01));
    const Output out = triangulate(piece, linear_profile(half_width, half_width), style);
    violation = invariant_violation(out);
    return {out.vertices.size(), out.patches.size()};
}

TEST(TriangulateLine, HardStrokeCorpusWithEveryCapAndJoin) {
    const std::vector<CorpusCase> cases = load_stroke_corpus(std::string(ZARNIC_CORPUS_DIR) + "/hard-strokes.json");
    ASSERT_EQ(cases.size(), 100u);
    for (const CorpusCase& c : cases) {
        for (LineCap cap : {LineCap::Round, LineCap::Projecting, LineCap::Butt}) {
            for (LineJoin join : {LineJoin::Miter, LineJoin::Round, LineJoin::Bevel}) {
                std::string violation;
                const StrokeRun run = run_corpus_case(c, cap, join, violation);
                EXPECT_EQ(violation, "") << c.name << " cap " << int(cap) << " join " << int(join);
                // Bounded output: the hardest case here needs well under a thousand patches.
                EXPECT_LT(run.patches, 4096u) << c.name;
                EXPECT_LT(run.vertices, 65536u) << c.name;
            }
        }
    }
}

// Random and hostile pieces: the output keeps its invariants whatever comes in.
TEST(TriangulateLine, FuzzedPiecesKeepTheInvariants) {
    std::mt19937_64 rng(0x5eed);
    const double hostile[] = {0.0, -0.0, 1e-300, -1e-300, 1e-12, 1e8, -1e8, 1e21, 3.4e38, 1e300, kInf, -kInf, kNaN};
    std::uniform_real_distribution<double> coordinate(-500.0, 500.0);
    std::uniform_int_distribution<int> pick(0, 99);
    const auto value = [&](double usual) {
        return pick(rng) < 4 ? hostile[rng() % std::size(hostile)] : usual;
    };
    constexpr int kPieces = 600;
    for (int n = 0; n < kPieces; ++n) {
        TrimmedPath2 piece;
        const int count = 1 + static_cast<int>(rng() % 6);
        dvec2 last(coordinate(rng), coordinate(rng));
        for (int i = 0; i < count; ++i) {
            // Coincident points and handles on their points are common in real paths.
            const dvec2 p = pick(rng) < 15 ? last : dvec2(value(coordinate(rng)), value(coordinate(rng)));
            const dvec2 in = pick(rng) < 30 ? p : dvec2(value(coordinate(rng)), coordinate(rng));
            const dvec2 out = pick(rng) < 30 ? p : dvec2(coordinate(rng), value(coordinate(rng)));
            piece.vertices.push_back({p, in, out});
            last = p;
        }
        if (pick(rng) < 25 && count >= 2) {
            piece.vertex_before_start = PathVertex2{{coordinate(rng), coordinate(rng)}, {coordinate(rng), coordinate(rng)},
                                                    {coordinate(rng), coordinate(rng)}};
            piece.joined_at_end = pick(rng) < 50;
        }
        piece.gradient_start = value(0.0);
        piece.gradient_end = 1.0;
        std::vector<PathVertex2> profile;
        const int points = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < points; ++i) {
            const double x = points == 1 ? 0.0 : double(i) / (points - 1);
            const double y = value(std::abs(coordinate(rng)) * 0.1);
            profile.push_back({{x, y}, {x - 0.1, value(y)}, {x + 0.1, value(y)}});
        }
        Style style;
        style.cap = static_cast<LineCap>(1 + rng() % 3);
        style.join = static_cast<LineJoin>(1 + rng() % 3);
        style.cap_limit = value(1.0 + double(rng() % 5));
        style.join_limit = value(1.0 + double(rng() % 5));
        style.path_tolerance = pick(rng) < 5 ? value(0.01) : 0.01;
        const Output out = triangulate(piece, profile, style);
        ASSERT_EQ(invariant_violation(out), "") << "piece " << n;
        ASSERT_LT(out.patches.size(), 2000000u) << "piece " << n;
    }
}

}  // namespace
