/*
 * Checks repeat_key and RepeatedLines, which decide which log lines to write. admit returns true
 * when a line is new and should be written, and false when it repeats a remembered line, which is
 * then counted instead. It appends to counts any RepeatCount that falls due, either because
 * REPEAT_COUNT_SECONDS have passed or because the line was forgotten to make room. take_counts
 * returns the counts still pending and removes their lines, and forget drops every line without
 * reporting. Lines are matched by repeat_key, so render ids do not make them differ.
 */
#include "RepeatedLines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A number is removed only when "(id=" is followed by one or more digits and then ")"; every such
// group in the text is handled, and anything else is left as it is.
TEST(RepeatKey, OnlyTheRenderIdIsLeftOut) {
    const std::pair<std::string, std::string> cases[] = {
        {"renderer::render(id=12): had_error=true", "renderer::render(id=): had_error=true"},
        {"wgpu-context(id=0): device lost: reason=Unknown", "wgpu-context(id=): device lost: reason=Unknown"},
        {"wgpu-context(before first render): failed to request adapter",
         "wgpu-context(before first render): failed to request adapter"},
        {"(id=3)(id=45) and (id=6)", "(id=)(id=) and (id=)"},
        // Not an id: nothing to leave out.
        {"(id=)", "(id=)"},
        {"(id=12", "(id=12"},
        {"(id=1a)", "(id=1a)"},
        {"(id= 1)", "(id= 1)"},
        {"PreRender: 3 repeated paths left out", "PreRender: 3 repeated paths left out"},
        {"", ""},
    };
    for (const auto& [text, key] : cases) EXPECT_EQ(repeat_key(text), key) << text;
}

TEST(RepeatedLines, ALineRepeatedIsWrittenOnceAndCounted) {
    RepeatedLines lines;
    std::vector<RepeatCount> counts;
    // Three repeats after the first give a count of 3, with last set to the time of the latest
    // one, 104.
    EXPECT_TRUE(lines.admit("PreRender: refused", 100, counts));
    EXPECT_FALSE(lines.admit("PreRender: refused", 101, counts));
    EXPECT_FALSE(lines.admit("PreRender: refused", 102, counts));
    EXPECT_FALSE(lines.admit("PreRender: refused", 104, counts));
    EXPECT_TRUE(counts.empty());
    const std::vector<RepeatCount> left = lines.take_counts();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].text, "PreRender: refused");
    EXPECT_EQ(left[0].count, 3u);
    EXPECT_EQ(left[0].last, 104);
    // Taken: nothing is counted twice, and the line is new again.
    EXPECT_TRUE(lines.take_counts().empty());
    EXPECT_TRUE(lines.admit("PreRender: refused", 105, counts));
}

// A refused frame writes two lines, and frames on several threads mix theirs.
TEST(RepeatedLines, InterleavedLinesAreEachCounted) {
    RepeatedLines lines;
    std::vector<RepeatCount> counts;
    EXPECT_TRUE(lines.admit("A", 0, counts));
    EXPECT_TRUE(lines.admit("B", 0, counts));
    // A is seen six more times and B five. The counts come out with B, last seen at 5, before A,
    // last seen at 6.
    for (std::time_t t = 1; t <= 5; ++t) {
        EXPECT_FALSE(lines.admit("A", t, counts));
        EXPECT_FALSE(lines.admit("B", t, counts));
    }
    EXPECT_FALSE(lines.admit("A", 6, counts));
    EXPECT_TRUE(counts.empty());
    const std::vector<RepeatCount> left = lines.take_counts();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].text, "B");
    EXPECT_EQ(left[0].count, 5u);
    EXPECT_EQ(left[1].text, "A");
    EXPECT_EQ(left[1].count, 6u);
}

TEST(RepeatedLines, TheLatestTextOfARenderIsCounted) {
    RepeatedLines lines;
    std::vector<RepeatCount> counts;
    EXPECT_TRUE(lines.admit("renderer::render(id=7): out of GPU memory", 0, counts));
    // The id changes but the key does not; the count keeps the latest text (id=9) and counts 2
    // repeats.
    EXPECT_FALSE(lines.admit("renderer::render(id=8): out of GPU memory", 1, counts));
    EXPECT_FALSE(lines.admit("renderer::render(id=9): out of GPU memory", 2, counts));
    const std::vector<RepeatCount> left = lines.take_counts();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].text, "renderer::render(id=9): out of GPU memory");
    EXPECT_EQ(left[0].count, 2u);
}

// Counted from the line, or its last count, REPEAT_COUNT_SECONDS before.
TEST(RepeatedLines, ALineWithoutEndIsCountedEveryInterval) {
    RepeatedLines lines;
    std::vector<RepeatCount> counts;
    const std::time_t t0 = 1000;
    // Trace: t0 is written and two repeats follow. At t0 + R the third repeat completes the
    // interval and a count of 3 is given, with last t0 + R. The next interval runs from t0 + R, so
    // the repeat at t0 + 2R - 1 waits, and at t0 + 2R a count of 2 is given. Nothing is left
    // pending for take_counts.
    EXPECT_TRUE(lines.admit("W", t0, counts));
    EXPECT_FALSE(lines.admit("W", t0 + 1, counts));
    EXPECT_FALSE(lines.admit("W", t0 + REPEAT_COUNT_SECONDS - 1, counts));
    EXPECT_TRUE(counts.empty());
    EXPECT_FALSE(lines.admit("W", t0 + REPEAT_COUNT_SECONDS, counts));
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts[0].count, 3u);
    EXPECT_EQ(counts[0].last, t0 + REPEAT_COUNT_SECONDS);
    counts.clear();
    EXPECT_FALSE(lines.admit("W", t0 + 2 * REPEAT_COUNT_SECONDS - 1, counts));
    EXPECT_TRUE(counts.empty());
    EXPECT_FALSE(lines.admit("W", t0 + 2 * REPEAT_COUNT_SECONDS, counts));
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts[0].count, 2u);
    EXPECT_TRUE(lines.take_counts().empty());
}

TEST(RepeatedLines, AForgottenLineGivesItsCount) {
    RepeatedLines lines;
    std::vector<RepeatCount> counts;
    EXPECT_TRUE(lines.admit("first", 0, counts));
    EXPECT_FALSE(lines.admit("first", 1, counts));
    // The first, seen least lately, makes room for the last of these.
    for (size_t i = 1; i < REMEMBERED_LINES; ++i) EXPECT_TRUE(lines.admit("other " + std::to_string(i), 2, counts));
    EXPECT_TRUE(counts.empty());
    // The new line forgets "first", which gives its count of 1 with last = 1. The other lines were
    // never repeated and give no count.
    EXPECT_TRUE(lines.admit("one too many", 3, counts));
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts[0].text, "first");
    EXPECT_EQ(counts[0].count, 1u);
    EXPECT_EQ(counts[0].last, 1);
    counts.clear();
    // Forgotten, it is written again; the others, never repeated, give no count.
    EXPECT_TRUE(lines.admit("first", 4, counts));
    EXPECT_TRUE(counts.empty());
}

TEST(RepeatedLines, AfterForgetEveryLineIsNew) {
    RepeatedLines lines;
    std::vector<RepeatCount> counts;
    EXPECT_TRUE(lines.admit("X", 0, counts));
    EXPECT_FALSE(lines.admit("X", 1, counts));
    lines.forget();
    // forget drops the pending count of X without reporting it, so take_counts afterwards is
    // empty.
    EXPECT_TRUE(lines.admit("X", 2, counts));
    EXPECT_TRUE(lines.take_counts().empty());
}

}  // namespace
