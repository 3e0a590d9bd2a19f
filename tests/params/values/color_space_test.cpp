/*
 * Checks the colour conversions and the gradient sampler Get_Gradient_Color_At_Position_CS. The
 * Oklab and HSL conversions are pinned to reference numbers and must survive a round trip. The
 * sampler is then driven through the sample helper in each ColorSpace: midway blends, the way
 * round the hue wheel, stops out of order or sharing a position, empty or null input, non-finite
 * positions and stops, an unknown space, and colours above one. Results come back as a
 * GradientArgb with alpha first.
 */
#include "ColorSpace.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using renderer::ColorSpace;

// Tests that must hold in every known space loop over these three; an unknown value is tried on
// its own further down.
constexpr ColorSpace kAllSpaces[] = {ColorSpace::RGB, ColorSpace::HSL, ColorSpace::Oklab};
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Arguments run colour then alpha for readable tables, but the aggregate is built in the struct's
// order: position, alpha, red, green, blue.
ArbGradientPt stop(double position, float r, float g, float b, float a = 1.0f) { return {position, a, r, g, b}; }

// Passes the count and pointer form the sampler takes; an empty vector gives a count of zero.
GradientArgb sample(const std::vector<ArbGradientPt>& stops, double position, ColorSpace space) {
    return Get_Gradient_Color_At_Position_CS(static_cast<unsigned>(stops.size()), stops.data(), position, space);
}

// Channels in the order alpha, red, green, blue.
void expect_color_near(const GradientArgb& got, const GradientArgb& want, float tol, const char* what) {
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], tol) << what << ", channel " << i;
}

// Used where a result has no exact expected value but must hold no NaN or infinity.
bool finite(const GradientArgb& c) {
    return std::all_of(c.begin(), c.end(), [](float v) { return std::isfinite(v); });
}

// Inputs are linear sRGB, so no gamma is removed first. White must land on L 1 with zero a and b,
// black on all zeros, and the primaries within 2e-4 of five-decimal reference values.
TEST(Oklab, MatchesPublishedReferenceValues) {
    struct Case { float r, g, b; float L, a, bb; };
    const Case cases[] = {
        {1, 1, 1, 1.0f, 0.0f, 0.0f},
        {1, 0, 0, 0.62796f, 0.22486f, 0.12585f},
        {0, 1, 0, 0.86644f, -0.23389f, 0.17950f},
        {0, 0, 1, 0.45201f, -0.03246f, -0.31153f},
        {0, 0, 0, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const Oklab lab = linear_srgb_to_oklab({c.r, c.g, c.b});
        EXPECT_NEAR(lab.L, c.L, 2e-4) << c.r << " " << c.g << " " << c.b;
        EXPECT_NEAR(lab.a, c.a, 2e-4) << c.r << " " << c.g << " " << c.b;
        EXPECT_NEAR(lab.b, c.bb, 2e-4) << c.r << " " << c.g << " " << c.b;
    }
}

TEST(Oklab, RoundTripsInsideAndOutsideTheGamut) {
    // Negative LMS components (out of gamut) need the real cube root to come back.
    const float colours[][3] = {{0.2f, 0.4f, 0.6f}, {1, 0, 0}, {0.9f, 0.9f, 0.1f}, {-0.2f, 0.5f, 0.1f}, {0, 0, 0}};
    for (const auto& c : colours) {
        // A negative red stands for a colour outside the sRGB gamut; all five must come back
        // within 1e-4 per channel.
        const Rgb back = oklab_to_linear_srgb(linear_srgb_to_oklab({c[0], c[1], c[2]}));
        EXPECT_NEAR(back.red, c[0], 1e-4);
        EXPECT_NEAR(back.green, c[1], 1e-4);
        EXPECT_NEAR(back.blue, c[2], 1e-4);
    }
}

// Hue is in degrees, saturation and lightness in [0, 1]. For 0.75, 0.25, 0.25, max 0.75 and min
// 0.25 give lightness 0.5 and saturation 0.5 / (1 - |2 * 0.5 - 1|) = 0.5. For 1, 0.8, 0.8,
// lightness 0.9 gives saturation 0.2 / 0.2 = 1. Grey expects hue 0 and saturation 0.
TEST(Hsl, RoundTripsAndNamesTheHue) {
    struct Case { float r, g, b; float hue, s, l; };
    const Case cases[] = {
        {1, 0, 0, 0, 1, 0.5f},       {0, 1, 0, 120, 1, 0.5f},     {0, 0, 1, 240, 1, 0.5f},
        {1, 0, 1, 300, 1, 0.5f},     {0.5f, 0.5f, 0.5f, 0, 0, 0.5f}, {0.75f, 0.25f, 0.25f, 0, 0.5f, 0.5f},
        {1, 0.8f, 0.8f, 0, 1, 0.9f},
    };
    for (const Case& c : cases) {
        const Hsl hsl = rgb_to_hsl({c.r, c.g, c.b});
        EXPECT_NEAR(hsl.hue, c.hue, 1e-4) << c.r << " " << c.g << " " << c.b;
        EXPECT_NEAR(hsl.saturation, c.s, 1e-5);
        EXPECT_NEAR(hsl.lightness, c.l, 1e-6);
        const Rgb back = hsl_to_rgb(hsl);
        EXPECT_NEAR(back.red, c.r, 1e-5);
        EXPECT_NEAR(back.green, c.g, 1e-5);
        EXPECT_NEAR(back.blue, c.b, 1e-5);
    }
}

// Opaque red to transparent blue: in RGB every channel, alpha included, is halfway. The Oklab
// result is only bounded, with alpha still exactly the linear 0.5 and blue above green.
TEST(GradientSampling, RedToBlueMidwayInEachSpace) {
    const std::vector<ArbGradientPt> stops = {stop(0, 1, 0, 0, 1.0f), stop(1, 0, 0, 1, 0.0f)};
    expect_color_near(sample(stops, 0.5, ColorSpace::RGB), {0.5f, 0.5f, 0, 0.5f}, 1e-6f, "rgb");
    // The shorter way from 0 degrees back to 240 passes 300: magenta.
    expect_color_near(sample(stops, 0.5, ColorSpace::HSL), {0.5f, 1, 0, 1}, 1e-5f, "hsl");
    const GradientArgb ok = sample(stops, 0.5, ColorSpace::Oklab);
    EXPECT_FLOAT_EQ(ok[0], 0.5f);
    EXPECT_GE(ok[2], 0.0f);  // green is clamped: the raw blend leaves the gamut here
    EXPECT_GT(ok[1], 0.1f);
    EXPECT_GT(ok[3], 0.1f);
    EXPECT_GT(ok[3], ok[2]);
}

TEST(GradientSampling, BlackToWhiteMidwayInOklabIsEighthGrey) {
    // L blends to 0.5 and comes back cubed, with no gamma applied: 0.125.
    const std::vector<ArbGradientPt> stops = {stop(0, 0, 0, 0), stop(1, 1, 1, 1)};
    expect_color_near(sample(stops, 0.5, ColorSpace::Oklab), {1, 0.125f, 0.125f, 0.125f}, 1e-4f, "oklab");
    // RGB must be exact here. HSL gives 0.5 grey because both stops have zero saturation and only
    // lightness moves, from 0 to 1.
    expect_color_near(sample(stops, 0.5, ColorSpace::RGB), {1, 0.5f, 0.5f, 0.5f}, 0, "rgb");
    expect_color_near(sample(stops, 0.5, ColorSpace::HSL), {1, 0.5f, 0.5f, 0.5f}, 1e-6f, "hsl");
}

// Each case samples between two fully saturated stops of the given hues and reads the hue back.
// 300 to 60 at 0.25 goes up through 360 by 30 of its 120 degrees, landing on 330. 20 to 250 is 230
// degrees up, so it goes 130 down and halfway is 315. 170 to 350 is exactly 180 apart and expects
// 260, the upward way.
TEST(GradientSampling, HslTakesTheShorterWayRoundTheWheel) {
    struct Case { float from, to, u, want; };
    const Case cases[] = {
        {350, 10, 0.5f, 0},   {10, 350, 0.5f, 0},  {0, 240, 0.5f, 300}, {60, 180, 0.5f, 120},
        {300, 60, 0.25f, 330}, {20, 250, 0.5f, 315}, {170, 350, 0.5f, 260},
    };
    for (const Case& c : cases) {
        const Rgb a = hsl_to_rgb({c.from, 1, 0.5f});
        const Rgb b = hsl_to_rgb({c.to, 1, 0.5f});
        const std::vector<ArbGradientPt> stops = {stop(0, a.red, a.green, a.blue), stop(1, b.red, b.green, b.blue)};
        const GradientArgb got = sample(stops, c.u, ColorSpace::HSL);
        const float hue = rgb_to_hsl({got[1], got[2], got[3]}).hue;
        // The distance is taken round the circle, so 0 and 360 count as the same hue.
        const float diff = std::fmod(std::abs(hue - c.want), 360.0f);
        EXPECT_LT(std::min(diff, 360.0f - diff), 0.01f) << c.from << " -> " << c.to << " got " << hue;
    }
}

// Grey has hue 0 and saturation 0, so only saturation moves, to 0.5, with lightness staying 0.5;
// HSL 0, 0.5, 0.5 is 0.75, 0.25, 0.25.
TEST(GradientSampling, GreyToRedInHslKeepsHueZero) {
    const std::vector<ArbGradientPt> stops = {stop(0, 0.5f, 0.5f, 0.5f), stop(1, 1, 0, 0)};
    expect_color_near(sample(stops, 0.5, ColorSpace::HSL), {1, 0.75f, 0.25f, 0.25f}, 1e-6f, "grey to red");
}

// Sorted, the stops run green at 0.2 with alpha 0.5, red and cyan both at 0.5, and blue at 0.8.
// Positions beyond either end take that end's stop exactly.
TEST(GradientSampling, EdgesAndSharedPositionsInEverySpace) {
    const std::vector<ArbGradientPt> stops = {stop(0.8, 0, 0, 1), stop(0.5, 1, 0, 0), stop(0.2, 0, 1, 0, 0.5f),
                                              stop(0.5, 0, 1, 1)};
    for (ColorSpace space : kAllSpaces) {
        SCOPED_TRACE(static_cast<int>(space));
        // Stored out of order: sampled in position order. On a stop the walk still blends
        // towards the next one at u = 0, a round trip through the space.
        expect_color_near(sample(stops, 0.1, space), {0.5f, 0, 1, 0}, 0, "before the first stop");
        expect_color_near(sample(stops, 0.2, space), {0.5f, 0, 1, 0}, 2e-6f, "on the first stop");
        // Two stops at 0.5: the later one in stored order wins.
        expect_color_near(sample(stops, 0.5, space), {1, 0, 1, 1}, 2e-6f, "shared position");
        expect_color_near(sample(stops, 0.9, space), {1, 0, 0, 1}, 0, "after the last stop");
        expect_color_near(sample(stops, kInf, space), {1, 0, 0, 1}, 0, "infinitely far");
    }
}

TEST(GradientSampling, EmptyGradientIsTransparentBlackInEverySpace) {
    for (ColorSpace space : kAllSpaces) {
        EXPECT_EQ(sample({}, 0.5, space), (GradientArgb{0, 0, 0, 0}));
        // A null pointer with a count of 3 must be treated like an empty gradient.
        EXPECT_EQ(Get_Gradient_Color_At_Position_CS(3, nullptr, 0.5, space), (GradientArgb{0, 0, 0, 0}));
    }
}

// Regression: with the first stop at 0, a position before it divided by zero and
// every channel came out NaN.
TEST(GradientSampling, BeforeAFirstStopAtZeroIsItsColourNotNaN) {
    const std::vector<ArbGradientPt> stops = {stop(0, 0.2f, 0.4f, 0.6f, 0.8f), stop(1, 1, 1, 1)};
    for (ColorSpace space : kAllSpaces) {
        // NaN is no position either, yet it too must give the first stop's colour exactly, in
        // every space.
        for (double position : {-0.25, -kInf, kNaN}) {
            expect_color_near(sample(stops, position, space), {0.8f, 0.2f, 0.4f, 0.6f}, 0, "before");
        }
    }
}

// The NaN and minus-infinity stops drop out, leaving black at 0 and blue at 1, so RGB at 0.5 is
// opaque with blue 0.5. A gradient whose only stop has no finite position behaves as empty.
TEST(GradientSampling, StopsWithoutAFinitePositionAreIgnored) {
    const std::vector<ArbGradientPt> stops = {stop(kNaN, 1, 1, 1), stop(0, 0, 0, 0), stop(-kInf, 1, 0, 0),
                                              stop(1, 0, 0, 1)};
    for (ColorSpace space : kAllSpaces) {
        const GradientArgb got = sample(stops, 0.5, space);
        EXPECT_TRUE(finite(got)) << static_cast<int>(space);
    }
    EXPECT_EQ(sample(stops, 0.5, ColorSpace::RGB), (GradientArgb{1, 0, 0, 0.5f}));
    EXPECT_EQ(sample({stop(kNaN, 1, 1, 1)}, 0.5, ColorSpace::RGB), (GradientArgb{0, 0, 0, 0}));
}

// Alpha blends 0 to 1 to give 0.25, while the colour channels stay those of the lower stop, red,
// rather than moving towards green.
TEST(GradientSampling, UnknownSpaceBlendsOnlyAlpha) {
    const std::vector<ArbGradientPt> stops = {stop(0, 1, 0, 0, 0), stop(1, 0, 1, 0, 1)};
    expect_color_near(sample(stops, 0.25, static_cast<ColorSpace>(7)), {0.25f, 1, 0, 0}, 0, "unknown");
}

TEST(GradientSampling, ColoursAboveOneStayFiniteInHsl) {
    // 1.5, 0.5, 0.5 has lightness 1 and a zero divisor for its saturation.
    const std::vector<ArbGradientPt> stops = {stop(0, 1.5f, 0.5f, 0.5f), stop(1, 0, 0, 1)};
    for (double position : {0.0, 0.3, 0.7}) {
        EXPECT_TRUE(finite(sample(stops, position, ColorSpace::HSL))) << position;
    }
}

// 0.5 falls between the stops at 0.33 and 0.66. The fraction is found in double, about 0.515, then
// narrowed to float, and each channel is a + (b - a) * u in float; EXPECT_EQ requires exactly this
// formula and rounding.
TEST(GradientSampling, RgbIsTheChannelBlendWithSinglePrecisionFraction) {
    const std::vector<ArbGradientPt> stops = {stop(0, 1, 0, 0), stop(0.33, 0, 1, 0), stop(0.66, 0, 0, 1),
                                              stop(1, 1, 0, 0)};
    const float u = static_cast<float>((0.5 - 0.33) / (0.66 - 0.33));
    const GradientArgb got = sample(stops, 0.5, ColorSpace::RGB);
    EXPECT_EQ(got[2], 1.0f + (0.0f - 1.0f) * u);  // green
    EXPECT_EQ(got[3], 0.0f + (1.0f - 0.0f) * u);  // blue
    EXPECT_EQ(got[1], 0.0f);                      // red
}

}  // namespace
