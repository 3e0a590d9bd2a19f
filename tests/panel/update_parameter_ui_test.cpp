// The update-parameters-UI command through the module: what a newly applied effect's
// panel hides and greys, what each rule flips, the first-run step, and the chaining of
// errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ArbGraph.hpp"
#include "host_stream.h"
#include "panel_instance_fixture.hpp"

namespace {

std::set<int> range(int first, int last) {
    std::set<int> out;
    for (int i = first; i <= last; ++i) out.insert(i);
    return out;
}

std::set<int> join(std::set<int> a, const std::set<int>& b) {
    a.insert(b.begin(), b.end());
    return a;
}

std::set<int> minus(const std::set<int>& a, const std::set<int>& b) {
    std::set<int> out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
    return out;
}

// The stored form of a graph of n points spread evenly from 0 to 1.
std::vector<uint8_t> graph_bytes(int n) {
    std::vector<ArbGraphPt> points;
    for (int i = 0; i < n; ++i) {
        ArbGraphPt p = defaultGraph5[2];
        p.vertex.x = p.copy_x = n == 1 ? 0.0 : static_cast<double>(i) / (n - 1);
        points.push_back(p);
    }
    const GraphStoredHeader header{kGraphFormatVersion, static_cast<uint32_t>(n * sizeof(ArbGraphPt))};
    std::vector<uint8_t> bytes(sizeof header + points.size() * sizeof(ArbGraphPt) + 1, 0);
    std::memcpy(bytes.data(), &header, sizeof header);
    std::memcpy(bytes.data() + sizeof header, points.data(), points.size() * sizeof(ArbGraphPt));
    return bytes;
}

class UpdateParameterUi : public PanelInstanceTest {
protected:
    void set(int index, A_long value) {
        PF_ParamDef& def = fx().value(index);
        switch (def.param_type) {
            case PF_Param_POPUP: def.u.pd.value = value; break;
            case PF_Param_CHECKBOX: def.u.bd.value = static_cast<PF_Boolean>(value); break;
            case PF_Param_SLIDER: def.u.sd.value = value; break;
            default: FAIL() << "no setter for parameter " << index;
        }
    }
    int count_calls(const std::string& function) const {
        const auto calls = comp.calls();
        return static_cast<int>(
            std::count_if(calls.begin(), calls.end(), [&](const sim::Call& c) { return c.function == function; }));
    }
};

// Worked from the rules on the declared defaults: width mode "None", round pen with round
// cap and miter join, "Gradient" colour, dashes, light paths and repeater off, "Use All
// Masks" on, "Gamma Mode" "Auto", "Input Mask" "None", an AV layer.
TEST_F(UpdateParameterUi, FirstUpdateOnDefaultsHidesAndGreysExactlyThese) {
    ASSERT_EQ(host().update_params_ui(fx()), PF_Err_NONE);
    const std::set<int> hidden = join({20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 34, 36, 44, 45, 57, 68, 69, 74},
                                      range(125, 160));
    EXPECT_EQ(hidden_params(), hidden);
    // 13, 25, 57 and 140 are declared disabled and keep it. "Parent Layer" (44) and
    // "Invert Mask" (128) are greyed by their rules and then hidden by later ones in the
    // same update, which re-sends the definition as the host passed it in (not greyed);
    // the next update, which hides nothing new, greys them.
    const std::set<int> disabled =
        join({13, 25, 26, 27, 42, 46, 48, 49, 50, 51, 57, 92, 93, 94, 95, 140, 156, 158}, range(100, 121));
    EXPECT_EQ(disabled_params(), disabled);
    ASSERT_EQ(host().update_params_ui(fx()), PF_Err_NONE);
    EXPECT_EQ(hidden_params(), hidden);
    EXPECT_EQ(disabled_params(), join(disabled, {44, 128}));
}

TEST_F(UpdateParameterUi, FirstUpdateMarksTheInstanceInOneUndoGroupAndOpensTheGradient) {
    sim::Ui& ui = sim::Ui::instance();
    ASSERT_EQ(fx().value(PARAM_SENTINEL_INIT).u.bd.value, 0);
    fx().value(PARAM_COLOR_GRADIENT).flags |= PF_ParamFlag_COLLAPSE_TWIRLY;
    ASSERT_EQ(host().update_params_ui(fx()), PF_Err_NONE);
    EXPECT_EQ(fx().value(PARAM_SENTINEL_INIT).u.bd.value, 1);
    EXPECT_EQ(ui.undo_log(), (std::vector<std::string>{"begin ", "end"}));
    const auto updates = ui.param_ui_updates();
    ASSERT_FALSE(updates.empty());
    EXPECT_EQ(updates.front().index, PARAM_COLOR_GRADIENT);
    EXPECT_EQ(updates.front().def.flags, PF_ParamFlag_SKIP_REVEAL_WHEN_UNHIDDEN);
    EXPECT_EQ(fx().value(PARAM_COLOR_GRADIENT).flags & PF_ParamFlag_COLLAPSE_TWIRLY, 0);

    // The next update does neither, and changes no hidden flag that is already right.
    const size_t first_updates = updates.size();
    comp.clear_calls();
    ASSERT_EQ(host().update_params_ui(fx()), PF_Err_NONE);
    EXPECT_EQ(ui.undo_log().size(), 2u);
    EXPECT_EQ(count_calls("AEGP_SetStreamValue"), 0);
    EXPECT_EQ(count_calls("AEGP_SetDynamicStreamFlag"), 0);
    const auto second = ui.param_ui_updates();
    for (size_t i = first_updates; i < second.size(); ++i)
        EXPECT_NE(second[i].index, PARAM_COLOR_GRADIENT) << "gradient re-sent by a later update";
    // Only the "disabled" rules re-send; they do so every time: 47 of them.
    EXPECT_EQ(second.size() - first_updates, 47u);
}

struct RuleCase {
    const char* what;
    std::vector<std::pair<int, A_long>> values;
    std::set<int> hidden, shown, disabled, enabled;
};

void PrintTo(const RuleCase& row, std::ostream* os) { *os << row.what; }

class UpdateParameterUiRules : public UpdateParameterUi, public ::testing::WithParamInterface<RuleCase> {};

// Each row: values set after the first update, and what the next update changes.
TEST_P(UpdateParameterUiRules, ChangesAgainstTheDefaults) {
    const RuleCase& row = GetParam();
    ASSERT_EQ(host().update_params_ui(fx()), PF_Err_NONE);
    ASSERT_EQ(host().update_params_ui(fx()), PF_Err_NONE);
    const std::set<int> hidden_before = hidden_params(), disabled_before = disabled_params();
    for (const auto& [index, value] : row.values) set(index, value);
    ASSERT_EQ(host().update_params_ui(fx()), PF_Err_NONE);
    const std::set<int> hidden_after = hidden_params(), disabled_after = disabled_params();
    EXPECT_EQ(minus(hidden_after, hidden_before), row.hidden) << "newly hidden";
    EXPECT_EQ(minus(hidden_before, hidden_after), row.shown) << "newly shown";
    EXPECT_EQ(minus(disabled_after, disabled_before), row.disabled) << "newly disabled";
    EXPECT_EQ(minus(disabled_before, disabled_after), row.enabled) << "newly enabled";
}

INSTANTIATE_TEST_SUITE_P(
    Rules, UpdateParameterUiRules,
    ::testing::Values(
        RuleCase{"graph width", {{19, 6}}, {}, {24, 26, 27, 28}, {}, {}},
        RuleCase{"start middle end", {{19, 4}}, {}, {20, 21, 22, 23, 28}, {}, {}},
        RuleCase{"start and end", {{19, 3}}, {}, {20, 22, 23, 28}, {}, {}},
        RuleCase{"width mode beyond its choices acts as the last", {{19, 99}}, {}, {24, 26, 27, 28}, {}, {}},
        RuleCase{"flat pen", {{33, 2}}, {35}, {34, 36}, {}, {}},
        RuleCase{"flat pen, butt cap", {{33, 2}, {34, 3}}, {35}, {34}, {}, {}},
        RuleCase{"flat pen, bevel join", {{33, 2}, {37, 3}}, {35, 38}, {34, 36}, {}, {}},
        RuleCase{"round pen, projecting cap", {{35, 2}}, {}, {36}, {}, {}},
        RuleCase{"round pen, round join", {{37, 2}}, {38}, {}, {}, {}},
        RuleCase{"pen shape below its choices acts as the first", {{33, -4}}, {}, {}, {}, {}},
        RuleCase{"sphere pen", {{33, 3}}, {35, 37, 38}, {}, {126}, {44, 46, 48}},
        RuleCase{"sphere pen, light paths", {{33, 3}, {48, 1}}, {35, 37, 38}, {}, {43, 126}, {48, 49}},
        RuleCase{"sphere pen, light paths, filter", {{33, 3}, {48, 1}, {49, 1}}, {35, 37, 38}, {}, {43, 126},
                 {48, 49, 50, 51}},
        RuleCase{"solid colour", {{54, 1}}, {56, 58, 59, 61, 62, 63, 64, 65, 66, 67}, {69}, {72, 73, 74, 75}, {}},
        RuleCase{"dashes", {{91, 1}}, {67}, {68}, {}, {92, 93, 94, 95}},
        RuleCase{"dashes with a width mode", {{91, 1}, {19, 3}}, {67}, {20, 22, 23, 29, 68}, {}, {92, 93, 94, 95}},
        RuleCase{"repeater", {{99, 1}}, {}, {}, {}, minus(range(100, 121), {111})},
        RuleCase{"repeater with the sphere pen", {{99, 1}, {33, 3}}, {35, 37, 38}, {}, {126},
                 join(range(100, 121), {44, 46, 48})},
        RuleCase{"custom gamma", {{73, 2}}, {75}, {74}, {}, {}},
        RuleCase{"gamma off", {{73, 3}}, {75}, {}, {}, {}},
        RuleCase{"trim individually", {{82, 2}}, {83}, {}, {}, {}},
        RuleCase{"alpha input mask", {{127, 1}}, {}, {}, {}, {128}},
        RuleCase{"not all masks", {{43, 0}}, {}, {}, {}, {42}}),
    [](const ::testing::TestParamInfo<RuleCase>& info) {
        std::string name;
        for (const char* c = info.param.what; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST_F(UpdateParameterUi, TextAndShapeLayersHideTheMaskControlsWhateverThePen) {
    for (AEGP_ObjectType type : {AEGP_ObjectType_TEXT, AEGP_ObjectType_VECTOR}) {
        for (A_long pen : {1, 2, 3}) {
            layer.type = type;
            set(PARAM_PEN_SHAPE, pen);
            ASSERT_EQ(host().update_params_ui(fx()), PF_Err_NONE);
            EXPECT_TRUE(fx().hidden(PARAM_MASK)) << type << " " << pen;
            EXPECT_TRUE(fx().hidden(PARAM_USE_ALL_MASKS)) << type << " " << pen;
        }
    }
    layer.type = AEGP_ObjectType_AV;
    ASSERT_EQ(host().update_params_ui(fx()), PF_Err_NONE);
    EXPECT_FALSE(fx().hidden(PARAM_MASK));
    EXPECT_FALSE(fx().hidden(PARAM_USE_ALL_MASKS));
}

// "Point Location" acts on inner points only, "Point Value" on any point.
TEST_F(UpdateParameterUi, PointSlidersFollowTheSelectedGraphPoint) {
    set(PARAM_WIDTH_CONTROL_MODE, 6);
    struct Case {
        int points;
        A_long selected;
        bool location, value;
    };
    for (const Case& c : {Case{5, 0, false, true}, Case{5, 2, true, true}, Case{5, 4, false, true},
                          Case{5, 5, false, false}, Case{5, -1, false, false}, Case{2, 0, false, true},
                          Case{2, 1, false, true}, Case{1, 0, false, true}, Case{1, 1, false, false}}) {
        ASSERT_EQ(fx().set_arb_bytes(PARAM_ZARNICNESS_GRAPH, graph_bytes(c.points)), PF_Err_NONE);
        set(PARAM_GRAPH_PT_SELECT, c.selected);
        ASSERT_EQ(host().update_params_ui(fx()), PF_Err_NONE);
        EXPECT_EQ(fx().disabled(PARAM_GRAPH_POINT_LOCATION), !c.location) << c.points << " points, " << c.selected;
        EXPECT_EQ(fx().disabled(PARAM_GRAPH_POINT_VALUE), !c.value) << c.points << " points, " << c.selected;
    }
}

// After the first error no rule runs, the effect is still given back, and the error is
// the command's result.
TEST_F(UpdateParameterUi, TheFirstErrorStopsTheRulesAndIsReturned) {
    ASSERT_EQ(host().update_params_ui(fx()), PF_Err_NONE);
    const size_t before = sim::Ui::instance().param_ui_updates().size();
    comp.fail("AEGP_GetLayerObjectType", PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(host().update_params_ui(fx()), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(sim::Ui::instance().param_ui_updates().size(), before);
    EXPECT_EQ(count_calls("AEGP_DisposeEffect"), 2);

    sim::Ui::instance().fail_param_ui_updates(PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(host().update_params_ui(fx()), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(sim::Ui::instance().param_ui_updates().size(), before + 1);
    sim::Ui::instance().fail_param_ui_updates(PF_Err_NONE);
}

// A failure inside the first-run step still ends the undo group it began, and the next
// update tries again.
TEST_F(UpdateParameterUi, AFailedFirstRunStepEndsItsUndoGroup) {
    comp.fail("AEGP_SetStreamValue", PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(host().update_params_ui(fx()), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(sim::Ui::instance().undo_log(), (std::vector<std::string>{"begin ", "end"}));
    EXPECT_EQ(fx().value(PARAM_SENTINEL_INIT).u.bd.value, 0);
    EXPECT_EQ(host().update_params_ui(fx()), PF_Err_NONE);
    EXPECT_EQ(fx().value(PARAM_SENTINEL_INIT).u.bd.value, 1);
}

TEST_F(UpdateParameterUi, AMissingSuiteIsTheHandlersError) {
    withhold(kAEGPDynamicStreamSuite);
    EXPECT_EQ(host().update_params_ui(fx()), PF_Err_BAD_CALLBACK_PARAM);
    give_back(kAEGPDynamicStreamSuite);
}

}  // namespace
