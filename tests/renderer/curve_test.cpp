/*
 * Checks solve_quadratic on a table of coefficients, and that flatten turns a straight path into
 * just its two end points.
 */
#include "curve.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace renderer {
namespace {

TEST(SolveQuadratic, TableOfCases) {
    struct Case {
        double a, b, c;
        std::size_t count;
        double r0, r1;
    };
    // x² − 3x + 2 gives 1 and 2, x² − 2x + 1 gives 1 once, x² + 1 gives none, 2x − 1 gives 0.5,
    // and unused slots stay 0.
    const Case cases[] = {
        {0, 0, 0, 1, 0, 0},  {0, 2, -1, 1, 0.5, 0}, {1, 0, 1, 0, 0, 0},
        {1, -2, 1, 1, 1, 0}, {1, -3, 2, 2, 1, 2},
    };
    for (const Case& c : cases) {
        const QuadraticSolutions s = solve_quadratic(c.a, c.b, c.c);
        EXPECT_EQ(s.count, c.count) << c.a << " " << c.b << " " << c.c;
        EXPECT_EQ(s.roots[0], c.r0) << c.a << " " << c.b << " " << c.c;
        EXPECT_EQ(s.roots[1], c.r1) << c.a << " " << c.b << " " << c.c;
    }
}

TEST(FlattenPath, StraightSegmentGivesItsEnds) {
    // Both handles lie on the chord from (0,0) to (3,0).
    const std::vector<PathVertex2> path = {{{0, 0}, {0, 0}, {1, 0}}, {{3, 0}, {2, 0}, {3, 0}}};
    std::vector<glm::dvec2> points;
    std::vector<std::size_t> starts;
    flatten(path, 0.1, points, starts);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1], glm::dvec2(3, 0));
    EXPECT_EQ(starts, std::vector<std::size_t>{0});
}

}  // namespace
}  // namespace renderer
