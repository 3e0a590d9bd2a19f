// Repeater copies that compound past what a frame holds: which are left out, and the words that
// say which copies went and which parameter took them there.
#include "LeftOutCopies.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "path_budget.hpp"

namespace {

using namespace repeater;
using renderer::kHeldMagnitude;

// In and out handles sit on their own points, so only the two endpoints decide whether the path is
// held.
renderer::Path2 segment(glm::dvec2 a, glm::dvec2 b) {
    renderer::Path2 path;
    path.vertices = {{a, a, a}, {b, b, b}};
    return path;
}

// Zero and exactly kHeldMagnitude are held. Twice that is not, and neither NaN nor infinity is
// ever held.
TEST(LeftOutCopies, WhatAFrameHolds) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    EXPECT_TRUE(width_held(0));
    EXPECT_TRUE(width_held(kHeldMagnitude));
    EXPECT_FALSE(width_held(kHeldMagnitude * 2));
    EXPECT_FALSE(width_held(inf));
    EXPECT_FALSE(width_held(nan));

    struct Case {
        const char* name;
        renderer::Path2 path;
        double width;
        bool held;
    };
    // A path ending at kHeldMagnitude - 10 with width 10 reaches kHeldMagnitude exactly and is
    // held. With width 11 it reaches one past the bound and is not.
    const Case cases[] = {
        {"in the frame", segment({10, 10}, {400, 200}), 10, true},
        // The width counts on both sides of the path, as far as the frame's bounds go.
        {"reaching the edge", segment({0, 0}, {kHeldMagnitude - 10, 0}), 10, true},
        {"past the edge by its width", segment({0, 0}, {kHeldMagnitude - 10, 0}), 11, false},
        {"far on y", segment({0, 0}, {0, -2 * kHeldMagnitude}), 1, false},
        {"not finite", segment({0, 0}, {nan, 0}), 1, false},
        {"infinite", segment({0, 0}, {inf, 0}), 1, false},
    };
    for (const Case& c : cases) EXPECT_EQ(path_held(c.path, c.width), c.held) << c.name;
    // A handle counts like a point.
    renderer::Path2 handle = segment({0, 0}, {10, 0});
    // Both points lie inside, but this out handle at three times the bound fails the path.
    handle.vertices[0].out = {0, 3 * kHeldMagnitude};
    EXPECT_FALSE(path_held(handle, 1));
    // Path3 is checked on z as well: a depth of 1e30 is not held.
    renderer::Path3 deep;
    deep.vertices = {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {{0, 0, 1e30}, {0, 0, 1e30}, {0, 0, 1e30}}};
    EXPECT_FALSE(path_held(deep, 1));
}

// Only the widths triple changes from the default, so "Width %" is the one parameter that can be
// named.
Compounding width_percent(double percent) {
    Compounding c;
    c.widths = {10, percent, 0};
    return c;
}

// z stays at 100, the value that names nothing, as width_percent(100) shows for widths, so only x
// and y can compound.
Compounding scales(double x, double y) {
    Compounding c;
    c.scale = {x, y, 100};
    return c;
}

// LeftOutCopies fields in order: the total copy count, the left-out indices, a flag for copies too
// wide, a flag for paths carried too far, and the count of the original's paths left out. Each
// case checks one fragment of the message and that the whole message fits kMaxUserMessageBytes.
TEST(LeftOutCopies, TheMessageSaysWhichCopiesWentAndWhy) {
    struct Case {
        const char* name;
        LeftOutCopies left_out;
        Compounding compounding;
        std::string says;
    };
    std::vector<int32_t> tail;
    // Indices 9 to 99 form one run ending at the last copy, so the message can say "copies 9 to
    // 99". The suggested "Total Copies" equals the first left-out index.
    for (int32_t j = 9; j < 100; ++j) tail.push_back(j);
    const Case cases[] = {
        {"a run of copies to the last, for their width", {100, tail, true, false, 0}, width_percent(500),
         "copies 9 to 99 of 100 were left out: compounding \"Width %\" made them wider than the 16777216 pixels a "
         "frame holds; set \"Total Copies\" to 9 or fewer"},
        {"for their paths", {1000, {3, 4, 5}, false, true, 0}, scales(5000, 5000),
         "3 of the 1000 copies were left out, the first copy 3: compounding \"Scale X\" and \"Scale Y\" carried "
         "them past the 16777216 pixels a frame holds; set \"Total Copies\" to 3 or fewer"},
        {"one copy", {20, {19}, false, true, 0}, scales(100, -200),
         "copy 19 of 20 was left out: compounding \"Scale Y\" carried it past the 16777216 pixels a frame holds; "
         "set \"Total Copies\" to 19 or fewer"},
        {"both", {5, {2, 3, 4}, true, true, 0}, [] {
             // Scale Y stays at 100 and is not named, so only "Width %" and "Scale X" appear.
             Compounding c = scales(300, 100);
             c.widths.percent = 400;
             return c;
         }(),
         "copies 2 to 4 of 5 were left out: compounding \"Width %\" and \"Scale X\" took them past the 16777216 "
         "pixels a frame holds; set \"Total Copies\" to 2 or fewer"},
        {"a width grown by its step", {1000, {999}, true, false, 0},
         Compounding{{100, 100, 500}, {100, 100, 100}, {0, 0, 0}},
         "copy 999 of 1000 was left out: compounding \"Width +/-\" made it wider than"},
        {"moved by its step", {1000, {999}, false, true, 0}, Compounding{{}, {100, 100, 100}, {10000, 0, 0}},
         "compounding \"Position X\" carried it past"},
        {"paths far out of themselves", {3, {1, 2}, false, true, 0}, Compounding{},
         "copies 1 to 2 of 3 were left out: their paths reach past the 16777216 pixels a frame holds"},
        {"the original's paths", {1, {}, false, false, 2}, Compounding{},
         "2 of the original's paths were left out, not finite"},
        {"copies and one of the original's paths", {4, {3}, false, true, 1}, scales(5000, 100),
         "set \"Total Copies\" to 3 or fewer; 1 of the original's paths was left out, not finite"},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> said = left_out_message(c.left_out, c.compounding);
        ASSERT_TRUE(said) << c.name;
        EXPECT_NE(said->find(c.says), std::string::npos) << c.name << ": " << *said;
        EXPECT_LE(said->size(), renderer::kMaxUserMessageBytes) << c.name << ": " << *said;
    }
    // No left-out indices and no left-out original paths give no message at all.
    EXPECT_FALSE(left_out_message({100, {}, false, false, 0}, Compounding{}));
    // The only copy of "Total Copies" 1 is copy 1: no count keeps it.
    EXPECT_EQ(left_out_message({1, {1}, true, false, 0}, width_percent(500))->find("Total Copies"), std::string::npos);
}

TEST(LeftOutCopies, TheLongestMessageFits) {
    // Copies scattered over the largest count, every parameter compounding, and the original's
    // paths besides.
    LeftOutCopies most{1000, {}, true, true, renderer::kMaxPathsPerFrame};
    // 500 odd indices, which form no single run, with both flags set and the most original paths
    // left out.
    for (int32_t j = 1; j < 1000; j += 2) most.indices.push_back(j);
    Compounding all = scales(-5000, 5000);
    all.scale.z = 5000;
    all.widths.percent = 500;
    const std::string said = left_out_message(most, all).value_or("");
    EXPECT_LE(said.size(), renderer::kMaxUserMessageBytes) << said;
}

TEST(LeftOutCopies, TheParametersThatCompound) {
    // Names are quoted and joined with commas and a final "and", in the order Width %, Scale X,
    // Scale Y.
    EXPECT_EQ(compounding_names(width_percent(500)), "\"Width %\"");
    EXPECT_EQ(compounding_names(width_percent(100)), "");
    Compounding c = scales(150, -5000);
    // 101 already counts as growth, one above the 100 that names nothing.
    c.widths.percent = 101;
    EXPECT_EQ(compounding_names(c), "\"Width %\", \"Scale X\" and \"Scale Y\"");
    // Shrinking copies and steps of the position make no copy larger.
    Compounding shrinking = scales(50, -90);
    // The position step is not named here. left_out_message still names "Position X" for such a
    // step, as the "moved by its step" case shows.
    shrinking.position = {10000, 0, 0};
    EXPECT_EQ(compounding_names(shrinking), "");
}

}  // namespace
