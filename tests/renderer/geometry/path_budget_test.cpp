// The words a frame past its paths' budget gets: what was left out, or why it was refused,
// and what to change; each short enough for the host's return message with the effect's
// prefix.
#include "path_budget.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records.hpp"

namespace renderer {
namespace {

void expect_says(const std::optional<std::string>& message, const std::vector<std::string>& words,
                 const std::string& name) {
    ASSERT_TRUE(message.has_value()) << name;
    EXPECT_LE(message->size(), kMaxUserMessageBytes) << name << ": " << *message;
    for (const std::string& w : words) EXPECT_NE(message->find(w), std::string::npos) << name << ": " << *message;
}

TEST(PathBudget, PathsWithinTheBudgetAreNotRefused) {
    EXPECT_FALSE(paths_refusal({kMaxPathsPerFrame, kMaxPathVerticesPerFrame}));
    EXPECT_FALSE(copies_refusal(1000, 1, {1000, 4000}, {1000, 4000}));
    EXPECT_FALSE(copies_refusal(1, 1, {kMaxPathsPerFrame, kMaxPathVerticesPerFrame},
                                {kMaxPathsPerFrame, kMaxPathVerticesPerFrame}));
}

TEST(PathBudget, ARefusalSaysWhatPassedTheBudgetAndWhatToChange) {
    struct Case {
        std::string name;
        std::optional<std::string> message;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"too many vertices", paths_refusal({1, 5'000'000}),
         {"5000000 vertices", "4194304", "fewer vertices"}},
        {"too many paths", paths_refusal({2'000'000, 4'000'000}), {"2000000 paths", "1048576", "fewer paths"}},
        // 100,000 vertices in each of 100 copies: 41 copies fit.
        {"copies foreseen from the first", copies_refusal(100, 1, {1, 100'000}, {1, 100'000}),
         {"100 copies", "10000000 vertices", "\"Total Copies\" to at most 41"}},
        // 1000 masks of 5 vertices in each of 1000 copies: 838 copies fit the vertices, but past
        // 100 the pieces cap leaves the later copies out.
        {"many small paths in many copies", copies_refusal(1000, 1, {1000, 5000}, {1000, 5000}),
         {"1000 copies", "5000000 vertices", "\"Total Copies\" to at most 100"}},
        // 2000 paths in each of 1000 copies: 524 copies fit the paths, 50 the pieces.
        {"copies of many paths", copies_refusal(1000, 1, {2000, 4000}, {2000, 4000}),
         {"2000000 paths", "\"Total Copies\" to at most 50"}},
        // Copies that grow: the first nine held 1000 vertices each, the tenth 500,000; seven
        // more like the tenth fit.
        {"a growing copy", copies_refusal(20, 10, {10, 509'000}, {1, 500'000}),
         {"20 copies", "\"Total Copies\" to at most 17"}},
        // The first copy alone is past the budget: no number of copies fits.
        {"the original alone", copies_refusal(50, 1, {1, 5'000'000}, {1, 5'000'000}),
         {"5000000 vertices", "fewer vertices"}},
        // The largest numbers a frame can meet still fit the message.
        {"largest numbers", copies_refusal(1000, 999, {999'000'000'000, 999'000'000'000'000},
                                           {1'000'000'000, 1'000'000'000'000}),
         {"paths"}},
    };
    for (const Case& c : cases) expect_says(c.message, c.words, c.name);
    EXPECT_EQ(copies_refusal(50, 1, {1, 5'000'000}, {1, 5'000'000})->find("Total Copies"), std::string::npos);
}

// Where the frame draws its paths whole, their least geometry is foreseen with them, for the
// copies sure to be drawn: within the pieces cap at two pieces a path.
TEST(PathBudget, TheLeastGeometryOfTheCopiesDrawnIsForeseen) {
    // 100,000 vertices of least geometry a copy: 41 of them fit the 4 Mi a frame holds.
    const LeastCounts balls{{100'000, 0, 0, 0}, {100'000, 0, 0, 0}, 2};
    expect_says(copies_refusal(100, 1, {10, 100}, {10, 100}, {}, &balls),
                {"100 copies", "need at least 10000000 vertices of geometry", "\"Total Copies\" to at most 41"},
                "least vertices");
    // The indices pass first where each copy holds more of them.
    const LeastCounts indexed{{10, 1'000'000, 0, 0}, {10, 1'000'000, 0, 0}, 2};
    expect_says(copies_refusal(100, 1, {10, 100}, {10, 100}, {}, &indexed),
                {"need at least 100000000 indices", "\"Total Copies\" to at most 16"}, "least indices");
    // Without the least, only the paths count.
    EXPECT_FALSE(copies_refusal(100, 1, {10, 100}, {10, 100}));
    // 60,000 paths a copy may make 120,000 pieces where a trim's offset cuts each in two, past
    // the cap: no copy is sure to be drawn, and none counts, however much each would make.
    const LeastCounts past_the_pieces{{}, {10'000'000, 0, 0, 0}, 2};
    EXPECT_FALSE(copies_refusal(10, 1, {60'000, 120'000}, {60'000, 120'000}, {}, &past_the_pieces));
    // 20,000 paths a copy: the first two are sure to be drawn (80,000 pieces at most), and
    // those two count; without the offset's cut, the first five (100,000 pieces).
    const LeastCounts two_drawn{{3'000'000, 0, 0, 0}, {3'000'000, 0, 0, 0}, 2};
    expect_says(copies_refusal(10, 1, {20'000, 40'000}, {20'000, 40'000}, {}, &two_drawn),
                {"need at least 6000000 vertices of geometry"}, "within the pieces");
    const LeastCounts five_drawn{{3'000'000, 0, 0, 0}, {3'000'000, 0, 0, 0}, 1};
    expect_says(copies_refusal(10, 1, {20'000, 40'000}, {20'000, 40'000}, {}, &five_drawn),
                {"need at least 15000000 vertices of geometry"}, "one piece a path");
}

TEST(PathBudget, ThinningSaysWhatWasLeftOut) {
    using Limit = FrameThinning::Limit;
    struct Case {
        std::string name;
        FrameThinning thinning;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"later copies", {Limit::Pieces, false, 600, 500, 200, 0},
         {"100000 pieces", "only the first 500 of its 600 copies were drawn", "\"Total Copies\" to 500 or fewer"}},
        {"later dashed copies", {Limit::Pieces, true, 600, 3, 200, 0},
         {"first 3 of its 600 copies", "dashes and gaps longer"}},
        {"later copies past the dash positions", {Limit::DashSteps, true, 1000, 12, 1, 0},
         {"1000000 dash positions", "first 12 of its 1000 copies"}},
        {"the original's paths", {Limit::Pieces, false, 1, 0, 150'000, 100'000},
         {"only the first 100000 of its 150000 paths were drawn", "fewer paths"}},
        {"the original's paths and all copies", {Limit::Pieces, false, 600, 0, 150'000, 99'999},
         {"first 99999 of the original's 150000 paths", "none of the 599 other copies"}},
        {"the original's dashes", {Limit::Pieces, true, 1, 0, 1, 0},
         {"the frame's dashes were thinned", "the dashes past these are left out", "dashes and gaps longer"}},
        {"the original's dashes and all copies", {Limit::DashSteps, true, 1000, 0, 4, 0},
         {"the frame's dashes were thinned", "the original's later dashes and its 999 copies were left out",
          "dashes longer"}},
    };
    for (const Case& c : cases) expect_says(thinning_message(c.thinning), c.words, c.name);
    EXPECT_FALSE(thinning_message(FrameThinning{}));
}

}  // namespace
}  // namespace renderer
