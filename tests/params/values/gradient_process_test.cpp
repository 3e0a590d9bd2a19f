/*
 * Tests each step that processes a list of gradient stops in place, then the steps chained as the
 * render runs them. Stops are ArbGradientPt values of position, alpha, red, green and blue. Each
 * step gets a small table of inputs and the exact list it must leave: stable sorting, culling to
 * [0, 1], gamma raising, hardened transitions, mirroring, hue rotation, appended edge samples and
 * channel clamping. expect_stops compares positions to within 1e-12 and colours exactly.
 */
#include "GradientProcess.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "ColorSpace.hpp"

namespace {

using renderer::ColorSpace;
using Stops = std::vector<ArbGradientPt>;

// Double constants are for positions, float ones for channels, gammas and hue shifts.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInff = std::numeric_limits<float>::infinity();

// Colours by name keep the tables readable; alpha tells stops of equal colour apart.
ArbGradientPt red(double p, float a = 1) { return {p, a, 1, 0, 0}; }
ArbGradientPt green(double p, float a = 1) { return {p, a, 0, 1, 0}; }
ArbGradientPt blue(double p, float a = 1) { return {p, a, 0, 0, 1}; }
// Greys stay opaque with equal channels, which any hue shift must leave alone.
ArbGradientPt grey(double p, float v) { return {p, 1, v, v, v}; }

std::string describe(const Stops& stops) {
    std::ostringstream out;
    // 17 digits tell any two doubles apart, so a near miss shows in a failure message.
    out.precision(17);
    for (const ArbGradientPt& s : stops) {
        out << "{" << s.position << ": " << s.alpha << " " << s.red << " " << s.green << " " << s.blue << "} ";
    }
    return out.str();
}

// Positions to within rounding of the arithmetic that made them, colours exactly.
void expect_stops(const Stops& got, const Stops& want, const std::string& what) {
    // ASSERT ends this call on a length mismatch, so the loop below never indexes past either
    // list.
    ASSERT_EQ(got.size(), want.size()) << what << "\n got  " << describe(got) << "\n want " << describe(want);
    for (size_t i = 0; i < got.size(); ++i) {
        const double g = got[i].position, w = want[i].position;
        // NaN never equals itself, so non-finite positions pass only when equal or both NaN.
        if (std::isfinite(w)) {
            EXPECT_NEAR(g, w, 1e-12) << what << " stop " << i;
        } else {
            EXPECT_TRUE(g == w || (std::isnan(g) && std::isnan(w))) << what << " stop " << i << ": " << g;
        }
        EXPECT_EQ(argb_of(got[i]), argb_of(want[i])) << what << " stop " << i << "\n got " << describe(got);
    }
}

bool all_finite(const Stops& stops) {
    for (const ArbGradientPt& s : stops) {
        if (!std::isfinite(s.position) || !std::isfinite(s.alpha) || !std::isfinite(s.red) ||
            !std::isfinite(s.green) || !std::isfinite(s.blue))
            return false;
    }
    return true;
}

// Ties keep their stored order, minus infinity sorts first like any number, and stops without a
// position go after all others, keeping their own order.
TEST(SortGradient, StableByPositionWithNaNLast) {
    struct Case { const char* what; Stops in, want; };
    const Case cases[] = {
        {"empty", {}, {}},
        {"reversed", {blue(1), green(0.5), red(0)}, {red(0), green(0.5), blue(1)}},
        {"ties keep stored order", {red(0.5, 1), blue(0.2), red(0.5, 0.5), green(0.5)},
         {blue(0.2), red(0.5, 1), red(0.5, 0.5), green(0.5)}},
        {"no position goes last", {red(kNaN), blue(0.7), green(kNaN, 0.5), red(-kInf, 0.25)},
         {red(-kInf, 0.25), blue(0.7), red(kNaN), green(kNaN, 0.5)}},
    };
    for (const Case& c : cases) {
        Stops stops = c.in;
        sort_gradient(stops);
        expect_stops(stops, c.want, c.what);
    }
}

// Both ends of [0, 1] are kept, anything past them or non-finite is removed, and the survivors
// keep their stored order, since culling does not sort.
TEST(CullGradient, KeepsTheClosedUnitRangeInOrder) {
    Stops stops = {red(-0.0001), green(1), blue(0.5), red(0), green(1.0001), blue(kNaN), red(kInf), green(-kInf)};
    cull_gradient(stops);
    expect_stops(stops, {green(1), blue(0.5), red(0)}, "cull");
    Stops empty;
    cull_gradient(empty);
    EXPECT_TRUE(empty.empty());
}

// linearize_gradient raises red, green and blue to gamma and delinearize_gradient to 1 / gamma:
// 0.5 squared is 0.25 and back. Alpha 0.3 and position 0.5 must come through unchanged, as
// expect_stops checks them too.
TEST(GammaRaising, PowersOfTheColourChannelsOnly) {
    struct Case { const char* what; float gamma; bool inverse; float in, want; };
    const Case cases[] = {
        {"square", 2.0f, false, 0.5f, 0.25f},
        {"square root", 2.0f, true, 0.25f, 0.5f},
        {"gamma 2.2", 2.2f, false, 0.5f, std::pow(0.5f, 2.2f)},
        {"inverse 2.2", 2.2f, true, 0.5f, std::pow(0.5f, 1.0f / 2.2f)},
        // No usable exponent: the colours stay rather than turning infinite or NaN.
        {"gamma 0", 0.0f, false, 0.5f, 0.5f},
        {"inverse of gamma 0", 0.0f, true, 0.5f, 0.5f},
        {"negative gamma", -1.0f, true, 0.5f, 0.5f},
        {"NaN gamma", kNaNf, false, 0.5f, 0.5f},
        {"infinite gamma", kInff, true, 0.5f, 0.5f},
        // A negative channel has no fractional power; it counts as no light.
        {"negative channel", 2.2f, false, -0.1f, 0.0f},
        {"black stays black", 2.2f, true, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Stops stops = {{0.5, 0.3f, c.in, c.in, c.in}};
        if (c.inverse)
            delinearize_gradient(stops, c.gamma);
        else
            linearize_gradient(stops, c.gamma);
        expect_stops(stops, {{0.5, 0.3f, c.want, c.want, c.want}}, c.what);
    }
}

// Two stops with different channels come back within 1e-6; alpha is compared exactly since it is
// never raised.
TEST(GammaRaising, LinearizeThenDelinearizeRoundTrips) {
    Stops stops = {{0, 1, 0.1f, 0.5f, 0.9f}, {1, 0.5f, 1, 0, 0.25f}};
    const Stops original = stops;
    linearize_gradient(stops, 2.2f);
    delinearize_gradient(stops, 2.2f);
    for (size_t i = 0; i < stops.size(); ++i) {
        EXPECT_NEAR(stops[i].red, original[i].red, 1e-6);
        EXPECT_NEAR(stops[i].green, original[i].green, 1e-6);
        EXPECT_NEAR(stops[i].blue, original[i].blue, 1e-6);
        EXPECT_EQ(stops[i].alpha, original[i].alpha);
    }
}

// Each pair of neighbours gains two stops, one of each colour, about the gap's midpoint, with a
// width of blending times the gap. Half on 0 to 1: width 0.5 gives 0.25 and 0.75. Three stops at
// 0, 0.5, 1: width 0.25 per gap gives 0.125 to 0.375 and 0.625 to 0.875. A width under 0.0002 is
// raised to it: gap 0.0003 at half gives 0.00015, widened about 0.00015 to 0.00005 and 0.00025. A
// gap itself under 0.0002 gets nothing.
TEST(GradientBlending, HardensTransitionsAroundTheirMidpoints) {
    struct Case { const char* what; double blending; Stops in, want; };
    const Case cases[] = {
        {"half", 0.5, {red(0), blue(1)}, {red(0), red(0.25), blue(0.75), blue(1)}},
        {"none: a step 0.0002 wide", 0.0, {red(0), blue(1)}, {red(0), red(0.4999), blue(0.5001), blue(1)}},
        {"negative acts as none", -1.0, {red(0), blue(1)}, {red(0), red(0.4999), blue(0.5001), blue(1)}},
        {"three stops", 0.5, {red(0), green(0.5), blue(1)},
         {red(0), red(0.125), green(0.375), green(0.5), green(0.625), blue(0.875), blue(1)}},
        {"narrow result widened to the minimum", 0.5, {red(0), blue(0.0003)},
         {red(0), red(0.00005), blue(0.00025), blue(0.0003)}},
        {"stops closer than the minimum left alone", 0.5, {red(0.5), blue(0.5001)}, {red(0.5), blue(0.5001)}},
        {"full blending changes nothing", 1.0, {red(0), blue(1)}, {red(0), blue(1)}},
        {"beyond full blending changes nothing", 1.5, {red(0), blue(1)}, {red(0), blue(1)}},
        {"no blending value changes nothing", kNaN, {red(0), blue(1)}, {red(0), blue(1)}},
        {"one stop", 0.5, {red(0.3)}, {red(0.3)}},
        {"empty", 0.5, {}, {}},
        {"no transition to an unplaced stop", 0.5, {red(0), blue(kInf), green(kNaN)},
         {red(0), blue(kInf), green(kNaN)}},
    };
    for (const Case& c : cases) {
        Stops stops = c.in;
        apply_gradient_blending(stops, c.blending);
        expect_stops(stops, c.want, c.what);
    }
}

// Positions are halved, then every stop but the last is repeated in reverse at 1 - p / 2, so n
// stops become 2n - 1: 0, 0.4, 1 gives 0, 0.2, 0.5, then 0.8 and 1. Fewer than two stops are left
// as they are, not even halved.
TEST(GradientMirror, SqueezesAndFoldsAboutTheMiddle) {
    struct Case { const char* what; Stops in, want; };
    const Case cases[] = {
        {"three stops", {red(0), green(0.4), blue(1)}, {red(0), green(0.2), blue(0.5), green(0.8), red(1)}},
        {"inner stops", {red(0.2), blue(0.6)}, {red(0.1), blue(0.3), red(0.9)}},
        {"one stop", {red(0.4)}, {red(0.4)}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) {
        Stops stops = c.in;
        apply_mirror_to_gradient(stops);
        expect_stops(stops, c.want, c.what);
        if (c.in.size() >= 2) {
            EXPECT_EQ(stops.size(), 2 * c.in.size() - 1) << c.what;
        }
    }
}

// Hue rotates by the given degrees while position, alpha, saturation and lightness stay. Muted red
// 0.75, 0.25, 0.25 has hue 0, saturation 0.5 and lightness 0.5, so on 60 it becomes 0.75, 0.75,
// 0.25. Greys, black and white have no saturation and must be kept exactly, as must any stop under
// a shift of 0, NaN or infinity.
TEST(HueShift, RotatesColouredStopsAndLeavesGreys) {
    struct Case { const char* what; float degrees; ArbGradientPt in, want; float tol; };
    const Case cases[] = {
        {"red back 120 is blue", -120.0f, red(0, 0.5f), blue(0, 0.5f), 1e-6f},
        {"red on 120 is green", 120.0f, red(0), green(0), 1e-6f},
        {"full turn", 360.0f, {0, 1, 0.75f, 0.25f, 0.4f}, {0, 1, 0.75f, 0.25f, 0.4f}, 1e-5f},
        {"several turns back", -720.0f, {0, 1, 0.2f, 0.6f, 0.3f}, {0, 1, 0.2f, 0.6f, 0.3f}, 1e-5f},
        {"muted red on 60", 60.0f, {0, 1, 0.75f, 0.25f, 0.25f}, {0, 1, 0.75f, 0.75f, 0.25f}, 1e-6f},
        {"grey never changes", 90.0f, grey(0, 0.5f), grey(0, 0.5f), 0},
        {"black never changes", 45.0f, grey(0, 0), grey(0, 0), 0},
        {"white never changes", 45.0f, grey(0, 1), grey(0, 1), 0},
        {"no shift", 0.0f, {0, 1, 0.3f, 0.2f, 0.1f}, {0, 1, 0.3f, 0.2f, 0.1f}, 0},
        {"NaN shift changes nothing", kNaNf, red(0), red(0), 0},
        {"infinite shift changes nothing", kInff, red(0), red(0), 0},
        // Lightness 1 with a colour above 1 has no saturation; the stop keeps its colour.
        {"float colour above 1", 30.0f, {0, 1, 1.5f, 0.5f, 0.5f}, {0, 1, 1.5f, 0.5f, 0.5f}, 0},
    };
    for (const Case& c : cases) {
        Stops stops = {c.in};
        apply_hue_shift_to_gradient(stops, c.degrees);
        ASSERT_EQ(stops.size(), 1u);
        EXPECT_EQ(stops[0].position, c.in.position) << c.what;
        EXPECT_EQ(stops[0].alpha, c.want.alpha) << c.what;
        EXPECT_NEAR(stops[0].red, c.want.red, c.tol) << c.what;
        EXPECT_NEAR(stops[0].green, c.want.green, c.tol) << c.what;
        EXPECT_NEAR(stops[0].blue, c.want.blue, c.tol) << c.what;
    }
}

// The gradient is sampled at the position in the given space, in position order, and the sample is
// appended at the end, not sorted in. Nothing is added when the list is empty, a stop lies within
// 1e-10, the position is not finite, or the sample has a NaN channel.
TEST(EdgeStops, AppendsTheSampledColourUnlessAStopIsThere) {
    struct Case { const char* what; Stops in; double position; ColorSpace space; Stops want; };
    const Case cases[] = {
        {"empty stays empty", {}, 0.0, ColorSpace::RGB, {}},
        {"before the first stop", {blue(0.8), red(0.2)}, 0.0, ColorSpace::RGB, {blue(0.8), red(0.2), red(0)}},
        {"after the last stop", {blue(0.8), red(0.2)}, 1.0, ColorSpace::HSL, {blue(0.8), red(0.2), blue(1)}},
        {"between, in RGB", {red(0), blue(1)}, 0.5, ColorSpace::RGB, {red(0), blue(1), {0.5, 1, 0.5f, 0, 0.5f}}},
        {"a stop within 1e-10 is enough", {red(1e-11), blue(1)}, 0.0, ColorSpace::RGB, {red(1e-11), blue(1)}},
        {"exactly on a stop", {red(0), blue(1)}, 1.0, ColorSpace::Oklab, {red(0), blue(1)}},
        {"no position adds nothing", {red(0.2), blue(0.8)}, kNaN, ColorSpace::RGB, {red(0.2), blue(0.8)}},
        {"infinitely far adds nothing", {red(0.2), blue(0.8)}, kInf, ColorSpace::RGB, {red(0.2), blue(0.8)}},
        {"an undrawable colour adds nothing", {{0, 1, kNaNf, 0, 0}, blue(1)}, 0.5, ColorSpace::RGB,
         {{0, 1, kNaNf, 0, 0}, blue(1)}},
    };
    for (const Case& c : cases) {
        Stops stops = c.in;
        interpolate_edge_stops(stops, c.position, c.space, 1.0f);
        ASSERT_EQ(stops.size(), c.want.size()) << c.what;
        for (size_t i = 0; i < stops.size(); ++i) {
            EXPECT_EQ(stops[i].position, c.want[i].position) << c.what;
            // Only the appended stop's colour is checked; positions are checked for every stop.
            if (i >= c.in.size()) {
                EXPECT_EQ(argb_of(stops[i]), argb_of(c.want[i])) << c.what;
            }
        }
    }
}

// As in the sampler, red to blue in HSL passes 300 degrees, so the midpoint is magenta.
TEST(EdgeStops, HslSampleTakesTheShorterHueWay) {
    Stops stops = {red(0), blue(1)};
    interpolate_edge_stops(stops, 0.5, ColorSpace::HSL, 1.0f);
    ASSERT_EQ(stops.size(), 3u);
    EXPECT_NEAR(stops[2].red, 1.0f, 1e-5);
    EXPECT_NEAR(stops[2].green, 0.0f, 1e-5);
    EXPECT_NEAR(stops[2].blue, 1.0f, 1e-5);
}

// With a usable gamma the neighbours' channels are raised to it, blended and raised to 1 / gamma,
// which blended22 recomputes for 0.2 and 0.8 at u 0.5. Alpha blends plainly, 0.2 to 0.6 giving
// 0.4.
TEST(EdgeStops, GammaBlendsTheRaisedNeighboursAndReencodes) {
    struct Case { float gamma; float want; };
    const float lo = 0.2f, hi = 0.8f;
    const float blended22 = std::pow(std::pow(lo, 2.2f) + (std::pow(hi, 2.2f) - std::pow(lo, 2.2f)) * 0.5f, 1 / 2.2f);
    const Case cases[] = {
        {2.2f, blended22},
        {1.005f, 0.5f},  // close enough to 1 to sample as stored
        {0.0f, 0.5f},    // no usable gamma: sampled as stored
        {kNaNf, 0.5f},
    };
    for (const Case& c : cases) {
        Stops stops = {{0, 0.2f, lo, lo, lo}, {1, 0.6f, hi, hi, hi}};
        interpolate_edge_stops(stops, 0.5, ColorSpace::RGB, c.gamma);
        ASSERT_EQ(stops.size(), 3u) << c.gamma;
        EXPECT_NEAR(stops[2].red, c.want, 1e-6) << c.gamma;
        EXPECT_NEAR(stops[2].blue, c.want, 1e-6) << c.gamma;
        EXPECT_FLOAT_EQ(stops[2].alpha, 0.4f) << c.gamma;  // alpha is never raised
        EXPECT_EQ(stops[0].red, lo) << "the caller's stops keep their colours";
    }
}

// Stored stops may carry any float: each channel is limited to [0, 1] on its own.
TEST(ClampGradientColors, EveryChannelWithinTheUnitRange) {
    constexpr float kHuge = 1e30f;
    struct Case {
        float in, out;
    };
    // Minus zero must read as 0, which EXPECT_EQ accepts for either sign; NaN must become 0 and
    // each infinity its nearer bound.
    const Case cases[] = {{0.25f, 0.25f}, {0.0f, 0.0f},  {1.0f, 1.0f},   {-0.0f, 0.0f},  {-0.5f, 0.0f},
                          {1.5f, 1.0f},   {kHuge, 1.0f}, {-kHuge, 0.0f}, {kInff, 1.0f},  {-kInff, 0.0f},
                          {kNaNf, 0.0f}};
    for (const Case& c : cases) {
        // Each value goes into one channel at a time with the rest at 0.5, which must stay
        // untouched, as must the position.
        for (size_t channel = 0; channel < 4; ++channel) {
            GradientArgb color{0.5f, 0.5f, 0.5f, 0.5f};
            color[channel] = c.in;
            ArbGradientPt stop{0.3, 0, 0, 0, 0};
            set_argb(stop, color);
            Stops stops = {stop};
            clamp_gradient_colors(stops);
            GradientArgb want{0.5f, 0.5f, 0.5f, 0.5f};
            want[channel] = c.out;
            EXPECT_EQ(argb_of(stops[0]), want) << c.in << " in channel " << channel;
            EXPECT_EQ(stops[0].position, 0.3);
        }
    }
}

// The render's chain on hostile input: nothing non-finite comes out.
TEST(GradientProcess, RenderChainOnHostileInputStaysFinite) {
    // Inputs cover no stops, one stop, positions without a finite value, colours outside [0, 1]
    // and repeated positions.
    const Stops inputs[] = {
        {},
        {red(0.5)},
        {red(kNaN), blue(kInf), green(-kInf), red(0.3)},
        {{0.0, 1, 1.5f, 0.5f, 0.5f}, {1.0, 1, -0.2f, 2.0f, 0.0f}},
        {red(0), red(0), red(0), blue(1), blue(1)},
    };
    for (ColorSpace space : {ColorSpace::RGB, ColorSpace::HSL, ColorSpace::Oklab}) {
        for (const Stops& input : inputs) {
            // Gammas include the unusable 0 and NaN, so the edge samples and linearizing must cope
            // with them too.
            for (float gamma : {2.2f, 0.0f, kNaNf}) {
                Stops stops = input;
                sort_gradient(stops);
                cull_gradient(stops);
                apply_gradient_blending(stops, 0.3);
                apply_mirror_to_gradient(stops);
                apply_hue_shift_to_gradient(stops, 75.0f);
                interpolate_edge_stops(stops, 0.0, space, gamma);
                interpolate_edge_stops(stops, 1.0, space, gamma);
                // The edge samples were appended at the end, so the list is sorted again before
                // the order check below.
                sort_gradient(stops);
                linearize_gradient(stops, gamma);
                EXPECT_TRUE(all_finite(stops)) << describe(input) << " gamma " << gamma;
                for (size_t i = 1; i < stops.size(); ++i) EXPECT_LE(stops[i - 1].position, stops[i].position);
            }
        }
    }
}

}  // namespace
