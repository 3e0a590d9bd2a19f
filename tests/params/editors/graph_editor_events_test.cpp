// The width-graph editor driven through the entry point by the simulated panel: sequences
// of clicks, drags and buttons with the graph that must stand after each step, on a value
// without keyframes and on one with keyframes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "GraphEdit.hpp"
#include "GraphEditor.hpp"
#include "graph_panel_fixture.hpp"
#include "sim_handles.hpp"

namespace {

// Default handle length in graph x units; the default points carry in-handles of -h and
// out-handles of h, and the tests click handle tips 32 pixels from their point (127 for point 1 at
// 95).
constexpr double h = kGraphDefaultHandle;

// Kinds of input a step sends: Release is the drag call with its third argument set, and both Drag
// and Release expect drag to report a drag still in progress.
enum class Ev { Click, AltClick, DoubleClick, Drag, Release };

struct XY {
    double x, y;
};

// One scripted input and the state that must hold after it: the label shown on failures, the panel
// point, every vertex in order, and the selected index, -1 for none.
struct Step {
    const char* what;
    Ev ev;
    A_long x, y;
    std::vector<XY> points;  // every point's x and y after the step
    A_long selected;
};

// The default five points at equal x steps on y 0, which the Reset button brings back.
const std::vector<XY> kDefault{{0, 0}, {0.25, 0}, {0.5, 0}, {0.75, 0}, {1, 0}};

// Takes the list by value and replaces point i, so a step can state just the one point it moved; i
// must be an index of the list.
std::vector<XY> with(std::vector<XY> points, size_t i, XY p) {
    points[i] = p;
    return points;
}

class GraphEditorEvents : public GraphPanelTest {
protected:
    // Sends each step in order and checks the whole graph and the selection after it; the checks
    // are non-fatal, so one wrong step still lets later steps report.
    void run(const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            switch (s.ev) {
                case Ev::Click: EXPECT_EQ(click(s.x, s.y), PF_Err_NONE); break;
                case Ev::AltClick: EXPECT_EQ(click(s.x, s.y, 1, PF_Mod_OPT_ALT_KEY), PF_Err_NONE); break;
                case Ev::DoubleClick: EXPECT_EQ(click(s.x, s.y, 2), PF_Err_NONE); break;
                case Ev::Drag: EXPECT_TRUE(drag(s.x, s.y)); break;
                case Ev::Release: EXPECT_TRUE(drag(s.x, s.y, true)); break;
            }
            // An ASSERT inside expect_points ends only that helper, so the selection below is
            // still checked.
            expect_points(s.points);
            EXPECT_EQ(selection(), s.selected);
        }
    }
    // Positions must match within 1e-12, and copy_x and copy_y must equal the vertex exactly, so
    // every edit has to keep the copies in step with the vertex.
    void expect_points(const std::vector<XY>& want) {
        const std::vector<ArbGraphPt> got = graph();
        // A different count stops here, before either list is indexed past its end.
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_NEAR(got[i].vertex.x, want[i].x, 1e-12) << "point " << i;
            EXPECT_NEAR(got[i].vertex.y, want[i].y, 1e-12) << "point " << i;
            EXPECT_EQ(got[i].copy_x, got[i].vertex.x) << "point " << i;
            EXPECT_EQ(got[i].copy_y, got[i].vertex.y) << "point " << i;
        }
    }
};

// The graph area is 320 x 120 from (15, 35): one graph unit in x is 320 pixels, in y 120.
TEST_F(GraphEditorEvents, InnerPointDragStopsAtItsNeighbourAndWaitsForTheMouse) {
    // With constraints off a drag gives the raw mouse motion; ConstrainPointsShapesEveryEdit
    // covers the other case.
    constrain(false);
    // Screen y grows downward from the area's top at 35, so 30 pixels down is y 30 / 120 = 0.25;
    // point 2 cannot reach point 1 at 0.25 and halts 0.001 to its right.
    const double stopped = 0.25 + 0.001;
    run({
        {"click on point 2 selects it", Ev::Click, 175, 35, kDefault, 2},
        {"drag 32 right, 30 down", Ev::Drag, 207, 65, with(kDefault, 2, {0.5 + 32.0 / 320, 0.25}), 2},
        {"drag far left stops 0.001 right of point 1", Ev::Drag, 40, 65, with(kDefault, 2, {stopped, 0.25}), 2},
        // The reference is now the stop's screen x (95.32, kept as 95): moving right up to
        // it does not move the point.
        {"back right short of the stop: no motion", Ev::Drag, 90, 65, with(kDefault, 2, {stopped, 0.25}), 2},
        {"16 past the stop moves 0.05", Ev::Drag, 111, 65, with(kDefault, 2, {stopped + 16.0 / 320, 0.25}), 2},
        {"above the area: y 0", Ev::Drag, 111, 0, with(kDefault, 2, {stopped + 16.0 / 320, 0}), 2},
        {"release", Ev::Release, 111, 0, with(kDefault, 2, {stopped + 16.0 / 320, 0}), 2},
    });
    EXPECT_TRUE(sim::Ui::instance().undo_log().empty()) << "the editor opens no undo group of its own";
}

TEST_F(GraphEditorEvents, EndPointsMoveOnlyInYAndFarDragsComeBackToTheEdge) {
    constrain(false);
    // For an end point the x of the mouse is dropped: y 95 gives (95 - 35) / 120 = 0.5 while x
    // stays 0.
    run({
        {"click on the first point", Ev::Click, 15, 35, kDefault, 0},
        {"sideways and down: x stays 0", Ev::Drag, 60, 95, with(kDefault, 0, {0, 0.5}), 0},
        // 400 lies more than 5 below the bottom edge 155, so it counts as 155.
        {"far below the area", Ev::Drag, 60, 400, with(kDefault, 0, {0, 1}), 0},
        {"click on the last point", Ev::Click, 335, 35, with(kDefault, 0, {0, 1}), 4},
        // 500 counts as the right edge 335: no motion in x, 15 down.
        {"far right and down", Ev::Drag, 500, 50, {{0, 1}, {0.25, 0}, {0.5, 0}, {0.75, 0}, {1, 0.125}}, 4},
    });
}

TEST_F(GraphEditorEvents, AltClicksDeleteInnerPointsAndToggleMirroringOnly) {
    constrain(false);
    // With point 1 removed, the old point 2 at 0.5 becomes index 1, whose out-handle tip lies at
    // 175 + 32 = 207.
    const std::vector<XY> four{{0, 0}, {0.5, 0}, {0.75, 0}, {1, 0}};
    run({
        {"alt on point 1 deletes it", Ev::AltClick, 95, 35, four, -1},
        {"alt on the first point selects it", Ev::AltClick, 15, 35, four, 0},
        {"alt on the last point selects it", Ev::AltClick, 335, 35, four, 3},
        {"alt on point 1's out-handle tip", Ev::AltClick, 207, 35, four, 1},
    });
    // Alt on a handle tip only turns mirroring off; neither handle changes length or direction.
    const std::vector<ArbGraphPt> g = graph();
    EXPECT_EQ(g[1].mirror, 0);
    // The other handle is not turned.
    EXPECT_EQ(g[1].vertex.tan_in_x, -h);
    EXPECT_EQ(g[1].vertex.tan_out_x, h);
    EXPECT_EQ(g[1].user_in_x, -h);
}

TEST_F(GraphEditorEvents, ClickOnTheCurveInsertsADoubleClickDoesNot) {
    constrain(false);
    // x 55 is 40 pixels in: 0.125, the curve's point at t = 0.5 of the first segment.
    const std::vector<XY> six{{0, 0}, {0.125, 0}, {0.25, 0}, {0.5, 0}, {0.75, 0}, {1, 0}};
    // The new point takes index 1 and the selection; the double click at x 215 also lies on the
    // curve but adds nothing, and y 120 is 85 pixels under the flat curve.
    run({
        {"click 1 pixel under the curve", Ev::Click, 55, 36, six, 1},
        {"double click on the curve", Ev::DoubleClick, 215, 36, six, 1},
        {"click away from the curve clears the selection", Ev::Click, 175, 120, six, -1},
    });
    // De Casteljau at t = 0.5 on (0, 0), (h, 0), (0.25 - h, 0), (0.25, 0).
    const std::vector<ArbGraphPt> g = graph();
    // Control x values P0 = 0, P1 = h, P2 = 0.25 - h, P3 = 0.25 give P01 = h / 2, so the left
    // neighbour's out-handle halves.
    EXPECT_DOUBLE_EQ(g[0].vertex.tan_out_x, h / 2);
    // The new point's handles run from the split point 0.125 to P012 = (P01 + P12) / 2 and to P123
    // = (P12 + P23) / 2, where P12 = 0.125.
    EXPECT_DOUBLE_EQ(g[1].vertex.tan_in_x, (h / 2 + 0.125) / 2 - 0.125);
    EXPECT_DOUBLE_EQ(g[1].vertex.tan_out_x, (0.125 + (0.25 - h + 0.25) / 2) / 2 - 0.125);
    // The right neighbour's in-handle becomes P23 - P3.
    EXPECT_DOUBLE_EQ(g[2].vertex.tan_in_x, (0.25 - h + 0.25) / 2 - 0.25);
    // The inserted point is stored with reserved -1 and with mirroring on.
    EXPECT_EQ(g[1].reserved, -1);
    EXPECT_EQ(g[1].mirror, 1);
    // A double click starts no drag.
    EXPECT_EQ(panel_->last_event().u.do_click.send_drag, 1);
    click(215, 36, 2);
    EXPECT_EQ(panel_->last_event().u.do_click.send_drag, 0);
    EXPECT_FALSE(drag(220, 40));
}

TEST_F(GraphEditorEvents, OutHandleDragStopsAtTheNeighbourAndTheUnitSquare) {
    constrain(false);
    run({
        {"click on point 1's out-handle tip", Ev::Click, 127, 35, kDefault, 1},
        {"16 right", Ev::Drag, 143, 35, kDefault, 1},
    });
    std::vector<ArbGraphPt> g = graph();
    // 16 pixels right is 16 / 320 = 0.05, and the user handle is stored with the same value as the
    // drawn one.
    EXPECT_DOUBLE_EQ(g[1].vertex.tan_out_x, h + 16.0 / 320);
    EXPECT_DOUBLE_EQ(g[1].user_out_x, h + 16.0 / 320);
    // Mirrored: the in-handle turns opposite and keeps its length.
    EXPECT_DOUBLE_EQ(g[1].vertex.tan_in_x, -h);
    EXPECT_EQ(g[1].vertex.tan_in_y, 0.0);

    // Past the next point (x 0.5): the tip stops there, the reference at its screen x 175.
    EXPECT_TRUE(drag(250, 35));
    g = graph();
    EXPECT_DOUBLE_EQ(g[1].vertex.tan_out_x, 0.25);
    // continue_refcon carries the reference from one drag event to the next: 15 + 0.5 * 320 = 175
    // is the next point's screen x, and later motion is measured from there.
    EXPECT_EQ(panel_->last_event().u.do_click.continue_refcon[0], 175);
    // Above the area: the tip stops at y 0 with the point's y 0.
    EXPECT_TRUE(drag(250, 0));
    g = graph();
    EXPECT_DOUBLE_EQ(g[1].vertex.tan_out_x, 0.25);
    EXPECT_EQ(g[1].vertex.tan_out_y, 0.0);
    // 35 is the area's top, the screen y of graph y 0.
    EXPECT_EQ(panel_->last_event().u.do_click.continue_refcon[1], 35);
    // From the reference (175, 35) 48 left and 25 down.
    EXPECT_TRUE(drag(127, 60, true));
    g = graph();
    // From x 0.25, 48 pixels left is 0.25 - 0.15 = 0.1, and 25 pixels down is 25 / 120 in y.
    EXPECT_DOUBLE_EQ(g[1].vertex.tan_out_x, 0.25 - 48.0 / 320);
    EXPECT_DOUBLE_EQ(g[1].vertex.tan_out_y, 25.0 / 120);
    // The mirrored in-handle points the other way on the screen with its own length h.
    const double k = 120.0 / 320.0;
    // A zero cross product in screen units puts both handles on one screen line.
    EXPECT_NEAR(g[1].vertex.tan_in_x * g[1].vertex.tan_out_y * k - g[1].vertex.tan_in_y * k * g[1].vertex.tan_out_x,
                0.0, 1e-15);
    EXPECT_LT(g[1].vertex.tan_in_x, 0.0);
    // The in-handle's screen length, taken in x units, is still h.
    EXPECT_NEAR(std::hypot(g[1].vertex.tan_in_x, g[1].vertex.tan_in_y * k), h, 1e-15);
    // The other four points are byte for byte the default ones.
    for (size_t i : {0u, 2u, 3u, 4u}) EXPECT_EQ(std::memcmp(&g[i], &defaultGraph5[i], sizeof g[i]), 0) << i;
}

TEST_F(GraphEditorEvents, UnmirroredInHandleDragRemembersItLeads) {
    constrain(false);
    std::vector<ArbGraphPt> start(defaultGraph5.begin(), defaultGraph5.end());
    // With mirroring off on point 2, dragging its in-handle must leave the out-handle alone.
    start[2].mirror = 0;
    set_graph(start);
    click(143, 35);  // point 2's in-handle tip
    EXPECT_EQ(selection(), 2);
    EXPECT_TRUE(drag(143, 59, true));
    const std::vector<ArbGraphPt> g = graph();
    // in_dragged_last records that the in-handle was the one moved last; 24 pixels down is 24 /
    // 120 in y.
    EXPECT_EQ(g[2].in_dragged_last, 1);
    EXPECT_DOUBLE_EQ(g[2].vertex.tan_in_y, 24.0 / 120);
    EXPECT_EQ(g[2].vertex.tan_out_x, h);  // not turned
    EXPECT_EQ(g[2].vertex.tan_out_y, 0.0);
}

// Tangent buttons: 21-pixel squares from x 343, at y 35, 64, 93 and 122.
TEST_F(GraphEditorEvents, TangentButtonsActOnTheSelectedPointOnly) {
    constrain(false);
    const std::vector<XY> four{{0, 0}, {0.25, 0}, {0.75, 0}, {1, 0}};
    // Without a selection the mirror button changes nothing and the selection stays -1.
    run({
        {"mirror without a selection", Ev::Click, 353, 45, kDefault, -1},
        {"select point 2", Ev::Click, 175, 35, kDefault, 2},
        {"straight segment", Ev::Click, 353, 74, kDefault, 2},
    });
    EXPECT_EQ(graph()[2].linear, 1);
    run({{"mirror off", Ev::Click, 353, 45, kDefault, 2}});
    EXPECT_EQ(graph()[2].mirror, 0);
    run({{"automatic handles", Ev::Click, 353, 103, kDefault, 2}});
    std::vector<ArbGraphPt> g = graph();
    EXPECT_EQ(g[2].linear, 0);
    // With neighbours 0.25 away on each side, the automatic handles come out at 0.125 out and
    // -0.125 in.
    EXPECT_EQ(g[2].user_out_x, 0.125);
    EXPECT_EQ(g[2].user_in_x, -0.125);
    // Delete removes point 2 and clears the selection; on an end point it leaves both the graph
    // and the selection as they were.
    run({
        {"delete", Ev::Click, 353, 132, four, -1},
        {"select the first point", Ev::Click, 15, 35, four, 0},
        {"delete cannot act on an end point", Ev::Click, 353, 132, four, 0},
    });
}

// Utility buttons: 16 pixels high from y 163, 49.17 wide every 54.17 pixels from x 15.
TEST_F(GraphEditorEvents, UtilityButtonsAndTheSelection) {
    constrain(false);
    const std::vector<XY> flipped{{0, 1}, {0.25, 1}, {0.5, 1}, {0.75, 1}, {1, 1}};
    // From the flat default, Distr Y gives point i the y i / 4; Flip Y then maps each y to 1 - y.
    const std::vector<XY> spread{{0, 0}, {0.25, 0.25}, {0.5, 0.5}, {0.75, 0.75}, {1, 1}};
    // x 40, 148, 202, 256 and 311 fall inside the row's first, third, fourth, fifth and sixth
    // buttons, named by the step labels Reset, Flip X, Flip Y, Distr X and Distr Y.
    run({
        {"select point 3", Ev::Click, 255, 35, kDefault, 3},
        // The button keeps the selection, but the click lies far from the curve.
        {"Distr Y", Ev::Click, 311, 171, spread, -1},
        {"Flip Y clears it", Ev::Click, 202, 171, {{0, 1}, {0.25, 0.75}, {0.5, 0.5}, {0.75, 0.25}, {1, 0}}, -1},
        {"Reset", Ev::Click, 40, 171, kDefault, -1},
        {"Flip Y", Ev::Click, 202, 171, flipped, -1},
        {"Flip X of a flat graph", Ev::Click, 148, 171, flipped, -1},
    });
}

TEST_F(GraphEditorEvents, PointSlidersFollowTheSelection) {
    constrain(false);
    // Point 3 at x 0.75 is dragged 30 pixels down to y 0.25.
    click(255, 35);
    EXPECT_TRUE(drag(255, 65, true));
    // The last two updates are "Point Location" and "Point Value", before the selection's.
    std::vector<sim::ParamUiUpdate> updates;
    for (const auto& u : sim::Ui::instance().param_ui_updates())
        if (u.index == PARAM_GRAPH_POINT_LOCATION || u.index == PARAM_GRAPH_POINT_VALUE) updates.push_back(u);
    // The update log also holds earlier entries, so only the last location and value updates are
    // taken.
    ASSERT_GE(updates.size(), 2u);
    const sim::ParamUiUpdate& location = updates[updates.size() - 2];
    const sim::ParamUiUpdate& value = updates.back();
    EXPECT_EQ(location.index, PARAM_GRAPH_POINT_LOCATION);
    // The sliders take 16.16 fixed percent, so x 0.75 is 75 * 65536.
    EXPECT_EQ(location.def.u.fd.value, 75 * 65536);
    EXPECT_FALSE(location.def.ui_flags & PF_PUI_DISABLED);
    EXPECT_EQ(value.def.u.fd.value, 75 * 65536);  // y 0.25: 75 % width
    // The first point: only "Point Value".
    click(15, 35);
    updates.clear();
    for (const auto& u : sim::Ui::instance().param_ui_updates())
        if (u.index == PARAM_GRAPH_POINT_LOCATION || u.index == PARAM_GRAPH_POINT_VALUE) updates.push_back(u);
    EXPECT_TRUE(updates[updates.size() - 2].def.ui_flags & PF_PUI_DISABLED);
    EXPECT_FALSE(updates.back().def.ui_flags & PF_PUI_DISABLED);
    EXPECT_EQ(updates.back().def.u.fd.value, 100 * 65536);
}

TEST_F(GraphEditorEvents, ConstrainPointsShapesEveryEdit) {
    constrain(true);
    click(175, 35);
    // 32 pixels right would put point 2 at 0.6; the expected graph is that raw edit passed through
    // ApplyConstraints, with handles compared only to 1e-7.
    EXPECT_TRUE(drag(207, 35, true));
    std::vector<ArbGraphPt> want(defaultGraph5.begin(), defaultGraph5.end());
    want[2].vertex.x = want[2].copy_x = 0.6;
    ApplyConstraints(want);
    const std::vector<ArbGraphPt> got = graph();
    ASSERT_EQ(got.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(got[i].vertex.x, want[i].vertex.x, 1e-15);
        EXPECT_NEAR(got[i].vertex.tan_in_x, want[i].vertex.tan_in_x, 1e-7);
        EXPECT_NEAR(got[i].vertex.tan_out_x, want[i].vertex.tan_out_x, 1e-7);
    }
}

TEST_F(GraphEditorEvents, HoverCursors) {
    struct Case {
        A_long x, y;
        PF_Modifiers mods;
        PF_CursorType cursor;
    } cases[] = {
        {175, 35, 0, 19},                    // a point
        {175, 35, PF_Mod_OPT_ALT_KEY, 17},   // a point, to delete
        {127, 35, 0, 19},                    // a handle
        {127, 35, PF_Mod_OPT_ALT_KEY, 20},   // a handle, to mirror
        {55, 38, 0, 16},                     // near the curve
        {175, 120, 0, 8},                    // in the area, away from it
        {360, 120, 0, 0},                    // outside the area
    };
    // Each case sends one adjust-cursor event and reads back the cursor the editor set for that
    // place and modifier.
    for (const Case& c : cases) {
        PF_EventExtra e = panel_->event(PARAM_ZARNICNESS_GRAPH, PF_Event_ADJUST_CURSOR);
        e.u.adjust_cursor.screen_point = {c.x, c.y};
        e.u.adjust_cursor.modifiers = c.mods;
        EXPECT_EQ(panel_->send(host(), *fx_, e), PF_Err_NONE);
        EXPECT_EQ(panel_->last_event().u.adjust_cursor.set_cursor, c.cursor) << c.x << ", " << c.y;
    }
}

// ---- Faults

TEST_F(GraphEditorEvents, AGraphAreaWithoutSizeNeverDividesByZero) {
    constrain(false);
    // Frames whose graph area has no width, no height or a negative height.
    for (PF_LRect frame : {PF_LRect{10, 30, 40, 180}, PF_LRect{10, 30, 365, 60}, PF_LRect{10, 30, 365, 40},
                           PF_LRect{10, 30, 10, 30}}) {
        panel_->place(PARAM_ZARNICNESS_GRAPH, frame);
        // Point 2 is selected first so the click and the drag have a point to act on while the
        // area has no size.
        select(2);
        EXPECT_EQ(click(frame.left + 5, frame.top + 5), PF_Err_NONE);
        drag(frame.left + 50, frame.top + 50, true);
        const std::vector<ArbGraphPt> g = graph();
        ASSERT_EQ(g.size(), 5u);
        for (const ArbGraphPt& p : g) {
            EXPECT_TRUE(std::isfinite(p.vertex.x) && std::isfinite(p.vertex.y));
            EXPECT_TRUE(std::isfinite(p.vertex.tan_in_x) && std::isfinite(p.vertex.tan_out_y));
        }
        // Drawing with the same frame must also return no error.
        EXPECT_EQ(panel_->draw(host(), *fx_, PARAM_ZARNICNESS_GRAPH), PF_Err_NONE);
    }
}

TEST_F(GraphEditorEvents, NotANumberAndHugeCoordinatesReachTheSlidersChecked) {
    constrain(false);
    std::vector<ArbGraphPt> start(defaultGraph5.begin(), defaultGraph5.end());
    // Point 1's x is NaN, point 2's y -1e300 and point 3's x 1e300 when the graph is set.
    start[1].vertex.x = std::nan("");
    start[2].vertex.y = -1e300;
    start[3].vertex.x = 1e300;
    set_graph(start);
    for (A_long index : {1, 2, 3}) {
        select(index);
        // The mirror button acts on the stored selection; the sliders are then sent for it.
        EXPECT_EQ(click(353, 45), PF_Err_NONE);
    }
    std::vector<PF_Fixed> locations;
    for (const auto& u : sim::Ui::instance().param_ui_updates())
        if (u.index == PARAM_GRAPH_POINT_LOCATION) locations.push_back(u.def.u.fd.value);
    const PF_Fixed unchanged = fx_->value(PARAM_GRAPH_POINT_LOCATION).u.fd.value;
    // One location update per click: NaN falls back to the slider's current value, x 0.5 gives 50
    // %, and 1e300 clamps to the largest PF_Fixed.
    EXPECT_EQ(locations, (std::vector<PF_Fixed>{unchanged, 50 * 65536, std::numeric_limits<PF_Fixed>::max()}));
    EXPECT_EQ(GraphPercentToFixed(std::nan(""), 7), 7);
    EXPECT_EQ(GraphPercentToFixed(1e300, 0), std::numeric_limits<PF_Fixed>::max());
    EXPECT_EQ(GraphPercentToFixed(-1e300, 0), std::numeric_limits<PF_Fixed>::min());
    // Half of the last 16.16 step rounds away from zero in both directions.
    EXPECT_EQ(GraphPercentToFixed(0.5 / 65536.0, 0), 1);    // half away from zero
    EXPECT_EQ(GraphPercentToFixed(-0.5 / 65536.0, 0), -1);
    // 37.5 % is 37 whole units and a half, 37 * 65536 + 32768.
    EXPECT_EQ(GraphPercentToFixed(37.5, 0), 37 * 65536 + 32768);
}

TEST_F(GraphEditorEvents, AnEmptyValueLeavesClicksUnhandled) {
    // An empty point list is stored; the click returns no error yet leaves the event unhandled.
    ASSERT_EQ(fx_->set_arb_bytes(PARAM_ZARNICNESS_GRAPH, stored({})), PF_Err_NONE);
    EXPECT_EQ(click(175, 35), PF_Err_NONE);
    EXPECT_EQ(panel_->last_event().evt_out_flags & PF_EO_HANDLED_EVENT, 0);
}

TEST_F(GraphEditorEvents, AStoredSelectionOfThePointCountIsNoSelection) {
    constrain(false);
    // Index 5 equals the count of the five points, one past the last, and reads back as no
    // selection after the click.
    select(5);
    click(353, 45);  // mirror: cannot act without a selection
    EXPECT_EQ(graph()[4].mirror, 1);
    EXPECT_EQ(selection(), -1);
}

TEST_F(GraphEditorEvents, WithoutTheSequenceDataEveryEventStillWorks) {
    constrain(false);
    // The handle is kept and put back afterwards, so graph() and the fixture see their sequence
    // data again.
    const PF_Handle sequence = fx_->in_data().sequence_data;
    fx_->in_data().sequence_data = nullptr;
    click(175, 35);
    EXPECT_TRUE(drag(207, 35, true));
    EXPECT_EQ(panel_->draw(host(), *fx_, PARAM_ZARNICNESS_GRAPH), PF_Err_NONE);
    fx_->in_data().sequence_data = sequence;
    // 0.5 plus 32 / 320 is 0.6, so the drag went through without sequence data.
    EXPECT_NEAR(graph()[2].vertex.x, 0.6, 1e-12);
}

}  // namespace

namespace {

struct KeyedStep {
    const char* what;
    Ev ev;
    A_long x, y;
    std::vector<XY> key0, key1;  // the keys at frames 0 (the current time) and 30
    A_long selected;
};

TEST_F(GraphEditorEvents, OnAKeyframedValueEveryButtonAndInsertionReachesEveryKey) {
    constrain(false);
    std::vector<ArbGraphPt> three(defaultGraph5.begin(), defaultGraph5.end());
    // Erasing index 3 before index 1 keeps index 1 pointing at the original point 1, leaving x 0,
    // 0.5 and 1.
    three.erase(three.begin() + 3);
    three.erase(three.begin() + 1);
    add_key(0, {defaultGraph5.begin(), defaultGraph5.end()});
    add_key(30, three);
    const std::vector<XY> k1{{0, 0}, {0.5, 0}, {1, 0}};
    // The frame-30 key's first segment runs from 0 to 0.5, so the insertion at t = 0.5 of that
    // segment adds x 0.25 there while the current key gets 0.125; Distr X spreads x by index, in
    // fifths for six points and thirds for four; (143, 155) is x 0.4, y 1 of the current key.
    const std::vector<KeyedStep> steps{
        {"select point 2", Ev::Click, 175, 35, kDefault, k1, 2},
        // A drag changes the current value only: the key at the current time.
        {"drag it down", Ev::Release, 175, 95, with(kDefault, 2, {0.5, 0.5}), k1, 2},
        {"insert on the first segment", Ev::Click, 55, 36,
         {{0, 0}, {0.125, 0}, {0.25, 0}, {0.5, 0.5}, {0.75, 0}, {1, 0}}, {{0, 0}, {0.25, 0}, {0.5, 0}, {1, 0}}, 1},
        {"Flip Y", Ev::Click, 202, 171, {{0, 1}, {0.125, 1}, {0.25, 1}, {0.5, 0.5}, {0.75, 1}, {1, 1}},
         {{0, 1}, {0.25, 1}, {0.5, 1}, {1, 1}}, -1},
        {"Distr X", Ev::Click, 256, 171, {{0, 1}, {0.2, 1}, {0.4, 1}, {0.6, 0.5}, {0.8, 1}, {1, 1}},
         {{0, 1}, {1.0 / 3, 1}, {2.0 / 3, 1}, {1, 1}}, -1},
        {"select point 2", Ev::Click, 143, 155, {{0, 1}, {0.2, 1}, {0.4, 1}, {0.6, 0.5}, {0.8, 1}, {1, 1}},
         {{0, 1}, {1.0 / 3, 1}, {2.0 / 3, 1}, {1, 1}}, 2},
        {"delete it", Ev::Click, 353, 132, {{0, 1}, {0.2, 1}, {0.6, 0.5}, {0.8, 1}, {1, 1}},
         {{0, 1}, {1.0 / 3, 1}, {1, 1}}, -1},
    };
    for (const KeyedStep& s : steps) {
        SCOPED_TRACE(s.what);
        // A Release step first grabs point 2 at its starting place, (175, 35), then drags and
        // releases.
        if (s.ev == Ev::Release) {
            click(175, 35);
            EXPECT_TRUE(drag(s.x, s.y, true));
        } else {
            EXPECT_EQ(click(s.x, s.y), PF_Err_NONE);
        }
        const auto k = keys();
        // The edits keep the value at two keys.
        ASSERT_EQ(k.size(), 2u);
        for (int which : {0, 1}) {
            const std::vector<XY>& want = which == 0 ? s.key0 : s.key1;
            ASSERT_EQ(k[which].size(), want.size()) << "key " << which;
            for (size_t i = 0; i < want.size(); ++i) {
                EXPECT_NEAR(k[which][i].vertex.x, want[i].x, 1e-12) << "key " << which << " point " << i;
                EXPECT_NEAR(k[which][i].vertex.y, want[i].y, 1e-12) << "key " << which << " point " << i;
            }
        }
        EXPECT_EQ(selection(), s.selected);
    }
}

TEST_F(GraphEditorEvents, TheMouseIsKeptInTheSequenceData) {
    PF_EventExtra e = panel_->event(PARAM_ZARNICNESS_GRAPH, PF_Event_ADJUST_CURSOR);
    e.u.adjust_cursor.screen_point = {100, 60};
    e.u.adjust_cursor.modifiers = PF_Mod_OPT_ALT_KEY;
    panel_->send(host(), *fx_, e);
    const PF_HandleSuite1* handles = sim::Handles::instance().suite();
    const PF_Handle sequence = fx_->in_data().sequence_data;
    // Locking the sequence data gives its contents as 32-bit words.
    const auto* words = static_cast<const int32_t*>(handles->host_lock_handle(sequence));
    ASSERT_NE(words, nullptr);
    // Words 0 and 1 are the mouse relative to the area's corner (100 - 15, 60 - 35), words 2 and 3
    // the screen point and word 5 the modifiers; word 4 is not checked.
    EXPECT_EQ((std::vector<int32_t>{words[0], words[1], words[2], words[3], words[5]}),
              (std::vector<int32_t>{85, 25, 100, 60, PF_Mod_OPT_ALT_KEY}));
    // Unlocked here so the handle is not left locked after the test.
    handles->host_unlock_handle(sequence);
}

TEST_F(GraphEditorEvents, FailedLocksLeaveNothingLockedAndNothingLost) {
    constrain(false);
    // Each pass calls fail_lock(1, skip) with a different skip across the click, drag and draw,
    // and fail_lock(0) ends it before the checks.
    for (int skip = 0; skip < 6; ++skip) {
        SCOPED_TRACE(skip);
        // The graph and the selection are reset on each pass, so a pass does not depend on the one
        // before.
        set_graph({defaultGraph5.begin(), defaultGraph5.end()});
        select(-1);
        sim::Handles::instance().fail_lock(1, skip);
        click(175, 35);
        drag(207, 35, true);
        panel_->draw(host(), *fx_, PARAM_ZARNICNESS_GRAPH);
        sim::Handles::instance().fail_lock(0);
        EXPECT_EQ(sim::Handles::instance().locked(), 0u);
        const std::vector<ArbGraphPt> g = graph();
        // Either the drag moved point 2 or a failed read left the graph as it was.
        ASSERT_EQ(g.size(), 5u);
        // Point 2 either kept 0.5 or took the full 32-pixel move to 0.6; any other x fails.
        EXPECT_TRUE(g[2].vertex.x == 0.5 || std::abs(g[2].vertex.x - 0.6) < 1e-12) << g[2].vertex.x;
    }
}

}  // namespace
