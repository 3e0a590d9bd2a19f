/*
 * Tests Timer, which builds a report of nested, named steps from a list of timed actions. record
 * with a name opens a step at the given time, and record with std::nullopt closes the innermost
 * open step. to_string turns these actions into indented lines whose unit (ns, us, ms or s)
 * depends on the duration. A step with children also reports the time they leave uncovered. start,
 * stop and stop_start take the current time and track the open-step depth.
 */
#include "timer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace {

using ns = std::chrono::nanoseconds;
// Builds a steady_clock time point n nanoseconds after the clock's epoch, so every duration in
// these tests is an exact integer.
std::chrono::steady_clock::time_point at(int64_t n) { return std::chrono::steady_clock::time_point(ns(n)); }

TEST(Timer, ReportOfNestedSteps) {
    Timer timer;
    timer.record("A", at(0));
    timer.record("B", at(1000));
    timer.record(std::nullopt, at(3000));
    timer.record("C", at(3000));
    timer.record(std::nullopt, at(4000));
    timer.record(std::nullopt, at(10000));
    // A runs from 0 to 10000 ns, which is 10us. B takes 2us (1000 to 3000) and C takes 1us (3000
    // to 4000), leaving 10 - 2 - 1 = 7us unaccounted.
    EXPECT_EQ(timer.to_string(),
              "\nA: 10.000000us (7.000000us unaccounted) {\n  B: 2.000000us\n  C: 1.000000us\n}");
}

TEST(Timer, EmptyTimerReportsNothing) {
    EXPECT_EQ(Timer().to_string(), "");
}

// Each unit switches at its exact threshold: 999 ns stays in ns and 1000 ns becomes 1us. A
// negative duration stays in ns.
TEST(Timer, UnitBoundaries) {
    struct Case { int64_t duration; const char* text; };
    const Case cases[] = {
        {999, "\nX: 999.000000ns"},          {1000, "\nX: 1.000000us"},
        {999999, "\nX: 999.999000us"},       {1000000, "\nX: 1.000000ms"},
        {999999999, "\nX: 999.999999ms"},    {1000000000, "\nX: 1.000000s"},
        {-5, "\nX: -5.000000ns"},
    };
    for (const Case& c : cases) {
        Timer timer;
        timer.record("X", at(1000000000));
        timer.record(std::nullopt, at(1000000000 + c.duration));
        EXPECT_EQ(timer.to_string(), c.text) << c.duration;
    }
}

TEST(Timer, ChildrenFillingTheStepLeaveNothingUnaccounted) {
    Timer timer;
    timer.record("P", at(0));
    timer.record("C", at(0));
    timer.record(std::nullopt, at(500));
    timer.record(std::nullopt, at(500));
    // The children cover all 500 ns, yet the unaccounted part is still printed as 0 rather than
    // left out.
    EXPECT_EQ(timer.to_string(), "\nP: 500.000000ns (0.000000ns unaccounted) {\n  C: 500.000000ns\n}");
}

TEST(Timer, StepsInARowHaveNoBraces) {
    Timer timer;
    timer.record("A", at(0));
    timer.record(std::nullopt, at(1));
    timer.record("B", at(1));
    timer.record(std::nullopt, at(3));
    EXPECT_EQ(timer.to_string(), "\nA: 1.000000ns\nB: 2.000000ns");
}

// A, B and C all open at 0 and close at 1, 2 and 3 ns. That leaves 3 - 2 = 1 ns unaccounted in A
// and 2 - 1 = 1 ns in B.
TEST(Timer, DeepNestingClosesEveryLevel) {
    Timer timer;
    timer.record("A", at(0));
    timer.record("B", at(0));
    timer.record("C", at(0));
    timer.record(std::nullopt, at(1));
    timer.record(std::nullopt, at(2));
    timer.record(std::nullopt, at(3));
    EXPECT_EQ(timer.to_string(),
              "\nA: 3.000000ns (1.000000ns unaccounted) {\n  B: 2.000000ns (1.000000ns unaccounted) {\n"
              "    C: 1.000000ns\n  }\n}");
}

TEST(Timer, UnclosedStepHasZeroDuration) {
    Timer timer;
    timer.record("open", at(0));
    EXPECT_EQ(timer.to_string(), "\nopen: 0.000000ns");
}

// Stopping with no open step only writes a warning to stderr: no action is recorded and the depth
// stays at 0.
TEST(Timer, StopAtDepthZeroIsRefused) {
    Timer timer;
    testing::internal::CaptureStderr();
    timer.stop();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Timer stopped too many times!\n");
    EXPECT_TRUE(timer.get_actions().empty());
    EXPECT_EQ(timer.get_depth(), 0u);
}

TEST(Timer, StopStartOpensTheNextStepAfterClosing) {
    Timer timer;
    timer.start("outer");
    timer.start("first");
    // stop_start records a close and then an open, at non-decreasing times. Depth stays at 2, for
    // outer and second.
    timer.stop_start("second");
    ASSERT_EQ(timer.get_actions().size(), 4u);
    EXPECT_FALSE(timer.get_actions()[2].name.has_value());
    EXPECT_EQ(*timer.get_actions()[3].name, "second");
    EXPECT_LE(timer.get_actions()[2].time, timer.get_actions()[3].time);
    EXPECT_EQ(timer.get_depth(), 2u);
}

}  // namespace
