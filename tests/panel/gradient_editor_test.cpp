// The gradient editor, driven through the entry point by the simulated panel's events.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "panel_fixture.hpp"
#include "host_param_utils.h"
#include "sim_handles.hpp"

namespace {

// Left edge of the gradient bar in panel x, as the fixture lays it out. A stop at position p sits
// at kX0 + kW * p, so 0.5 gives 24 + 163 = 187.
constexpr float kX0 = 24.0f;
// Bar width in pixels. A horizontal drag of d pixels moves a stop by d / kW, worked in float, so
// 33 pixels is about 0.1012.
constexpr float kW = 326.0f;
// Converts a percent to 16.16 fixed point with rounding, the form the location and opacity sliders
// hold: fixed(33) is 33 * 65536 + 0.5, truncated to 2162688.
constexpr PF_Fixed fixed(double percent) { return static_cast<PF_Fixed>(percent * 65536.0 + 0.5); }

// Each stop is given as position, then alpha, red, green and blue.
const ArbGradientPt kRed0{0.0, 1, 1, 0, 0};
const ArbGradientPt kGreenHalf{0.5, 1, 0, 1, 0};
const ArbGradientPt kBlue1{1.0, 1, 0, 0, 1};

// The centre of button i (0 to 5): columns at 15, 131.33, 247.67, rows at 157.2, 178.2.
PF_Point button(int i) {
    const int column = i % 3, row = i / 3;
    return {15 + column * 116 + 55, 157 + row * 21 + 8};
}

class GradientEditor : public PanelTest {
protected:
    // Index of the selected stop, where -1 means no stop is selected.
    int select() { return fx().value(PARAM_GRADIENT_PT_SELECT).u.sd.value; }
    PF_Fixed location() { return fx().value(PARAM_GRADIENT_POINT_LOCATION).u.fd.value; }
    PF_Fixed opacity() { return fx().value(PARAM_GRADIENT_POINT_OPACITY).u.fd.value; }
    // True only when neither the location slider nor the opacity slider carries PF_PUI_DISABLED.
    bool sliders_enabled() {
        return !(fx().value(PARAM_GRADIENT_POINT_LOCATION).ui_flags & PF_PUI_DISABLED) &&
               !(fx().value(PARAM_GRADIENT_POINT_OPACITY).ui_flags & PF_PUI_DISABLED);
    }
    // Sends a click to the gradient control; clicks = 2 makes it a double click.
    PF_Err click(PF_Point p, int clicks = 1) { return panel().click(host(), fx(), PARAM_COLOR_GRADIENT, p, clicks); }
    // Sends a drag to p after an earlier click; the tests treat a false result as a failed drag.
    bool drag(PF_Point p) { return panel().drag(host(), fx(), p); }
};

TEST_F(GradientEditor, ClickDragAndDeleteChangeTheStoredStopsStepByStep) {
    // Default stops: red 0, green 0.33, blue 0.66, red 1; markers at x 24, 131.58, 239.16, 350.
    // After each step: the stored stops (position and colour letter, '?' for a sampled
    // colour), "Gradient Pt Select", the drag target word and the two sliders.
    struct Step {
        const char* what;
        bool is_drag;
        PF_Point point;
        std::vector<double> positions;
        const char* colors;
        int selected;
        intptr_t target;
        intptr_t next_x;
        bool sliders;
    };
    // Drags move a stop by the pixel change since the previous point, not to the absolute x. Going
    // to x 164 directly would give (164 - 24) / 326 = 0.4294, but the expected value is 0.33 + 33
    // / 326, about 0.4312.
    const double moved = 0.33 + static_cast<double>(33.0f / kW);  // dragged 33 pixels right
    // The next drag goes from x 164 to x 154, a change of -10 pixels, which brings the stop to
    // about 0.4006.
    const double back = moved - static_cast<double>(10.0f / kW);
    // The marker line is at y 132, so y 167 is 35 pixels below it and keeps the stop, while y 168
    // removes it. After a removal the target word is -1, so later drags move nothing and clear the
    // selection. Clicking the bar at x 187 appends a stop at (187 - 24) / 326 = 0.5 as index 3.
    // Reverse then turns the sorted colours R, ?, B, R into R, B, ?, R.
    const Step steps[] = {
        {"click green's marker", false, {131, 140}, {0, 0.33, 0.66, 1}, "RGBR", 1, 1, 131, true},
        {"drag 33 right", true, {164, 140}, {0, moved, 0.66, 1}, "RGBR", 1, 1, 164, true},
        {"drag back 10", true, {154, 140}, {0, back, 0.66, 1}, "RGBR", 1, 1, 154, true},
        {"drag 35 below: stays", true, {154, 167}, {0, back, 0.66, 1}, "RGBR", 1, 1, 154, true},
        // Deleted: the selection keeps index 1, now the blue stop that followed.
        {"drag 36 below: deleted", true, {154, 168}, {0, 0.66, 1}, "RBR", 1, -1, 154, true},
        {"drag on: nothing moves", true, {200, 140}, {0, 0.66, 1}, "RBR", -1, -1, 200, false},
        {"click the empty strip", false, {187, 140}, {0, 0.66, 1, 0.5}, "RBR?", 3, 3, 187, true},
        {"drag the new stop left", true, {155, 140}, {0, 0.66, 1, 0.5 + static_cast<double>(-32.0f / kW)}, "RBR?", 3,
         3, 155, true},
        // "Reverse" sorts the stops and reverses their colours.
        {"click Reverse", false, {302, 165}, {0, 0.5 + static_cast<double>(-32.0f / kW), 0.66, 1}, "RB?R", -1, -1,
         302, false},
    };
    // Expected colour for each letter, as {alpha, red, green, blue}.
    const std::map<char, std::array<float, 4>> colors = {{'R', {1, 1, 0, 0}}, {'G', {1, 0, 1, 0}}, {'B', {1, 0, 0, 1}}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.is_drag) {
            ASSERT_TRUE(drag(s.point));
        } else {
            ASSERT_EQ(click(s.point), PF_Err_NONE);
            // A click must ask the host for the drag events that follow it.
            EXPECT_EQ(panel().last_event().u.do_click.send_drag, 1);
        }
        const std::vector<ArbGradientPt> now = stops();
        ASSERT_EQ(now.size(), s.positions.size());
        for (size_t i = 0; i < now.size(); ++i) {
            EXPECT_DOUBLE_EQ(now[i].position, s.positions[i]) << i;
            // A sampled colour has no exact expectation; it is checked after the loop.
            if (s.colors[i] == '?') continue;
            EXPECT_EQ((std::array<float, 4>{now[i].alpha, now[i].red, now[i].green, now[i].blue}),
                      colors.at(s.colors[i]))
                << i;
        }
        EXPECT_EQ(select(), s.selected);
        // Continuation words: word 2 is the stop being dragged, words 0 and 1 are the last x and
        // y, and word 3 stays 0.
        EXPECT_EQ(panel().last_event().u.do_click.continue_refcon[2], s.target);
        EXPECT_EQ(panel().last_event().u.do_click.continue_refcon[0], s.next_x);
        EXPECT_EQ(panel().last_event().u.do_click.continue_refcon[1], s.point.v);
        EXPECT_EQ(panel().last_event().u.do_click.continue_refcon[3], 0);
        EXPECT_EQ(sliders_enabled(), s.sliders);
        // While the sliders are enabled they mirror the selected stop, with its position and its
        // alpha both scaled to percent.
        if (s.sliders) {
            const ArbGradientPt& sel = now[static_cast<size_t>(s.selected)];
            EXPECT_EQ(location(), fixed(sel.position * 100));
            EXPECT_EQ(opacity(), fixed(sel.alpha * 100.0));
        }
        // Every click and every drag is reported as handled.
        EXPECT_EQ(panel().last_event().evt_out_flags, PF_EO_HANDLED_EVENT);
    }
    // The added stop was sampled halfway between red at 0 and blue at 0.66 (0.5 of the bar).
    const ArbGradientPt added = stops()[2];
    EXPECT_EQ(added.alpha, 1.0f);
    // Red and blue are both above zero, as a mix of the stop's red and blue neighbours would be;
    // the exact mix is not pinned.
    EXPECT_GT(added.red, 0.0f);
    EXPECT_GT(added.blue, 0.0f);
    // The editor opens no undo group of its own.
    EXPECT_TRUE(sim::Ui::instance().undo_log().empty());
}

TEST_F(GradientEditor, ClickSelectsWithSlidersAndClickingAButtonClearsTheSelection) {
    // x 131 is within the green marker at 0.33 (x 131.58), so the click selects that stop without
    // moving it.
    ASSERT_EQ(click({131, 140}), PF_Err_NONE);
    EXPECT_EQ(select(), 1);
    EXPECT_EQ(location(), fixed(33));
    EXPECT_EQ(opacity(), fixed(100));
    EXPECT_TRUE(sliders_enabled());
    // Selecting a stop leaves the change_flags of the select parameter at 0.
    EXPECT_EQ(fx().value(PARAM_GRADIENT_PT_SELECT).uu.change_flags, 0);

    // Pressing a button clears the selection and disables both sliders.
    ASSERT_EQ(click(button(2)), PF_Err_NONE);  // "Reverse"
    EXPECT_EQ(select(), -1);
    EXPECT_FALSE(sliders_enabled());
}

TEST_F(GradientEditor, MarkersHitTestEdgesAndOverlaps) {
    // Two stops on top of each other: the later one wins.
    set_stops({kRed0, {0.5, 1, 0, 1, 0}, {0.5, 1, 0, 0, 1}, kBlue1});
    // Both middle stops share x 187, so the one stored later must win the hit.
    const int x = static_cast<int>(kX0 + kW * 0.5f);  // 187
    ASSERT_EQ(click({x, 140}), PF_Err_NONE);
    EXPECT_EQ(select(), 2);
    // The hit rectangle runs from x - 7 to x + 6 and from the line - 1 to the line + 18.
    ASSERT_EQ(click({x + 6, 150}), PF_Err_NONE);
    EXPECT_EQ(select(), 2);
    ASSERT_EQ(click({x - 7, 131}), PF_Err_NONE);
    EXPECT_EQ(select(), 2);
    ASSERT_EQ(click({x - 7, 151}), PF_Err_NONE);
    // This point is one pixel below the hit rectangle, so no marker is hit and the selection is
    // cleared.
    EXPECT_EQ(select(), -1);
    EXPECT_EQ(stops().size(), 4u) << "a click below the strip adds nothing";
}

TEST_F(GradientEditor, AddStripEnds) {
    set_stops({{0.3, 1, 1, 0, 0}, {0.7, 1, 0, 0, 1}});
    // Five pixels left of the bar is outside the adding strip, so no stop is added.
    ASSERT_EQ(click({static_cast<int>(kX0) - 5, 140}), PF_Err_NONE);
    EXPECT_EQ(stops().size(), 2u);
    // A new stop is appended at the end rather than sorted in: here it becomes index 2, at
    // position 0.
    ASSERT_EQ(click({static_cast<int>(kX0), 140}), PF_Err_NONE);
    ASSERT_EQ(stops().size(), 3u);
    EXPECT_EQ(stops()[2].position, 0.0);
    // x 350 is the bar's right end, kX0 + kW, and gives position 1.
    ASSERT_EQ(click({static_cast<int>(kX0 + kW), 140}), PF_Err_NONE);
    ASSERT_EQ(stops().size(), 4u);
    EXPECT_EQ(stops()[3].position, 1.0);
}

TEST_F(GradientEditor, DraggingPastTheEndHoldsAtOneAndComesBackAtOnce) {
    set_stops({kRed0, kGreenHalf, kBlue1});
    ASSERT_EQ(click({187, 140}), PF_Err_NONE);  // green at x 187
    // Dragging right past the bar clamps the stop at position 1.
    ASSERT_TRUE(drag({400, 140}));
    EXPECT_EQ(stops()[1].position, 1.0);
    // The stored last x is also clamped, to the bar's end at 350. The next drag's change is
    // therefore measured from the bar's end, so x 340 moves the stop back 10 pixels at once.
    EXPECT_EQ(panel().last_event().u.do_click.continue_refcon[0], 350);
    ASSERT_TRUE(drag({340, 140}));
    EXPECT_DOUBLE_EQ(stops()[1].position, 1.0 + static_cast<double>(-10.0f / kW));
}

TEST_F(GradientEditor, TwoStopsAreNeverDeleted) {
    set_stops({kRed0, kBlue1});
    // x 350 hits the blue stop at position 1.
    ASSERT_EQ(click({350, 140}), PF_Err_NONE);
    // A drag 100 pixels below the line would remove a stop, but with only two stops both are kept;
    // the x change of -10 still moves the stop.
    ASSERT_TRUE(drag({340, 240}));
    ASSERT_EQ(stops().size(), 2u);
    EXPECT_DOUBLE_EQ(stops()[1].position, 1.0 + static_cast<double>(-10.0f / kW));
}

TEST_F(GradientEditor, DeletingTheLastStopLeavesASelectionPastTheEnd) {
    set_stops({kRed0, {0.3, 1, 0, 1, 0}, {0.6, 1, 0, 0, 1}, kBlue1});
    // Selects stop 3, the last one, at x 350.
    ASSERT_EQ(click({350, 140}), PF_Err_NONE);
    ASSERT_TRUE(drag({350, 200}));
    EXPECT_EQ(stops().size(), 3u);
    // Removing index 3 of four stops leaves the selection at 3, past the new end, so the sliders
    // are disabled and drawing must still succeed.
    EXPECT_EQ(select(), 3);
    EXPECT_FALSE(sliders_enabled());
    EXPECT_EQ(panel().draw(host(), fx(), PARAM_COLOR_GRADIENT), PF_Err_NONE);
}

TEST_F(GradientEditor, DoubleClickOpensThePickerAndCancelChangesNothing) {
    set_stops({kRed0, kGreenHalf, kBlue1});
    // The queued picker answer holds four floats, of which the last three end up as red, green and
    // blue.
    sim::Ui::instance().answer_picker(PF_Err_NONE, {0.2f, 0.25f, 0.5f, 0.75f});
    ASSERT_EQ(click({187, 140}, 2), PF_Err_NONE);
    // A double click asks the host for no drag events.
    EXPECT_EQ(panel().last_event().u.do_click.send_drag, 0);
    const auto calls = sim::Ui::instance().picker_calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].title, "Pick Color");
    // The picker opens with the stop's current colour, green here.
    EXPECT_EQ(calls[0].sample.green, 1.0f);
    EXPECT_TRUE(calls[0].working_space_to_monitor);
    const ArbGradientPt picked = stops()[1];
    // The first answered float, 0.2, is not written to alpha.
    EXPECT_EQ(picked.alpha, 1.0f);  // the stop keeps its alpha
    EXPECT_EQ(picked.red, 0.25f);
    EXPECT_EQ(picked.green, 0.5f);
    EXPECT_EQ(picked.blue, 0.75f);

    // A cancelled picker returns no error and leaves the colour as it was.
    sim::Ui::instance().answer_picker(PF_Interrupt_CANCEL, {});
    ASSERT_EQ(click({187, 140}, 2), PF_Err_NONE);
    EXPECT_EQ(stops()[1].red, 0.25f);
}

TEST_F(GradientEditor, ButtonsRotateReverseAndReset) {
    // Each case gives a button index and the expected red, green and blue of the three stops
    // afterwards, in position order.
    struct Case {
        int button;
        std::vector<std::array<float, 3>> colors;
    } cases[] = {
        {0, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}},  // "<- Shift"
        {1, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}},  // "Shift ->"
        {2, {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}}},  // "Reverse"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // Once sorted, these stops are red at 0, green at 0.5 and blue at 1. Positions stay where
        // they are: "<- Shift" gives each stop the next stop's colour, "Shift ->" gives it the
        // previous stop's colour, and "Reverse" mirrors the order of the colours.
        set_stops({kBlue1, kRed0, kGreenHalf});  // unsorted: every button sorts
        ASSERT_EQ(click(button(c.button)), PF_Err_NONE);
        const auto now = stops();
        ASSERT_EQ(now.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(now[i].position, i * 0.5);
            EXPECT_EQ((std::array<float, 3>{now[i].red, now[i].green, now[i].blue}), c.colors[i]);
        }
    }
    // Reset also sets the colour space, so the test starts from a different value.
    fx().value(PARAM_COLOR_SPACE).u.pd.value = 1;
    ASSERT_EQ(click(button(5)), PF_Err_NONE);  // "Reset"
    const auto reset = stops();
    ASSERT_EQ(reset.size(), 4u);
    // Reset stores four stops, the first at 1.0 and the last at 0.0, with blue at 0.66, and it
    // sets the colour space to 3.
    EXPECT_EQ(reset[0].position, 1.0);
    EXPECT_EQ(reset[1].position, 0.66);
    EXPECT_EQ(reset[3].position, 0.0);
    EXPECT_EQ(reset[1].blue, 1.0f);
    EXPECT_EQ(fx().value(PARAM_COLOR_SPACE).u.pd.value, 3);
}

TEST_F(GradientEditor, ColourSpaceButtonCyclesAndStaysValid) {
    // Each pair is the value before and after one press. The in-range values cycle 1, 2, 3, 1, and
    // every listed case fits (from mod 3, taken as non-negative) + 1, so 4 gives 2 and -7 gives 3.
    const std::pair<A_long, A_long> cycle[] = {{1, 2}, {2, 3}, {3, 1}, {4, 2}, {0, 1}, {-7, 3}};
    for (const auto& [from, to] : cycle) {
        fx().value(PARAM_COLOR_SPACE).u.pd.value = from;
        ASSERT_EQ(click(button(3)), PF_Err_NONE);
        EXPECT_EQ(fx().value(PARAM_COLOR_SPACE).u.pd.value, to) << from;
    }
    // The change must also reach the host as a UI update of the colour space parameter.
    const auto updates = sim::Ui::instance().param_ui_updates();
    bool sent = false;
    for (const auto& u : updates) sent |= u.index == PARAM_COLOR_SPACE;
    EXPECT_TRUE(sent);
}

TEST_F(GradientEditor, AGapBetweenButtonsDoesNothing) {
    set_stops({kBlue1, kRed0});
    // x 128 lies between the first two columns of buttons, so no button runs and the stops stay
    // unsorted.
    ASSERT_EQ(click({128, 165}), PF_Err_NONE);  // between the first two columns
    EXPECT_EQ(stops()[0].position, 1.0) << "not sorted: no button was hit";
}

TEST_F(GradientEditor, HoverCursorAndMousePoint) {
    struct Case {
        PF_Point p;
        PF_CursorType cursor;
    } cases[] = {{{30, 110}, 0}, {{187, 145}, 16}, {{24, 145}, 23}, {{5, 5}, -1}};
    for (const Case& c : cases) {
        PF_EventExtra e = panel().event(PARAM_COLOR_GRADIENT, PF_Event_ADJUST_CURSOR);
        e.u.adjust_cursor.screen_point = c.p;
        // Preset to -1 so that a field the editor does not touch can be seen.
        e.u.adjust_cursor.set_cursor = -1;
        ASSERT_EQ(panel().send(host(), fx(), e), PF_Err_NONE);
        EXPECT_EQ(panel().last_event().u.adjust_cursor.set_cursor, c.cursor) << c.p.h << ", " << c.p.v;
        // Cursor events are not marked as handled.
        EXPECT_EQ(panel().last_event().evt_out_flags, 0);
    }
}

TEST_F(GradientEditor, NarrowControlAndStrayContinuationWordsAreSafe) {
    // A control narrower than 24 pixels has no bar: nothing is added or drawn.
    panel().place(PARAM_COLOR_GRADIENT, {12, 100, 30, 202});
    ASSERT_EQ(click({24, 140}), PF_Err_NONE);
    EXPECT_EQ(stops().size(), 4u);
    EXPECT_EQ(panel().draw(host(), fx(), PARAM_COLOR_GRADIENT), PF_Err_NONE);
    panel().place(PARAM_COLOR_GRADIENT, kGradientFrame);

    // A drag whose target word names no stop moves nothing.
    for (intptr_t word : {intptr_t{4}, intptr_t{-5}, intptr_t{1} << 40}) {
        PF_EventExtra e = panel().event(PARAM_COLOR_GRADIENT, PF_Event_DRAG);
        e.u.do_click.screen_point = {200, 140};
        e.u.do_click.num_clicks = 1;
        e.u.do_click.continue_refcon[2] = word;
        ASSERT_EQ(panel().send(host(), fx(), e), PF_Err_NONE);
        // The stop did not move and no selection was made.
        EXPECT_EQ(stops()[1].position, 0.33);
        EXPECT_EQ(select(), -1);
    }
}

TEST_F(GradientEditor, StopsWithNaNAlphaGiveZeroOpacity) {
    const float nan = std::nanf("");
    set_stops({kRed0, {0.5, nan, 0, 1, 0}, kBlue1});
    // A NaN alpha shows as 0 opacity, and drawing still succeeds.
    ASSERT_EQ(click({187, 140}), PF_Err_NONE);
    EXPECT_EQ(select(), 1);
    EXPECT_EQ(opacity(), 0);
    EXPECT_EQ(panel().draw(host(), fx(), PARAM_COLOR_GRADIENT), PF_Err_NONE);
}

TEST_F(GradientEditor, AMissingSuiteEndsTheEventWithNothingLeftLockedOrAcquired) {
    const char* suites[] = {kDRAWBOT_DrawSuite, kDRAWBOT_SupplierSuite, kDRAWBOT_SurfaceSuite, kDRAWBOT_PathSuite,
                            kPFEffectCustomUISuite, kPFHandleSuite};
    // The mouse over a button, so that the draw locks the mouse point.
    ASSERT_EQ(panel().hover(host(), fx(), PARAM_COLOR_GRADIENT, {300, 165}), PF_Err_NONE);
    // Each drawing suite is withheld in turn, and each makes the draw fail; anything locked or
    // created before the failure must be released.
    for (const char* name : suites) {
        SCOPED_TRACE(name);
        // withhold makes acquiring the named suite fail until give_back is called.
        withhold(name);
        EXPECT_NE(panel().draw(host(), fx(), PARAM_COLOR_GRADIENT), PF_Err_NONE);
        EXPECT_EQ(sim::Handles::instance().locked(), 0u);
        EXPECT_EQ(panel().live_objects(), 0);
        give_back(name);
    }
    // Without the parameter utilities a click fails too, again leaving no handle locked.
    withhold(kPFParamUtilsSuite);
    EXPECT_NE(click({131, 140}), PF_Err_NONE);
    EXPECT_EQ(sim::Handles::instance().locked(), 0u);
    give_back(kPFParamUtilsSuite);
}

// Runs with PATH set to a folder of its own, so a clipboard tool written there is the only one
// found; TearDown restores the old PATH.
class PastePalette : public GradientEditor {
protected:
    void SetUp() override {
        GradientEditor::SetUp();
        folder_ = std::filesystem::path(home()) / "bin";
        std::filesystem::create_directories(folder_);
        // getenv may return null, in which case an unset PATH is kept as the empty string.
        old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", folder_.c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", old_path_.c_str(), 1);
        GradientEditor::TearDown();
    }
    // Puts text on the clipboard: a clipboard tool of our own first on the search path.
    void put_on_clipboard(const std::string& text) {
        const auto file = folder_ / "clip.txt";
        std::ofstream(file, std::ios::binary) << text;
        const auto tool = folder_ / "wl-paste";
        // A shell script named wl-paste that prints the file; the file's path is single-quoted,
        // and owner_all makes the script executable.
        std::ofstream(tool) << "#!/bin/sh\nexec /bin/cat '" << file.string() << "'\n";
        std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    }
    std::filesystem::path folder_;
    std::string old_path_;
};

// Each color element becomes a stop, whether its colour is given as rgb hex in either case or as
// decimal r, g and b. The new stops replace the old ones and are spread evenly from 0 to 1 with
// alpha 1.
TEST_F(PastePalette, PastedColorElementsBecomeTheStops) {
    put_on_clipboard(
        "<palette><color name='a' rgb='FF0000' r='255' g='0' b='0'/><color rgb='00ff00'/>"
        "<color r='0' g='0' b='255'/></palette>");
    set_stops({kBlue1, kRed0});
    ASSERT_EQ(click(button(4)), PF_Err_NONE);
    const auto now = stops();
    ASSERT_EQ(now.size(), 3u);
    const double positions[] = {0, 0.5, 1};
    const std::array<float, 3> colors[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(now[i].position, positions[i]);
        EXPECT_EQ(now[i].alpha, 1.0f);
        EXPECT_EQ((std::array<float, 3>{now[i].red, now[i].green, now[i].blue}), colors[i]);
    }
}

TEST_F(PastePalette, EmptyOrUnusableClipboardWarnsAndOnlySorts) {
    set_stops({kBlue1, kRed0});
    testing::internal::CaptureStderr();
    // With no tool on the path there is no clipboard text, so a warning goes to stderr and the
    // stops are only sorted.
    ASSERT_EQ(click(button(4)), PF_Err_NONE);  // no clipboard tool at all
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Paste Palette: No text found on clipboard."), std::string::npos) << said;
    EXPECT_EQ(stops()[0].position, 0.0);
    EXPECT_EQ(stops()[1].position, 1.0);

    // Text with no usable colour: the warning shows at most 200 characters followed by "...", and
    // the stops stay as they were.
    put_on_clipboard(std::string(250, 'x'));
    testing::internal::CaptureStderr();
    ASSERT_EQ(click(button(4)), PF_Err_NONE);
    said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Clipboard contents:\n" + std::string(200, 'x') + "...\n"), std::string::npos) << said;
    EXPECT_EQ(stops().size(), 2u);
}

}  // namespace
