#include <gtest/gtest.h>

#include <cmath>

#include "CopyGradients.hpp"
#include "GradientFinish.hpp"
#include "SceneGamma.hpp"

namespace {

using renderer::ColorSpace;

constexpr ArbGradientPt kRed{0.0, 1.0f, 1.0f, 0.0f, 0.0f};
constexpr ArbGradientPt kBlue{1.0, 1.0f, 0.0f, 0.0f, 1.0f};

struct Expected {
    double position;
    float red, blue;
};

void expect_stops(const std::vector<ArbGradientPt>& stops, const std::vector<Expected>& expected) {
    ASSERT_EQ(stops.size(), expected.size());
    for (size_t i = 0; i < stops.size(); ++i) {
        EXPECT_NEAR(stops[i].position, expected[i].position, 1e-12) << "stop " << i;
        EXPECT_NEAR(stops[i].red, expected[i].red, 1e-6) << "stop " << i;
        EXPECT_NEAR(stops[i].blue, expected[i].blue, 1e-6) << "stop " << i;
        EXPECT_FLOAT_EQ(stops[i].alpha, 1.0f) << "stop " << i;
    }
}

GradientSettings wrap_settings(float cycle, float repeat, float blending) {
    GradientSettings s;
    s.repeat_mode = kGradientRepeatWrapCycles;
    s.cycle = cycle;
    s.repeat = repeat;
    s.color_space = ColorSpace::RGB;
    s.blending = blending;
    return s;
}

// Worked by hand: tiles -4..4 of red at k, blue at k + 1, shifted by 0.25, squeezed by
// 1/2.5; inside [0, 1] lie the tiles' stops at 0.1, 0.5 and 0.9 (blue of the tile below
// first), and the ends sample a quarter and three quarters of the way across a tile.
TEST(GradientFinish, WrapCyclesTilesShiftsSqueezesAndClosesTheEnds) {
    std::vector<ArbGradientPt> stops = {kRed, kBlue};
    GradientCycleData data;
    finish_base_gradient(stops, wrap_settings(0.25f, 2.5f, 1.0f), &data);
    expect_stops(stops, {{0.0, 0.25f, 0.75f},
                         {0.1, 0, 1},
                         {0.1, 1, 0},
                         {0.5, 0, 1},
                         {0.5, 1, 0},
                         {0.9, 0, 1},
                         {0.9, 1, 0},
                         {1.0, 0.75f, 0.25f}});
    EXPECT_EQ(data.stops.size(), 18u);  // nine tiles of two stops, before the shift
    EXPECT_DOUBLE_EQ(data.stops.front().position, -4.0);
    EXPECT_DOUBLE_EQ(data.stops.back().position, 5.0);
    EXPECT_DOUBLE_EQ(data.cycle, 0.25);
    EXPECT_DOUBLE_EQ(data.repeat, 2.5);
    EXPECT_TRUE(data.tiled);
    EXPECT_TRUE(data.wrap);
    EXPECT_FALSE(data.hard_blend);
}

// Blending 0 puts a hard step on every tile boundary's midpoint; a cycle of half a turn
// moves those steps onto 0 and 1, where the closing rule picks the inside colour.
TEST(GradientFinish, HardStepsOnTheEndsTakeTheInsideColour) {
    std::vector<ArbGradientPt> stops = {kRed, kBlue};
    GradientCycleData data;
    finish_base_gradient(stops, wrap_settings(0.5f, 1.0f, 0.0f), &data);
    ASSERT_GE(stops.size(), 2u);
    EXPECT_EQ(stops.front().position, 0.0);
    EXPECT_EQ(stops.front().red, 0.0f);
    EXPECT_EQ(stops.front().blue, 1.0f);
    EXPECT_EQ(stops.back().position, 1.0);
    EXPECT_EQ(stops.back().red, 1.0f);
    EXPECT_EQ(stops.back().blue, 0.0f);
    EXPECT_TRUE(data.hard_blend);

    // Without the closing rule both ends take the half-way mix.
    std::vector<ArbGradientPt> open = data.stops;
    FinalizeGradient(open, data.cycle, data.repeat, data.wrap, false, ColorSpace::RGB, 1.0f);
    EXPECT_EQ(open.front().position, 0.0);
    EXPECT_NEAR(open.front().red, 0.5f, 1e-6);
    EXPECT_NEAR(open.front().blue, 0.5f, 1e-6);
    EXPECT_NEAR(open.back().red, 0.5f, 1e-6);
}

// A stop a rounding error outside an end (as a cycle or a squeeze leaves one) already marks
// that end, so no end stop is added for it; it must then stand at the end, not be culled
// with the stops outside, which would leave the gradient starting at its next stop.
TEST(GradientFinish, AStopARoundingErrorOutsideAnEndMarksTheEnd) {
    std::vector<ArbGradientPt> stops = {{-1e-12, 1, 1, 0, 0}, {0.5, 1, 0, 1, 0}, {1.0 + 1e-12, 1, 0, 0, 1}};
    FinalizeGradient(stops, 0.0, 1.0, false, false, ColorSpace::RGB, 1.0f);
    ASSERT_EQ(stops.size(), 3u);
    EXPECT_EQ(stops.front().position, 0.0);
    EXPECT_EQ(stops.front().red, 1.0f);
    EXPECT_EQ(stops[1].position, 0.5);
    EXPECT_EQ(stops.back().position, 1.0);
    EXPECT_EQ(stops.back().blue, 1.0f);
}

TEST(GradientFinish, NoRepeatModeKeepsTheGradientAndAddsEnds) {
    std::vector<ArbGradientPt> stops = {{0.25, 1, 1, 0, 0}, {0.75, 1, 0, 0, 1}};
    GradientSettings s = wrap_settings(0.0f, 1.0f, 1.0f);
    s.repeat_mode = kGradientRepeatNone;
    GradientCycleData data;
    finish_base_gradient(stops, s, &data);
    expect_stops(stops, {{0.0, 1, 0}, {0.25, 1, 0}, {0.75, 0, 1}, {1.0, 0, 1}});
    EXPECT_FALSE(data.tiled);
    EXPECT_FALSE(data.wrap);
}

// Mirroring folds red-to-blue into red, blue at the middle, red; tiles then repeat it.
TEST(GradientFinish, MirrorFoldsAboutTheMiddle) {
    std::vector<ArbGradientPt> stops = {kBlue, kRed};  // stored out of order
    GradientSettings s = wrap_settings(0.0f, 1.0f, 1.0f);
    s.repeat_mode = kGradientRepeatMirror;
    finish_base_gradient(stops, s, nullptr);
    ASSERT_FALSE(stops.empty());
    EXPECT_EQ(stops.front().position, 0.0);
    EXPECT_EQ(stops.front().red, 1.0f);
    EXPECT_EQ(stops.back().position, 1.0);
    EXPECT_EQ(stops.back().red, 1.0f);
    const auto middle = std::find_if(stops.begin(), stops.end(), [](const ArbGradientPt& p) { return p.position == 0.5; });
    ASSERT_NE(middle, stops.end());
    EXPECT_EQ(middle->blue, 1.0f);
}

TEST(GradientFinish, AnEmptyGradientStaysEmpty) {
    std::vector<ArbGradientPt> stops;
    GradientCycleData data;
    finish_base_gradient(stops, wrap_settings(0.3f, 3.0f, 0.0f), &data);
    EXPECT_TRUE(stops.empty());
    EXPECT_TRUE(data.stops.empty());
}

// A NaN repeat or cycle gives no tiles, nor does a repeat of -infinity; an infinite repeat is
// held to 1000 tiles each way.
TEST(GradientFinish, TilingIsBoundedForNonFiniteInput) {
    struct Case {
        double cycle, repeat;
        size_t max_stops;
    };
    for (const Case& c : {Case{NAN, 2.0, 2}, Case{0.5, NAN, 2}, Case{0.5, -INFINITY, 2},
                          Case{0.5, INFINITY, 2 * (2 * 1001 + 1)}}) {
        std::vector<ArbGradientPt> stops = {kRed, kBlue};
        double cycle = c.cycle;
        tile_gradient(stops, cycle, c.repeat);
        EXPECT_LE(stops.size(), c.max_stops) << c.cycle << " " << c.repeat;
    }
}

TEST(CopyGradients, CopyCountHasAtLeastTwo) {
    EXPECT_EQ(gradient_copy_count(1), 2);
    EXPECT_EQ(gradient_copy_count(2), 2);
    EXPECT_EQ(gradient_copy_count(3), 3);
    EXPECT_EQ(gradient_copy_count(5), 5);
    EXPECT_EQ(gradient_copy_count(-7), 2);
}

TEST(CopyGradients, MasterOpacityScalesAlphaOnlyBelowFull) {
    struct Case {
        double percent;
        float alpha;
    };
    for (const Case& c : {Case{100, 0.8f}, Case{150, 0.8f}, Case{50, 0.4f}, Case{0, 0.0f}}) {
        std::vector<ArbGradientPt> stops = {{0.5, 0.8f, 1, 1, 1}};
        apply_master_opacity(stops, c.percent);
        EXPECT_FLOAT_EQ(stops[0].alpha, c.alpha) << c.percent;
        EXPECT_EQ(stops[0].red, 1.0f);
    }
}

// "Opacity %" 50: copy j keeps 0.5^j of copy 0's alpha; 100 keeps every copy's.
TEST(CopyGradients, PerCopyOpacityIsAPowerOfTheFactor) {
    const std::vector<ArbGradientPt> base = {{0.0, 0.8f, 1, 0, 0}, {1.0, 0.8f, 1, 0, 0}};
    CopyGradientSettings s;
    s.copies = 5;
    s.opacity_factor = 0.5;
    const auto halves = build_copy_gradients(base, nullptr, s);
    ASSERT_EQ(halves.size(), 5u);
    for (int j = 0; j < 5; ++j)
        for (const ArbGradientPt& stop : halves[j]) EXPECT_FLOAT_EQ(stop.alpha, 0.8f * std::pow(0.5f, j)) << j;
    s.opacity_factor = 1.0;
    for (const auto& g : build_copy_gradients(base, nullptr, s))
        for (const ArbGradientPt& stop : g) EXPECT_FLOAT_EQ(stop.alpha, 0.8f);
}

// A hue shift of -120 degrees per copy turns pure red blue in copy 1 and green in copy 2.
TEST(CopyGradients, HueShiftGrowsWithTheCopyIndex) {
    CopyGradientSettings s;
    s.copies = 3;
    s.hue_shift = -120.0f;
    const auto g = build_copy_gradients({{0.5, 1, 1, 0, 0}}, nullptr, s);
    ASSERT_EQ(g.size(), 3u);
    EXPECT_NEAR(g[0][0].red, 1.0f, 1e-5);
    EXPECT_NEAR(g[1][0].blue, 1.0f, 1e-5);
    EXPECT_NEAR(g[1][0].red, 0.0f, 1e-5);
    EXPECT_NEAR(g[2][0].green, 1.0f, 1e-5);
}

// With cycle data, copy j is the gradient finished with the base cycle plus j times the
// per-copy cycle: the same as finishing the user's stops with that cycle directly.
TEST(CopyGradients, PerCopyCycleRefinishesEachCopy) {
    const std::vector<ArbGradientPt> user = {kRed, {0.4, 1, 0, 1, 0}, kBlue};
    std::vector<ArbGradientPt> base = user;
    GradientCycleData data;
    finish_base_gradient(base, wrap_settings(0.1f, 2.0f, 0.5f), &data);
    CopyGradientSettings s;
    s.copies = 3;
    s.cycle = 90.0;
    const auto copies = build_copy_gradients(base, &data, s);
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(copies[0].size(), base.size());
    for (int j = 1; j < 3; ++j) {
        std::vector<ArbGradientPt> direct = user;
        finish_base_gradient(direct, wrap_settings(0.1f + 0.25f * j, 2.0f, 0.5f), nullptr);
        ASSERT_EQ(copies[j].size(), direct.size()) << j;
        for (size_t i = 0; i < direct.size(); ++i) {
            EXPECT_NEAR(copies[j][i].position, direct[i].position, 1e-6) << j << " " << i;
            EXPECT_NEAR(copies[j][i].green, direct[i].green, 1e-5) << j << " " << i;
        }
    }
}

struct GammaCase {
    int32_t mode;
    double custom;
    float scene;
    float expected;
    bool asks_scene;
};

TEST(SceneGamma, ModeTable) {
    const GammaCase cases[] = {
        {kGammaAuto, 3.0, 1.0f, 1.0f, true},   {kGammaAuto, 3.0, 2.4f, 2.4f, true},
        {kGammaAuto, 3.0, 1.59f, 1.0f, true},  {kGammaAuto, 3.0, 1.6f, 1.6f, true},
        {kGammaAuto, 3.0, NAN, 1.0f, true},    {kGammaCustom, 0.45, 2.4f, 0.45f, false},
        {kGammaOff, 3.0, 2.4f, 1.0f, false},   {7, 3.0, 2.4f, 2.2f, false},
        {0, 3.0, 2.4f, 2.2f, false},
    };
    for (const GammaCase& c : cases) {
        bool asked = false;
        const float g = gamma_factor_for_mode(c.mode, c.custom, [&] {
            asked = true;
            return c.scene;
        });
        EXPECT_FLOAT_EQ(g, c.expected) << c.mode << " " << c.scene;
        EXPECT_EQ(asked, c.asks_scene) << c.mode;
    }
}

}  // namespace
