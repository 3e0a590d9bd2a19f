// The title logo drawn through the entry point into the simulated panel.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TitleLogo.hpp"
#include "panel_fixture.hpp"

namespace {

class TitleLogo : public PanelTest {
protected:
    // The 292 x 82 control at the panel's top.
    static constexpr PF_LRect kTitleFrame{12, 30, 304, 112};

    void SetUp() override {
        PanelTest::SetUp();
        panel().place(PARAM_TITLE, kTitleFrame);
        panel().clear();
    }

    // Mean of one channel of the logo (blue, green, red: 0, 1, 2) over its whole image.
    static double logo_mean(int byte) {
        const uint8_t* pixels = zp_banner_map();
        double sum = 0.0;
        for (unsigned i = 0; i < kBannerWidth * kBannerHeight; ++i) sum += pixels[i * 4 + byte];
        return sum / (kBannerWidth * kBannerHeight);
    }
    static double panel_mean(const sim::RgbaImage& image, int channel) {
        double sum = 0.0;
        for (uint32_t y = 0; y < image.height; ++y)
            for (uint32_t x = 0; x < image.width; ++x) sum += image.at(x, y, channel);
        return sum / (image.width * image.height);
    }
};

TEST_F(TitleLogo, TheImageHasTheStatedLayout) {
    const uint8_t* pixels = zp_banner_map();
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(kBannerRowBytes, 2336u);
    for (unsigned i = 0; i < kBannerWidth * kBannerHeight; ++i) ASSERT_EQ(pixels[i * 4 + 3], 255) << i;
}

TEST_F(TitleLogo, ADrawEventFillsTheControlWithTheLogoAtHalfSize) {
    const sim::RgbaImage before = panel().image();
    ASSERT_EQ(panel().draw(host(), fx(), PARAM_TITLE), PF_Err_NONE);
    EXPECT_EQ(panel().last_event().evt_out_flags & PF_EO_HANDLED_EVENT, PF_EO_HANDLED_EVENT);

    // Two image pixels to a panel pixel: the control's average colour is the logo's.
    const sim::RgbaImage control = panel().image(kTitleFrame);
    ASSERT_EQ(control.width, 292u);
    ASSERT_EQ(control.height, 82u);
    EXPECT_NEAR(panel_mean(control, 0), logo_mean(2), 2.0);  // red
    EXPECT_NEAR(panel_mean(control, 1), logo_mean(1), 2.0);  // green
    EXPECT_NEAR(panel_mean(control, 2), logo_mean(0), 2.0);  // blue
    // The logo's top-left corner is its dark background.
    const uint8_t* corner = zp_banner_map();
    EXPECT_NEAR(control.at(0, 0, 0), corner[2], 2);
    EXPECT_NEAR(control.at(0, 0, 2), corner[0], 2);

    // Nothing outside the control changes.
    const sim::RgbaImage after = panel().image();
    for (uint32_t y = 0; y < after.height; ++y)
        for (uint32_t x = 0; x < after.width; ++x) {
            const bool inside = static_cast<A_long>(x) >= kTitleFrame.left && static_cast<A_long>(x) < kTitleFrame.right &&
                                static_cast<A_long>(y) >= kTitleFrame.top && static_cast<A_long>(y) < kTitleFrame.bottom;
            if (inside) continue;
            for (int c = 0; c < 4; ++c) ASSERT_EQ(after.at(x, y, c), before.at(x, y, c)) << x << "," << y;
        }
    // Written for a look.
    const std::filesystem::path out = std::filesystem::path(ZARNIC_BINARY_DIR) / "panel";
    std::filesystem::create_directories(out);
    std::string error;
    EXPECT_TRUE(panel().save_png((out / "title-logo.png").string(), error)) << error;
}

// The title row above the control and every other event are the host's.
TEST_F(TitleLogo, OtherAreasAndEventsAreLeftToTheHost) {
    const sim::RgbaImage before = panel().image();
    PF_EventExtra title = panel().event(PARAM_TITLE, PF_Event_DRAW);
    title.effect_win.area = PF_EA_PARAM_TITLE;
    EXPECT_EQ(panel().send(host(), fx(), title), PF_Err_NONE);
    EXPECT_EQ(panel().last_event().evt_out_flags & PF_EO_HANDLED_EVENT, 0);

    EXPECT_EQ(panel().click(host(), fx(), PARAM_TITLE, PF_Point{100, 60}), PF_Err_NONE);
    EXPECT_EQ(panel().last_event().evt_out_flags & PF_EO_HANDLED_EVENT, 0);
    EXPECT_EQ(panel().hover(host(), fx(), PARAM_TITLE, PF_Point{100, 60}), PF_Err_NONE);
    EXPECT_EQ(panel().last_event().evt_out_flags & PF_EO_HANDLED_EVENT, 0);

    const sim::RgbaImage after = panel().image();
    EXPECT_EQ(after.samples, before.samples);
}

}  // namespace
