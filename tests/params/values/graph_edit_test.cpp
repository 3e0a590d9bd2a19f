/*
 * Tests the editing operations on a bezier graph held as a vector of ArbGraphPt. Each point
 * carries a vertex (position and in and out tangent offsets), a copy of its position, user
 * handles, and linear, mirror, in_dragged_last and reserved flags; expect_graph compares every
 * one. The tests cover splitting a cubic segment, inserting a point by parameter or mouse
 * position, the tangent and utility buttons, screen-space handle mirroring and the clamping step
 * of a handle drag, mostly as before-and-after tables built on defaultGraph5.
 */
#include "GraphEdit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Graph = std::vector<ArbGraphPt>;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double h = kGraphDefaultHandle;  // 0.1 in single precision, widened

// A point as the operations create it: user handles equal to the tangents.
ArbGraphPt pt(double x, double y, GraphXY in, GraphXY out, uint8_t linear = 0) {
    // Value-initialised, so in_dragged_last and any field not set below start at zero.
    ArbGraphPt p{};
    p.vertex = {x, y, in.x, in.y, out.x, out.y};
    p.reserved = -1;
    p.mirror = 1;
    p.copy_x = x;
    p.copy_y = y;
    p.user_in_x = in.x;
    p.user_in_y = in.y;
    p.user_out_x = out.x;
    p.user_out_y = out.y;
    p.linear = linear;
    return p;
}

// For points whose user handles differ from their tangents, as some operations leave them.
ArbGraphPt with_user(ArbGraphPt p, GraphXY user_in, GraphXY user_out) {
    p.user_in_x = user_in.x;
    p.user_in_y = user_in.y;
    p.user_out_x = user_out.x;
    p.user_out_y = user_out.y;
    return p;
}

ArbGraphPt with_flags(ArbGraphPt p, uint8_t mirror, uint8_t in_dragged_last) {
    p.mirror = mirror;
    p.in_dragged_last = in_dragged_last;
    return p;
}

// A fresh copy for each case, since the operations change the graph in place.
Graph default_graph() { return Graph(defaultGraph5.begin(), defaultGraph5.end()); }

std::string describe(const ArbGraphPt& p) {
    std::ostringstream out;
    out << "(" << p.vertex.x << ", " << p.vertex.y << ") in (" << p.vertex.tan_in_x << ", " << p.vertex.tan_in_y
        << ") out (" << p.vertex.tan_out_x << ", " << p.vertex.tan_out_y << ") user in (" << p.user_in_x << ", "
        << p.user_in_y << ") user out (" << p.user_out_x << ", " << p.user_out_y << ") copy (" << p.copy_x << ", "
        << p.copy_y << ") linear " << int(p.linear) << " mirror " << int(p.mirror) << " idl "
        << int(p.in_dragged_last) << " reserved " << p.reserved;
    return out.str();
}

std::string describe(const Graph& g) {
    std::string s;
    for (const ArbGraphPt& p : g) s += "\n  " + describe(p);
    return s;
}

// Every stored field, doubles to within rounding of the arithmetic that made them.
void expect_graph(const Graph& got, const Graph& want, const std::string& what) {
    // ASSERT ends the comparison on a length mismatch, so indexing below stays inside both graphs.
    ASSERT_EQ(got.size(), want.size()) << what << "\n got" << describe(got) << "\n want" << describe(want);
    for (size_t i = 0; i < got.size(); ++i) {
        const ArbGraphPt& g = got[i];
        const ArbGraphPt& w = want[i];
        const double gd[] = {g.vertex.x, g.vertex.y, g.vertex.tan_in_x, g.vertex.tan_in_y, g.vertex.tan_out_x,
                             g.vertex.tan_out_y, g.copy_x, g.copy_y, g.user_in_x, g.user_in_y, g.user_out_x,
                             g.user_out_y};
        const double wd[] = {w.vertex.x, w.vertex.y, w.vertex.tan_in_x, w.vertex.tan_in_y, w.vertex.tan_out_x,
                             w.vertex.tan_out_y, w.copy_x, w.copy_y, w.user_in_x, w.user_in_y, w.user_out_x,
                             w.user_out_y};
        // Flags must match exactly; the twelve doubles may differ by 1e-12.
        bool same = g.linear == w.linear && g.mirror == w.mirror && g.in_dragged_last == w.in_dragged_last &&
                    g.reserved == w.reserved;
        for (size_t k = 0; k < std::size(gd); ++k) same = same && std::abs(gd[k] - wd[k]) <= 1e-12;
        EXPECT_TRUE(same) << what << ", point " << i << "\n got  " << describe(g) << "\n want " << describe(w);
    }
}

// ---- splitting ---------------------------------------------------------------------

TEST(SplitBezierCurve, StraightSegmentAtHalf) {
    // Control points at thirds of a straight line. At t 0.5 the results are absolute coordinates:
    // start_out halfway from the start to its control point, 1/6, and the new handles at 1/3 and
    // 2/3 either side of the split point 0.5.
    const BezierSplitResult r = SplitBezierCurve(0, 0, 1.0 / 3, 1.0 / 3, 2.0 / 3, 2.0 / 3, 1, 1, 0.5);
    const GraphXY got[] = {r.point, r.new_in, r.new_out, r.start_out, r.end_in};
    const double want[] = {0.5, 1.0 / 3, 2.0 / 3, 1.0 / 6, 5.0 / 6};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(got[i].x, want[i], 1e-15) << i;
        EXPECT_NEAR(got[i].y, want[i], 1e-15) << i;
    }
}

TEST(SplitBezierCurve, SplitPointLiesOnTheCurveAndHalvesReproduceIt) {
    const double p[8] = {0, 0.2, 0.3, -0.4, 0.6, 1.3, 1, 0.5};
    // Cubic Bernstein form of one coordinate, to check the split against the curve itself.
    auto bez = [](double a, double b, double c, double d, double t) {
        const double m = 1 - t;
        return m * m * m * a + 3 * m * m * t * b + 3 * m * t * t * c + t * t * t * d;
    };
    for (double t : {0.1, 0.37, 0.5, 0.9}) {
        const BezierSplitResult r = SplitBezierCurve(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], t);
        EXPECT_NEAR(r.point.x, bez(p[0], p[2], p[4], p[6], t), 1e-14) << t;
        EXPECT_NEAR(r.point.y, bez(p[1], p[3], p[5], p[7], t), 1e-14) << t;
        // The left half at s is the whole curve at s*t.
        EXPECT_NEAR(bez(p[0], r.start_out.x, r.new_in.x, r.point.x, 0.5), bez(p[0], p[2], p[4], p[6], t / 2), 1e-14);
        // Likewise the right half at s is the whole curve at t + s(1 - t), here (1 + t) / 2.
        EXPECT_NEAR(bez(r.point.y, r.new_out.y, r.end_in.y, p[7], 0.5), bez(p[1], p[3], p[5], p[7], (1 + t) / 2),
                    1e-14);
    }
}

// The result is the new point's index, or -1 with the graph unchanged when t is not strictly
// inside (0, 1), the index is negative or has no following segment, or there are fewer than two
// points. In the straight case de Casteljau gives (0.5375, 0.6125); the start's out handle becomes
// (0.15, 0.15), the new point takes zero tangents and the start's linear flag, and the end keeps
// its handles.
TEST(InsertBezierPoint, SplitsTheSegmentAndRewritesItsNeighbours) {
    const Graph line = {pt(0, 0.2, {0, 0}, {0.3, 0.3}, 1), pt(1, 0.8, {-0.2, 0}, {0, 0})};
    struct Case { const char* what; Graph before; int i; double t; int result; Graph after; };
    const Case cases[] = {
        // Segment (0, 0.2) (0.3, 0.5) (0.8, 0.8) (1, 0.8), straight: only its start's handle changes.
        {"straight segment: zero tangents, its end untouched", line, 0, 0.5, 1,
         {pt(0, 0.2, {0, 0}, {0.15, 0.15}, 1), pt(0.5375, 0.6125, {0, 0}, {0, 0}, 1), pt(1, 0.8, {-0.2, 0}, {0, 0})}},
        {"t = 0 refused", default_graph(), 0, 0.0, -1, default_graph()},
        {"t = 1 refused", default_graph(), 1, 1.0, -1, default_graph()},
        {"no t refused", default_graph(), 1, kNaN, -1, default_graph()},
        {"last point has no segment", default_graph(), 4, 0.5, -1, default_graph()},
        {"negative index", default_graph(), -1, 0.5, -1, default_graph()},
        {"one point", {defaultGraph5[0]}, 0, 0.5, -1, {defaultGraph5[0]}},
        {"empty", {}, 0, 0.5, -1, {}},
    };
    for (const Case& c : cases) {
        Graph g = c.before;
        EXPECT_EQ(InsertBezierPoint(g, c.i, c.t), c.result) << c.what;
        expect_graph(g, c.after, c.what);
    }
}

TEST(InsertBezierPoint, DefaultGraphFirstSegmentExactValues) {
    // Segment (0,0) (h,0) (0.25-h,0) (0.25,0) at 1/2.
    Graph g = default_graph();
    ASSERT_EQ(InsertBezierPoint(g, 0, 0.5), 1);
    // de Casteljau on x alone: a is the start's new out-handle end and c the end's new in-handle
    // end; d and e lie halfway between a or c and 0.125, and the split point is their midpoint,
    // 0.125.
    const double a = h / 2, c = 0.25 - h / 2;
    const double d = (a + 0.125) / 2, e = (0.125 + c) / 2;
    Graph want = default_graph();
    want[0] = pt(0, 0, {0, 0}, {a, 0});
    // The end keeps its out handle h; only its in handle shrinks to c - 0.25, which is -h / 2.
    want[1] = pt(0.25, 0, {c - 0.25, 0}, {h, 0});
    want.insert(want.begin() + 1, pt(0.125, 0, {d - 0.125, 0}, {e - 0.125, 0}));
    expect_graph(g, want, "split");
}

// In a five-point graph the last point, index 4, starts no segment, so it and every index past it
// are refused, as is -1.
TEST(InsertNewPoint, RefusesAnIndexWithoutASegment) {
    const BezierSplitResult split = SplitBezierCurve(0, 0, 0.1, 0, 0.2, 0, 0.25, 0, 0.5);
    for (int i : {-1, 4, 5, 1000}) {
        Graph g = default_graph();
        EXPECT_EQ(InsertNewPoint(g, i, split, false), -1) << i;
        expect_graph(g, default_graph(), "unchanged");
    }
}

// Nearness is judged in pixels, after scaling x by the width and y by the height. Square, 100 by
// 100: the mouse at (30, 30) is 30 from the flat piece but about 23 from the steep one, (50, 0) to
// (60, 100). At 200 by 100 the steep piece runs (100, 0) to (120, 100), about 45 from the mouse at
// (60, 30), against 30 for the flat one.
TEST(InsertBezierPointFromMouseCoords, NearestSampleAsSeenOnScreen) {
    // Two straight pieces: flat along y 0, then steeply up to (0.6, 1).
    const Graph bent = {pt(0, 0, {0, 0}, {0, 0}), pt(0.5, 0, {0, 0}, {0, 0}), pt(0.6, 1, {0, 0}, {0, 0})};
    struct Case { const char* what; Graph graph; GraphXY mouse; double width, height; int result; };
    const Case cases[] = {
        {"default graph, third segment", default_graph(), {0.6, 0.02}, 350, 150, 3},
        {"square screen: the steep piece is nearer", bent, {0.3, 0.3}, 100, 100, 2},
        {"wide screen shrinks y distances: the flat piece is nearer", bent, {0.3, 0.3}, 200, 100, 1},
        {"one point", {defaultGraph5[0]}, {0.5, 0}, 100, 100, -1},
        {"no width", default_graph(), {0.5, 0}, 0, 100, -1},
        {"no height", default_graph(), {0.5, 0}, 100, 0, -1},
        {"no mouse position", default_graph(), {kNaN, 0.5}, 100, 100, -1},
    };
    for (const Case& c : cases) {
        Graph g = c.graph;
        // A value the function never produces, so a refusal can be seen to leave t alone.
        double t = -7;
        EXPECT_EQ(InsertBezierPointFromMouseCoords(g, c.mouse, c.width, c.height, t), c.result) << c.what;
        if (c.result < 0) {
            EXPECT_EQ(t, -7) << c.what;
            expect_graph(g, c.graph, c.what);
            continue;
        }
        ASSERT_EQ(g.size(), c.graph.size() + 1) << c.what;
        // t must be a whole number of hundredths.
        EXPECT_EQ(t, std::round(t * 100) / 100) << c.what;
        Graph again = c.graph;
        // The result names the inserted point, so the split segment starts one before it;
        // inserting there with the same t must give the same graph.
        InsertBezierPoint(again, c.result - 1, t);
        expect_graph(g, again, c.what);
    }
}

// Mouse x 0.6 on the default graph lands in the segment before index 3, and the new point lies
// within 0.003 of 0.6.
TEST(InsertBezierPointFromMouseCoords, PicksTheSampleNearestTheMouse) {
    Graph g = default_graph();
    double t = 0;
    ASSERT_EQ(InsertBezierPointFromMouseCoords(g, {0.6, 0.0}, 350, 150, t), 3);
    EXPECT_NEAR(g[3].vertex.x, 0.6, 0.003);
    EXPECT_GT(t, 0.0);
    EXPECT_LT(t, 1.0);
}

// ---- tangent buttons -----------------------------------------------------------------

std::string captured_stdout_of(const std::function<void()>& f) {
    // The operations report invalid indices by printing, not by a return value, so their output is
    // captured.
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

// Each operation, given an index outside the graph (negative, one past the end, far past it, or 0
// on an empty graph), must print exactly its one-line message and change nothing.
TEST(TangentOperations, InvalidIndexPrintsAndChangesNothing) {
    using Op = std::function<void(Graph&, int)>;
    struct Case { const char* line; Op op; };
    const Case cases[] = {
        {"TangentDeletePt() error, invalid pt indexL\n", [](Graph& g, int i) { TangentDeletePt(g, i); }},
        {"TangentChangePtMirrorState() error, invalid pt indexL\n",
         [](Graph& g, int i) { TangentChangePtMirrorState(g, i, 350, 150); }},
        {"TangentDisableHandles() error, invalid pt indexL\n", [](Graph& g, int i) { TangentDisableHandles(g, i); }},
        {"TangentSetAuto() error, invalid pt indexL\n", [](Graph& g, int i) { TangentSetAuto(g, i); }},
    };
    for (const Case& c : cases) {
        for (int index : {-1, 5, 1 << 30}) {
            Graph g = default_graph();
            EXPECT_EQ(captured_stdout_of([&] { c.op(g, index); }), c.line) << index;
            expect_graph(g, default_graph(), c.line);
        }
        Graph empty;
        EXPECT_EQ(captured_stdout_of([&] { c.op(empty, 0); }), c.line);
        EXPECT_TRUE(empty.empty());
    }
}

// Deleting removes the point and touches no other, but never below two points;
// TangentDisableHandles toggles the linear flag and leaves the handles.
TEST(TangentOperations, BeforeAndAfter) {
    using Op = std::function<void(Graph&)>;
    // Straight segments start at the first two points and the handles are unequal, so the cases
    // show which flags and handles each button touches.
    const Graph three = {pt(0, 0, {0, 0}, {0.1, 0.05}, 1), pt(0.2, 0.4, {-0.1, 0.2}, {0.3, -0.1}, 1),
                         pt(1, 0.5, {-0.2, 0.1}, {0, 0})};
    struct Case { const char* what; Op op; Graph before, after; };
    // Automatic handles keep each tangent's x but flatten its y, set the user handles to half the
    // gap to each neighbour (in -0.1 and out 0.4 for the inner point, gaps 0.2 and 0.8), and clear
    // the linear flag of the point and the one before. Mirroring on points the other handle
    // opposite the one dragged last, keeping its own length: in (-0.3, 0.4), length 0.5, against
    // out (0.1, 0.1) becomes 0.5 times -sqrt(0.5) on each axis.
    const Case cases[] = {
        {"delete the first point", [](Graph& g) { TangentDeletePt(g, 0); }, default_graph(),
         {defaultGraph5[1], defaultGraph5[2], defaultGraph5[3], defaultGraph5[4]}},
        {"delete the last point", [](Graph& g) { TangentDeletePt(g, 4); }, default_graph(),
         {defaultGraph5[0], defaultGraph5[1], defaultGraph5[2], defaultGraph5[3]}},
        {"a graph keeps two points", [](Graph& g) { TangentDeletePt(g, 0); }, {defaultGraph5[0], defaultGraph5[4]},
         {defaultGraph5[0], defaultGraph5[4]}},
        {"straight segment on", [](Graph& g) { TangentDisableHandles(g, 2); }, default_graph(),
         {defaultGraph5[0], defaultGraph5[1], pt(0.5, 0, {-h, 0}, {h, 0}, 1), defaultGraph5[3], defaultGraph5[4]}},
        {"straight segment off", [](Graph& g) { TangentDisableHandles(g, 1); }, three,
         {three[0], pt(0.2, 0.4, {-0.1, 0.2}, {0.3, -0.1}, 0), three[2]}},
        {"automatic handles, inner point", [](Graph& g) { TangentSetAuto(g, 1); }, three,
         {pt(0, 0, {0, 0}, {0.1, 0.05}, 0),
          with_user(pt(0.2, 0.4, {-0.1, 0}, {0.3, 0}), {-0.1, 0}, {0.4, 0}), three[2]}},
        {"automatic handles, first point", [](Graph& g) { TangentSetAuto(g, 0); }, three,
         {with_user(pt(0, 0, {0, 0}, {0.1, 0}), {-0.0, 0}, {0.1, 0}), three[1], three[2]}},
        {"automatic handles, last point", [](Graph& g) { TangentSetAuto(g, 2); }, three,
         {three[0], pt(0.2, 0.4, {-0.1, 0.2}, {0.3, -0.1}, 0), with_user(pt(1, 0.5, {-0.2, 0}, {0, 0}), {-0.4, 0}, {0, 0})}},
        {"mirror off keeps the handles", [](Graph& g) { TangentChangePtMirrorState(g, 1, 100, 100); }, three,
         {three[0], with_flags(three[1], 0, 0), three[2]}},
        {"mirror on: the out-handle dragged last leads",
         [](Graph& g) { TangentChangePtMirrorState(g, 0, 100, 100); },
         {with_flags(pt(0.5, 0.5, {-0.3, 0.4}, {0.1, 0.1}), 0, 0)},
         {pt(0.5, 0.5, {-0.5 * std::sqrt(0.5), -0.5 * std::sqrt(0.5)}, {0.1, 0.1})}},
        {"mirror on: the in-handle dragged last leads",
         [](Graph& g) { TangentChangePtMirrorState(g, 0, 100, 100); },
         {with_flags(pt(0.5, 0.5, {-0.3, 0.4}, {0.1, 0}), 0, 1)},
         {with_flags(pt(0.5, 0.5, {-0.3, 0.4}, {0.1 * 0.6, -0.1 * 0.8}), 1, 1)}},
        {"mirror on without a graph rectangle keeps the handles",
         [](Graph& g) { TangentChangePtMirrorState(g, 0, 0, 100); },
         {with_flags(pt(0.5, 0.5, {-0.3, 0.4}, {0.1, 0.1}), 0, 0)}, {pt(0.5, 0.5, {-0.3, 0.4}, {0.1, 0.1})}},
    };
    for (const Case& c : cases) {
        Graph g = c.before;
        // Valid calls, including a refused delete on a two-point graph, print nothing.
        EXPECT_EQ(captured_stdout_of([&] { c.op(g); }), "") << c.what;
        expect_graph(g, c.after, c.what);
    }
}

// The value compares equal to 0.0 whatever its sign, so signbit is what shows it is minus zero.
TEST(TangentOperations, AutomaticHandlesOnTheFirstPointStoreNegativeZero) {
    Graph g = default_graph();
    TangentSetAuto(g, 0);
    EXPECT_EQ(g[0].user_in_x, 0.0);
    EXPECT_TRUE(std::signbit(g[0].user_in_x));
}

// ---- mirroring handles ----------------------------------------------------------------

TEST(MirrorHandles, OppositeOnScreenEachKeepingItsScreenLength) {
    const double r = std::sqrt(0.5);
    struct Case { const char* what; ArbGraphPt before; bool from_out; double width, height; ArbGraphPt after; };
    const Case cases[] = {
        // k = 0.5: the out-handle (0.1, 0.2) is at 45 degrees on screen; the in-handle's screen length 0.3 stays.
        {"out leads, wide screen", with_user(pt(0.5, 0.5, {-0.3, 0}, {0.1, 0.2}), {-0.6, 0}, {0.1, 0.2}), true, 200,
         100, with_user(pt(0.5, 0.5, {-0.3 * r, -0.3 * r / 0.5}, {0.1, 0.2}), {-0.6 * r, -0.6 * r / 0.5}, {0.1, 0.2})},
        {"in leads", pt(0.5, 0.5, {-0.1, -0.1}, {0.2, 0}), false, 100, 100,
         pt(0.5, 0.5, {-0.1, -0.1}, {0.2 * r, 0.2 * r})},
        {"in leads, horizontal", pt(0.5, 0.5, {-0.1, 0}, {0.1, 0.2}), false, 100, 100,
         pt(0.5, 0.5, {-0.1, 0}, {std::sqrt(0.05), 0})},
        // An in-handle pointing right would send the out-handle left; it goes right instead.
        {"in leads, pointing the wrong way", pt(0.5, 0.5, {0.05, 0}, {0.2, 0}), false, 100, 100,
         pt(0.5, 0.5, {0.05, 0}, {0.2, 0})},
        {"no rectangle", pt(0.5, 0.5, {-0.1, 0.3}, {0.2, 0}), false, 100, 0, pt(0.5, 0.5, {-0.1, 0.3}, {0.2, 0})},
    };
    for (const Case& c : cases) {
        ArbGraphPt p = c.before;
        MirrorHandles(p, c.from_out, c.width, c.height);
        expect_graph({p}, {c.after}, c.what);
    }
}

// ---- utility buttons -------------------------------------------------------------------

TEST(UtilityOperations, ResetGivesTheDefaultGraphBytewise) {
    // memcmp over the raw bytes means every byte must equal defaultGraph5, not just each field.
    Graph g = {pt(0, 0.3, {0, 0}, {0.4, 0.1}, 1)};
    UtilityReset(g);
    ASSERT_EQ(g.size(), 5u);
    EXPECT_EQ(std::memcmp(g.data(), defaultGraph5.data(), sizeof(ArbGraphPt) * 5), 0);
}

// FlipX maps x to 1 - x and reverses the order, so in and out handles swap with x negated: the
// middle point's in (-0.1, -0.02) and out (0.2, 0.04) become in (-0.2, 0.04) and out (0.1, -0.02).
// The straight flag moves from point 0 to point 1 so the same segment stays straight, while mirror
// and in_dragged_last stay with their point. FlipY maps y to 1 - y, negates handle y and keeps the
// order.
TEST(UtilityOperations, BeforeAndAfter) {
    using Op = std::function<void(Graph&)>;
    // Asymmetric, with a straight first segment and per-point flags.
    const Graph skew = {
        with_user(pt(0, 0.2, {0, 0}, {0.1, 0.05}, 1), {0, 0}, {0.2, 0.1}),
        with_flags(with_user(pt(0.3, 0.5, {-0.1, -0.02}, {0.2, 0.04}), {-0.15, -0.03}, {0.2, 0.04}), 0, 1),
        with_user(pt(1, 0.8, {-0.3, 0.1}, {0, 0}), {-0.4, 0.1}, {0, 0}),
    };
    Graph flat_one = {pt(0.5, 0.3, {-0.1, 0}, {0.1, 0})};
    Graph default_flipped_y = default_graph();
    // The default graph lies along y 0, so flipping puts every point and its copy at 1.
    for (ArbGraphPt& p : default_flipped_y) p.vertex.y = p.copy_y = 1.0;
    // Distributing sets point i to i / (n - 1) on that axis, copy included, handles untouched: 0,
    // 0.5, 1 for three points, and 0 and 1 for two even from 0.2 and 0.7. One point or none is
    // left alone.
    struct Case { const char* what; Op op; Graph before, after; };
    const Case cases[] = {
        {"flip x of the default graph", UtilityFlipX, default_graph(), default_graph()},
        {"flip x of a skewed graph", UtilityFlipX, skew,
         {with_user(pt(0, 0.8, {0, 0}, {0.3, 0.1}, 0), {0, 0}, {0.4, 0.1}),
          with_flags(with_user(pt(0.7, 0.5, {-0.2, 0.04}, {0.1, -0.02}, 1), {-0.2, 0.04}, {0.15, -0.03}), 0, 1),
          with_user(pt(1, 0.2, {-0.1, 0.05}, {0, 0}), {-0.2, 0.1}, {0, 0})}},
        {"flip x twice", [](Graph& g) { UtilityFlipX(g); UtilityFlipX(g); }, skew, skew},
        {"flip x of one point", UtilityFlipX, flat_one, flat_one},
        {"flip y of the default graph", UtilityFlipY, default_graph(), default_flipped_y},
        {"flip y of a skewed graph", UtilityFlipY, skew,
         {with_user(pt(0, 0.8, {0, 0}, {0.1, -0.05}, 1), {0, 0}, {0.2, -0.1}),
          with_flags(with_user(pt(0.3, 0.5, {-0.1, 0.02}, {0.2, -0.04}), {-0.15, 0.03}, {0.2, -0.04}), 0, 1),
          with_user(pt(1, 0.2, {-0.3, -0.1}, {0, 0}), {-0.4, -0.1}, {0, 0})}},
        {"distribute x, three points", UtilityDistX, skew,
         {skew[0], [&] { ArbGraphPt p = skew[1]; p.vertex.x = p.copy_x = 0.5; return p; }(), skew[2]}},
        {"distribute y, three points", UtilityDistY, skew,
         {[&] { ArbGraphPt p = skew[0]; p.vertex.y = p.copy_y = 0; return p; }(),
          [&] { ArbGraphPt p = skew[1]; p.vertex.y = p.copy_y = 0.5; return p; }(),
          [&] { ArbGraphPt p = skew[2]; p.vertex.y = p.copy_y = 1; return p; }()}},
        {"distribute x, two points", UtilityDistX, {pt(0.2, 0, {0, 0}, {0, 0}), pt(0.7, 0, {0, 0}, {0, 0})},
         {pt(0, 0, {0, 0}, {0, 0}), pt(1, 0, {0, 0}, {0, 0})}},
        {"distribute x, one point", UtilityDistX, flat_one, flat_one},
        {"distribute y, one point", UtilityDistY, flat_one, flat_one},
        {"distribute x, empty", UtilityDistX, {}, {}},
    };
    for (const Case& c : cases) {
        Graph g = c.before;
        c.op(g);
        expect_graph(g, c.after, c.what);
    }
}

TEST(UtilityOperations, FlipYOfTheDefaultGraphKeepsHandlesFlat) {
    Graph g = default_graph();
    UtilityFlipY(g);
    for (const ArbGraphPt& p : g) {
        EXPECT_EQ(p.vertex.y, 1.0);
        EXPECT_EQ(p.vertex.tan_in_y, 0.0);
        EXPECT_EQ(p.vertex.tan_out_y, 0.0);
    }
}

// Only inner points can go: the call then returns true, removes the point and sets the selection
// to -1. The ends and any index outside the graph return false, with selection and size unchanged.
TEST(UtilityOperations, DeletePointOnlyForInnerSelections) {
    struct Case { int selected; bool result; int selected_after; size_t size_after; };
    const Case cases[] = {
        {2, true, -1, 4}, {1, true, -1, 4}, {3, true, -1, 4},
        {0, false, 0, 5}, {4, false, 4, 5}, {-1, false, -1, 5}, {5, false, 5, 5}, {1 << 30, false, 1 << 30, 5},
    };
    for (const Case& c : cases) {
        Graph g = default_graph();
        int selected = c.selected;
        EXPECT_EQ(UtilityDeletePoint(g, selected), c.result) << c.selected;
        EXPECT_EQ(selected, c.selected_after) << c.selected;
        EXPECT_EQ(g.size(), c.size_after) << c.selected;
    }
    // The surviving points must be exactly the old ones, with no handle adjusted.
    Graph g = default_graph();
    int selected = 2;
    UtilityDeletePoint(g, selected);
    expect_graph(g, {defaultGraph5[0], defaultGraph5[1], defaultGraph5[3], defaultGraph5[4]}, "middle deleted");
}

// ---- handle drag step ------------------------------------------------------------------

TEST(ConstrainHandles, KeepsTheTipBetweenThePointAndItsNeighbour) {
    struct Case {
        const char* what;
        ArbGraphPt point;
        double neighbour_x;
        bool out;
        GraphXY delta;
        ArbGraphPt after;
        bool x_clamped, y_clamped;
        double stop_x, stop_y;
    };
    const Case cases[] = {
        {"out past the next point", pt(0.25, 0.3, {-0.1, 0}, {0.1, 0}), 0.5, true, {0.5, 0},
         pt(0.25, 0.3, {-0.1, 0}, {0.25, 0}), true, false, 0.5, 0},
        {"out tip below the square", pt(0.25, 0.1, {-0.1, 0}, {0.1, 0}), 0.5, true, {0, -0.3},
         pt(0.25, 0.1, {-0.1, 0}, {0.1, -0.1}), false, true, 0, 0},
        {"out turned back past the point", pt(0.25, 0.3, {-0.1, 0}, {0.1, 0.05}), 0.5, true, {-0.15, 0},
         pt(0.25, 0.3, {-0.1, 0}, {0, 0.05}), true, false, 0.25, 0},
        {"in past the previous point", pt(0.5, 0.3, {-0.1, 0}, {0.1, 0}), 0.25, false, {-0.5, 0},
         pt(0.5, 0.3, {-0.25, 0}, {0.1, 0}), true, false, 0.25, 0},
        {"in turned forward past the point", pt(0.5, 0.3, {-0.1, 0}, {0.1, 0}), 0.25, false, {0.3, 0.1},
         pt(0.5, 0.3, {0, 0.1}, {0.1, 0}), true, false, 0.5, 0},
        {"in tip above the square", pt(0.5, 0.9, {-0.1, 0}, {0.1, 0}), 0.25, false, {0, 0.3},
         pt(0.5, 0.9, {-0.1, 0.1}, {0.1, 0}), false, true, 0, 1},
        {"free move", pt(0.5, 0.5, {-0.1, 0}, {0.1, 0}), 0.75, true, {0.05, 0.2},
         pt(0.5, 0.5, {-0.1, 0}, {0.15, 0.2}), false, false, 0, 0},
        {"small components snap to zero", pt(0.0005, 0.5, {-0.0002, 0}, {0.1, 0.0004}), 0.5, true, {0, 0.0005},
         pt(0, 0.5, {0, 0}, {0.1, 0}), false, false, 0, 0},
        {"motion without a number moves nothing", pt(0.5, 0.5, {-0.1, 0}, {0.1, 0}), 0.75, true, {kNaN, kNaN},
         pt(0.5, 0.5, {-0.1, 0}, {0.1, 0}), false, false, 0, 0},
    };
    for (const Case& c : cases) {
        ArbGraphPt p = c.point;
        Constraints cons{};
        cons.point_vertex = p.vertex;
        // The cases give only the neighbour's x.
        cons.neighbour_vertex = {c.neighbour_x, 0, 0, 0, 0, 0};
        cons.out_handle = c.out;
        ConstrainHandles(p, c.delta, cons);
        expect_graph({p}, {c.after}, c.what);
        EXPECT_EQ(cons.handle_x_clamped, c.x_clamped) << c.what;
        EXPECT_EQ(cons.handle_y_clamped, c.y_clamped) << c.what;
        EXPECT_EQ(cons.stop_x, c.stop_x) << c.what;
        EXPECT_EQ(cons.stop_y, c.stop_y) << c.what;
        // point_x_clamped stays false even where the point's x 0.0005 snapped to zero; stop_x and
        // stop_y stay 0 when nothing was clamped, since cons starts zeroed.
        EXPECT_FALSE(cons.point_x_clamped) << c.what;
    }
}

// Drags in every direction from every point of a graph: the tip never leaves the
// corridor between the point and its neighbour, nor the unit square in y.
TEST(ConstrainHandles, SweepKeepsTipsInBounds) {
    const Graph g = {pt(0, 0.2, {0, 0}, {0.1, 0}), pt(0.3, 0.7, {-0.1, 0}, {0.1, 0}), pt(1, 0.4, {-0.2, 0}, {0, 0})};
    for (size_t i = 0; i < g.size(); ++i) {
        for (bool out : {true, false}) {
            // The first point has no in-handle neighbour and the last no out-handle neighbour.
            if ((out && i + 1 == g.size()) || (!out && i == 0)) continue;
            const ArbGraphPt& neighbour = g[out ? i + 1 : i - 1];
            // 64 steps of 0.1 radian cover a full turn, and a drag of length 2 always leaves the
            // unit square, so each direction reaches a clamp.
            for (int step = 0; step < 64; ++step) {
                const double angle = step * 0.1;
                ArbGraphPt p = g[i];
                Constraints c{};
                c.point_vertex = p.vertex;
                c.neighbour_vertex = neighbour.vertex;
                c.out_handle = out;
                ConstrainHandles(p, {2 * std::cos(angle), 2 * std::sin(angle)}, c);
                const double hx = out ? p.vertex.tan_out_x : p.vertex.tan_in_x;
                const double hy = out ? p.vertex.tan_out_y : p.vertex.tan_in_y;
                // Tips are measured from the original point, with 1e-12 slack for rounding.
                const double tip_x = g[i].vertex.x + hx, tip_y = g[i].vertex.y + hy;
                EXPECT_GE(tip_y, -1e-12) << i << " " << step;
                EXPECT_LE(tip_y, 1 + 1e-12) << i << " " << step;
                EXPECT_GE(tip_x, std::min(g[i].vertex.x, neighbour.vertex.x) - 1e-12) << i << " " << step;
                EXPECT_LE(tip_x, std::max(g[i].vertex.x, neighbour.vertex.x) + 1e-12) << i << " " << step;
                // The user handle's x must match the clamped tangent's.
                EXPECT_EQ(hx, out ? p.user_out_x : p.user_in_x);
            }
        }
    }
}

}  // namespace
