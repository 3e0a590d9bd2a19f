// The user-changed-parameter command through the module, followed by the update-UI
// command as the host sends it: linked parameters, the point sliders, the reset buttons,
// the scene-gamma alert, the parent null, the web pages, the error log and the test error.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ArbGradient.hpp"
#include "ArbGraph.hpp"
#include "ParamTable.hpp"
#include "panel_instance_fixture.hpp"
#include "platform.hpp"
#include "sim_color_settings.hpp"
#include "sim_handles.hpp"

namespace {

// Turns a percentage into 16.16 fixed point, rounding to nearest. For example, 80 becomes 80 ×
// 65536 + 0.5 = 5242880.5, stored as 5242880. The sliders hold the whole percentage, not a 0–1
// fraction.
constexpr PF_Fixed percent(double p) { return static_cast<PF_Fixed>(p * 65536.0 + 0.5); }

// Reads the fixed-size records that follow a HeaderSize-byte header in a stored arbitrary
// parameter. A buffer shorter than the header gives an empty vector. Trailing bytes that don't
// fill a whole record are dropped: with an 8-byte header and 40-byte records, 93 bytes give (93 −
// 8) / 40 = 2 records.
template <typename Record, size_t HeaderSize>
std::vector<Record> records(const std::vector<uint8_t>& bytes) {
    std::vector<Record> out;
    if (bytes.size() < HeaderSize) return out;
    const size_t n = (bytes.size() - HeaderSize) / sizeof(Record);
    out.resize(n);
    // Copying into the vector, rather than casting the buffer, puts no alignment demand on the
    // stored bytes. The n check skips the copy when not even one record fits.
    if (n) std::memcpy(out.data(), bytes.data() + HeaderSize, n * sizeof(Record));
    return out;
}

// Every test here starts from an instance that has already had one UI update. The UI recorder is
// then cleared, so undo logs, alerts, scripts and re-sent definitions seen in a test come only
// from that test's own presses.
class UserChangedParam : public PanelInstanceTest {
protected:
    void SetUp() override {
        PanelInstanceTest::SetUp();
        // An instance that has had its first update, as every panel the user touches has.
        ASSERT_EQ(host().update_params_ui(fx()), PF_Err_NONE);
        // Without this reset, the first update's undo group and re-sent definitions would show up
        // in every expectation, for example the empty undo log that LinkedParams requires.
        sim::Ui::instance().reset();
    }
    // Sends the user-changed-parameter command for one index and returns its error. Hidden and
    // disabled checks made after a press show that a successful change is also followed by the UI
    // rules.
    PF_Err press(int index) { return host().user_changed_param(fx(), index); }
    // Reads the popup field of the union, so it is only meaningful for popup parameters; every
    // expected value checked with it is a popup.
    A_long popup(int index) { return fx().value(index).u.pd.value; }
    // Decodes the graph's stored bytes into points, so tests can compare x and y values after a
    // slider press.
    std::vector<ArbGraphPt> graph() {
        return records<ArbGraphPt, kGraphHeaderSize>(fx().arb_bytes(PARAM_ZARNICNESS_GRAPH));
    }
    // Decodes the gradient's stored bytes into stops; the default gradient gives four.
    std::vector<ArbGradientPt> gradient() {
        return records<ArbGradientPt, kGradientHeaderSize>(fx().arb_bytes(PARAM_COLOR_GRADIENT));
    }
    // The undo log since the reset in SetUp. Each group shows up as a "begin <name>" entry
    // followed by "end".
    std::vector<std::string> undo() { return sim::Ui::instance().undo_log(); }
};

// ---- linked parameters ----

struct LinkCase {
    // Label that PrintTo shows when a case fails.
    const char* what;
    // Values written before the press. Checkboxes go through the boolean field and everything else
    // through the popup field.
    std::vector<std::pair<int, A_long>> values;
    // Index whose change is reported to the command.
    int pressed;
    // Popup values expected afterwards; parameters not listed are left unchecked.
    std::vector<std::pair<int, A_long>> expected;
};

// Makes gtest print the case's label instead of a byte dump of the struct.
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.what; }

class LinkedParams : public UserChangedParam, public ::testing::WithParamInterface<LinkCase> {};

// Linking rewrites the partner parameter directly. The empty undo log shows that it opens no undo
// group, unlike the slider and reset commands.
TEST_P(LinkedParams, FollowTheChangedOne) {
    const LinkCase& c = GetParam();
    for (const auto& [index, value] : c.values) {
        PF_ParamDef& def = fx().value(index);
        if (def.param_type == PF_Param_CHECKBOX) {
            def.u.bd.value = static_cast<PF_Boolean>(value);
        } else {
            def.u.pd.value = value;
        }
    }
    ASSERT_EQ(press(c.pressed), PF_Err_NONE);
    for (const auto& [index, value] : c.expected) EXPECT_EQ(popup(index), value) << "parameter " << index;
    EXPECT_TRUE(undo().empty());
}

// Test names come from each row's position, case0, case1 and so on, so reordering rows renames
// tests. In the row "width scope with dashes", dashes are on (91 = 1) and pressing 29 with value 2
// copies 2 into 28. In the next row, the value 5 on 29 becomes 4 on 28, because 28 has only four
// choices.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkedParams,
    ::testing::Values(
        LinkCase{"flat pen takes the round pen's projecting cap", {{33, 2}, {35, 2}}, 33, {{34, 2}, {35, 2}}},
        LinkCase{"round pen takes the flat pen's cap", {{33, 1}, {34, 2}, {35, 1}}, 33, {{34, 2}, {35, 2}}},
        LinkCase{"round pen keeps its cap against a butt cap", {{33, 1}, {34, 3}, {35, 2}}, 33, {{34, 3}, {35, 2}}},
        LinkCase{"sphere pen copies like the round pen", {{33, 3}, {34, 1}, {35, 2}}, 33, {{34, 1}, {35, 1}}},
        LinkCase{"a cap from a project beyond its choices", {{33, 2}, {35, 9}}, 33, {{34, 2}}},
        LinkCase{"width scope without dashes", {{28, 4}, {29, 1}}, 28, {{28, 4}, {29, 4}}},
        LinkCase{"width scope with dashes", {{91, 1}, {28, 1}, {29, 2}}, 29, {{28, 2}, {29, 2}}},
        LinkCase{"individual dashes never reach the four-choice scope", {{91, 1}, {28, 1}, {29, 5}}, 29,
                 {{28, 4}, {29, 5}}},
        LinkCase{"gradient scope without dashes", {{67, 2}, {68, 5}}, 68, {{67, 2}, {68, 2}}},
        LinkCase{"gradient individual dashes", {{91, 1}, {67, 1}, {68, 5}}, 67, {{67, 4}, {68, 5}}},
        LinkCase{"a scope from a project beyond its choices", {{91, 1}, {67, 1}, {68, 77}}, 68, {{67, 4}}}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return "case" + std::to_string(info.index); });

// Colour mode 1 collapses the gradient's twirly and mode 2 opens it. Width mode 6 opens and shows
// the graph and its value slider. Mode 3 collapses the graph and, through the rules run
// afterwards, hides it.
TEST_F(UserChangedParam, ColorAndWidthModesOpenAndCloseTheirEditors) {
    fx().value(PARAM_COLOR_MODE).u.pd.value = 1;
    ASSERT_EQ(press(PARAM_COLOR_MODE), PF_Err_NONE);
    EXPECT_NE(fx().value(PARAM_COLOR_GRADIENT).flags & PF_ParamFlag_COLLAPSE_TWIRLY, 0);
    fx().value(PARAM_COLOR_MODE).u.pd.value = 2;
    ASSERT_EQ(press(PARAM_COLOR_MODE), PF_Err_NONE);
    EXPECT_EQ(fx().value(PARAM_COLOR_GRADIENT).flags & PF_ParamFlag_COLLAPSE_TWIRLY, 0);

    fx().value(PARAM_WIDTH_CONTROL_MODE).u.pd.value = 6;
    ASSERT_EQ(press(PARAM_WIDTH_CONTROL_MODE), PF_Err_NONE);
    EXPECT_EQ(fx().value(PARAM_ZARNICNESS_GRAPH).flags & PF_ParamFlag_COLLAPSE_TWIRLY, 0);
    // The host then runs the rules: the graph and its sliders are on show.
    EXPECT_FALSE(fx().hidden(PARAM_ZARNICNESS_GRAPH));
    EXPECT_FALSE(fx().hidden(PARAM_GRAPH_POINT_VALUE));
    fx().value(PARAM_WIDTH_CONTROL_MODE).u.pd.value = 3;
    ASSERT_EQ(press(PARAM_WIDTH_CONTROL_MODE), PF_Err_NONE);
    EXPECT_NE(fx().value(PARAM_ZARNICNESS_GRAPH).flags & PF_ParamFlag_COLLAPSE_TWIRLY, 0);
    EXPECT_TRUE(fx().hidden(PARAM_ZARNICNESS_GRAPH));
}

// ---- point sliders ----

TEST_F(UserChangedParam, PointLocationMovesAnInnerPointBetweenItsNeighbours) {
    // Inner point 2 of the default five-point graph. Asking for 80% stores 0.749, which keeps the
    // point inside its neighbours rather than at 0.8.
    fx().value(PARAM_GRAPH_PT_SELECT).u.sd.value = 2;
    fx().value(PARAM_GRAPH_POINT_LOCATION).u.fd.value = percent(80);
    ASSERT_EQ(press(PARAM_GRAPH_POINT_LOCATION), PF_Err_NONE);
    std::vector<ArbGraphPt> points = graph();
    ASSERT_EQ(points.size(), 5u);
    EXPECT_DOUBLE_EQ(points[2].vertex.x, 0.749);
    EXPECT_DOUBLE_EQ(points[2].copy_x, 0.749);
    EXPECT_EQ(undo(), (std::vector<std::string>{"begin Set Graph Point Position", "end"}));

    // percent(33.3) rounds 2182348.8 up to 2182349, which is 33.3000031%. As a fraction that is
    // 0.333000031, and single precision makes it 0.333000034.
    fx().value(PARAM_GRAPH_POINT_LOCATION).u.fd.value = percent(33.3);
    ASSERT_EQ(press(PARAM_GRAPH_POINT_LOCATION), PF_Err_NONE);
    points = graph();
    // The slider's value goes through single precision.
    EXPECT_NEAR(points[2].vertex.x, 0.333000034, 1e-9);
    EXPECT_NE(points[2].vertex.x, 0.333);
}

// In the default five-point graph, indices 0 and 4 are its end points, 5 is past the end and −1
// selects nothing. For all of these the location slider leaves the bytes unchanged and opens no
// undo group. The value slider, by contrast, sets y at both ends: 25% is stored as 0.75.
TEST_F(UserChangedParam, PointLocationLeavesTheEndPointsAndPointValueDoesNot) {
    const std::vector<uint8_t> before = fx().arb_bytes(PARAM_ZARNICNESS_GRAPH);
    for (A_long s : {0, 4, 5, -1}) {
        fx().value(PARAM_GRAPH_PT_SELECT).u.sd.value = s;
        fx().value(PARAM_GRAPH_POINT_LOCATION).u.fd.value = percent(50);
        ASSERT_EQ(press(PARAM_GRAPH_POINT_LOCATION), PF_Err_NONE);
        EXPECT_EQ(fx().arb_bytes(PARAM_ZARNICNESS_GRAPH), before) << s;
    }
    EXPECT_TRUE(undo().empty());
    for (A_long s : {0, 4}) {
        fx().value(PARAM_GRAPH_PT_SELECT).u.sd.value = s;
        fx().value(PARAM_GRAPH_POINT_VALUE).u.fd.value = percent(25);
        ASSERT_EQ(press(PARAM_GRAPH_POINT_VALUE), PF_Err_NONE);
        // The graph keeps one minus the width factor.
        EXPECT_DOUBLE_EQ(graph()[static_cast<size_t>(s)].vertex.y, 0.75);
        EXPECT_DOUBLE_EQ(graph()[static_cast<size_t>(s)].copy_y, 0.75);
    }
    EXPECT_EQ(undo(), (std::vector<std::string>{"begin Set Graph Point Value", "end", "begin Set Graph Point Value",
                                                "end"}));
}

TEST_F(UserChangedParam, GradientSlidersSetTheSelectedStop) {
    fx().value(PARAM_GRADIENT_PT_SELECT).u.sd.value = 1;
    fx().value(PARAM_GRADIENT_POINT_LOCATION).u.fd.value = percent(50);
    ASSERT_EQ(press(PARAM_GRADIENT_POINT_LOCATION), PF_Err_NONE);
    fx().value(PARAM_GRADIENT_POINT_OPACITY).u.fd.value = percent(40);
    ASSERT_EQ(press(PARAM_GRADIENT_POINT_OPACITY), PF_Err_NONE);
    const std::vector<ArbGradientPt> stops = gradient();
    ASSERT_EQ(stops.size(), 4u);
    EXPECT_DOUBLE_EQ(stops[1].position, 0.5);
    EXPECT_FLOAT_EQ(stops[1].alpha, 0.4f);
    EXPECT_FLOAT_EQ(stops[1].green, 1.0f);
    EXPECT_DOUBLE_EQ(stops[2].position, 0.66);
    EXPECT_EQ(undo(), (std::vector<std::string>{"begin Set Gradient Position", "end", "begin Set Gradient Opacity",
                                                "end"}));
    fx().value(PARAM_GRADIENT_PT_SELECT).u.sd.value = 4;
    ASSERT_EQ(press(PARAM_GRADIENT_POINT_OPACITY), PF_Err_NONE);
    EXPECT_EQ(undo().size(), 4u);
}

// A value that cannot be stored is reported, the old value stays, and the undo group
// begun for it is still ended.
TEST_F(UserChangedParam, AFailedStoreEndsItsUndoGroupAndKeepsTheValue) {
    // Handle allocation is made to fail for the press and then switched off again at once, so
    // later handle allocations in the test succeed. The stored graph must stay byte-for-byte the
    // same.
    const std::vector<uint8_t> before = fx().arb_bytes(PARAM_ZARNICNESS_GRAPH);
    fx().value(PARAM_GRAPH_PT_SELECT).u.sd.value = 1;
    fx().value(PARAM_GRAPH_POINT_VALUE).u.fd.value = percent(10);
    sim::Handles::instance().fail_new(1);
    EXPECT_EQ(press(PARAM_GRAPH_POINT_VALUE), PF_Err_OUT_OF_MEMORY);
    sim::Handles::instance().fail_new(0);
    EXPECT_EQ(fx().arb_bytes(PARAM_ZARNICNESS_GRAPH), before);
    EXPECT_EQ(undo(), (std::vector<std::string>{"begin Set Graph Point Value", "end"}));
}

// ---- reset buttons ----

// Every parameter of the button's range that has a value of its own is set away from its
// default; the button brings back exactly the declared defaults and touches nothing else.
class ResetButton : public UserChangedParam, public ::testing::WithParamInterface<int> {};


// Inclusive bounds of the parameters one reset button restores.
struct Range {
    int first, last;
};

// Each button's own index is the last of its range, except for 107 and 121. Any index not listed
// gets 126–129, which is the range of button 129. The range of button 123 (99–123) contains those
// of 107 and 121.
Range range_of(int button) {
    switch (button) {
        case 30: return {19, 30};
        case 39: return {33, 39};
        case 70: return {54, 70};
        case 76: return {73, 76};
        case 88: return {79, 88};
        case 96: return {91, 96};
        case 107: return {100, 106};
        case 121: return {109, 120};
        case 123: return {99, 123};
        default: return {126, 129};
    }
}

// Moves a value away from the declared default; false for types without one.
bool disturb(PF_ParamDef& def) {
    PF_ParamDefUnion& u = def.u;
    switch (def.param_type) {
        case PF_Param_SLIDER: u.sd.value = u.sd.dephault + 1; return true;
        case PF_Param_FIX_SLIDER: u.fd.value = u.fd.dephault + 0x10000; return true;
        case PF_Param_ANGLE: u.ad.value = u.ad.dephault + 0x10000; return true;
        case PF_Param_COLOR: u.cd.value.red = static_cast<uint8_t>(u.cd.dephault.red + 1); return true;
        case PF_Param_CHECKBOX: u.bd.value = !u.bd.dephault; return true;
        case PF_Param_POPUP: u.pd.value = u.pd.dephault == 1 ? 2 : 1; return true;
        case PF_Param_FLOAT_SLIDER: u.fs_d.value = u.fs_d.dephault + 0.5; return true;
        default: return false;
    }
}

// True when the value equals its declared default. Colours compare byte-for-byte, and the float
// default is widened to double before comparing. Types that disturb skips count as at default, but
// they are never recorded as disturbed, so they are never checked.
bool at_default(const PF_ParamDef& def) {
    const PF_ParamDefUnion& u = def.u;
    switch (def.param_type) {
        case PF_Param_SLIDER: return u.sd.value == u.sd.dephault;
        case PF_Param_FIX_SLIDER: return u.fd.value == u.fd.dephault;
        case PF_Param_ANGLE: return u.ad.value == u.ad.dephault;
        case PF_Param_COLOR: return std::memcmp(&u.cd.value, &u.cd.dephault, sizeof u.cd.value) == 0;
        case PF_Param_CHECKBOX: return u.bd.value == u.bd.dephault;
        case PF_Param_POPUP: return u.pd.value == u.pd.dephault;
        case PF_Param_FLOAT_SLIDER: return u.fs_d.value == static_cast<double>(u.fs_d.dephault);
        default: return true;
    }
}

// Every parameter from 16 up that disturb can move is moved. After the press, a disturbed
// parameter must be back at its default exactly when it lies in the button's range and is not a
// standard-control-only slider. Each reset makes one undo group.
TEST_P(ResetButton, RestoresItsRangeAndNothingElse) {
    const int button = GetParam();
    const Range r = range_of(button);
    std::vector<int> disturbed;
    for (int i = 16; i < PARAM_COUNT; ++i)
        if (disturb(fx().value(i))) disturbed.push_back(i);
    ASSERT_EQ(press(button), PF_Err_NONE);
    for (int i : disturbed) {
        const bool in_range = i >= r.first && i <= r.last;
        // Sliders that only the editors drive (their UI is the standard control alone) keep their values.
        const bool std_only = (param_row(i).ui_flags & PF_PUI_STD_CONTROL_ONLY) != 0;
        EXPECT_EQ(at_default(fx().value(i)), in_range && !std_only) << "parameter " << i;
    }
    EXPECT_EQ(undo(), (std::vector<std::string>{"begin Zarnic Pro Reset Param", "end"}));
}

// One run per reset button; the test name carries the button's index.
INSTANTIATE_TEST_SUITE_P(Buttons, ResetButton, ::testing::Values(30, 39, 70, 76, 88, 96, 107, 121, 123, 129),
                         [](const ::testing::TestParamInfo<int>& info) { return "button" + std::to_string(info.param); });

// The width reset restores the three popups to their declared defaults (mode 1, scope 2, dash
// scope 2). It keeps the graph edited just before, along with the point's selection and value
// sliders.
TEST_F(UserChangedParam, ResetWidthKeepsTheGraphAndItsPointControls) {
    fx().value(PARAM_GRAPH_PT_SELECT).u.sd.value = 2;
    fx().value(PARAM_GRAPH_POINT_VALUE).u.fd.value = percent(30);
    ASSERT_EQ(press(PARAM_GRAPH_POINT_VALUE), PF_Err_NONE);
    const std::vector<uint8_t> edited = fx().arb_bytes(PARAM_ZARNICNESS_GRAPH);
    fx().value(PARAM_WIDTH_CONTROL_MODE).u.pd.value = 6;
    fx().value(PARAM_WIDTH_SCOPE).u.pd.value = 4;
    fx().value(PARAM_WIDTH_SCOPE_DASHES).u.pd.value = 5;
    ASSERT_EQ(press(PARAM_RESET_WIDTH), PF_Err_NONE);
    EXPECT_EQ(popup(PARAM_WIDTH_CONTROL_MODE), 1);
    EXPECT_EQ(popup(PARAM_WIDTH_SCOPE), 2);
    EXPECT_EQ(popup(PARAM_WIDTH_SCOPE_DASHES), 2);
    EXPECT_EQ(fx().arb_bytes(PARAM_ZARNICNESS_GRAPH), edited);
    EXPECT_EQ(fx().value(PARAM_GRAPH_PT_SELECT).u.sd.value, 2);
    EXPECT_EQ(fx().value(PARAM_GRAPH_POINT_VALUE).u.fd.value, percent(30));
}

// The colour reset writes back the four default stops at 0, 0.33, 0.66 and 1 with full alpha, and
// sets mode 2 and selection −1. It opens the gradient's twirly and greys both stop sliders.
TEST_F(UserChangedParam, ResetColorRestoresTheDefaultGradientAndGreysItsSliders) {
    fx().value(PARAM_GRADIENT_PT_SELECT).u.sd.value = 0;
    fx().value(PARAM_GRADIENT_POINT_OPACITY).u.fd.value = percent(10);
    ASSERT_EQ(press(PARAM_GRADIENT_POINT_OPACITY), PF_Err_NONE);
    fx().value(PARAM_COLOR_MODE).u.pd.value = 1;
    fx().value(PARAM_COLOR_GRADIENT).flags |= PF_ParamFlag_COLLAPSE_TWIRLY;
    ASSERT_EQ(press(PARAM_RESET_COLOR), PF_Err_NONE);
    const std::vector<ArbGradientPt> stops = gradient();
    ASSERT_EQ(stops.size(), 4u);
    const double positions[] = {0.0, 0.33, 0.66, 1.0};
    const float colours[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(stops[i].position, positions[i]);
        EXPECT_FLOAT_EQ(stops[i].alpha, 1.0f);
        EXPECT_FLOAT_EQ(stops[i].red, colours[i][0]);
        EXPECT_FLOAT_EQ(stops[i].green, colours[i][1]);
        EXPECT_FLOAT_EQ(stops[i].blue, colours[i][2]);
    }
    EXPECT_EQ(popup(PARAM_COLOR_MODE), 2);
    EXPECT_EQ(fx().value(PARAM_GRADIENT_PT_SELECT).u.sd.value, -1);
    EXPECT_EQ(fx().value(PARAM_COLOR_GRADIENT).flags & PF_ParamFlag_COLLAPSE_TWIRLY, 0);
    EXPECT_TRUE(fx().disabled(PARAM_GRADIENT_POINT_LOCATION));
    EXPECT_TRUE(fx().disabled(PARAM_GRADIENT_POINT_OPACITY));
    // The host's update afterwards shows the gradient again.
    EXPECT_FALSE(fx().hidden(PARAM_COLOR_GRADIENT));
}

// The UI updates are set to fail, yet the mode is still back at 2 afterwards. This shows the value
// is restored before the failing definition update, and the undo group is still closed.
TEST_F(UserChangedParam, AFailedResetEndsItsUndoGroup) {
    sim::Ui::instance().fail_param_ui_updates(PF_Err_OUT_OF_MEMORY);
    fx().value(PARAM_COLOR_MODE).u.pd.value = 1;
    EXPECT_EQ(press(PARAM_RESET_COLOR), PF_Err_OUT_OF_MEMORY);
    sim::Ui::instance().fail_param_ui_updates(PF_Err_NONE);
    EXPECT_EQ(popup(PARAM_COLOR_MODE), 2);
    EXPECT_EQ(undo(), (std::vector<std::string>{"begin Zarnic Pro Reset Param", "end"}));
}

// ---- scene gamma ----

struct GammaCase {
    // Working-space gamma given to the simulated colour settings.
    float gamma;
    // The exact alert script expected. The gamma is shown to three significant figures with
    // trailing zeros kept: 12.345 as 12.3, 2.2 as 2.20.
    const char* script;
};

// 1.6 is the first value reported as corrected and 1.59 the last reported as linear. Each press
// appends one alert, and only the newest one is checked.
TEST_F(UserChangedParam, GammaInfoSaysWhatTheRenderDoes) {
    // The render corrects only from 1.6 up; below, "Auto" leaves the colours alone.
    for (const GammaCase& c :
         {GammaCase{2.2f, "alert(\"Scene Gamma: 2.20\\nGamma correction will be applied (pow 2.20)\");"},
          GammaCase{12.345f, "alert(\"Scene Gamma: 12.3\\nGamma correction will be applied (pow 12.3)\");"},
          GammaCase{1.6f, "alert(\"Scene Gamma: 1.60\\nGamma correction will be applied (pow 1.60)\");"},
          GammaCase{1.59f, "alert(\"Scene Gamma: 1.59\\nScene is linear - no correction needed\");"},
          GammaCase{1.0101f, "alert(\"Scene Gamma: 1.01\\nScene is linear - no correction needed\");"},
          GammaCase{1.0f, "alert(\"Scene Gamma: 1.00\\nScene is linear - no correction needed\");"}}) {
        sim::set_working_space_gamma(comp, c.gamma);
        ASSERT_EQ(press(PARAM_GAMMA_INFO), PF_Err_NONE);
        ASSERT_FALSE(sim::Ui::instance().alerts().empty());
        EXPECT_EQ(sim::Ui::instance().alerts().back(), c.script) << c.gamma;
    }
}

// ---- parent null ----

TEST_F(UserChangedParam, CreateNullParentsTheSpherePenToANullAtTheLayer) {
    // A fractional position checks the conversion to 16.16: 300.25 gives 300 × 65536 + 16384 and
    // 200.5 gives 200 × 65536 + 32768. The new null is the composition's layer 0, is 3D and sits
    // at the same position. The effect's layer gets collapse set, and its parent-layer parameter
    // names the null.
    layer.transform("ADBE Position").value = {300.25, 200.5, 0.0};
    const size_t layers = comp.num_layers();
    ASSERT_EQ(press(PARAM_CREATE_NULL), PF_Err_NONE);
    ASSERT_EQ(comp.num_layers(), layers + 1);
    const sim::Layer& null_layer = comp.layer(0);
    EXPECT_TRUE(null_layer.null_layer);
    EXPECT_EQ(null_layer.name, u"Zarnic Pro Parent Null - Strokes");
    EXPECT_TRUE(null_layer.three_d);
    EXPECT_EQ(null_layer.transform("ADBE Position").value, (std::vector<double>{300.25, 200.5, 0.0}));
    EXPECT_TRUE(layer.collapse);
    EXPECT_EQ(effect().layer_params[PARAM_PARENT_LAYER], null_layer.id);
    const PF_PointDef& anchor = fx().value(PARAM_ANCHOR_POINT).u.td;
    EXPECT_EQ(anchor.x_value, 300 * 65536 + 16384);
    EXPECT_EQ(anchor.y_value, 200 * 65536 + 32768);
    EXPECT_EQ(undo(), (std::vector<std::string>{"begin ZarnicPro Create Parent Null", "end"}));
    // Scans every definition re-sent since the reset for one aimed at the anchor, since the new
    // anchor value must reach the panel.
    bool anchor_sent = false;
    for (const sim::ParamUiUpdate& u : sim::Ui::instance().param_ui_updates())
        anchor_sent |= u.index == PARAM_ANCHOR_POINT;
    EXPECT_TRUE(anchor_sent);
}

// With an empty layer name, the null gets the base name alone, with no separator or suffix.
TEST_F(UserChangedParam, ANamelessLayerGivesTheNullItsOwnNameAlone) {
    layer.name = u"";
    ASSERT_EQ(press(PARAM_CREATE_NULL), PF_Err_NONE);
    EXPECT_EQ(comp.layer(0).name, u"Zarnic Pro Parent Null");
}

// 16.16 holds about ±32768: a position beyond stops at the ends instead of wrapping.
TEST_F(UserChangedParam, AnchorValuesBeyondFixedPointStopAtItsEnds) {
    // Positions are scaled by 65536, clamped to the int32 range and rounded half away from zero.
    // 1e6 clamps to 2147483647 and −1e6 to −2^31. 32767.5 gives exactly 2147450880. A half unit
    // rounds to −1 and 1, not 0.
    struct Case {
        double x, y;
        PF_Fixed fx, fy;
    };
    for (const Case& c : {Case{1e6, -1e6, 2147483647, -2147483647 - 1}, Case{32767.5, -32768.0, 2147450880, -2147483647 - 1},
                          Case{-0.5 / 65536, 0.5 / 65536, -1, 1}}) {
        layer.transform("ADBE Position").value = {c.x, c.y, 0.0};
        ASSERT_EQ(press(PARAM_CREATE_NULL), PF_Err_NONE);
        EXPECT_EQ(fx().value(PARAM_ANCHOR_POINT).u.td.x_value, c.fx) << c.x;
        EXPECT_EQ(fx().value(PARAM_ANCHOR_POINT).u.td.y_value, c.fy) << c.y;
    }
}

// When null creation fails, no layer is added and the group is still closed.
TEST_F(UserChangedParam, AFailedNullEndsItsUndoGroup) {
    const size_t layers = comp.num_layers();
    comp.fail("AEGP_CreateNullInComp", PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(press(PARAM_CREATE_NULL), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(comp.num_layers(), layers);
    EXPECT_EQ(undo(), (std::vector<std::string>{"begin ZarnicPro Create Parent Null", "end"}));

    // A position that cannot be read still leaves the anchor at (0, 0) beside the new null.
    fx().value(PARAM_ANCHOR_POINT).u.td.x_value = 5;
    // With the position read failing, the null is still created, the anchor is reset from 5 to 0
    // and the error is returned. The second group brings the log to four entries.
    comp.fail("AEGP_GetNewStreamValue", PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(press(PARAM_CREATE_NULL), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(comp.num_layers(), layers + 1);
    EXPECT_EQ(fx().value(PARAM_ANCHOR_POINT).u.td.x_value, 0);
    EXPECT_EQ(undo().size(), 4u);
}

// ---- web pages, log and test error ----

// A stand-in for the system's opener on PATH that records the one argument it gets.
class RecordingOpener {
public:
    // Writes a shell script named xdg-open into folder/bin that appends its first argument, one
    // per line, to opened.txt. The script is made executable for its owner, and bin is put first
    // on PATH so it is found before any system opener.
    explicit RecordingOpener(const std::string& folder) : record_(folder + "/opened.txt") {
        const std::string bin = folder + "/bin";
        std::filesystem::create_directories(bin);
        const std::string script = bin + "/xdg-open";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record_ << "'\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        // With PATH unset, old_path_ stays empty and PATH becomes "bin:".
        if (const char* path = std::getenv("PATH")) old_path_ = path;
        ::setenv("PATH", (bin + ":" + old_path_).c_str(), 1);
    }
    // Puts the saved PATH back when the test ends, so later tests find the system's programs
    // again.
    ~RecordingOpener() { ::setenv("PATH", old_path_.c_str(), 1); }
    // Arguments recorded so far, in call order. The list is empty if the script has not run yet,
    // because the file is then missing.
    std::vector<std::string> opened() const {
        std::vector<std::string> lines;
        std::ifstream in(record_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

private:
    // The file the script appends to.
    std::string record_;
    // PATH as it was before the constructor changed it.
    std::string old_path_;
};

// The three page buttons and the log-directory button each call the opener once, in order. The
// directory is under home()/state.
TEST_F(UserChangedParam, ButtonsOpenThePagesAndTheLogThroughTheOpener) {
    RecordingOpener opener(home());
    for (int button : {PARAM_PRODUCT_PAGE, PARAM_FREE_PLUGINS, PARAM_GET_SUPPORT, PARAM_OPEN_LOG_DIRECTORY})
        ASSERT_EQ(press(button), PF_Err_NONE);
    EXPECT_EQ(opener.opened(),
              (std::vector<std::string>{"https://velquor.example/zarnic-pro", "https://velquor.example/free-plugins",
                                        "https://velquor.example/support", home() + "/state/Velquor"}));

    // No log yet (setting up the GPU may have written one): a message instead of an opener.
    const std::string log = home() + "/state/Velquor/zarnic_pro_error_log.txt";
    std::filesystem::remove(log);
    // With no log, the button sets a message and the display flag instead of calling the opener;
    // the count stays at four.
    ASSERT_EQ(press(PARAM_OPEN_ERROR_LOG), PF_Err_NONE);
    EXPECT_STREQ(fx().out_data().return_msg, "No errors reported yet.");
    EXPECT_NE(fx().out_data().out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
    EXPECT_EQ(opener.opened().size(), 4u);

    // The test error writes a single timestamped line and reports it through the message.
    ASSERT_EQ(press(PARAM_CREATE_TEST_ERROR), PF_Err_NONE);
    EXPECT_STREQ(fx().out_data().return_msg, "Test error written to log.");
    EXPECT_NE(fx().out_data().out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} - Zarnic Pro v1\.0\.0: Test Error)")))
        << lines[0];

    // Once the log exists, the message is empty and the log's full path becomes the fifth opened
    // argument.
    ASSERT_EQ(press(PARAM_OPEN_ERROR_LOG), PF_Err_NONE);
    EXPECT_STREQ(fx().out_data().return_msg, "");
    ASSERT_EQ(opener.opened().size(), 5u);
    EXPECT_EQ(opener.opened().back(), log);
}

// The queued answer is returned by the prompt script. Comparing four bytes checks "Key" together
// with its terminating zero.
TEST_F(UserChangedParam, SetLightNamePrefixStoresThePromptsAnswer) {
    sim::Ui::instance().queue_prompt_answer("Key");
    ASSERT_EQ(press(PARAM_SET_LIGHT_NAME_PREFIX), PF_Err_NONE);
    const std::vector<uint8_t> text = fx().arb_bytes(PARAM_LIGHT_NAME_PREFIX);
    ASSERT_GE(text.size(), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.data()), 4), std::string("Key", 4));
    ASSERT_EQ(sim::Ui::instance().scripts().size(), 1u);
    EXPECT_NE(sim::Ui::instance().scripts()[0].find("Enter light name prefix"), std::string::npos);
}

// Turning the filter on asks the host to redraw the panel.
TEST_F(UserChangedParam, FilteringLightsRedrawsThePanel) {
    fx().value(PARAM_FILTER_LIGHTS_BY_NAME).u.bd.value = 1;
    ASSERT_EQ(press(PARAM_FILTER_LIGHTS_BY_NAME), PF_Err_NONE);
    EXPECT_NE(fx().out_data().out_flags & PF_OutFlag_REFRESH_UI, 0);
}

// The host runs the rules after every change it sent, and not after a failed one.
TEST_F(UserChangedParam, TheUiUpdateFollowsASuccessfulChangeOnly) {
    // A successful switch to mode 1 hides the gradient and shows the solid colour.
    fx().value(PARAM_COLOR_MODE).u.pd.value = 1;
    ASSERT_EQ(press(PARAM_COLOR_MODE), PF_Err_NONE);
    EXPECT_TRUE(fx().hidden(PARAM_COLOR_GRADIENT));
    EXPECT_FALSE(fx().hidden(PARAM_SOLID_COLOR));
    fx().value(PARAM_COLOR_MODE).u.pd.value = 2;
    // Fetching the effect fails, so the press returns the error and no rules run; the gradient
    // stays hidden even though the mode is now 2.
    comp.fail("AEGP_GetNewEffectForEffect", PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(press(PARAM_COLOR_MODE), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_TRUE(fx().hidden(PARAM_COLOR_GRADIENT));
}

}  // namespace
