#include "frame_geometry_budget.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "curve.hpp"
#include "flatten_budget.hpp"
#include "frame_fill.hpp"
#include "least_geometry.hpp"
#include "pen_test_name.hpp"
#include "pre_render.hpp"
#include "trim_paths.hpp"

namespace renderer {
namespace {

PathVertex2 corner(glm::dvec2 p) { return {p, p, p}; }

// One straight path from (0, 0) to (length, 0), `width` wide, with the constant profile and
// the finest tolerances the prepared data can hold; dashed when `period` is given.
PreRenderData frame(PenShape pen, double length, double width, std::optional<double> period) {
    PreRenderInput in;
    in.pen_shape = pen;
    Path2 path;
    path.open = true;
    path.vertices = {corner({0, 0}), corner({length, 0})};
    if (pen == PenShape::Sphere) {
        Path3 lifted;
        lifted.open = true;
        for (const PathVertex2& v : path.vertices) lifted.vertices.push_back({{v.point, 0}, {v.in, 0}, {v.out, 0}});
        in.paths_3d = {lifted};
        in.path_to_screen = glm::dmat4(1.0);
    } else {
        in.paths = {path};
    }
    in.path_configs = {PathConfig{width, 0}};
    in.trims = {Trim{0.0, 1.0, 0.0}};
    in.path_progression_order = {0};
    in.thickness_graph = {corner({0, 0}), corner({1, 0})};
    in.cap = LineCap::Round;
    in.join = LineJoin::Round;
    in.cap_limit = in.join_limit = 4.0;
    if (period) in.dash = Dash{*period / 2, *period / 2, 0.0};
    in.path_tolerance = 0.01;
    in.width_tolerance = 0.001;
    Timer timer;
    return pre_render(in, timer).data;
}

// The long dashed path of a pen, prepared once and only for the pens asked for: a hundred
// thousand pieces take a while.
const PreRenderData& long_dashed_frame(PenShape pen) {
    static std::optional<PreRenderData> frames[3];
    std::optional<PreRenderData>& kept = frames[static_cast<int>(pen) - 1];
    if (!kept) kept = frame(pen, 10000, 100, 0.1);
    return *kept;
}

BudgetedGeometry assemble(const PreRenderData& data, const GeometryBudget& budget = kFrameGeometryBudget) {
    Timer timer;
    return assemble_within_budget(data, 1000, 1000, timer, {budget, std::nullopt, nullptr});
}

StrokeGeometry assemble_at(const PreRenderData& data, double scale) {
    Timer timer;
    AssemblyOptions options;
    options.tolerance_scale = scale;
    return assemble_stroke_geometry(data, 1000, 1000, timer, options);
}

// Whole triangles whose indices (or patch numbers) all name a record that exists.
void expect_well_formed(const StrokeGeometry& g) {
    const uint64_t vertices = g.circle_vertices.size() + g.sphere_vertices.size();
    EXPECT_EQ(g.indices.size() % 3, 0u);
    EXPECT_EQ(g.line_vertices.size() % 3, 0u);
    uint64_t bad = 0;
    for (uint32_t i : g.indices) bad += i >= vertices;
    for (const LineVertex& v : g.line_vertices) bad += v.patch_index >= g.patches.size();
    EXPECT_EQ(bad, 0u);
}

const PenShape kPens[] = {PenShape::Round, PenShape::Flat, PenShape::Sphere};

// The long dashed path's tests, one pen a test, so that the pens' frames are prepared and
// assembled side by side.
class LongDashedPath : public ::testing::TestWithParam<PenShape> {};

// A path 10,000 units long, 100 wide, dashed at the shortest period: as many pieces as a
// frame may hold, each a disc, a square or two balls a hundred units across. Every pen draws
// it within the frame's budget, coarsened by a power of four.
TEST_P(LongDashedPath, FitsThePen) {
    const PreRenderData& data = long_dashed_frame(GetParam());
    ASSERT_EQ(data.trimmed_paths.size() + data.trimmed_paths_3d.size(), kMaxPiecesPerFrame);
    const BudgetedGeometry b = assemble(data);
    ASSERT_FALSE(b.refusal) << *b.refusal;
    EXPECT_FALSE(exceeded_quantity(geometry_size(b.geometry), kFrameGeometryBudget));
    EXPECT_GT(b.tolerance_scale, 1.0);
    const double steps = std::log(b.tolerance_scale) / std::log(kFrameCoarsening);
    EXPECT_EQ(steps, std::round(steps));
    EXPECT_GT(geometry_size(b.geometry).vertices, 0u);
    expect_well_formed(b.geometry);
    // The last dash is drawn too: nothing was cut off to fit.
    EXPECT_EQ(b.geometry.index_run_starts.size(), 2u);
}

// The long dashed path stacks a disc a hundred units across every tenth of a unit: seen
// whole in a 1000 x 1000 output, the round and flat pens cover about ten discs per unit of
// its length, the sphere pen its balls' fronts and backs, past the frame's fill budget.
TEST_P(LongDashedPath, FillIsTheStackedDiscs) {
    const PenShape pen = GetParam();
    const double pi = std::acos(-1.0), r = 50;
    // Discs centred every 0.1 unit from 0 on, cut by x = 0 and x = 1000: 10 per unit over
    // 1000 units, less the parts left of x = 0 (integral of 2 d sqrt(r^2 - d^2) = 2 r^3 / 3).
    const double discs = 10 * (1000 * pi * r * r - 2 * r * r * r / 3);
    const ScreenArea output{0, -500, 1000, 1000};
    const BudgetedGeometry b = assemble(long_dashed_frame(pen));
    ASSERT_FALSE(b.refusal);
    const double fill = frame_fill(b.geometry, pen, glm::dmat4(1.0), output);
    switch (pen) {
        case PenShape::Round:
            // The discs are polygons inside the circles, coarsened 64 times.
            EXPECT_GT(fill, 0.95 * discs);
            EXPECT_LT(fill, 1.01 * discs);
            EXPECT_LT(fill, frame_fill_budget(output));
            break;
        case PenShape::Flat:
            // The flat pen's round caps are coarser polygons.
            EXPECT_GT(fill, 0.8 * discs);
            EXPECT_LT(fill, 1.01 * discs);
            EXPECT_LT(fill, frame_fill_budget(output));
            break;
        case PenShape::Sphere:
            EXPECT_GT(fill, 3 * discs);
            EXPECT_GT(fill, frame_fill_budget(output));
            break;
    }
}

// A frame that cannot fit even at the coarsest tolerances is refused, with the limit it
// passed and what the user can change; nothing is kept.
TEST_P(LongDashedPath, AFrameThatNeverFitsIsRefusedWithAMessage) {
    const PenShape pen = GetParam();
    struct Case {
        GeometryBudget budget;
        const char* limit;
    };
    const Case cases[] = {
        {{100, uint64_t{1} << 30, uint64_t{1} << 30, uint64_t{1} << 40}, "100 vertices"},
        {{uint64_t{1} << 30, 90, 5, uint64_t{1} << 40}, "indices"},
        {{uint64_t{1} << 30, uint64_t{1} << 30, uint64_t{1} << 30, uint64_t{1} << 20}, "1 MiB of geometry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        const BudgetedGeometry b = assemble(long_dashed_frame(pen), c.budget);
        if (pen == PenShape::Flat && std::string(c.limit) == "indices") {
            // The flat pen has no indices; its patches are what passes the budget.
            ASSERT_TRUE(b.refusal);
            EXPECT_NE(b.refusal->find("5 patches"), std::string::npos) << *b.refusal;
            continue;
        }
        ASSERT_TRUE(b.refusal);
        EXPECT_NE(b.refusal->find(c.limit), std::string::npos) << *b.refusal;
        // Refused after the coarsest tolerances, or at once where its pieces need more at any
        // tolerance: only the first may suggest raising the tolerance.
        const bool at_any = b.refusal->find(" at any tolerance") != std::string::npos;
        EXPECT_NE(b.refusal->find(at_any ? "fewer paths" : "\"Path Flattening Tolerance\""), std::string::npos)
            << *b.refusal;
        EXPECT_EQ(at_any, b.refusal->find("\"Path Flattening Tolerance\"") == std::string::npos) << *b.refusal;
        EXPECT_NE(b.refusal->find("dashes"), std::string::npos);
        EXPECT_EQ(geometry_size(b.geometry).vertices, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(FrameGeometryBudget, LongDashedPath, ::testing::ValuesIn(kPens), pen_test_name);

// `copies` copies of the frame's one piece, each a path of its own with its copy's gradient.
PreRenderData copies_of(PreRenderData data, uint32_t copies) {
    const TrimmedPath2 piece = data.trimmed_paths.at(0);
    const PathConfig config = data.path_configs.at(0);
    data.trimmed_paths.clear();
    data.path_configs.clear();
    for (uint32_t j = 0; j < copies; ++j) {
        data.trimmed_paths.push_back(piece);
        data.trimmed_paths.back().path_index = j;
        data.path_configs.push_back({config.width, j});
    }
    data.least_culled_geometry.reset();
    return data;
}

// A frame refused at the coarsest tolerances advises what can help it, and the count of copies
// it advises is drawn when followed; a tolerance at its largest value is not advised higher.
TEST(FrameGeometryBudget, ARefusalAdvisesWhatHelpsAndItsCountIsDrawn) {
    // Rings so wide that even the coarsest tolerance gives them many vertices: more than the
    // least count, which refuses a frame before any attempt.
    const PreRenderData one = frame(PenShape::Round, 2000, 200'000, std::nullopt);
    const GeometryBudget coarsest = geometry_size(assemble_at(one, coarsening_scale(kMaxFrameCoarsenings)));
    ASSERT_GT(coarsest.vertices, 4 * least_frame_geometry(one, coarsening_scale(kMaxFrameCoarsenings), false).vertices);
    // Three and a half copies fit; eight are refused.
    GeometryBudget budget{coarsest.vertices * 7 / 2, uint64_t{1} << 30, uint64_t{1} << 30, uint64_t{1} << 40};
    PreRenderData eight = copies_of(one, 8);
    eight.compounding = "\"Width %\"";
    const BudgetedGeometry refused = assemble(eight, budget);
    ASSERT_TRUE(refused.refusal);
    EXPECT_NE(refused.refusal->find("set \"Total Copies\" to at most 3"), std::string::npos) << *refused.refusal;
    EXPECT_NE(refused.refusal->find("bring \"Width %\" nearer 100 %"), std::string::npos) << *refused.refusal;
    EXPECT_NE(refused.refusal->find("raise \"Path Flattening Tolerance\""), std::string::npos) << *refused.refusal;
    EXPECT_LE(refused.refusal->size(), kMaxUserMessageBytes);
    EXPECT_FALSE(assemble(copies_of(one, 3), budget).refusal);

    PreRenderData coarse_one = one;
    coarse_one.path_tolerance = kLargestFlatteningTolerance;
    const uint64_t coarse_vertices =
        geometry_size(assemble_at(coarse_one, coarsening_scale(kMaxFrameCoarsenings))).vertices;
    budget.vertices = coarse_vertices * 7 / 2;
    const BudgetedGeometry at_most = assemble(copies_of(coarse_one, 8), budget);
    ASSERT_TRUE(at_most.refusal);
    EXPECT_EQ(at_most.refusal->find("Tolerance"), std::string::npos) << *at_most.refusal;
}

// The advice a frame's data gives, and the longest message of it.
TEST(FrameGeometryBudget, TheAdviceOfAFrame) {
    PreRenderData data = copies_of(frame(PenShape::Round, 100, 10, std::nullopt), 5);
    data.path_tolerance = 9.99;
    GeometryAdvice advice = geometry_advice(data);
    EXPECT_EQ(advice.copies, 5u);
    EXPECT_TRUE(advice.raise_tolerance);
    data.path_tolerance = 10;
    EXPECT_FALSE(geometry_advice(data).raise_tolerance);
    const GeometryAdvice most{1000, 999, true, "\"Width %\", \"Scale X\", \"Scale Y\" and \"Scale Z\""};
    for (const char* quantity : {"vertices", "indices", "patches", "bytes"}) {
        const GeometryBudget largest{UINT64_MAX, UINT64_MAX, UINT64_MAX, UINT64_MAX};
        const std::string said = coarsening_refusal(quantity, largest, most);
        EXPECT_LE(said.size(), kMaxUserMessageBytes) << said;
        EXPECT_NE(said.find("at most 999"), std::string::npos) << said;
        const std::string least = least_geometry_refusal(largest, kFrameGeometryBudget, most).value_or("");
        EXPECT_LE(least.size(), kMaxUserMessageBytes) << least;
    }
}

// Within the budget, the frame is exactly what the pens make at the asked tolerances.
TEST(FrameGeometryBudget, AFrameWithinTheBudgetIsAsAsked) {
    for (PenShape pen : kPens) {
        SCOPED_TRACE(static_cast<int>(pen));
        const PreRenderData data = frame(pen, 300, 20, 7.0);
        const BudgetedGeometry b = assemble(data);
        ASSERT_FALSE(b.refusal);
        EXPECT_EQ(b.tolerance_scale, 1.0);
        EXPECT_FALSE(b.notice);
        const GeometryBudget want = geometry_size(assemble_at(data, 1.0));
        const GeometryBudget got = geometry_size(b.geometry);
        EXPECT_EQ(got.vertices, want.vertices);
        EXPECT_EQ(got.indices, want.indices);
        EXPECT_EQ(got.patches, want.patches);
        EXPECT_GT(got.vertices, 0u);
    }
}

// Past the budget, every pen takes the first of the tolerances 4, 16, 64, ... times the asked
// ones at which the whole frame fits, and draws exactly what the pen makes there.
TEST(FrameGeometryBudget, EveryPenCoarsensByTheSameRule) {
    for (PenShape pen : kPens) {
        SCOPED_TRACE(static_cast<int>(pen));
        const PreRenderData data = frame(pen, 2000, 60, 20.0);
        const GeometryBudget asked = geometry_size(assemble_at(data, 1.0));
        // Room for a little more than the frame makes at 16 times the tolerances.
        GeometryBudget budget = geometry_size(assemble_at(data, 16.0));
        budget.vertices += 10;
        budget.indices += 30;
        budget.patches += 10;
        budget.bytes += 1000;
        ASSERT_TRUE(exceeded_quantity(asked, budget));
        const BudgetedGeometry b = assemble(data, budget);
        ASSERT_FALSE(b.refusal);
        EXPECT_TRUE(b.tolerance_scale == 4.0 || b.tolerance_scale == 16.0) << b.tolerance_scale;
        // The user is told the frame was coarsened, and by how much.
        ASSERT_TRUE(b.notice);
        EXPECT_NE(b.notice->find("raised " + std::to_string(static_cast<int>(b.tolerance_scale)) + " times"),
                  std::string::npos)
            << *b.notice;
        EXPECT_FALSE(exceeded_quantity(geometry_size(b.geometry), budget));
        if (b.tolerance_scale == 16.0) {
            EXPECT_TRUE(exceeded_quantity(geometry_size(assemble_at(data, 4.0)), budget));
        }
        const GeometryBudget want = geometry_size(assemble_at(data, b.tolerance_scale));
        EXPECT_EQ(geometry_size(b.geometry).vertices, want.vertices);
        EXPECT_EQ(geometry_size(b.geometry).indices, want.indices);
    }
}

// The attempts a frame's assembly made: each is timed as "triangulate()".
int attempts(const Timer& timer) {
    int count = 0;
    for (const Timer::Action& a : timer.get_actions()) count += a.name && *a.name == "triangulate()";
    return count;
}

// An attempt past the budget foretells the coarsening likely to fit, and the frame is drawn at
// the first that fits, as when each power is tried in turn, in fewer attempts than that takes.
TEST(FrameGeometryBudget, AnAttemptPastTheBudgetJumpsToTheFirstCoarseningThatFits) {
    for (PenShape pen : kPens) {
        SCOPED_TRACE(static_cast<int>(pen));
        const PreRenderData data = frame(pen, 2000, 60, 20.0);
        std::vector<GeometryBudget> sizes;
        for (int c = 0; c <= kMaxFrameCoarsenings; ++c) {
            sizes.push_back(geometry_size(assemble_at(data, coarsening_scale(c))));
        }
        for (int target : {2, 3}) {
            SCOPED_TRACE(target);
            GeometryBudget budget = sizes[target];
            // The first power that fits, trying each in turn.
            int first = 0;
            while (exceeded_quantity(sizes[first], budget)) ++first;
            ASSERT_GE(first, 2);
            Timer timer;
            const BudgetedGeometry b = assemble_within_budget(data, 1000, 1000, timer, {budget, std::nullopt, nullptr});
            ASSERT_FALSE(b.refusal) << *b.refusal;
            EXPECT_EQ(b.tolerance_scale, coarsening_scale(first));
            EXPECT_EQ(geometry_size(b.geometry).vertices, sizes[first].vertices);
            // Trying each power in turn takes first + 1 attempts.
            EXPECT_LE(attempts(timer), first + (first < 3 ? 1 : 0));
        }
    }
}

// ---- The round pen's pieces and the frame's budget ------------------------------------------

// A vertex of a straight run whose handles lie a third of the way to its neighbours, `step`
// apart: every segment flattens to its start point alone.
PathVertex2 on_line(glm::dvec2 p, glm::dvec2 step) { return {p, p - step / 3.0, p + step / 3.0}; }

// A straight line along x from 0 to `length` through `count` evenly spaced vertices.
std::vector<PathVertex2> straight_line(int count, double length) {
    const glm::dvec2 step(length / (count - 1), 0.0);
    std::vector<PathVertex2> line;
    for (int i = 0; i < count; ++i) line.push_back(on_line(double(i) * step, step));
    return line;
}

// A frame of one round-pen piece along `vertices`, `width` wide, round caps and joins, its
// width factor along the piece `graph` (constant 1 by default).
PreRenderData round_piece(std::vector<PathVertex2> vertices, double width, double path_tolerance = 0.1,
                          std::vector<PathVertex2> graph = {}) {
    PreRenderData data;
    data.pen_shape = PenShape::Round;
    data.thickness_graph = graph.empty() ? std::vector{on_line({0, 1}, {1, 0}), on_line({1, 1}, {1, 0})} : graph;
    data.path_configs = {{width, 0}};
    data.cap = LineCap::Round;
    data.join = LineJoin::Round;
    data.cap_limit = data.join_limit = 4.0;
    data.path_tolerance = path_tolerance;
    data.width_tolerance = 0.001;
    TrimmedPath2 piece;
    piece.vertices = std::move(vertices);
    piece.width_end = piece.gradient_end = 1.0;
    data.trimmed_paths = {piece};
    return data;
}

// A frame budget that only vertices can pass.
GeometryBudget vertex_budget(uint64_t vertices) {
    return {vertices, uint64_t{1} << 40, uint64_t{1} << 40, uint64_t{1} << 50};
}

// Whether every vertex but the closing ring's 3 lies on a ring of `ring` vertices of this
// radius around a centre on y = 0, each ring starting at angle 0: in this frame a ring's
// vertices are told apart by their heights alone.
void expect_rings_on_the_line(const StrokeGeometry& g, uint32_t ring, double radius) {
    const double vertex_radius = radius / std::pow(std::cos(std::acos(-1.0) / (2.0 * ring)), 2);
    uint64_t off = 0;
    for (size_t i = 0; i + 3 < g.circle_vertices.size(); ++i) {
        const double angle = 2.0 * std::acos(-1.0) * static_cast<double>(i % ring) / ring;
        off += std::abs(g.circle_vertices[i].position.y - vertex_radius * std::sin(angle)) > 1e-3;
    }
    EXPECT_EQ(off, 0u);
}

// Ring sizes worked by hand for a radius of 100 at the sweep tolerance, half the path
// tolerance: ceil(π / acos((100 − e) / (100 + e))).
constexpr uint32_t kRingAt005 = 71;  // e = 0.05: ceil(70.26)
constexpr uint32_t kRingAt02 = 36;   // e = 0.2, the tolerance raised 4 times: ceil(35.15)

// A path of 15,000 vertices 200 pixels wide, within the frame's budget, is drawn as the same
// line through two vertices is: with rings of the tolerance's size at every vertex. Each
// piece once had a budget of its own, a quarter of the frame's; this one passed it and made
// room with rings of 65 vertices, a thinner line, and no message.
TEST(FrameGeometryBudget, RoundPenLongPathWithinTheBudgetHasRingsOfTheTolerancesSize) {
    for (int count : {2, 15'000}) {
        SCOPED_TRACE(count);
        const BudgetedGeometry b = assemble(round_piece(straight_line(count, 400), 200));
        ASSERT_FALSE(b.refusal) << *b.refusal;
        EXPECT_FALSE(b.notice) << *b.notice;
        // A ring at every vertex, one where the profile ends, the closing 3-vertex ring.
        ASSERT_EQ(b.geometry.circle_vertices.size(), (count + 1) * size_t{kRingAt005} + 3);
        if (count > 2) {
            EXPECT_GT(b.geometry.circle_vertices.size(), kMaxPieceVertices);
        }
        expect_rings_on_the_line(b.geometry, kRingAt005, 100);
    }
}

// A piece that needs more than the frame's budget at the asked tolerances is not drawn with
// thinner rings: the frame is coarsened as a whole, its rings those of the raised tolerance,
// and the user is told. With its own budget of 1 Mi vertices the piece once fitted this
// frame's 1,200,000 by thinning its rings to 45 vertices, and the frame was drawn as if whole.
TEST(FrameGeometryBudget, RoundPenPiecePastTheBudgetIsCoarsenedInWordsNotThinned) {
    const int count = 21'000;
    const GeometryBudget budget = vertex_budget(1'200'000);
    ASSERT_GT((count + 1) * uint64_t{kRingAt005} + 3, budget.vertices);
    const BudgetedGeometry b = assemble(round_piece(straight_line(count, 400), 200), budget);
    ASSERT_FALSE(b.refusal) << *b.refusal;
    ASSERT_TRUE(b.notice);
    EXPECT_EQ(b.tolerance_scale, 4.0);
    EXPECT_NE(b.notice->find("raised 4 times"), std::string::npos) << *b.notice;
    EXPECT_EQ(b.geometry.left_out_vertices, 0u);
    ASSERT_EQ(b.geometry.circle_vertices.size(), (count + 1) * size_t{kRingAt02} + 3);
    expect_rings_on_the_line(b.geometry, kRingAt02, 100);
}

// A piece of a frame is flattened at the asked tolerances however many points that takes
// within the budget: its rings stand at the points the curve kernel makes of its path and of
// its width profile. A piece once raised its own tolerances, in silence, where a bound on its
// points passed 65,536: here a wave of 5,000 gently curved segments, and the profile of a
// piece three million pixels long whose width graph's handles lie unevenly.
TEST(FrameGeometryBudget, RoundPenLongPiecesAreFlattenedAtTheAskedTolerances) {
    std::vector<PathVertex2> wave;
    for (int i = 0; i < 5'000; ++i) {
        const glm::dvec2 p(4.0 * i, i % 2 ? -1.0 : 1.0);
        wave.push_back(on_line(p, {4.0, 0.0}));
    }
    // The radius rises from 0 to 0.15 along the piece, x running unevenly along the graph.
    PathVertex2 thin, wide;
    thin.point = thin.in = {0.0, 0.0};
    thin.out = {0.6, 0.0};
    wide.in = {0.4, 1.0};
    wide.point = wide.out = {1.0, 1.0};
    struct Case {
        const char* name;
        PreRenderData data;
        uint32_t ring;  // the size of every ring but the closing one
    };
    const Case cases[] = {
        {"wave", round_piece(wave, 2.0), 8},  // radius 1 at e = 0.05: ceil(7.91)
        {"long piece, uneven graph", round_piece(straight_line(2, 3e6), 0.3, 0.1, {thin, wide}), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TrimmedPath2& piece = c.data.trimmed_paths[0];
        std::vector<glm::dvec2> points, widths;
        std::vector<size_t> starts;
        flatten(piece.vertices, c.data.path_tolerance, points, starts);
        double length = 0;
        for (size_t i = 1; i < points.size(); ++i) length += glm::distance(points[i - 1], points[i]);
        std::vector<PathVertex2> profile = c.data.thickness_graph;
        for (PathVertex2& v : profile) {
            for (glm::dvec2* p : {&v.point, &v.in, &v.out}) *p = {p->x * length, p->y * c.data.path_configs[0].width / 2};
        }
        flatten(profile, c.data.width_tolerance / 2, widths, starts);
        // The bound on the points of the path or of the profile passes a piece's own limit.
        ASSERT_GT(std::max(flatten_point_bound(piece.vertices, c.data.path_tolerance),
                           flatten_point_bound(profile, c.data.width_tolerance / 2)),
                  double(kMaxFlattenPoints));

        const BudgetedGeometry b = assemble(c.data);
        ASSERT_FALSE(b.refusal) << *b.refusal;
        EXPECT_FALSE(b.notice) << *b.notice;
        // The first ring, one at every later point of either list, the closing 3-vertex ring.
        EXPECT_EQ(b.geometry.circle_vertices.size(), (points.size() + widths.size() - 1) * c.ring + 3);
    }
}

}  // namespace
}  // namespace renderer
