// Where a path's strokes can reach the output, against the geometry itself: every point of the
// path from which a stroke reaches the window lies in a seen stretch, and a long path that
// crosses a small window is seen only around it.
#include "seen_stretches.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "path_attribute.hpp"
#include "path_budget.hpp"
#include "trim_paths.hpp"

namespace renderer {
namespace {

// The straight path from a to b with its handles at thirds: it runs at one speed, so the
// length at parameter t is t times the distance.
template <typename Vec>
auto even_line(Vec a, Vec b) {
    using Vertex = std::conditional_t<std::is_same_v<Vec, glm::dvec2>, PathVertex2, PathVertex3>;
    const Vec third = (b - a) / 3.0;
    return std::vector<Vertex>{{a, a, a + third}, {b, b - third, b}};
}

// The whole table, which the tests read as the reference for where each sample lies.
template <typename Vertex>
std::vector<double> lengths_of(const std::vector<Vertex>& path) {
    std::vector<double> table;
    build_length_table(path, kSamplesPerSegment, table);
    return table;
}

// The table as the trimming keeps it, which the sight tests read.
template <typename Vertex>
ArcLengths arc_lengths_of(const std::vector<Vertex>& path) {
    return ArcLengths(path, kSamplesPerSegment);
}

bool covered(const std::vector<Stretch>& stretches, double length) {
    for (const Stretch& s : stretches)
        if (s.start <= length && length <= s.end) return true;
    return false;
}

double total(const std::vector<Stretch>& stretches) {
    double sum = 0.0;
    for (const Stretch& s : stretches) sum += s.end - s.start;
    return sum;
}

const ScreenWindow kWindow{{0.0, 0.0}, {160.0, 90.0}};

TEST(SeenStretches, ALongLineIsSeenOnlyWhereItCrossesTheWindow) {
    const auto path = even_line(glm::dvec2(-1e9, 45), glm::dvec2(1e9, 45));
    SightBudget sight{kWindow};
    const std::vector<Stretch> seen = seen_stretches(path, arc_lengths_of(path), 10.0, sight);
    // The point at x is 1e9 + x along; strokes reach 10 from it.
    for (double x = -10.0; x <= 170.0; x += 0.5) EXPECT_TRUE(covered(seen, 1e9 + x)) << x;
    EXPECT_LT(total(seen), 2000.0);
    EXPECT_FALSE(covered(seen, 0.0));
    EXPECT_FALSE(covered(seen, 2e9));
}

// A line from beside the window to far past what a frame's geometry holds (a shape scaled a
// billion times over): halved past the usual depth, it is seen only near the window, so that a
// path cut to its stretches ends where its geometry can still be held.
TEST(SeenStretches, AFarLineIsSeenOnlyNearTheWindow) {
    for (const double far : {1e20, 1e100, 1e250}) {
        SCOPED_TRACE(far);
        const auto path = even_line(glm::dvec2(0, 45), glm::dvec2(far, 45));
        SightBudget sight{kWindow};
        const std::vector<Stretch> seen = seen_stretches(path, arc_lengths_of(path), 10.0, sight);
        for (double x = 0.0; x <= 170.0; x += 0.5) EXPECT_TRUE(covered(seen, x)) << x;
        ASSERT_FALSE(seen.empty());
        EXPECT_LT(seen.back().end, kHeldMagnitude);
    }
}

TEST(SeenStretches, APathBesideTheWindowIsSeenOnlyWithinItsReach) {
    struct Case {
        std::string name;
        double y;
        double reach;
        bool seen;
    };
    const Case cases[] = {
        {"inside", 45.0, 0.0, true},
        {"within the reach below", 99.0, 10.0, true},
        {"beyond the reach and margin below", 90.0 + 10.0 + kSightMarginPixels + 1.0, 10.0, false},
        {"far above", -1e6, 10.0, false},
    };
    for (const Case& c : cases) {
        const auto path = even_line(glm::dvec2(-500, c.y), glm::dvec2(700, c.y));
        SightBudget sight{kWindow};
        const std::vector<Stretch> seen = seen_stretches(path, arc_lengths_of(path), c.reach, sight);
        EXPECT_EQ(!seen.empty(), c.seen) << c.name;
        if (c.seen) {
            // Where it is seen, the part over the window is.
            for (double x = 0.0; x <= 160.0; x += 8.0) EXPECT_TRUE(covered(seen, 500.0 + x)) << c.name << " " << x;
        }
    }
}

TEST(SeenStretches, EveryPointThatReachesTheWindowIsSeen) {
    // A curve that leaves the window, loops far off and comes back.
    const std::vector<PathVertex2> path = {
        {{-50, 45}, {-50, 45}, {300, -4000}},
        {{80, 40}, {5000, 3000}, {-3000, -200}},
        {{90, 2000}, {90, 1500}, {90, 2000}},
    };
    const std::vector<double> lengths = lengths_of(path);
    SightBudget sight{kWindow};
    const double reach = 6.0;
    const std::vector<Stretch> seen = seen_stretches(path, arc_lengths_of(path), reach, sight);
    // The table's own points: sample j of segment k is at length lengths[100 k + j].
    std::size_t i = 0;
    sample_path(path, kSamplesPerSegment, [&](const glm::dvec2& p) {
        ++i;
        const bool reaches = p.x >= kWindow.min.x - reach && p.x <= kWindow.max.x + reach &&
                             p.y >= kWindow.min.y - reach && p.y <= kWindow.max.y + reach;
        if (reaches) {
            EXPECT_TRUE(covered(seen, lengths[i])) << "sample " << i << " at " << p.x << ", " << p.y;
        }
    });
    EXPECT_LT(total(seen), lengths.back());
}

// A camera at the origin looking along +z: a point (x, y, z) lands at
// (80 + 100 x / z, 45 + 100 y / z), behind the camera for z < 0.
glm::dmat4 camera() {
    glm::dmat4 m(0.0);
    m[0][0] = 100.0;
    m[1][1] = 100.0;
    m[2][0] = 80.0;
    m[2][1] = 45.0;
    m[2][2] = 1.0;
    m[2][3] = 1.0;
    return m;
}

TEST(SeenStretches, ThroughACameraEveryPointInFrontThatLandsInTheWindowIsSeen) {
    struct Case {
        std::string name;
        glm::dvec3 a, b;
        bool mostly_unseen;
    };
    const Case cases[] = {
        // 10 in front, a billion long: only around x = 0 does it land in the window.
        {"long line in front", {-1e9, 0, 10}, {1e9, 0, 10}, true},
        // Through the camera's plane: around z = 0 nothing can be told, so it is seen.
        {"through the camera's plane", {0.3, 0.1, -50}, {0.3, 0.1, 50}, false},
        // Wholly behind the camera.
        {"behind", {-1e6, 0, -10}, {1e6, 0, -10}, true},
    };
    const glm::dmat4 m = camera();
    for (const Case& c : cases) {
        const auto path = even_line(c.a, c.b);
        const std::vector<double> lengths = lengths_of(path);
        SightBudget sight{kWindow};
        const std::vector<Stretch> seen = seen_stretches(path, arc_lengths_of(path), 0.01, m, sight);
        std::size_t i = 0;
        sample_path(path, kSamplesPerSegment, [&](const glm::dvec3& p) {
            ++i;
            const glm::dvec4 s = m * glm::dvec4(p, 1.0);
            if (!(s.w > 0.0)) return;
            const glm::dvec2 q(s.x / s.w, s.y / s.w);
            if (q.x >= 0 && q.x <= 160 && q.y >= 0 && q.y <= 90) {
                EXPECT_TRUE(covered(seen, lengths[i])) << c.name << ": sample " << i;
            }
        });
        if (c.mostly_unseen) {
            EXPECT_LT(total(seen), 1e-3 * lengths.back()) << c.name;
        }
    }
}

TEST(SeenStretches, ASpentBudgetSeesEverything) {
    const auto path = even_line(glm::dvec2(-1e9, 45), glm::dvec2(1e9, 45));
    SightBudget sight{kWindow};
    sight.boxes_left = 0;
    const std::vector<Stretch> seen = seen_stretches(path, arc_lengths_of(path), 10.0, sight);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_LE(seen[0].start, 0.0);
    EXPECT_GE(seen[0].end, 2e9);
}

}  // namespace
}  // namespace renderer
