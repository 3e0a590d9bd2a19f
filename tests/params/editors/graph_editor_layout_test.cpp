// The width-graph editor's layout, curve flattening and hit test, worked by hand from the
// editor's constants.
#include <gtest/gtest.h>

#include <cmath>

#include "GraphEditorLayout.hpp"

namespace {

// Compares a rectangle field by field with float tolerance, so each edge that fails is reported on
// its own.
void expect_rect(const DRAWBOT_RectF32& r, float l, float t, float w, float h) {
    EXPECT_FLOAT_EQ(r.left, l);
    EXPECT_FLOAT_EQ(r.top, t);
    EXPECT_FLOAT_EQ(r.width, w);
    EXPECT_FLOAT_EQ(r.height, h);
}

// A 350 by 150 frame gives an area from x 5 to 320 and y 5 to 125. The tangent buttons sit 3 to
// its right at x 323, are 21 square and are spaced 29 apart from y 0.
TEST(GraphLayout, AreaAndButtonsOfTheUsualFrame) {
    const DRAWBOT_RectF32 frame{0, 0, 350, 150};
    const DRAWBOT_RectF32 g = GraphAreaOfFrame(frame);
    expect_rect(g, 5, 5, 315, 120);
    const auto tangent = GenerateTangentButtonRects(frame, g);
    for (int i = 0; i < 4; ++i) expect_rect(tangent[i], 323, i * 29.0f, 21, 21);
    const auto utility = GenUtilityBtnRects(frame, g);
    // Six utility buttons and five 5-pixel gaps share the area's 315 width, so each button is (315
    // - 25) / 6, about 48.33, wide, and all of them sit at y 150 - 16 - 1 = 133, one pixel above
    // the frame's bottom.
    const float w = (315.0f - 25.0f) / 6.0f;
    for (int i = 0; i < 6; ++i) expect_rect(utility[i], 5 + i * (5 + w), 150 - 16 - 1, w, 16);
}

// Width 20 would come out at -15 and is held at 0, but height 20 stays at -10. A zero, negative or
// NaN side makes the area unusable, while the 1 by 1 area from a 36 by 31 frame is enough.
TEST(GraphLayout, NarrowAndFlatFramesGiveNoUsableArea) {
    EXPECT_FLOAT_EQ(GraphAreaOfFrame({0, 0, 20, 150}).width, 0);  // never below 0
    EXPECT_FLOAT_EQ(GraphAreaOfFrame({0, 0, 350, 20}).height, -10);
    EXPECT_FALSE(GraphAreaUsable(GraphAreaOfFrame({0, 0, 20, 150})));
    EXPECT_FALSE(GraphAreaUsable(GraphAreaOfFrame({0, 0, 350, 30})));
    EXPECT_FALSE(GraphAreaUsable(GraphAreaOfFrame({0, 0, 350, 20})));
    EXPECT_FALSE(GraphAreaUsable({0, 0, std::nanf(""), 10}));
    EXPECT_TRUE(GraphAreaUsable(GraphAreaOfFrame({0, 0, 36, 31})));
}

// Five default points make four Bezier segments of 60 steps each, with shared ends kept once: 4 *
// 60 + 1 = 241 vertices, and vertex 60 lands on point 1 at x 0.25.
TEST(GraphLayout, FlatteningGivesSixtySamplesPerSegment) {
    std::vector<ArbGraphPt> pts(defaultGraph5.begin(), defaultGraph5.end());
    const std::vector<PF_PathVertex> line = ArbToStraightLine(pts);
    ASSERT_EQ(line.size(), 4u * 60 + 1);
    EXPECT_EQ(line[60].x, 0.25);
    EXPECT_EQ(line.back().x, 1.0);
    // t = 0.5 of the first segment: (0.3 h + 0.375 (0.25 - h)) + 0.03125 = 0.125 exactly here.
    EXPECT_NEAR(line[30].x, 0.125, 1e-15);
    // Fewer than two vertices come back as they are, and zero steps still keep both end vertices.
    EXPECT_EQ(SimplifyBezierCurve({}, 60).size(), 0u);
    EXPECT_EQ(SimplifyBezierCurve({pts[0].vertex}, 60).size(), 1u);
    EXPECT_EQ(SimplifyBezierCurve({pts[0].vertex, pts[1].vertex}, 0).size(), 2u);
}

// Distances are squared. A point 3 above the middle gives 9, points past either end measure to
// that end (a 3-4-5 triangle gives 25), and a zero-length segment measures to its single point.
TEST(GraphLayout, SegmentDistance) {
    struct Case {
        GraphScreenPoint p, a, b;
        float d2;
    } cases[] = {
        {{5, 3}, {0, 0}, {10, 0}, 9},    // above the middle
        {{-3, 4}, {0, 0}, {10, 0}, 25},  // past the start
        {{13, 4}, {0, 0}, {10, 0}, 25},  // past the end
        {{3, 4}, {0, 0}, {0, 0}, 25},    // a segment without length
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(pointToLineSegmentDistanceSquared(c.p, c.a, c.b), c.d2);
    const std::vector<PF_PathVertex> line{{0, 0, 0, 0, 0, 0}, {10, 0, 0, 0, 0, 0}, {20, 0, 0, 0, 0, 0}};
    // A point exactly 5 from the line, squared 25, still hits and 5.01 misses. At (10, 5) both
    // segments are 5 away and the first wins, and a lone vertex has no segment, so it gives -1.
    EXPECT_EQ(FindClosestLineSegment(line, {10, 5}), 0);   // equal distances: the first
    EXPECT_EQ(FindClosestLineSegment(line, {15, 5}), 1);
    EXPECT_EQ(FindClosestLineSegment(line, {15, 5.01}), -1);
    EXPECT_EQ(FindClosestLineSegment({line[0]}, {0, 0}), -1);
}

// The area maps x 0..1 onto 15..335 and y 0 onto its top edge 35. Point 2 at x 0.5 is therefore at
// 175, and the default tangent of 0.1 puts its handle tips about 32 pixels to either side.
TEST(GraphHitTest, MarkerEdgesAndHandleTips) {
    const std::vector<ArbGraphPt> pts(defaultGraph5.begin(), defaultGraph5.end());
    const DRAWBOT_RectF32 g{15, 35, 320, 120};
    // Each case gives the expected index and drag target. The marker reaches 6.5 pixels each way
    // from the point, edges included, and a handle tip hits at 5.4 pixels but misses at 5.5.
    struct Case {
        GraphScreenPoint mouse;
        int index, target;
    } cases[] = {
        {{175 + 6.5, 35 + 6.5}, 2, DRAG_POINT},   // the marker's corner, edges inclusive
        {{175 + 6.6, 35}, -1, DRAG_NONE},
        {{175 - 32, 35 + 5.4}, 2, DRAG_IN_HANDLE},  // 5.4 from the in-tip
        {{175 + 32 + 5.5, 35}, -1, DRAG_NONE},
        {{175 + 32, 35}, 2, DRAG_OUT_HANDLE},
        {{15, 35}, 0, DRAG_POINT},
    };
    for (const Case& c : cases) {
        const GraphHit hit = CalculateHandleHitTest(pts, -1, g, c.mouse);
        EXPECT_EQ(hit.index, c.index) << c.mouse.x << ", " << c.mouse.y;
        EXPECT_EQ(hit.target, c.target) << c.mouse.x << ", " << c.mouse.y;
    }
    // A zero-width area finds nothing, even at the point's own position.
    EXPECT_EQ(CalculateHandleHitTest(pts, -1, {15, 35, 0, 120}, {15, 35}).index, -1);
}

TEST(GraphHitTest, TheSelectedPointIsTestedFirstAndStraightSegmentsHaveNoHandles) {
    std::vector<ArbGraphPt> pts(defaultGraph5.begin(), defaultGraph5.end());
    const DRAWBOT_RectF32 g{15, 35, 320, 120};
    // Point 1's out-tip lies on point 2's marker.
    pts[1].vertex.tan_out_x = 0.25;
    // With nothing selected, the out-tip wins over point 2's marker at the same spot. Passing 2 as
    // the selection makes the marker win.
    EXPECT_EQ(CalculateHandleHitTest(pts, -1, g, {175, 35}).target, DRAG_OUT_HANDLE);
    const GraphHit selected = CalculateHandleHitTest(pts, 2, g, {175, 35});
    EXPECT_EQ(selected.index, 2);
    EXPECT_EQ(selected.target, DRAG_POINT);
    // A straight segment from point 1: neither its out-tip nor point 2's in-tip is hit.
    pts = {defaultGraph5.begin(), defaultGraph5.end()};
    // Marking point 1 linear drops both handles of the segment it starts, so the tips at 95 + 32
    // and 175 - 32 now miss.
    pts[1].linear = 1;
    EXPECT_EQ(CalculateHandleHitTest(pts, -1, g, {95 + 32, 35}).target, DRAG_NONE);
    EXPECT_EQ(CalculateHandleHitTest(pts, -1, g, {175 - 32, 35}).target, DRAG_NONE);
    // Positions are clamped to the area; tips are not.
    pts = {defaultGraph5.begin(), defaultGraph5.end()};
    // y 3 is drawn clamped to the bottom edge 35 + 120 = 155, and x 1 is at 15 + 320 = 335, so the
    // marker is found there.
    pts[4].vertex.y = 3.0;
    EXPECT_EQ(CalculateHandleHitTest(pts, -1, g, {335, 155}).index, 4);
}

}  // namespace
