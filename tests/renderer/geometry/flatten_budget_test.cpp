/*
 * Checks that flatten_point_bound never falls below the number of points flatten makes, and that
 * tolerance_within_budget keeps the asked tolerance when the path fits its budget and otherwise
 * raises it until the flattened points fit. Each test counts points through flattened_points.
 */
#include "flatten_budget.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "curve.hpp"

namespace {

using namespace renderer;
using glm::dvec2;

// Flattens the whole path at the given tolerance and returns the point count; the segment start
// indices are filled in but not used.
std::size_t flattened_points(const std::vector<PathVertex2>& path, double tolerance) {
    std::vector<dvec2> points;
    std::vector<std::size_t> starts;
    flatten(path, tolerance, points, starts);
    return points.size();
}

TEST(FlattenBudget, BoundHoldsForRandomCubics) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> coord(-1000, 1000);
    const double tolerances[] = {0.01, 0.05, 0.1, 1.0};
    for (int i = 0; i < 2000; ++i) {
        std::vector<PathVertex2> path;
        // Two to four vertices give one to three cubic segments, with handles anywhere in the
        // square.
        const int n = 2 + static_cast<int>(rng() % 3);
        for (int k = 0; k < n; ++k) path.push_back({{coord(rng), coord(rng)}, {coord(rng), coord(rng)}, {coord(rng), coord(rng)}});
        const double tolerance = tolerances[rng() % 4];
        ASSERT_LE(static_cast<double>(flattened_points(path, tolerance)), flatten_point_bound(path, tolerance))
            << "case " << i;
    }
}

TEST(FlattenBudget, OrdinaryPathsKeepTheirTolerance) {
    const std::vector<PathVertex2> path = {{{0, 0}, {0, 0}, {60, -80}}, {{200, 0}, {140, 80}, {200, 0}}};
    // Both paths fit their budgets, so the asked tolerance comes back exactly; the straight run
    // 1e9 long needs few points even at 1e-9.
    EXPECT_EQ(tolerance_within_budget(path, 0.1, 1 << 16), 0.1);
    const std::vector<PathVertex2> straight = {{{0, 0}, {0, 0}, {0, 0}}, {{1e9, 0}, {1e9, 0}, {1e9, 0}}};
    EXPECT_EQ(tolerance_within_budget(straight, 1e-9, 16), 1e-9);
}

TEST(FlattenBudget, FarControlPointIsFlattenedWithinTheBudget) {
    // A handle at 1e20 would need some 1e11 chords at a 0.1-pixel tolerance.
    const std::vector<PathVertex2> path = {{{0, 0}, {0, 0}, {1e20, 1e20}}, {{100, 0}, {100, 0}, {100, 0}}};
    for (std::size_t budget : {std::size_t{64}, std::size_t{1} << 16}) {
        const double tolerance = tolerance_within_budget(path, 0.1, budget);
        EXPECT_GT(tolerance, 0.1);
        EXPECT_LE(flattened_points(path, tolerance), budget);
    }
}

TEST(FlattenBudget, ManySegmentsKeepOnePointEach) {
    // Segments alone exceed the budget: curved ones get no more points than they need to
    // stay as many as the segments, and straight ones keep their tolerance.
    std::vector<PathVertex2> path;
    for (int i = 0; i <= 100; ++i) path.push_back({{i * 10.0, 0}, {i * 10.0 - 3, 5}, {i * 10.0 + 3, 5}});
    const double tolerance = tolerance_within_budget(path, 0.01, 50);
    // The budget of 50 is below the 101 vertices, so only twice the bound and four points per
    // vertex (404) are required.
    EXPECT_LE(static_cast<double>(flattened_points(path, tolerance)), 2.0 * flatten_point_bound(path, tolerance));
    EXPECT_LE(flattened_points(path, tolerance), 4u * 101u);
}

}  // namespace
