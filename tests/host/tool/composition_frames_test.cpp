// The frames a composition has and the times its clock can give, worked by hand.
#include <gtest/gtest.h>

#include "composition_frames.hpp"

namespace {

using render_tool::FrameRange;

// Frame f lies at f / rate seconds, inside the composition while that is before its end.
TEST(CompositionFrames, TheLastFrameIsTheLastBeforeTheEnd) {
    struct Case {
        double duration, rate;
        int64_t last;
    };
    const Case cases[] = {
        {1, 10, 9},       {2, 12, 23},  {10, 24, 239}, {0.5, 24, 11},  // 11 / 24 = 0.458, 12 / 24 = 0.5
        {0.1, 30, 2},     // 0.1 * 30 is 3.0000000000000004 in doubles, and 3 / 30 is 0.1: not before it
        {0.04, 25, 0},    {0.041, 25, 1}, {86400, 1000, 86399999},
        {0, 24, -1},      // no frames at all
        {1e-9, 24, 0},    // frame 0 lies at 0, before any end
    };
    for (const Case& c : cases)
        EXPECT_EQ(render_tool::last_frame(c.duration, c.rate), c.last) << c.duration << " s at " << c.rate;
}

TEST(CompositionFrames, ARangePastTheEndNamesTheLastFrame) {
    struct Case {
        FrameRange range;
        double duration, rate;
        const char* problem;
    };
    const Case cases[] = {
        {{0, 9}, 1, 10, ""},
        {{9, 9}, 1, 10, ""},
        {{0, 100000}, 1, 10,
         "--frames 0-100000 runs past the composition's end: the composition ends after frame 9 (1 s at 10 frames a "
         "second); --frames 0-9 renders the frames it has"},
        {{22, 25}, 2, 12,
         "--frames 22-25 runs past the composition's end: the composition ends after frame 23 (2 s at 12 frames a "
         "second); --frames 22-23 renders the frames it has"},
        {{24, 30}, 2, 12,
         "--frames 24-30 starts past the composition's end: the composition ends after frame 23 (2 s at 12 frames a "
         "second)"},
        {{0, 0}, 0, 24, "--frames 0-0: the composition has no frames (its duration is 0 s)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(render_tool::range_problem(c.range, c.duration, c.rate), c.problem)
            << c.range.first << "-" << c.range.last;
}

// A host time is a 32-bit count of time-scale units: at 600 a second it reaches
// 2147483647 / 600 = 3579139.41 s either way.
TEST(CompositionFrames, ATimeTheHostsClockCannotGiveIsSaid) {
    EXPECT_EQ(render_tool::time_problem(3579139.0, 600), "");
    EXPECT_EQ(render_tool::time_problem(-3579139.0, 600), "");
    EXPECT_EQ(render_tool::time_problem(3579140.0, 600),
              "beyond the times the composition can give: at its time scale of 600 units a second they reach "
              "3579139.412 s");
    EXPECT_NE(render_tool::time_problem(1e300, 600), "");
    EXPECT_NE(render_tool::time_problem(-1e300, 600), "");
    // At a million units a second the clock reaches only 2147 s.
    EXPECT_EQ(render_tool::time_problem(2147.0, 1000000), "");
    EXPECT_NE(render_tool::time_problem(2148.0, 1000000), "");
}

}  // namespace
