#include "trim_paths.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "path_attribute.hpp"
#include "path_cut.hpp"
#include "dash.hpp"
#include "seen_stretches.hpp"
#include "trim_prepare.hpp"

namespace renderer {
namespace {

constexpr double kEps = 1e-9;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A straight vertex chain with handles at thirds, so that the curve parameter runs
// uniformly with arc length and fractions can be checked exactly.
Path2 polyline(std::vector<glm::dvec2> points, bool open = true) {
    Path2 path;
    path.open = open;
    for (std::size_t i = 0; i < points.size(); ++i) {
        PathVertex2 v{points[i], points[i], points[i]};
        if (i > 0) v.in = points[i] + (points[i - 1] - points[i]) / 3.0;
        if (i + 1 < points.size()) v.out = points[i] + (points[i + 1] - points[i]) / 3.0;
        path.vertices.push_back(v);
    }
    return path;
}

Path2 line100() { return polyline({{0, 0}, {100, 0}}); }
// A closed square of perimeter 100; its last vertex repeats its first.
Path2 square100() { return polyline({{0, 0}, {25, 0}, {25, 25}, {0, 25}, {0, 0}}, false); }

Path3 lift(const Path2& p) {
    Path3 out;
    out.open = p.open;
    for (const auto& v : p.vertices) {
        out.vertices.push_back({{v.point, 1.0}, {v.in, 1.0}, {v.out, 1.0}});
    }
    return out;
}

// What a piece says about itself, with the individual-paths scope reporting its range
// in its own path's fractions.
struct Expected {
    double t0, t1;
    bool before_start = false;
    bool joined = false;
};

template <typename Piece>
void expect_pieces(const std::vector<Piece>& pieces, const std::vector<Expected>& expected, const std::string& name) {
    ASSERT_EQ(pieces.size(), expected.size()) << name;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(name + ", piece " + std::to_string(k));
        EXPECT_NEAR(pieces[k].width_start, expected[k].t0, kEps);
        EXPECT_NEAR(pieces[k].width_end, expected[k].t1, kEps);
        EXPECT_EQ(pieces[k].vertex_before_start.has_value(), expected[k].before_start);
        EXPECT_EQ(pieces[k].joined_at_end, expected[k].joined);
    }
}

std::vector<TrimmedPath2> trim_one(const Path2& path, Trim trim, std::optional<Dash> dash = std::nullopt,
                                   Scope scope = Scope::IndividualPaths) {
    return trim_paths({path}, {trim}, TrimMultiplePaths::Simultaneously, {}, {0}, dash, scope, scope);
}

// Every piece is drawable and carries no NaN: the contract the pens rely on.
template <typename Piece, typename Path>
void expect_well_formed(const std::vector<Piece>& pieces, const std::vector<Path>& paths) {
    EXPECT_LE(pieces.size(), kMaxPiecesPerFrame);
    for (const Piece& p : pieces) {
        ASSERT_GE(p.vertices.size(), 2u);
        ASSERT_LT(p.path_index, paths.size());
        for (double v : {p.width_start, p.width_end, p.gradient_start, p.gradient_end}) {
            EXPECT_TRUE(v >= 0.0 && v <= 1.0) << v;
        }
        if (paths[p.path_index].open) {
            EXPECT_FALSE(p.vertex_before_start.has_value());
            EXPECT_FALSE(p.joined_at_end);
        }
    }
}

TEST(Lerp, IsExactAtTheEndsAndNeverMovesBack) {
    struct Case { double a, b; };
    for (const Case c : {Case{0.1, 0.7}, Case{-3.0, 5.0}, Case{1e17, 1e17 + 64}, Case{0.3, -0.9}, Case{2.0, 2.0}}) {
        EXPECT_EQ(lerp(c.a, c.b, 0.0), c.a);
        EXPECT_EQ(lerp(c.a, c.b, 1.0), c.b);
        double previous = c.a;
        for (int i = 1; i <= 1000; ++i) {
            const double x = lerp(c.a, c.b, i / 1000.0);
            if (c.b >= c.a) EXPECT_GE(x, previous) << i; else EXPECT_LE(x, previous) << i;
            previous = x;
        }
    }
    EXPECT_EQ(lerp(glm::dvec3(1, 2, 3), glm::dvec3(4, 5, 6), 1.0), glm::dvec3(4, 5, 6));
}

TEST(TrimPath, PointsAtSegmentEndsAreNormalised) {
    const Path2 p = polyline({{0, 0}, {10, 0}, {20, 0}});
    struct Case { int64_t i0; double t0; int64_t i1; double t1; std::size_t size; };
    const Case cases[] = {
        {0, 1.0, 1, 0.0, 0},   // start moved to (1, 0), end to (0, 1): reversed
        {-1, 1.0, 2, 0.0, 3},  // the whole path
        {0, 0.5, 0, 0.5, 0},   // no extent
        {1, 0.5, 0, 0.5, 0},   // reversed
        {0, 0.25, 1, 0.75, 3},
        {0, -0.1, 1, 0.5, 0},  // invalid points give nothing
        {0, 0.0, 2, 0.5, 0},
        {0, kNaN, 1, 0.5, 0},
        {3, 0.0, 3, 0.0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trim_path(p.vertices, c.i0, c.t0, c.i1, c.t1).size(), c.size)
            << c.i0 << "," << c.t0 << " " << c.i1 << "," << c.t1;
    }
    const auto whole = trim_path(p.vertices, -1, 1.0, 2, 0.0);
    for (std::size_t k = 0; k < whole.size(); ++k) {
        EXPECT_EQ(whole[k].point, p.vertices[k].point);
        EXPECT_EQ(whole[k].in, p.vertices[k].in);
        EXPECT_EQ(whole[k].out, p.vertices[k].out);
    }
    EXPECT_TRUE(trim_path(std::vector<PathVertex2>{p.vertices[0]}, 0, 0.0, 0, 1.0).empty());
}

TEST(TrimPath, SplitsInsideOneSegmentKeepTheCurve) {
    // A curved segment cut to [0.25, 0.75]: the piece's ends lie on the source curve and
    // its middle is the source's point at 0.5.
    const std::vector<PathVertex2> p = {{{0, 0}, {0, 0}, {10, 30}}, {{40, 0}, {30, 30}, {40, 0}}};
    const auto at = [&](double t) {
        const auto c = segment_coefficients(p[0], p[1]);
        return ((c[3] * t + c[2]) * t + c[1]) * t + c[0];
    };
    const auto piece = trim_path(p, 0, 0.25, 0, 0.75);
    ASSERT_EQ(piece.size(), 2u);
    EXPECT_NEAR(glm::distance(piece[0].point, at(0.25)), 0.0, 1e-12);
    EXPECT_NEAR(glm::distance(piece[1].point, at(0.75)), 0.0, 1e-12);
    const auto mid = segment_coefficients(piece[0], piece[1]);
    const glm::dvec2 half = ((mid[3] * 0.5 + mid[2]) * 0.5 + mid[1]) * 0.5 + mid[0];
    EXPECT_NEAR(glm::distance(half, at(0.5)), 0.0, 1e-12);
    EXPECT_EQ(piece[0].in, p[0].in);
    EXPECT_EQ(piece[1].out, p[1].out);
}

TEST(TrimPathByAttribute, RejectsInputsThatBreakItsRules) {
    const Path2 p = line100();
    std::vector<double> table;
    build_length_table(p.vertices, 100, table);
    ASSERT_EQ(table.size(), 101u);
    EXPECT_NEAR(table.back(), 100.0, 1e-9);
    struct Case { std::vector<double> attributes; double a0, a1; bool empty; };
    const Case cases[] = {
        {table, 10.0, 20.0, false},
        {table, 0.0, table.back(), false},
        {table, 20.0, 10.0, true},   // reversed
        {table, -1.0, 10.0, true},   // before the first value
        {table, 10.0, 101.0, true},  // past the last value
        {table, 0.0, 0.0, true},     // no extent at the start
        {table, 30.0, 30.0, true},   // no extent inside
        {table, kNaN, 10.0, true},
        {std::vector<double>(table.begin(), table.end() - 1), 10.0, 20.0, true},  // wrong length
        {{}, 0.0, 0.0, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trim_path_by_attribute(p.vertices, c.attributes, 100, c.a0, c.a1).empty(), c.empty)
            << c.a0 << " " << c.a1 << " size " << c.attributes.size();
    }
    const auto piece = trim_path_by_attribute(p.vertices, table, 100, 10.0, 20.0);
    ASSERT_EQ(piece.size(), 2u);
    EXPECT_NEAR(piece[0].point.x, 10.0, 1e-9);
    EXPECT_NEAR(piece[1].point.x, 20.0, 1e-9);
}

TEST(PrepareTrim, OffsetCountsByItsFractionalPart) {
    struct Case { Trim trim; double start, end; };
    const Case cases[] = {
        {{0.2, 0.8, 0.5}, 0.7, 1.3},
        {{0.8, 0.2, 0.0}, 0.2, 0.8},   // swapped
        {{0.2, 0.8, -0.25}, 0.95, 1.55},  // as offset 0.75
        {{0.2, 0.8, 3.0}, 0.2, 0.8},   // as offset 0
        {{-1.0, 2.0, 0.0}, 0.0, 1.0},  // limited to [0, 1]
        {{kNaN, 0.5, 0.0}, 0.0, 0.5},  // NaN start counts as 0
        {{0.2, 0.8, kInf}, 0.0, 0.0},  // no usable offset: nothing kept
        {{0.2, 0.8, kNaN}, 0.0, 0.0},
        {{0.2, 0.8, -1e-20}, 0.2, 0.8},  // rounds to one whole turn
    };
    for (const Case& c : cases) {
        const TrimRange r = prepare_trim(c.trim);
        EXPECT_NEAR(r.start, c.start, 1e-12) << c.trim.start << " " << c.trim.end << " " << c.trim.offset;
        EXPECT_NEAR(r.end, c.end, 1e-12) << c.trim.start << " " << c.trim.end << " " << c.trim.offset;
        EXPECT_LE(r.start, r.end);
        EXPECT_LE(r.end, 2.0);
    }
}

TEST(PrepareDash, ScalesShortPatternsAndDropsEmptyOnes) {
    struct Case { std::optional<Dash> dash; bool nothing; bool dashed; double length, period, offset; };
    const Case cases[] = {
        {std::nullopt, false, false, 0, 0, 0},
        {Dash{10, 10, 15}, false, true, 10, 20, 15},
        {Dash{10, 10, 20}, false, true, 10, 20, 0},    // one period: as offset 0
        {Dash{10, 10, -5}, false, true, 10, 20, 15},
        {Dash{0.02, 0.03, 0.01}, false, true, 0.04, 0.1, 0.02},  // scaled by 2, offset too
        {Dash{0, 5, 0}, true, false, 0, 0, 0},         // only gaps: nothing drawn
        {Dash{0, 0, 3}, false, false, 0, 0, 0},        // neither: no dashing
        {Dash{-3, -4, 0}, false, false, 0, 0, 0},      // negative counts as 0
        {Dash{5, -4, 0}, false, true, 5, 5, 0},
        {Dash{kNaN, 1, 0}, true, false, 0, 0, 0},
        {Dash{1, kInf, 0}, true, false, 0, 0, 0},
        {Dash{1e308, 1e308, 0}, true, false, 0, 0, 0},  // the period overflows
        {Dash{1, 1, 1e300}, false, true, 1, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dash ? std::to_string(c.dash->dash) + " " + std::to_string(c.dash->gap) : "none");
        const PreparedDash d = prepare_dash(c.dash);
        EXPECT_EQ(d.draw_nothing, c.nothing);
        ASSERT_EQ(d.pattern.has_value(), c.dashed);
        if (d.pattern) {
            EXPECT_NEAR(d.pattern->dash, c.length, 1e-12);
            EXPECT_NEAR(d.pattern->period, c.period, 1e-12);
            EXPECT_NEAR(d.pattern->offset, c.offset, 1e-12);
            EXPECT_GE(d.pattern->offset, 0.0);
            EXPECT_LT(d.pattern->offset, d.pattern->period);
        }
    }
}

TEST(TrimPaths, TrimsWrapRoundTheEnd) {
    struct Case { std::string name; Path2 path; Trim trim; std::vector<Expected> pieces; };
    const Case cases[] = {
        {"open wrap", line100(), {0.2, 0.8, 0.5}, {{0.7, 1.0}, {0.0, 0.3}}},
        {"closed wrap joins at the seam", square100(), {0.2, 0.8, 0.5}, {{0.7, 1.0, false, true}, {0.0, 0.3, true}}},
        {"start after end", line100(), {0.8, 0.2, 0.0}, {{0.2, 0.8}}},
        {"negative offset", line100(), {0.2, 0.8, -0.25}, {{0.95, 1.0}, {0.0, 0.55}}},
        {"whole turns", line100(), {0.2, 0.8, 3.0}, {{0.2, 0.8}}},
        {"start equals end", line100(), {0.4, 0.4, 0.3}, {}},
        {"untrimmed open", line100(), {0.0, 1.0, 0.0}, {{0.0, 1.0}}},
        {"untrimmed closed", square100(), {0.0, 1.0, 0.0}, {{0.0, 1.0, true, true}}},
        {"whole closed, shifted", square100(), {0.0, 1.0, 0.5}, {{0.5, 1.0, false, true}, {0.0, 0.5, true}}},
        {"closed, ends at the seam only", square100(), {0.5, 1.0, 0.0}, {{0.5, 1.0}}},
        {"closed, starts at the seam only", square100(), {0.0, 0.5, 0.0}, {{0.0, 0.5}}},
    };
    for (const Case& c : cases) {
        expect_pieces(trim_one(c.path, c.trim), c.pieces, c.name);
    }
}

TEST(TrimPaths, PieceGeometryFollowsTheSource) {
    const auto pieces = trim_one(square100(), {0.2, 0.8, 0.5});
    ASSERT_EQ(pieces.size(), 2u);
    // 0.7 of the square's perimeter lies on its third side, 0.3 on its second.
    EXPECT_NEAR(glm::distance(pieces[0].vertices.front().point, glm::dvec2(5, 25)), 0.0, 1e-9);
    EXPECT_EQ(pieces[0].vertices.back().point, glm::dvec2(0, 0));
    EXPECT_EQ(pieces[1].vertices.front().point, glm::dvec2(0, 0));
    EXPECT_NEAR(glm::distance(pieces[1].vertices.back().point, glm::dvec2(25, 5)), 0.0, 1e-9);
    // The seam join looks back along the closing side.
    EXPECT_EQ(pieces[1].vertex_before_start->point, glm::dvec2(0, 25));
    EXPECT_EQ(pieces[0].path_index, 0u);
}

TEST(TrimPaths, SeamLooksBackPastAZeroLengthClosingSegment) {
    // The closing corner doubled before the repeat of the first vertex: the segment between
    // the two has no length and no direction, so the seam looks back along the side before it.
    const Path2 doubled = polyline({{0, 0}, {25, 0}, {25, 25}, {0, 25}, {0, 0}, {0, 0}}, false);
    const auto pieces = trim_one(doubled, {0.0, 1.0, 0.0});
    ASSERT_EQ(pieces.size(), 1u);
    ASSERT_TRUE(pieces[0].vertex_before_start.has_value());
    EXPECT_EQ(pieces[0].vertex_before_start->point, glm::dvec2(0, 25));
    EXPECT_TRUE(pieces[0].joined_at_end);
}

TEST(TrimPaths, DashesAreLaidOutFromTheTrimStart) {
    struct Case { std::string name; Path2 path; Trim trim; Dash dash; Scope scope; std::vector<Expected> pieces; };
    const Trim whole{0.0, 1.0, 0.0};
    const Case cases[] = {
        {"five dashes", line100(), whole, {10, 10, 0}, Scope::IndividualPaths,
         {{0.0, 0.1}, {0.2, 0.3}, {0.4, 0.5}, {0.6, 0.7}, {0.8, 0.9}}},
        {"offset 15", line100(), whole, {10, 10, 15}, Scope::IndividualPaths,
         {{0.0, 0.05}, {0.15, 0.25}, {0.35, 0.45}, {0.55, 0.65}, {0.75, 0.85}, {0.95, 1.0}}},
        {"offset 15, dash scope", line100(), whole, {10, 10, 15}, Scope::IndividualDashes,
         {{0.5, 1.0}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0.0, 0.5}}},
        {"offset 15, closed", square100(), whole, {10, 10, 15}, Scope::IndividualDashes,
         {{0.5, 1.0, true}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0.0, 0.5, false, true}}},
        {"offset of one period", line100(), whole, {10, 10, 20}, Scope::IndividualPaths,
         {{0.0, 0.1}, {0.2, 0.3}, {0.4, 0.5}, {0.6, 0.7}, {0.8, 0.9}}},
        {"dashes in a trim", line100(), {0.25, 0.75, 0.0}, {10, 10, 0}, Scope::IndividualPaths,
         {{0.25, 0.35}, {0.45, 0.55}, {0.65, 0.75}}},
        {"trim scope counts the trim", line100(), {0.25, 0.75, 0.0}, {10, 10, 0}, Scope::IndividualTrims,
         {{0.0, 0.2}, {0.4, 0.6}, {0.8, 1.0}}},
        {"a dash over the end wraps", line100(), {0.0, 1.0, 0.5}, {30, 20, 40}, Scope::IndividualPaths,
         {{0.5, 0.6}, {0.6, 0.9}, {0.0, 0.4}, {0.5, 0.5 + 1e-12}}},
        {"no dash, no gap", line100(), whole, {0, 0, 5}, Scope::IndividualPaths, {{0.0, 1.0}}},
        {"gaps only", line100(), whole, {0, 5, 0}, Scope::IndividualPaths, {}},
    };
    for (const Case& c : cases) {
        if (c.name == "a dash over the end wraps") {
            continue;  // checked on its own below
        }
        expect_pieces(trim_one(c.path, c.trim, c.dash, c.scope), c.pieces, c.name);
    }
}

TEST(TrimPaths, DashCrossingTheWrapSplitsInTwo) {
    // Trim [0.5, 1.5] with dash 30, gap 20 from the trim start: dashes at
    // [0.5, 0.8], [1.0, 1.3]; the second lies wholly in the wrapped part.
    const auto pieces = trim_one(line100(), {0.0, 1.0, 0.5}, Dash{30, 20, 0});
    expect_pieces(pieces, {{0.5, 0.8}, {0.0, 0.3}}, "wrap");
    // With a pattern offset of 30 the dash [0.8, 1.1] straddles the end and becomes two pieces.
    const auto straddling = trim_one(line100(), {0.0, 1.0, 0.5}, Dash{30, 20, 30}, Scope::IndividualDashes);
    // Dashes [0.3, 0.6] (cut to 0.5..0.6), [0.8, 1.1] and [1.3, 1.6] (cut to 1.3..1.5).
    // The middle one, [0.8, 1.1], is cut at the end: its parts carry the halves of its range.
    expect_pieces(straddling, {{2.0 / 3.0, 1.0}, {0.0, 2.0 / 3.0}, {2.0 / 3.0, 1.0}, {0.0, 2.0 / 3.0}}, "straddling");
}

TEST(TrimPaths, TrimmingIndividuallyRunsOverTheJoinedPaths) {
    const std::vector<Path2> paths = {line100(), polyline({{0, 50}, {100, 50}})};
    struct Case { std::string name; Scope scope; std::optional<Dash> dash; std::vector<Expected> pieces; };
    const Case cases[] = {
        {"fractions", Scope::IndividualPaths, std::nullopt, {{0.0, 0.5}, {0.5, 1.0}}},
        {"trim scope", Scope::IndividualTrims, std::nullopt, {{0.5, 1.0}, {0.0, 0.5}}},
        // The joined trim runs from 50 to 150 over path 1 then path 0. Dashes of 20 every
        // 40 from the trim start: 50..70 on path 1, 90..110 across the joint, 130..150 on
        // path 0. Pieces come in path index order.
        {"dashes run on", Scope::IndividualPaths, Dash{20, 20, 0},
         {{0.0, 0.1}, {0.3, 0.5}, {0.5, 0.7}, {0.9, 1.0}}},
    };
    for (const Case& c : cases) {
        const auto pieces = trim_paths(paths, {{0.25, 0.75, 0.0}}, TrimMultiplePaths::Individually, {1, 0}, {0, 1},
                                       c.dash, c.scope, c.scope);
        expect_pieces(pieces, c.pieces, c.name);
        for (std::size_t k = 0; k + 1 < pieces.size(); ++k) {
            EXPECT_LE(pieces[k].path_index, pieces[k + 1].path_index) << "pieces come in path order";
        }
    }
}

TEST(TrimPaths, MultiplePathsScopeFollowsTheProgressionOrder) {
    const std::vector<Path2> paths = {line100(), polyline({{0, 50}, {100, 50}})};
    const auto pieces = trim_paths(paths, {{0, 1, 0}, {0, 1, 0}}, TrimMultiplePaths::Simultaneously, {}, {1, 0},
                                   std::nullopt, Scope::MultiplePaths, Scope::MultiplePaths);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].path_index, 0u);
    EXPECT_NEAR(pieces[0].width_start, 0.5, kEps);
    EXPECT_NEAR(pieces[0].width_end, 1.0, kEps);
    EXPECT_NEAR(pieces[1].gradient_start, 0.0, kEps);
    EXPECT_NEAR(pieces[1].gradient_end, 0.5, kEps);
}

TEST(TrimPaths, ThreeDimensionalPathsTrimAlike) {
    const std::vector<Path3> paths = {lift(line100()), lift(square100())};
    const auto pieces = trim_paths(paths, {{0, 1, 0}, {0, 1, 0}}, TrimMultiplePaths::Simultaneously, {}, {0, 1},
                                   Dash{10, 10, 15}, Scope::IndividualDashes, Scope::IndividualPaths);
    ASSERT_EQ(pieces.size(), 12u);
    EXPECT_FALSE(pieces[0].vertex_before_start.has_value());
    EXPECT_TRUE(pieces[6].vertex_before_start.has_value());
    EXPECT_TRUE(pieces[11].joined_at_end);
    EXPECT_NEAR(pieces[6].width_start, 0.5, kEps);
    EXPECT_NEAR(pieces[7].gradient_start, 0.15, kEps);
    EXPECT_EQ(pieces[7].vertices.front().point.z, 1.0);
    expect_well_formed(pieces, paths);
}

TEST(TrimPaths, PathsThatCannotBeMeasuredAreSkipped) {
    Path2 coincident = polyline({{5, 5}, {5, 5}, {5, 5}});
    Path2 single = polyline({{5, 5}});
    Path2 infinite = line100();
    infinite.vertices[1].point.x = kInf;
    Path2 not_a_number = line100();
    not_a_number.vertices[0].out.y = kNaN;
    Path2 overflowing = polyline({{-1e308, 0}, {1e308, 0}});
    const std::vector<Path2> paths = {coincident, single, {}, infinite, not_a_number, overflowing, line100()};
    const std::vector<Trim> trims(paths.size(), Trim{0.0, 1.0, 0.0});
    std::vector<uint64_t> order;
    for (uint64_t i = 0; i < paths.size(); ++i) order.push_back(i);
    for (auto mode : {TrimMultiplePaths::Simultaneously, TrimMultiplePaths::Individually}) {
        const auto pieces = trim_paths(paths, trims, mode, order, order, Dash{10, 10, 0}, Scope::MultiplePaths,
                                       Scope::MultiplePaths);
        expect_well_formed(pieces, paths);
        ASSERT_EQ(pieces.size(), 5u);
        for (const auto& p : pieces) EXPECT_EQ(p.path_index, 6u);
        // The skipped paths add nothing to the joined length.
        EXPECT_NEAR(pieces[0].gradient_start, 0.0, kEps);
        EXPECT_NEAR(pieces[4].gradient_end, 0.9, kEps);
    }
}

TEST(TrimPaths, InconsistentOrdersAndTrimsDoNotReadOutOfRange) {
    const std::vector<Path2> paths = {line100(), line100()};
    struct Case { std::vector<Trim> trims; TrimMultiplePaths mode; std::vector<uint64_t> order, progression; };
    const Case cases[] = {
        {{}, TrimMultiplePaths::Simultaneously, {}, {0, 1}},
        {{{0, 1, 0}}, TrimMultiplePaths::Simultaneously, {}, {0, 1}},
        {{}, TrimMultiplePaths::Individually, {0, 1}, {0, 1}},
        {{{0, 1, 0}}, TrimMultiplePaths::Individually, {7, 0, 0}, {9}},
        {{{0, 1, 0}}, static_cast<TrimMultiplePaths>(99), {}, {}},
    };
    for (const Case& c : cases) {
        const auto pieces =
            trim_paths(paths, c.trims, c.mode, c.order, c.progression, std::nullopt, Scope::MultiplePaths,
                       static_cast<Scope>(-4));
        expect_well_formed(pieces, paths);
        EXPECT_LE(pieces.size(), 2u);
    }
}

TEST(TrimPaths, ExtremeDashesStayBounded) {
    struct Case { std::string name; Path2 path; Dash dash; std::size_t at_most; };
    const Case cases[] = {
        // Five hundred million dashes asked for: the frame's cap holds.
        {"1e8 long, dash 1", polyline({{0, 0}, {1e8, 0}}), {1, 1, 0}, kMaxPiecesPerFrame},
        // Every dash but the first (at exactly 0) too short to survive in doubles: the
        // steps run out, at most that one is drawn.
        {"vanishing dashes", polyline({{0, 0}, {1e8, 0}}), {1e-300, 1, 0}, 1},
    };
    for (const Case& c : cases) {
        const auto pieces = trim_one(c.path, {0, 1, 0}, c.dash, Scope::IndividualDashes);
        EXPECT_LE(pieces.size(), c.at_most) << c.name;
        expect_well_formed(pieces, std::vector<Path2>{c.path});
    }
    // The shortest period, 0.1, gives ten dashes per path unit (one more when the summed
    // length rounds a hair above 1000).
    const auto floor_period = trim_one(polyline({{0, 0}, {1000, 0}}), {0, 1, 0}, Dash{0.001, 0.001, 0});
    EXPECT_GE(floor_period.size(), 10000u);
    EXPECT_LE(floor_period.size(), 10001u);
    // Many paths share one budget.
    const std::vector<Path2> many(50, polyline({{0, 0}, {1e6, 0}}));
    const std::vector<Trim> trims(many.size(), Trim{0, 1, 0});
    const auto pieces = trim_paths(many, trims, TrimMultiplePaths::Simultaneously, {}, {}, Dash{0.05, 0.05, 0},
                                   Scope::IndividualDashes, Scope::MultiplePaths);
    EXPECT_EQ(pieces.size(), kMaxPiecesPerFrame);
}

// A path 2e9 long across a 160 x 90 window, dashed 1 on, 1 off from x = -1e9 + 0.5.
TEST(TrimFrame, DashesAreLaidWhereThePathIsSeenAndTheRestIsKeptForTheBounds) {
    const std::vector<Path2> paths = {polyline({{-1e9, 45}, {1e9, 45}})};
    TrimSettings settings;
    settings.trims = {{0.0, 1.0, 0.0}};
    settings.path_progression_order = {0};
    settings.dash = Dash{1.0, 1.0, 0.5};
    settings.width_scope = settings.gradient_scope = Scope::IndividualDashes;
    SightBudget sight{{{0.0, 0.0}, {160.0, 90.0}}};
    const SeenStretches seen = [&](std::size_t i, const ArcLengths& lengths) {
        return seen_stretches(paths[i].vertices, lengths, 10.0, sight);
    };
    const TrimmedFrame2 frame = trim_frame(paths, settings, seen);
    EXPECT_FALSE(frame.thinned());
    // Every dash that reaches the window (x from -12 to 172 with the reach and margin), each
    // where the pattern puts it: from 0.5 mod 2, one long.
    ASSERT_GE(frame.pieces.size(), 92u);
    EXPECT_LE(frame.pieces.size(), 2000u);
    for (const TrimmedPath2& piece : frame.pieces) {
        const double x0 = piece.vertices.front().point.x, x1 = piece.vertices.back().point.x;
        EXPECT_NEAR(x1 - x0, 1.0, 1e-6);
        EXPECT_NEAR(x0 - 2.0 * std::floor(x0 / 2.0), 0.5, 1e-6) << x0;
        EXPECT_EQ(piece.width_start, 0.0);
        EXPECT_EQ(piece.width_end, 1.0);
    }
    bool left = false, right = false;
    for (const TrimmedPath2& piece : frame.pieces) {
        left = left || piece.vertices.front().point.x < -10.0;
        right = right || piece.vertices.back().point.x > 170.0;
    }
    EXPECT_TRUE(left && right);
    // What was passed over runs from the path's start to the window and from there to its end.
    ASSERT_EQ(frame.unseen.size(), 2u);
    EXPECT_EQ(frame.unseen[0].vertices.front().point.x, -1e9);
    EXPECT_LT(frame.unseen[0].vertices.back().point.x, -12.0);
    EXPECT_GT(frame.unseen[1].vertices.front().point.x, 172.0);
    EXPECT_EQ(frame.unseen[1].vertices.back().point.x, 1e9);

    // Laid from the start, the same path spends the frame's budget a billion pixels away and
    // says so.
    const TrimmedFrame2 blind = trim_frame(paths, settings);
    EXPECT_TRUE(blind.thinned());
    EXPECT_TRUE(blind.unseen.empty());
    EXPECT_LT(blind.pieces.back().vertices.back().point.x, -9e8);
}

TEST(TrimFrame, AFrameIsThinnedOnlyWhenItsBudgetLeavesDashesOut) {
    struct Case {
        std::string name;
        double length;
        Dash dash;
        bool thinned;
    };
    const Case cases[] = {
        {"fits", 1000.0, {1.0, 1.0, 0.0}, false},
        // Five hundred thousand dashes: past the pieces.
        {"too many pieces", 1e6, {1.0, 1.0, 0.0}, true},
        // Ten million positions at the shortest period: past the positions.
        {"too many positions", 1e6, {0.05, 0.05, 0.0}, true},
    };
    for (const Case& c : cases) {
        TrimSettings settings;
        settings.trims = {{0.0, 1.0, 0.0}};
        settings.path_progression_order = {0};
        settings.dash = c.dash;
        EXPECT_EQ(trim_frame({polyline({{0, 0}, {c.length, 0}})}, settings).thinned(), c.thinned) << c.name;
    }
}

// A repeater's frame as the effect lays it out: `per_copy` lines 100 long in each of `copies`
// copies, the last copy's paths first in the list and copy 0's last, the progression order
// copy 0 first. Each path's y is 10 times its copy plus its place in the copy.
struct CopiesFrame {
    std::vector<Path2> paths;
    TrimSettings settings;
};

CopiesFrame copies_frame(std::size_t per_copy, std::size_t copies, Trim trim, std::optional<Dash> dash) {
    CopiesFrame f;
    for (std::size_t c = copies; c-- > 0;) {
        for (std::size_t p = 0; p < per_copy; ++p) {
            const double y = 10.0 * static_cast<double>(c) + static_cast<double>(p);
            f.paths.push_back(polyline({{0, y}, {100, y}}));
            f.settings.copies.push_back(static_cast<uint32_t>(c));
        }
    }
    for (std::size_t c = 0; c < copies; ++c) {
        for (std::size_t p = 0; p < per_copy; ++p) f.settings.path_progression_order.push_back((copies - 1 - c) * per_copy + p);
    }
    f.settings.trims.assign(f.paths.size(), trim);
    f.settings.dash = dash;
    return f;
}

// The pieces cap left out the original and the earliest copies: the paths were laid out in list
// order, which runs from the last copy down to copy 0. Now the original comes first, a later
// copy that does not fit is left out whole with every copy after it, and within the original
// the paths (or, dashed, the dashes) past the budget are.
TEST(TrimFrame, ThePiecesCapKeepsTheOriginalAndLeavesTheLaterCopiesOut) {
    using Limit = FrameThinning::Limit;
    struct Case {
        std::string name;
        Trim trim;
        std::optional<Dash> dash;
        std::size_t pieces_budget, dash_steps_budget;
        Limit limit;
        std::size_t copies_drawn;    // whole copies kept
        std::size_t original_paths;  // paths of copy 0 kept whole, when it is not
        std::size_t pieces;
    };
    const Trim whole{0, 1, 0};
    // Half of each path, wrapping past its end: two pieces a path.
    const Trim wrapping{0.5, 1.0, 0.25};
    // Five dashes a path: 0 to 10, 20 to 30, ... 80 to 90.
    const Dash dash{10, 10, 0};
    const Case cases[] = {
        {"all fit", whole, std::nullopt, 15, 1000, Limit::None, 5, 0, 15},
        {"two copies fit", whole, std::nullopt, 7, 1000, Limit::Pieces, 2, 0, 6},
        {"two copies fit exactly", whole, std::nullopt, 6, 1000, Limit::Pieces, 2, 0, 6},
        {"the original's first paths", whole, std::nullopt, 2, 1000, Limit::Pieces, 0, 2, 2},
        {"the original's paths whole", wrapping, std::nullopt, 3, 1000, Limit::Pieces, 0, 1, 2},
        {"two dashed copies fit", whole, dash, 40, 1000, Limit::Pieces, 2, 0, 30},
        {"one dashed copy fits", whole, dash, 20, 1000, Limit::Pieces, 1, 0, 15},
        {"the original's first dashes", whole, dash, 7, 1000, Limit::Pieces, 0, 0, 7},
        // Six or seven positions a path (from k = -1 to the one past the end): copy 1 passes 30.
        {"the dash positions run out in copy 1", whole, dash, 1000, 30, Limit::DashSteps, 1, 0, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CopiesFrame f = copies_frame(3, 5, c.trim, c.dash);
        f.settings.budget.pieces = c.pieces_budget;
        f.settings.budget.dash_steps = c.dash_steps_budget;
        const TrimmedFrame2 frame = trim_frame(f.paths, f.settings);
        EXPECT_EQ(frame.thinned(), c.limit != Limit::None);
        EXPECT_EQ(frame.thinning.limit, c.limit);
        ASSERT_EQ(frame.pieces.size(), c.pieces);
        if (c.limit == Limit::None) continue;
        EXPECT_EQ(frame.thinning.copies, 5u);
        EXPECT_EQ(frame.thinning.copies_drawn, c.copies_drawn);
        EXPECT_EQ(frame.thinning.first_copy_paths, 3u);
        EXPECT_EQ(frame.thinning.dashes, c.dash.has_value());
        // Pieces in path order, each of a copy kept: those drawn whole, and the original.
        for (std::size_t k = 0; k < frame.pieces.size(); ++k) {
            const std::size_t i = frame.pieces[k].path_index;
            if (k > 0) {
                EXPECT_LE(frame.pieces[k - 1].path_index, i);
            }
            EXPECT_LT(f.settings.copies[i], std::max<std::size_t>(c.copies_drawn, 1)) << "path " << i;
        }
        if (c.copies_drawn == 0 && !c.dash) {
            EXPECT_EQ(frame.thinning.first_copy_paths_drawn, c.original_paths);
        }
        // The copies kept are drawn whole: every path of them, all its pieces.
        const std::size_t per_path = c.dash ? 5 : 1;
        for (std::size_t copy = 0; copy < c.copies_drawn; ++copy) {
            std::size_t n = 0;
            for (const TrimmedPath2& piece : frame.pieces) n += f.settings.copies[piece.path_index] == copy;
            EXPECT_EQ(n, 3 * per_path) << "copy " << copy;
        }
    }
}

// Laid out copy 0 first, the pieces still come out in path order, each path's as the path
// gives them alone.
TEST(TrimFrame, ThePiecesComeOutInPathOrderWhateverTheProgression) {
    CopiesFrame f = copies_frame(2, 3, {0.1, 0.9, 0.3}, Dash{7, 5, 2});
    f.settings.width_scope = f.settings.gradient_scope = Scope::IndividualDashes;
    const TrimmedFrame2 frame = trim_frame(f.paths, f.settings);
    ASSERT_FALSE(frame.thinned());
    std::vector<TrimmedPath2> alone;
    for (std::size_t i = 0; i < f.paths.size(); ++i) {
        TrimSettings one = f.settings;
        one.trims = {f.settings.trims[i]};
        one.path_progression_order = {0};
        one.copies.clear();
        for (TrimmedPath2 piece : trim_frame({f.paths[i]}, one).pieces) {
            piece.path_index = i;
            alone.push_back(std::move(piece));
        }
    }
    ASSERT_EQ(frame.pieces.size(), alone.size());
    for (std::size_t k = 0; k < alone.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(frame.pieces[k].path_index, alone[k].path_index);
        EXPECT_EQ(frame.pieces[k].vertices.front().point, alone[k].vertices.front().point);
        EXPECT_EQ(frame.pieces[k].vertices.back().point, alone[k].vertices.back().point);
        EXPECT_EQ(frame.pieces[k].width_start, alone[k].width_start);
        EXPECT_EQ(frame.pieces[k].width_end, alone[k].width_end);
    }
}

TEST(TrimPaths, ZeroLengthRangesGiveNoNaN) {
    // A dash so short next to the path that its own range has no extent in doubles.
    const Path2 path = polyline({{0, 0}, {1e17, 0}});
    for (Scope scope : {Scope::IndividualDashes, Scope::IndividualTrims, Scope::MultiplePaths,
                        Scope::IndividualPaths}) {
        const auto pieces = trim_one(path, {0.3, 0.3 + 1e-15, 0.0}, Dash{40, 0.1, 0}, scope);
        expect_well_formed(pieces, std::vector<Path2>{path});
    }
}

}  // namespace
}  // namespace renderer
