// The small arc-length table against the whole one it stands for: every entry, every search
// and every cut the same, bit for bit, on ordinary and nasty paths.
#include "arc_lengths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "trim_paths.hpp"

namespace renderer {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

PathVertex2 corner(glm::dvec2 p) { return {p, p, p}; }
PathVertex3 corner3(glm::dvec3 p) { return {p, p, p}; }

struct Case {
    std::string name;
    std::vector<PathVertex2> path;
};

// Straight and curved segments, a cusp, segments of no length, a closed path that repeats its
// first vertex, coordinates whose squares overflow, and paths too short to measure.
std::vector<Case> cases() {
    return {
        {"straight", {corner({0, 0}), corner({100, 0}), corner({100, 50})}},
        {"curved", {{{0, 0}, {0, 0}, {30, 80}}, {{90, 10}, {60, -70}, {120, 40}}, {{200, 0}, {170, 30}, {200, 0}}}},
        {"cusp", {{{0, 0}, {0, 0}, {100, 100}}, {{100, 0}, {0, 100}, {100, 0}}}},
        {"no length between", {corner({5, 5}), corner({5, 5}), corner({5, 5}), corner({40, 5})}},
        {"closed", {corner({0, 0}), corner({25, 0}), corner({25, 25}), corner({0, 25}), corner({0, 0})}},
        {"overflowing squares", {corner({-1e200, 0}), corner({1e200, 3e199}), corner({1e200, -1e200})}},
        {"one vertex", {corner({1, 2})}},
        {"none", {}},
    };
}

// Entry i of the whole table, read from the small one: the segment's values, or the path's
// length for the last entry.
template <typename Vertex>
double entry(const ArcLengths& small, const std::vector<Vertex>& path, std::size_t i) {
    if (i + 1 == small.size()) return small.back();
    std::vector<double> values;
    small.segment_values(path, i / small.samples_per_segment(), values);
    return values[i % small.samples_per_segment()];
}

std::vector<double> whole_table(const std::vector<PathVertex2>& path) {
    std::vector<double> table;
    build_length_table(path, kSamplesPerSegment, table);
    return table;
}

TEST(ArcLengths, EveryEntryIsTheWholeTablesBitForBit) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<double> whole = whole_table(c.path);
        const ArcLengths small(c.path, kSamplesPerSegment);
        ASSERT_EQ(small.size(), whole.size());
        EXPECT_EQ(small.front(), whole.front());
        EXPECT_EQ(small.back(), whole.back());
        for (std::size_t i = 0; i < whole.size(); ++i) {
            ASSERT_EQ(entry(small, c.path, i), whole[i]) << "entry " << i;
        }
        std::vector<double> values;
        for (std::size_t k = 0; k + 1 < c.path.size(); ++k) {
            small.segment_values(c.path, k, values);
            ASSERT_EQ(values.size(), kSamplesPerSegment + 1);
            for (std::size_t j = 0; j <= kSamplesPerSegment; ++j) {
                ASSERT_EQ(values[j], whole[k * kSamplesPerSegment + j]) << "segment " << k << ", sample " << j;
            }
        }
    }
}

// Each of the table's own values, values between them, before its start and past its end:
// the searches land where std::upper_bound and std::lower_bound land on the whole table.
TEST(ArcLengths, SearchesFindWhatTheWholeTablesSearchesFind) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<double> whole = whole_table(c.path);
        const ArcLengths small(c.path, kSamplesPerSegment);
        std::vector<double> probes = {-1.0, -0.0, kInf, -kInf, whole.back() * 2.0};
        for (std::size_t i = 0; i < whole.size(); ++i) {
            probes.push_back(whole[i]);
            if (i + 1 < whole.size()) probes.push_back(0.5 * whole[i] + 0.5 * whole[i + 1]);
        }
        for (double a : probes) {
            const auto above = static_cast<std::size_t>(std::upper_bound(whole.begin(), whole.end(), a) - whole.begin());
            const auto least = static_cast<std::size_t>(std::lower_bound(whole.begin(), whole.end(), a) - whole.begin());
            const AttributeStep got_above = small.first_above(c.path, a);
            const AttributeStep got_least = small.first_at_least(c.path, a);
            ASSERT_EQ(got_above.index, above) << a;
            ASSERT_EQ(got_least.index, least) << a;
            if (above > 0) {
                ASSERT_EQ(got_above.before, whole[above - 1]) << a;
            }
            if (above < whole.size()) {
                ASSERT_EQ(got_above.at, whole[above]) << a;
            }
            if (least > 0) {
                ASSERT_EQ(got_least.before, whole[least - 1]) << a;
            }
            if (least < whole.size()) {
                ASSERT_EQ(got_least.at, whole[least]) << a;
            }
        }
    }
}

// Cut by the small table, a path gives the very vertices the whole table cuts.
TEST(ArcLengths, CutsAreTheWholeTablesCuts) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<double> whole = whole_table(c.path);
        const ArcLengths small(c.path, kSamplesPerSegment);
        const double length = whole.back();
        const double fractions[][2] = {{0, 1}, {0.25, 0.75}, {0.5, 0.5}, {0, 0.013}, {0.987, 1}, {0.3, 0.2}, {-1, 2}};
        for (const auto& f : fractions) {
            const double a = f[0] * length, b = f[1] * length;
            const auto want = trim_path_by_attribute(c.path, whole, kSamplesPerSegment, a, b);
            const auto got = trim_path_by_length(c.path, small, a, b);
            ASSERT_EQ(got.size(), want.size()) << f[0] << " to " << f[1];
            for (std::size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].point, want[i].point);
                EXPECT_EQ(got[i].in, want[i].in);
                EXPECT_EQ(got[i].out, want[i].out);
            }
        }
    }
}

TEST(ArcLengths, ThreeDimensionalPathsToo) {
    const std::vector<PathVertex3> path = {corner3({0, 0, 0}), {{10, 20, 30}, {0, 40, 0}, {10, 20, 60}},
                                           corner3({-5, 0, 100})};
    std::vector<double> whole;
    build_length_table(path, kSamplesPerSegment, whole);
    const ArcLengths small(path, kSamplesPerSegment);
    ASSERT_EQ(small.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) ASSERT_EQ(entry(small, path, i), whole[i]) << i;
}

}  // namespace
}  // namespace renderer
