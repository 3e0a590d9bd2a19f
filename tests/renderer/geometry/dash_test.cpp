// Laying dashes only where a path is seen: the dashes that meet a seen stretch are all laid,
// each exactly where laying the whole range puts it, and the positions between stretches are
// passed over without being looked at.
#include "dash.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace renderer {
namespace {

std::vector<DashSpan> lay(const DashRange& range, const DashPattern& pattern, const std::vector<Stretch>& seen,
                          std::size_t budget, DashLaying* laying = nullptr) {
    std::vector<DashSpan> spans;
    const DashLaying laid = lay_dashes(range, pattern, seen, budget, [&](const DashSpan& d) {
        spans.push_back(d);
        return true;
    });
    if (laying) *laying = laid;
    return spans;
}

bool same_span(const DashSpan& a, const DashSpan& b) {
    return a.start == b.start && a.end == b.end && a.kept_start == b.kept_start && a.kept_end == b.kept_end;
}

struct Case {
    std::string name;
    DashRange range;
    DashPattern pattern;
    std::vector<Stretch> seen;
    // The dashes that meet a seen stretch, worked out by hand, in fractions of the path.
    std::vector<std::pair<double, double>> meeting;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        // Dashes start at 5 + 30k and run for 10. [395, 405] and [425, 435] meet [400, 450];
        // [455, 465] starts past it.
        {"one stretch", {0.0, 1.0, 1000.0, 5.0}, {10.0, 30.0, 5.0}, {{400.0, 450.0}},
         {{0.395, 0.405}, {0.425, 0.435}}},
        // Half-way along a path 2e9 long, dashes start at 30 mod 100: [999999530, 999999580]
        // is the first to reach 999999500 and [1000000630, 1000000680] the last to start by
        // 1000000700, twelve dashes in all.
        {"far along", {0.0, 1.0, 2e9, 30.0}, {50.0, 100.0, 30.0}, {{999999500.0, 1000000700.0}},
         {{999999530.0 / 2e9, 999999580.0 / 2e9}, {1000000630.0 / 2e9, 1000000680.0 / 2e9}}},
        // The range [0.5, 1.5] of a path 100 long starts at 50; dashes start at 50 + 20k. The
        // stretch [120, 125] lies in the second lap: the dash [110, 120] touches it.
        {"second lap", {0.5, 1.5, 100.0, 0.0}, {10.0, 20.0, 0.0}, {{120.0, 125.0}}, {{1.1, 1.2}}},
        // A dash begun before the range (k = -1) reaches into it: with phase 25 of period 30,
        // dash -1 is [-5, 5] from the range start, kept from 0.
        {"dash before the start", {0.0, 1.0, 100.0, 25.0}, {10.0, 30.0, 25.0}, {{0.0, 1.0}}, {{-0.05, 0.05}}},
    };
    return table;
}

TEST(LayDashes, TheDashesMeetingASeenStretchAreLaidWhereTheWholeRangeLaysThem) {
    for (const Case& c : cases()) {
        DashLaying laying;
        const std::vector<DashSpan> seen = lay(c.range, c.pattern, c.seen, 1'000'000, &laying);
        // Every dash laid is one of the whole range's, bit for bit, in the same order. (The
        // range far along holds twenty million dashes: it is checked on its own below.)
        if (c.range.length < 1e6) {
            const std::vector<DashSpan> whole = lay(c.range, c.pattern, {kWholePath}, 1'000'000);
            std::size_t at = 0;
            for (const DashSpan& d : seen) {
                while (at < whole.size() && !same_span(whole[at], d)) ++at;
                EXPECT_LT(at, whole.size()) << c.name << ": a dash at " << d.start << " is not the whole range's";
            }
        }
        // The first and the last dash meeting the stretch are among them.
        for (const auto& [start, end] : c.meeting) {
            bool found = false;
            for (const DashSpan& d : seen) found = found || (std::abs(d.start - start) <= 1e-15 && std::abs(d.end - end) <= 1e-15);
            EXPECT_TRUE(found) << c.name << ": the dash [" << start << ", " << end << "] is missing";
        }
        // A handful of positions around each stretch are looked at, none of the others.
        EXPECT_LE(laying.examined, c.meeting.size() + 16) << c.name;
        EXPECT_FALSE(laying.cut_short) << c.name;
    }
}

TEST(LayDashes, AFarStretchLaysItsTwelveDashesAsTheWholeRangeWould) {
    const Case& c = cases()[1];
    const std::vector<DashSpan> spans = lay(c.range, c.pattern, c.seen, 1'000'000);
    std::size_t meeting = 0;
    for (const DashSpan& d : spans) {
        const double a = d.start * 2e9, b = d.end * 2e9;
        if (b >= 999999500.0 && a <= 1000000700.0) ++meeting;
    }
    EXPECT_EQ(meeting, 12u);
    // Laid from the start, the dashes from position 9999990 on are the same, bit for bit: the
    // whole range's loop run over the positions up to there and past the stretch.
    std::vector<DashSpan> whole;
    lay_dashes(c.range, c.pattern, std::vector<Stretch>{kWholePath}, 10'000'010, [&](const DashSpan& d) {
        if (d.start * 2e9 >= 999999000.0) whole.push_back(d);
        return true;
    });
    std::size_t at = 0;
    for (const DashSpan& d : spans) {
        while (at < whole.size() && !same_span(whole[at], d)) ++at;
        EXPECT_LT(at, whole.size()) << "a dash at " << d.start * 2e9 << " is not the whole range's";
    }
}

TEST(LayDashes, StretchesWithinOnePeriodLayEachDashOnce) {
    // Dashes [5, 15], [35, 45], ...: the three stretches all meet [35, 45].
    const std::vector<DashSpan> spans =
        lay({0.0, 1.0, 1000.0, 5.0}, {10.0, 30.0, 5.0}, {{36.0, 37.0}, {38.0, 39.0}, {40.0, 41.0}}, 1000);
    for (std::size_t i = 1; i < spans.size(); ++i) EXPECT_LT(spans[i - 1].start, spans[i].start);
    EXPECT_LE(spans.size(), 6u);
}

TEST(LayDashes, NoStretchLaysNothing) {
    DashLaying laying;
    EXPECT_TRUE(lay({0.0, 1.0, 1e9, 0.0}, {1.0, 2.0, 0.0}, {}, 1000, &laying).empty());
    EXPECT_EQ(laying.examined, 0u);
    // Stretches before and after the range.
    EXPECT_TRUE(lay({0.25, 0.5, 1000.0, 0.0}, {1.0, 2.0, 0.0}, {{0.0, 100.0}, {600.0, 700.0}}, 1000).empty());
}

TEST(LayDashes, TheBudgetCutsTheRangeShortAndSaysSo) {
    DashLaying laying;
    const std::vector<DashSpan> spans = lay({0.0, 1.0, 1000.0, 0.0}, {1.0, 2.0, 0.0}, {kWholePath}, 3, &laying);
    EXPECT_EQ(laying.examined, 3u);
    EXPECT_TRUE(laying.cut_short);
    // Positions -1, 0 and 1: dash -1 ends at 0 and keeps nothing.
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].kept_start, 0.0);
    EXPECT_EQ(spans[1].kept_start, 0.002);
    // A visit that stops the laying cuts it short too.
    const DashLaying stopped = lay_dashes({0.0, 1.0, 1000.0, 0.0}, {1.0, 2.0, 0.0}, std::vector<Stretch>{kWholePath},
                                          1000, [](const DashSpan&) { return false; });
    EXPECT_TRUE(stopped.cut_short);
    EXPECT_EQ(stopped.examined, 2u);
}

TEST(DashPositionsMeeting, CountsFromTheLastDashBeforeToTheFirstAfter) {
    // Dashes [5 + 30k, 15 + 30k]; [400, 450] is met by k = 13 and 14.
    const DashPositions p = dash_positions_meeting(400.0, 450.0, {0.0, 1.0, 1000.0, 5.0}, {10.0, 30.0, 5.0});
    EXPECT_LE(p.first, 13.0);
    EXPECT_GE(p.first, 11.0);
    EXPECT_GE(p.last, 14.0);
    EXPECT_LE(p.last, 16.0);
    // Never before the first position, never past the range's end.
    EXPECT_EQ(dash_positions_meeting(-HUGE_VAL, 10.0, {0.0, 1.0, 1000.0, 5.0}, {10.0, 30.0, 5.0}).first, -1.0);
    EXPECT_LE(dash_positions_meeting(0.0, HUGE_VAL, {0.0, 1.0, 1000.0, 5.0}, {10.0, 30.0, 5.0}).last, 35.0);
}

}  // namespace
}  // namespace renderer
