// The drawing utilities, drawn in-process into the simulated panel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "GradientDrawUtils.hpp"
#include "GraphDraw.hpp"
#include "sim_panel.hpp"
#include "sim_suites.hpp"
#include "sim_ui.hpp"

namespace {

// Rectangles here are left, top, width and height, and the float comparisons allow a few units of
// rounding.
void expect_rect(const DRAWBOT_RectF32& r, float l, float t, float w, float h) {
    EXPECT_FLOAT_EQ(r.left, l);
    EXPECT_FLOAT_EQ(r.top, t);
    EXPECT_FLOAT_EQ(r.width, w);
    EXPECT_FLOAT_EQ(r.height, h);
}

TEST(DrawUtilsRects, ReduceAndExpandMoveOnlyTheLeftAndTopEdges) {
    // Reducing by (12, 18) moves left to 22 and top to 38, while width 100 - 12 = 88 and height 50
    // - 18 = 32 keep the right edge at 110 and the bottom at 70.
    expect_rect(ReduceRect({10, 20, 100, 50}, 12, 18), 22, 38, 88, 32);
    // Expanding by (2, 3) is the reverse: left 8, top 17, width 102, height 53, with the far edges
    // again fixed.
    expect_rect(ExpandRect({10, 20, 100, 50}, 2, 3), 8, 17, 102, 53);
}

TEST(DrawUtilsRects, ContainsCountsEveryEdgeAndRefusesNaN) {
    const DRAWBOT_RectF32 r{10, 20, 100, 50};
    struct Case {
        float x, y;
        bool inside;
    } cases[] = {{10, 20, true},   {110, 70, true},  {110, 45, true}, {60, 70, true},
                 {111, 45, false}, {60, 71, false},  {9, 45, false},  {60, 19, false},
                 {std::nanf(""), 45, false},         {60, std::nanf(""), false}};
    for (const Case& c : cases) EXPECT_EQ(RectContains(r, c.x, c.y), c.inside) << c.x << ", " << c.y;
}

TEST(DrawUtilsRects, ButtonAndPresetLayouts) {
    // This bar is the one the button-grid tests use, and the result is their first button at (3,
    // 75.2), 111 by 16.
    expect_rect(GetButtonRectFromGradRect({12, 18, 325, 32}), 3, 75.2f, 111, 16);
    // The preset button's width follows the bar's width: 110 for a 400-wide bar, 100 for a
    // 292-wide one.
    EXPECT_FLOAT_EQ(GetPresetButtonRectFromGradRect({0, 0, 400, 18}).width, 110);
    EXPECT_FLOAT_EQ(GetPresetButtonRectFromGradRect({0, 0, 292, 18}).width, 100);
}

TEST(DrawUtilsColors, AppColourIsTheHostsDividedBy65535) {
    // Only three channels are given, and the result's alpha is always 1; 32768 / 65535 lands just
    // above one half.
    PF_App_Color c{65535, 0, 32768};
    const DRAWBOT_ColorRGBA rgba = AppColorTypeToRGBA(&c);
    EXPECT_FLOAT_EQ(rgba.red, 1.0f);
    EXPECT_FLOAT_EQ(rgba.green, 0.0f);
    EXPECT_FLOAT_EQ(rgba.blue, 32768 / 65535.0f);
    EXPECT_FLOAT_EQ(rgba.alpha, 1.0f);
}

std::vector<ArbGradientPt> two_stops(float a0, float a1) {
    // Stops are position, alpha, red, green, blue: black at 0 and white at 1, with the alphas
    // given.
    return {{0.0, a0, 0.0f, 0.0f, 0.0f}, {1.0, a1, 1.0f, 1.0f, 1.0f}};
}

// Pixel (x, y) of a preview image as alpha, red, green, blue.
std::array<int, 4> argb(const uint8_t* image, unsigned width, unsigned x, unsigned y) {
    // Pixels are four bytes with rows packed at width * 4; y is widened to size_t first so a large
    // row index cannot overflow unsigned arithmetic.
    const uint8_t* p = image + (size_t{y} * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST(GradientImage, TwoColumnsSampleExactlyTheEnds) {
    // With two columns, column 0 samples position 0 (black) and column 1 samples position 1
    // (white).
    auto image = CreateGradientImageBuffer(2, 1, 2, two_stops(1, 1), 1.0f, true, renderer::ColorSpace::RGB, 2.2f);
    ASSERT_TRUE(image);
    EXPECT_EQ(argb(image.get(), 2, 0, 0), (std::array<int, 4>{255, 0, 0, 0}));
    EXPECT_EQ(argb(image.get(), 2, 1, 0), (std::array<int, 4>{255, 255, 255, 255}));
}

TEST(GradientImage, OpaqueChannelsAreTruncatedNotRounded) {
    std::vector<ArbGradientPt> half = {{0.0, 1.0f, 0.5f, 0.5f, 1.0f}, {1.0, 1.0f, 0.5f, 0.5f, 1.0f}};
    // 0.5 * 255 = 127.5 becomes 127, not 128, and blue 1.0 gives 255, in every row.
    auto image = CreateGradientImageBuffer(4, 3, 2, half, 1.0f, true, renderer::ColorSpace::RGB, 2.2f);
    ASSERT_TRUE(image);
    for (unsigned y = 0; y < 3; ++y)
        for (unsigned x = 0; x < 4; ++x) EXPECT_EQ(argb(image.get(), 4, x, y), (std::array<int, 4>{255, 127, 127, 255}));
}

TEST(GradientImage, TransparentGradientIsExactlyTheCheckerboard) {
    // Both stops have alpha 0 and opaque is false, so only 8-pixel squares show: 255 where x / 8 +
    // y / 8 is even, 204 otherwise; (8, 0) gives 1 + 0, which is odd, so 204.
    auto image = CreateGradientImageBuffer(24, 16, 2, two_stops(0, 0), 1.0f, false, renderer::ColorSpace::RGB, 2.2f);
    ASSERT_TRUE(image);
    for (unsigned y = 0; y < 16; ++y) {
        for (unsigned x = 0; x < 24; ++x) {
            const int v = ((y / 8 + x / 8) % 2 == 0) ? 255 : 204;
            EXPECT_EQ(argb(image.get(), 24, x, y), (std::array<int, 4>{255, v, v, v})) << x << ", " << y;
        }
    }
}

TEST(GradientImage, LinearSceneEncodesForDisplay) {
    std::vector<ArbGradientPt> quarter = {{0.0, 1.0f, 0.25f, 0.25f, 0.25f}, {1.0, 1.0f, 0.25f, 0.25f, 0.25f}};
    // With 1.0 as the last argument the channel is raised to 0.45454544: 0.25 becomes about
    // 0.5325, and times 255 is about 135.8, truncated to 135.
    auto image = CreateGradientImageBuffer(2, 1, 2, quarter, 1.0f, true, renderer::ColorSpace::RGB, 1.0f);
    ASSERT_TRUE(image);
    const int expected = static_cast<int>(std::pow(0.25f, 0.45454544f) * 255.0f);
    EXPECT_EQ(argb(image.get(), 2, 0, 0)[1], expected);
}

TEST(GradientImage, DegenerateSizesAndValuesStaySafe) {
    // A zero height or a zero width gives no buffer.
    EXPECT_FALSE(CreateGradientImageBuffer(4, 0, 2, two_stops(1, 1), 1.0f, true, renderer::ColorSpace::RGB, 2.2f));
    EXPECT_FALSE(CreateGradientImageBuffer(0, 4, 2, two_stops(1, 1), 1.0f, false, renderer::ColorSpace::RGB, 2.2f));
    // 32768 by 32768 at four bytes each would take 2^32 bytes, and no buffer is returned.
    EXPECT_FALSE(CreateGradientImageBuffer(1u << 15, 1u << 15, 2, two_stops(1, 1), 1.0f, true,
                                           renderer::ColorSpace::RGB, 2.2f));
    // One column samples the start instead of dividing by zero.
    auto one = CreateGradientImageBuffer(1, 2, 2, two_stops(1, 1), 1.0f, true, renderer::ColorSpace::RGB, 2.2f);
    ASSERT_TRUE(one);
    // Row 1 is checked as well, so every row of the single column repeats the start colour.
    EXPECT_EQ(argb(one.get(), 1, 0, 1), (std::array<int, 4>{255, 0, 0, 0}));
    // Channels that are not numbers, and a count beyond the stops, become black.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<ArbGradientPt> bad = {{0.0, nan, nan, nan, nan}, {1.0, nan, nan, nan, nan}};
    for (bool opaque : {true, false}) {
        // A count of 7 over two stops, in Oklab, with NaN channels; only alpha is checked, and it
        // is 255 in both the opaque and the checkerboard mode.
        auto image = CreateGradientImageBuffer(3, 2, 7, bad, 2.2f, opaque, renderer::ColorSpace::Oklab, 1.0f);
        ASSERT_TRUE(image);
        for (unsigned x = 0; x < 3; ++x) EXPECT_EQ(argb(image.get(), 3, x, 0)[0], 255);
    }
}

TEST(Labels, WideLiteralsFillTheirUnitsAndAreBoundedByTheBuffer) {
    DRAWBOT_UTF16Char buffer[8];
    // Filling with 0xFF makes 0xFFFF mark units the copy never wrote.
    std::memset(buffer, 0xFF, sizeof buffer);
    copyConvertStringLiteralIntoUTF16(L"Reset", buffer, 8);
    EXPECT_EQ(buffer[0], 'R');
    EXPECT_EQ(buffer[4], 't');
    EXPECT_EQ(buffer[5], 0);
    EXPECT_EQ(buffer[6], 0xFFFF);  // nothing written past the terminator

    // Seventeen characters into 8 units keep "Paste X" and put the terminator in the last unit.
    copyConvertStringLiteralIntoUTF16(L"Paste XML palette", buffer, 8);
    EXPECT_EQ(buffer[6], 'X');
    EXPECT_EQ(buffer[7], 0);

    // A character outside the basic plane is kept whole or dropped whole.
    DRAWBOT_UTF16Char small[3];
    // The emoji needs two units, but after 'a' only the terminator's unit is left, so the emoji is
    // dropped and the string ends at index 1.
    copyConvertStringLiteralIntoUTF16(L"a\U0001F600", small, 3);
    EXPECT_EQ(small[0], 'a');
    EXPECT_EQ(small[1], 0);
    // U+2190 fits in one unit, so it and the space are kept, and "Shift" is cut at the terminator.
    copyConvertStringLiteralIntoUTF16(L"\u2190 Shift", small, 3);
    EXPECT_EQ(small[0], 0x2190);
    EXPECT_EQ(small[1], ' ');
    EXPECT_EQ(small[2], 0);
}

// In-process drawing into a panel, with in data that reaches the simulated suites.
class DrawIntoPanel : public ::testing::Test {
protected:
    void SetUp() override {
        // The UI and suites are reset, and the counts zeroed, before the in data takes the basic
        // suite, so every test starts with nothing acquired.
        sim::Ui::instance().reset();
        sim::register_ui_suites();
        sim::Suites::instance().reset_counts();
        in_.pica_basicP = sim::Suites::instance().basic();
        // Item 56 is placed in the panel, and the draw event is built for that same item.
        panel_.place(56, {10, 30, 110, 70});
        event_ = panel_.event(56, PF_Event_DRAW);
    }
    void TearDown() override {
        // Withheld suites are restored first; then each test must end with no suite held, no live
        // drawing object and no panel fault.
        for (const char* name : withheld_) sim::Suites::instance().withhold(name, false);
        EXPECT_EQ(sim::Suites::instance().outstanding(), 0);
        EXPECT_EQ(panel_.live_objects(), 0);
        EXPECT_EQ(panel_.faults(), std::vector<std::string>{});
    }
    void withhold(const char* name) {
        sim::Suites::instance().withhold(name, true);
        // The name is recorded so TearDown restores it even when an assertion ends the test early.
        withheld_.push_back(name);
    }
    std::array<int, 4> rgba(int x, int y) const {
        // Reads one panel pixel as red, green, blue, alpha.
        const sim::RgbaImage img = panel_.image({x, y, x + 1, y + 1});
        return {img.samples[0], img.samples[1], img.samples[2], img.samples[3]};
    }

    PF_InData in_{};
    PF_OutData out_{};
    sim::Panel panel_{200, 120};
    PF_EventExtra event_{};
    std::vector<const char*> withheld_;
};

TEST_F(DrawIntoPanel, CompositedImageCoversItsSizeOverScale) {
    // A 4 x 2 image of opaque red at scale 2 covers 2 x 1 panel pixels at (20, 40).
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 8; ++i) pixels.insert(pixels.end(), {255, 255, 0, 0});
    // The stride is 4 * 4 = 16 bytes, and at scale 2 the image covers 4 / 2 by 2 / 2 pixels; the
    // 99 by 99 destination size does not stretch it.
    EXPECT_EQ(CompositeImage(&in_, &out_, &event_, {20, 40, 99, 99}, pixels.data(), 4, 2, 16, 2.0f, 1.0f), 0);
    EXPECT_EQ(rgba(20, 40), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(rgba(21, 40), (std::array<int, 4>{255, 0, 0, 255}));
    // The pixels just right of and just below the covered area keep the panel's colour.
    EXPECT_NE(rgba(22, 40), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_NE(rgba(20, 41), (std::array<int, 4>{255, 0, 0, 255}));
}

TEST_F(DrawIntoPanel, LayoutTakingCompositeReadsPremultipliedBgra) {
    // At full alpha, premultiplying changes nothing, so these BGRA bytes give pure red.
    const uint8_t pixels[4] = {0, 0, 255, 255};  // blue, green, red, alpha: red
    EXPECT_EQ(CompositeImage(&in_, &out_, &event_, {5, 6, 1, 1}, pixels, kDRAWBOT_PixelLayout_32BGRA_Premul, 1, 1, 4,
                             1.0f, 1.0f),
              0);
    EXPECT_EQ(rgba(5, 6), (std::array<int, 4>{255, 0, 0, 255}));
}

// Both composites save the surface's state as a step of their own: when the host cannot save
// it, nothing is drawn, the save's error is the result and nothing is restored that was not
// saved (the panel reports a restore without a save as a fault).
TEST_F(DrawIntoPanel, AStateThatCannotBeSavedIsNeitherDrawnOverNorRestored) {
    constexpr SPAPI_Err kRefused = 7;
    const uint8_t pixels[4] = {0, 0, 255, 255};  // red in either layout's bytes at full alpha
    const std::array<int, 4> before = rgba(5, 6);
    panel_.fail_next_push_state(kRefused);
    EXPECT_EQ(CompositeImage(&in_, &out_, &event_, {5, 6, 1, 1}, pixels, 1, 1, 4, 1.0f, 1.0f), kRefused);
    // Each arming fails only the next save, so it is set again before the second composite.
    panel_.fail_next_push_state(kRefused);
    EXPECT_EQ(CompositeImage(&in_, &out_, &event_, {5, 6, 1, 1}, pixels, kDRAWBOT_PixelLayout_32BGRA_Premul, 1, 1, 4,
                             1.0f, 1.0f),
              kRefused);
    // The pixel is unchanged, and TearDown's fault check confirms that no restore came without a
    // save.
    EXPECT_EQ(rgba(5, 6), before);
}

TEST_F(DrawIntoPanel, EmptyImageOrBadScaleTouchesNothing) {
    const uint8_t pixels[4] = {255, 1, 2, 3};
    // A zero width or height returns 0 without drawing.
    EXPECT_EQ(CompositeImage(&in_, &out_, &event_, {0, 0, 1, 1}, pixels, 0, 1, 0, 2.0f, 1.0f), 0);
    EXPECT_EQ(CompositeImage(&in_, &out_, &event_, {0, 0, 1, 1}, pixels, 1, 0, 4, 2.0f, 1.0f), 0);
    // A scale of zero, a negative scale or a NaN scale is refused with PF_Err_BAD_CALLBACK_PARAM.
    for (float scale : {0.0f, -1.0f, std::nanf("")})
        EXPECT_EQ(CompositeImage(&in_, &out_, &event_, {0, 0, 1, 1}, pixels, 1, 1, 4, scale, 1.0f),
                  PF_Err_BAD_CALLBACK_PARAM);
    // None of these calls took the draw suite, so all of them return before any drawing suite is
    // acquired.
    EXPECT_EQ(sim::Suites::instance().acquired(kDRAWBOT_DrawSuite), 0);
}

TEST_F(DrawIntoPanel, MissingSuitesThrowAfterReleasingWhatWasTaken) {
    const uint8_t pixels[4] = {255, 1, 2, 3};
    withhold(kDRAWBOT_SurfaceSuite);
    try {
        CompositeImage(&in_, &out_, &event_, {0, 0, 1, 1}, pixels, 1, 1, 4, 1.0f, 1.0f);
        FAIL() << "no throw";
    } catch (int err) {
        // The failure is thrown as the int 13, and the message is written to out_ before the
        // throw.
        EXPECT_EQ(err, 13);
    }
    EXPECT_STREQ(out_.return_msg, "Not able to acquire AEFX Suite.");
    // Suites taken before the missing one have already been released.
    EXPECT_EQ(sim::Suites::instance().outstanding(), 0);

    // The custom-UI suite is missing without a message in the fixed-layout composite and
    // the border, with one in the layout-taking composite.
    sim::Suites::instance().withhold(kDRAWBOT_SurfaceSuite, false);
    withhold(kPFEffectCustomUISuite);
    // A fresh out data starts with an empty message, so the empty-message check below cannot see
    // the message from the first part.
    PF_OutData quiet{};
    EXPECT_THROW(CompositeImage(&in_, &quiet, &event_, {0, 0, 1, 1}, pixels, 1, 1, 4, 1.0f, 1.0f), int);
    EXPECT_THROW(DrawRectBorder(&in_, &quiet, &event_, {0, 0, 5, 5}, 0), int);
    EXPECT_STREQ(quiet.return_msg, "");
    EXPECT_THROW(CompositeImage(&in_, &quiet, &event_, {0, 0, 1, 1}, pixels, kDRAWBOT_PixelLayout_32BGRA_Premul, 1, 1,
                                4, 1.0f, 1.0f),
                 int);
    EXPECT_STREQ(quiet.return_msg, "Not able to acquire AEFX Suite.");
}

TEST_F(DrawIntoPanel, BorderIsBlackOrTranslucentWhite) {
    // Style 0 is black; with left at 20.5, the left edge fills column 20 and the top edge fills
    // row 20.
    EXPECT_EQ(DrawRectBorder(&in_, &out_, &event_, {20.5f, 20, 40, 30}, 0), 0);
    EXPECT_EQ(rgba(20, 35), (std::array<int, 4>{0, 0, 0, 255}));  // left edge, a pixel wide
    EXPECT_EQ(rgba(40, 20), (std::array<int, 4>{0, 0, 0, 255}));  // top edge, half a pixel down
    EXPECT_NE(rgba(40, 35), (std::array<int, 4>{0, 0, 0, 255}));  // inside untouched
    // Style 1 is translucent white blended over the panel, so red lands between 180 and 255.
    EXPECT_EQ(DrawRectBorder(&in_, &out_, &event_, {100.5f, 20, 40, 30}, 1), 0);
    const auto white = rgba(100, 35);
    EXPECT_GT(white[0], 180);
    EXPECT_LT(white[0], 255);
}

TEST_F(DrawIntoPanel, AppColourFallsBackToTransparentBlack) {
    // The simulated host colour is divided by 65535 per channel, as AppColorTypeToRGBA does.
    sim::Ui::instance().set_app_color(kAccentColor, {65535, 32768, 0});
    const DRAWBOT_ColorRGBA c = AcquireAppColor(&in_, &out_, kAccentColor);
    EXPECT_FLOAT_EQ(c.red, 1.0f);
    EXPECT_FLOAT_EQ(c.green, 32768 / 65535.0f);
    // A host error gives transparent black: alpha 0 and red 0.
    sim::Ui::instance().fail_app_colors(PF_Err_INTERNAL_STRUCT_DAMAGED);
    const DRAWBOT_ColorRGBA failed = AcquireAppColor(&in_, &out_, kAccentColor);
    EXPECT_EQ(failed.alpha, 0.0f);
    EXPECT_EQ(failed.red, 0.0f);
    // The failure is cleared first, so only the missing suite is tested next, and it also writes
    // the message.
    sim::Ui::instance().fail_app_colors(PF_Err_NONE);
    withhold(kPFAppSuite);
    const DRAWBOT_ColorRGBA missing = AcquireAppColor(&in_, &out_, kAccentColor);
    EXPECT_EQ(missing.alpha, 0.0f);
    EXPECT_STREQ(out_.return_msg, "Not able to acquire AEFX Suite.");
}

TEST(ContextArea, IsTheEventsControlFrame) {
    PF_EventExtra e{};
    // The frame is left, top, right, bottom: 362 - 12 = 350 wide and 120 - 18 = 102 high.
    e.effect_win.current_frame = {12, 18, 362, 120};
    expect_rect(GetContextArea(&e), 12, 18, 350, 102);
    // A null event gives an all-zero rectangle.
    expect_rect(GetContextArea(nullptr), 0, 0, 0, 0);
}

}  // namespace
