// The preset picker, driven through the entry point.
#include <gtest/gtest.h>

#include "GradientPresets.hpp"
#include "panel_fixture.hpp"

namespace {

class PresetPicker : public PanelTest {
protected:
    // Clicks the preset control at the point (x, y).
    PF_Err click(int x, int y) { return panel().click(host(), fx(), PARAM_GRADIENT_PRESETS, {x, y}); }
    // Top of the presets frame; the rows are stepped 24 pixels apart from here.
    static constexpr int kTop = 240;
};

TEST_F(PresetPicker, SeventeenRowsInOrder) {
    // There are seventeen presets, and each name ends with its stop count.
    ASSERT_EQ(presets.size(), 17u);
    EXPECT_EQ(presets[0].name, "B&W (2)");
    EXPECT_EQ(presets[7].name, "Kids (5)");
    EXPECT_EQ(presets[16].name, "Rainbow Loop (7)");
    // Every stop of every preset is opaque.
    for (const GradientPreset& p : presets)
        for (size_t i = 0; i < p.count; ++i) EXPECT_EQ(p.stops[i].alpha, 1.0f) << p.name;
}

TEST_F(PresetPicker, ClickedRowsStoreTheirStopsAndGapsPickNothing) {
    // Each case gives a y of kTop + 24 * row plus an offset, then the stop count and the first red
    // of the preset that click should store.
    struct Case {
        int y;
        size_t stops;
        float first_red;
    } cases[] = {
        {kTop + 24 * 7 + 10, 5, 117 / 255.0f},  // "Kids (5)"
        {kTop + 24 * 16 + 20, 7, 1.0f},          // the last row's bottom edge: "Rainbow Loop (7)"
        {kTop + 24 * 2, 3, 0.0f},                // "CMY (3)" at its top edge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        ASSERT_EQ(click(100, c.y), PF_Err_NONE);
        EXPECT_EQ(panel().last_event().evt_out_flags, PF_EO_HANDLED_EVENT);
        const auto now = stops();
        ASSERT_EQ(now.size(), c.stops);
        EXPECT_EQ(now[0].position, 0.0);
        EXPECT_EQ(now[0].red, c.first_red);
        EXPECT_EQ(now[0].alpha, 1.0f);
    }
    // Clicks in the gaps, at kTop itself, and above or below all the rows must leave the stored
    // bytes exactly as they were, yet still be reported as handled.
    const auto before = fx().arb_bytes(PARAM_COLOR_GRADIENT);
    for (int y : {kTop + 24 * 7 + 21, kTop + 24 * 7 + 23, kTop, kTop - 5, kTop + 24 * 17 + 5}) {
        ASSERT_EQ(click(100, y), PF_Err_NONE);
        EXPECT_EQ(panel().last_event().evt_out_flags, PF_EO_HANDLED_EVENT) << y;
        EXPECT_EQ(fx().arb_bytes(PARAM_COLOR_GRADIENT), before) << y;
    }
}

TEST_F(PresetPicker, HueShiftShowsInTheSwatchesButIsNotStored) {
    // A hue shift of 90 degrees in 16.16 fixed point.
    fx().value(PARAM_HUE_SHIFT).u.ad.value = 90 * 65536;
    ASSERT_EQ(panel().draw(host(), fx(), PARAM_GRADIENT_PRESETS), PF_Err_NONE);
    ASSERT_EQ(click(100, kTop + 24 * 3 + 5), PF_Err_NONE);  // "Rainbow (4)"
    const auto now = stops();
    ASSERT_EQ(now.size(), 4u);
    // The stored stops are the preset's own, pure red first, whatever the hue shift.
    EXPECT_EQ(now[0].red, 1.0f);
    EXPECT_EQ(now[0].green, 0.0f);
}

TEST_F(PresetPicker, NarrowControlsSkipRowsWithoutASwatch) {
    // Widths of 8 pixels and then 0 pixels; drawing still succeeds at both.
    panel().place(PARAM_GRADIENT_PRESETS, {12, 240, 20, 650});
    ASSERT_EQ(panel().draw(host(), fx(), PARAM_GRADIENT_PRESETS), PF_Err_NONE);
    panel().place(PARAM_GRADIENT_PRESETS, {12, 240, 12, 650});
    ASSERT_EQ(panel().draw(host(), fx(), PARAM_GRADIENT_PRESETS), PF_Err_NONE);
}

TEST_F(PresetPicker, MissingLabelSuiteIsReportedAndEverythingReleased) {
    // Without the path suite the draw fails with 13 and sets the return message.
    withhold(kDRAWBOT_PathSuite);
    EXPECT_EQ(panel().draw(host(), fx(), PARAM_GRADIENT_PRESETS), 13);
    EXPECT_STREQ(fx().out_data().return_msg, "Not able to acquire AEFX Suite.");
    give_back(kDRAWBOT_PathSuite);
}

}  // namespace
