/*
 * Builds width profiles as 2D paths over x from 0 to 1 and checks them. slider_width_profile works
 * from a mode and four slider values, graph_width_profile from graph points, and
 * width_profile_fault returns a message when a profile cannot be used. The handles in these
 * profiles lie only along x.
 */
#include "WidthProfile.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using renderer::PathVertex2;

// Only the x parts of the handles are listed, since expect_profile requires each y part to be 0.
struct Expected {
    double x, y, in_x, out_x;
};

void expect_profile(const std::vector<PathVertex2>& got, const std::vector<Expected>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_DOUBLE_EQ(got[i].point.x, want[i].x) << i;
        EXPECT_DOUBLE_EQ(got[i].point.y, want[i].y) << i;
        EXPECT_DOUBLE_EQ(got[i].in.x, want[i].in_x) << i;
        EXPECT_DOUBLE_EQ(got[i].out.x, want[i].out_x) << i;
        EXPECT_EQ(got[i].in.y, 0.0) << i;
        EXPECT_EQ(got[i].out.y, 0.0) << i;
    }
}

// Mode 1 gives a flat line at y 0 whatever the sliders hold.
TEST(WidthProfile, ConstantModeIgnoresTheSliders) {
    expect_profile(slider_width_profile(1, {}), {{0, 0, 0, 0}, {1, 0, 0, 0}});
    expect_profile(slider_width_profile(1, {3, 7, 11, 90}), {{0, 0, 0, 0}, {1, 0, 0, 0}});
}

TEST(WidthProfile, StartAndEnd) {
    // No easing: a straight line from 1 - a to 1 - b.
    expect_profile(slider_width_profile(3, {80, 50, 20, 0}), {{0, 0.2, 0, 0}, {1, 0.8, 0, 0}});
    // Easing 60 %: handles of 0.2 along x.
    expect_profile(slider_width_profile(3, {100, 50, 0, 60}), {{0, 0, 0, 0.2}, {1, 1, -0.2, 0}});
}

TEST(WidthProfile, StartMiddleEnd) {
    expect_profile(slider_width_profile(4, {100, 50, 0, 50}),
                   {{0, 0, 0, 0.125}, {0.5, 0.5, -0.125, 0.125}, {1, 1, -0.125, 0}});
}

TEST(WidthProfile, SeparatorAndUnknownModesGiveNothing) {
    // Every mode other than 1, 3 and 4 tried here yields an empty profile.
    for (int32_t mode : {2, 5, 6, 0, 7, -1}) EXPECT_TRUE(slider_width_profile(mode, {}).empty()) << mode;
}

TEST(WidthProfile, GraphPointsKeepTheirOrderAndVertices) {
    // The x values are spaced evenly, 0.25 apart. The drawn handles are kGraphDefaultHandle
    // whatever user_in_x holds, and the first in and last out handles are 0.
    std::vector<ArbGraphPt> points(defaultGraph5.begin(), defaultGraph5.end());
    points[2].vertex.y = 0.4;
    points[2].user_in_x = -0.3;  // user handles are not the drawn ones
    const std::vector<PathVertex2> profile = graph_width_profile(points);
    ASSERT_EQ(profile.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(profile[i].point.x, 0.25 * static_cast<double>(i));
        EXPECT_EQ(profile[i].in.x, i == 0 ? 0.0 : -kGraphDefaultHandle);
        EXPECT_EQ(profile[i].out.x, i == 4 ? 0.0 : kGraphDefaultHandle);
    }
    EXPECT_EQ(profile[2].point.y, 0.4);
}

// A profile is refused when it has fewer than two points, does not start at x 0, does not end at x
// 1, goes back in x, or has a non-finite coordinate in a point or a handle.
TEST(WidthProfile, FaultsTheRendererWouldRefuse) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const PathVertex2 start{{0, 0}, {}, {}}, end{{1, 0}, {}, {}};
    struct Case {
        std::vector<PathVertex2> profile;
        bool fault;
    };
    const Case cases[] = {
        {{start, end}, false},
        {{start, {{0.5, 1}, {}, {}}, end}, false},
        {{}, true},
        {{start}, true},
        {{start, {{0.9, 0}, {}, {}}}, true},
        {{{{0.1, 0}, {}, {}}, end}, true},
        {{start, {{0.7, 0}, {}, {}}, {{0.3, 0}, {}, {}}, end}, true},
        {{start, {{0.5, nan}, {}, {}}, end}, true},
        {{start, {{1, 0}, {}, {std::numeric_limits<double>::infinity(), 0}}}, true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(width_profile_fault(cases[i].profile).has_value(), cases[i].fault) << "case " << i;
    }
    EXPECT_EQ(*width_profile_fault({start}), "it has only one point, at least two are needed");
    EXPECT_EQ(*width_profile_fault({}), "it has no points, at least two are needed");
}

}  // namespace
