// The copies' gradients as parts of one tiled list against the copies' own lists, as the
// render driver built them before: read stop by stop the way the shader reads them, every
// copy's gradient holds the same stops (float positions and colours) as its list.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CopyGradients.hpp"
#include "FrameGradients.hpp"
#include "GradientFinish.hpp"
#include "TiledCopyGradients.hpp"
#include "gpu_gradients.hpp"
#include "records.hpp"
#include "stored_gradient.hpp"

namespace {

using renderer::ColorSpace;
using renderer::GpuGradients;
using renderer::GradientRecord;

// Every copy's gradient in both forms: the same length, positions and colours.
void expect_same_stops(const GpuGradients& tiled, const GpuGradients& listed) {
    ASSERT_EQ(tiled.records.size(), listed.records.size());
    for (size_t g = 0; g < listed.records.size(); ++g) {
        const auto a = renderer::stops_as_read(tiled, g), b = renderer::stops_as_read(listed, g);
        ASSERT_EQ(a.size(), b.size()) << "copy " << g;
        for (size_t i = 0; i < a.size(); ++i) {
            ASSERT_EQ(a[i].t, b[i].t) << "copy " << g << " stop " << i;
            for (int c = 0; c < 4; ++c) ASSERT_EQ(a[i].color[c], b[i].color[c]) << "copy " << g << " stop " << i;
        }
    }
}

struct StopSet {
    const char* name;
    std::vector<ArbGradientPt> stops;
};

const StopSet kStopSets[] = {
    {"three", {{0.0, 1, 1, 0.8f, 0.1f}, {0.35, 0.7f, 0.1f, 0.7f, 0.9f}, {1.0, 1, 0.9f, 0.1f, 0.6f}}},
    {"red-blue", {{0.0, 1, 1, 0, 0}, {1.0, 1, 0, 0, 1}}},
    {"inside", {{0.2, 1, 0.5f, 0.5f, 0.5f}, {0.5, 0.5f, 0.1f, 0.9f, 0.2f}, {0.5, 1, 0.9f, 0.2f, 0.0f},
                {0.8, 1, 0.05f, 0.02f, 0.6f}}},
    {"one", {{0.4, 1, 0.2f, 0.6f, 0.9f}}},
    {"empty", {}},
};
constexpr int32_t kModes[] = {kGradientRepeatNone, kGradientRepeatWrapCycles, kGradientRepeatMirror};
constexpr float kRepeats[] = {1.0f, 2.5f, 1000.0f};
constexpr float kBlendings[] = {1.0f, 0.5f, 0.0f};
constexpr float kCycles[] = {0.0f, 0.3f, -0.75f, 0.5f};
constexpr ColorSpace kSpaces[] = {ColorSpace::RGB, ColorSpace::HSL, ColorSpace::Oklab};
constexpr float kGammas[] = {1.0f, 2.2f, 0.6f};

struct CopySetup {
    CopyGradientSettings settings;
    bool cycle_per_copy;
    double master;
};

CopySetup copy_setup(int which) {
    CopySetup c{};
    c.settings.copies = 5;
    switch (which) {
        case 0:  // no repeater: copy 0 alone
            c.settings.copies = 1;
            c.master = 100;
            break;
        case 1:  // the copies' own cycles, opacity and hue
            c.settings.cycle = 90;
            c.settings.opacity_factor = 0.8;
            c.settings.hue_shift = 30;
            c.cycle_per_copy = true;
            c.master = 70;
            break;
        case 2:  // the base gradient in every copy, with opacity and hue
            c.settings.opacity_factor = 0.5;
            c.settings.hue_shift = -45;
            c.master = 100;
            break;
        default:  // cycles that are not a whole fraction of a turn
            c.settings.cycle = -37;
            c.cycle_per_copy = true;
            c.master = 40;
            break;
    }
    return c;
}

TEST(TiledCopyGradients, CopiesHoldTheStopsOfTheirLists) {
    int combination = 0, copies = 0, runs = 0;
    for (const StopSet& set : kStopSets) {
        for (int32_t mode : kModes) {
            for (float repeat : kRepeats) {
                for (float blending : kBlendings) {
                    ++combination;
                    // Each combination with two of the four copy setups, the other values in turn.
                    for (int setup : {combination % 2 * 2, combination % 2 * 2 + 1}) {
                        GradientSettings s;
                        s.repeat_mode = mode;
                        s.repeat = repeat;
                        s.blending = blending;
                        s.cycle = kCycles[combination % std::size(kCycles)];
                        s.color_space = kSpaces[(combination + setup) % std::size(kSpaces)];
                        s.gamma = kGammas[(combination / 3 + setup) % std::size(kGammas)];
                        s.hue_shift = combination % 5 == 0 ? 20.0f : 0.0f;
                        const CopySetup c = copy_setup(setup);
                        SCOPED_TRACE(testing::Message()
                                     << set.name << ", mode " << mode << ", repeat " << repeat << ", blending "
                                     << blending << ", cycle " << s.cycle << ", space " << int(s.color_space)
                                     << ", gamma " << s.gamma << ", copy setup " << setup);
                        const GradientPeriod period = prepare_gradient(set.stops, s);
                        const TiledCopies tiled = tile_copy_gradients(period, c.master, c.settings, c.cycle_per_copy,
                                                                      renderer::MAX_GRADIENT_STOPS);
                        ASSERT_TRUE(tiled.tileable);
                        ASSERT_EQ(tiled.gradients.copies.size(), static_cast<size_t>(c.settings.copies));
                        const auto lists = list_copy_gradients(period, c.master, c.settings, c.cycle_per_copy);
                        expect_same_stops(renderer::build_gpu_gradients(tiled.gradients),
                                          renderer::build_gpu_gradients(lists));
                        if (HasFatalFailure()) return;
                        for (const auto& copy : tiled.gradients.copies) {
                            ++copies;
                            runs += copy.run_end > copy.run_begin;
                        }
                    }
                }
            }
        }
    }
    // Most copies keep a run of the tiled list; the rest are all ends.
    EXPECT_GT(runs, copies / 2);
}

// 256 stops repeated 1000 times: 17 copies' lists passed the GPU's storage binding limit and
// failed the frame; the tiled list holds the period once, whatever the number of copies.
TEST(TiledCopyGradients, AThousandRepeatsOfManyStopsFitForAThousandCopies) {
    const std::vector<ArbGradientPt> stops = many_stops(256);
    GradientSettings s;
    s.repeat = 1000.0f;
    for (bool per_copy : {false, true}) {
        CopyGradientSettings c;
        c.copies = 1000;
        c.cycle = per_copy ? 90.0 : 0.0;
        const TiledCopies tiled = tile_copy_gradients(prepare_gradient(stops, s), 100, c, per_copy,
                                                      renderer::MAX_GRADIENT_STOPS);
        ASSERT_TRUE(tiled.tileable);
        ASSERT_EQ(tiled.gradients.copies.size(), 1000u);
        renderer::RenderInput input;
        input.tiled = tiled.gradients;
        EXPECT_LE(renderer::gradient_stop_count(input), tiled.stops);
        // The list's own positions once (as many as one copy's list had stops), the period,
        // the tiles' offsets and a few end stops a copy: fewer than two lists had.
        EXPECT_LT(tiled.stops, 2u * 256u * 1000u);
        const GpuGradients gpu = renderer::build_gpu_gradients(input);
        for (const GradientRecord& r : gpu.records) EXPECT_GT(r.run_end - r.run_begin, 250'000u);
    }
}

// Stops spread wider than one tile interleave with the next tile's: such a gradient keeps
// every copy's list, as before.
TEST(FrameGradients, StopsWiderThanATileKeepTheirLists) {
    GradientSettings s;
    s.repeat = 2.0f;
    s.cycle = 0.25f;
    const GradientPeriod period = prepare_gradient({{-0.3, 1, 1, 0, 0}, {1.4, 1, 0, 0, 1}}, s);
    CopyGradientSettings c;
    c.copies = 3;
    c.cycle = 45;
    EXPECT_FALSE(tile_copy_gradients(period, 100, c, true, renderer::MAX_GRADIENT_STOPS).tileable);
    const FrameGradients frame = build_frame_gradients(period, 100, c, true, renderer::MAX_GRADIENT_STOPS);
    EXPECT_FALSE(frame.refusal);
    EXPECT_TRUE(frame.tiled.copies.empty());
    expect_same_stops(renderer::build_gpu_gradients(frame.lists),
                      renderer::build_gpu_gradients(list_copy_gradients(period, 100, c, true)));
}

// Over the budget the frame is refused before its gradients are built, in words that fit the
// effect's return message after its "Zarnic Pro: " and tell what to change.
TEST(FrameGradients, StopsOverTheBudgetAreRefusedInWords) {
    std::vector<ArbGradientPt> many;
    for (int i = 0; i < 2000; ++i) many.push_back({i / 1999.0, 1, (i % 3) / 2.0f, 0.5f, (i % 7) / 6.0f});
    struct Case {
        const char* name;
        std::vector<ArbGradientPt> stops;
        float hue;  // per copy
        const char* advice;
    };
    const Case cases[] = {
        // Every copy a palette of its own colours.
        {"hue per copy", many, 10.0f, "\"Hue Shift\" 0"},
        // Lists: stops spread wider than a tile.
        {"wide stops", {{-0.5, 1, 1, 0, 0}, {0.7, 1, 0, 1, 0}, {1.6, 1, 0, 0, 1}}, 0.0f, "\"Gradient Repeat\""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        GradientSettings s;
        s.repeat = 1000.0f;
        CopyGradientSettings c;
        c.copies = 1000;
        c.hue_shift = k.hue;
        const FrameGradients frame = build_frame_gradients(prepare_gradient(k.stops, s), 100, c, false, 100'000);
        ASSERT_TRUE(frame.refusal);
        EXPECT_TRUE(frame.lists.empty());
        EXPECT_TRUE(frame.tiled.copies.empty());
        const std::string& message = *frame.refusal;
        EXPECT_LE(message.size(), renderer::kMaxUserMessageBytes) << message;
        EXPECT_NE(message.find("over the limit of 100000"), std::string::npos) << message;
        EXPECT_NE(message.find(k.advice), std::string::npos) << message;
    }
}

}  // namespace
