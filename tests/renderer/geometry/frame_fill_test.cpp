#include "frame_fill.hpp"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <limits>


namespace renderer {
namespace {

const ScreenArea kOutput{0, 0, 100, 100};

StrokeGeometry round_triangles(const std::vector<glm::vec2>& corners) {
    StrokeGeometry g;
    for (const glm::vec2& p : corners) {
        CircleVertex v;
        v.position = p;
        g.indices.push_back(static_cast<uint32_t>(g.circle_vertices.size()));
        g.circle_vertices.push_back(v);
    }
    return g;
}

// Covered pixels of single round-pen triangles, worked by hand.
TEST(FrameFill, TrianglesCountTheirAreaInsideTheOutput) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<glm::vec2> corners;
        ScreenArea output;
        double fill;
    };
    const Case cases[] = {
        {"inside", {{0, 0}, {10, 0}, {0, 10}}, kOutput, 50},
        {"either winding", {{0, 0}, {0, 10}, {10, 0}}, kOutput, 50},
        {"outside", {{-30, 0}, {-20, 0}, {-30, 10}}, kOutput, 0},
        {"beyond the far corner", {{100, 100}, {120, 100}, {100, 120}}, kOutput, 0},
        // Its hypotenuse x + y = 1000 passes far beyond the output: all of it is covered.
        {"covering the output", {{0, 0}, {1000, 0}, {0, 1000}}, kOutput, 10000},
        // Half of the triangle with corners (-10, 0), (10, 0), (0, 10) lies left of x = 0.
        {"cut by an edge", {{-10, 0}, {10, 0}, {0, 10}}, kOutput, 50},
        // The output from (50, 50) to (150, 150) is cut in half by the hypotenuse x + y = 200.
        {"origin moved", {{0, 0}, {200, 0}, {0, 200}}, ScreenArea{50, 50, 100, 100}, 5000},
        {"degenerate", {{0, 0}, {10, 10}, {20, 20}}, kOutput, 0},
        {"not finite", {{0, 0}, {nan, 0}, {0, 10}}, kOutput, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(frame_fill(round_triangles(c.corners), PenShape::Round, glm::dmat4(1.0), c.output), c.fill, 1e-6);
    }
}

// Stacked triangles are each paid for: the fill is a sum, not the union.
TEST(FrameFill, StackedTrianglesAddUp) {
    StrokeGeometry g = round_triangles({{0, 0}, {10, 0}, {0, 10}});
    for (int i = 0; i < 999; ++i) g.indices.insert(g.indices.end(), {0, 1, 2});
    EXPECT_NEAR(frame_fill(g, PenShape::Round, glm::dmat4(1.0), kOutput), 50000, 1e-6);
}

// The flat pen's unindexed triangles: a 10 x 20 rectangle as two triangles.
TEST(FrameFill, FlatPenTriangles) {
    StrokeGeometry g;
    for (const glm::vec2& p : {glm::vec2{5, 5}, glm::vec2{15, 5}, glm::vec2{15, 25}, glm::vec2{5, 5},
                               glm::vec2{15, 25}, glm::vec2{5, 25}}) {
        g.line_vertices.push_back({p, 0});
    }
    EXPECT_NEAR(frame_fill(g, PenShape::Flat, glm::dmat4(1.0), kOutput), 200, 1e-6);
}

// The sphere pen's points are projected; what lies behind the viewer is cut off.
TEST(FrameFill, SpherePenTrianglesAreProjected) {
    auto sphere_triangle = [](const std::vector<glm::vec3>& corners) {
        StrokeGeometry g;
        for (const glm::vec3& p : corners) {
            SphereVertex v;
            v.position = p;
            g.indices.push_back(static_cast<uint32_t>(g.sphere_vertices.size()));
            g.sphere_vertices.push_back(v);
        }
        return g;
    };
    // w = z: a point at depth z is seen at (x / z, y / z).
    glm::dmat4 perspective(1.0);
    perspective[2][3] = 1.0;
    perspective[3][3] = 0.0;
    struct Case {
        const char* name;
        std::vector<glm::vec3> corners;
        glm::dmat4 path_to_screen;
        double fill;
    };
    const Case cases[] = {
        {"identity", {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, glm::dmat4(1.0), 50},
        {"scaled twice", {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, glm::scale(glm::dmat4(1.0), glm::dvec3(2.0)), 200},
        // At depth 2 the triangle (0, 0), (40, 0), (0, 40) is seen half as large.
        {"at depth 2", {{0, 0, 2}, {40, 0, 2}, {0, 40, 2}}, perspective, 200},
        {"behind the viewer", {{0, 0, -2}, {40, 0, -2}, {0, 40, -2}}, perspective, 0},
        // One corner behind the viewer: what is left in front reaches to infinity along the
        // edges towards it and here covers the whole output.
        {"reaching behind", {{1, 1, 1}, {100, 1, 0.01f}, {1, 1, -1}}, perspective, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double fill = frame_fill(sphere_triangle(c.corners), PenShape::Sphere, c.path_to_screen, kOutput);
        if (c.fill >= 0) {
            EXPECT_NEAR(fill, c.fill, 1e-6);
        } else {
            EXPECT_TRUE(std::isfinite(fill));
            EXPECT_GE(fill, 0.0);
            EXPECT_LE(fill, 10000.0 + 1e-6);
        }
    }
}

TEST(FrameFill, BudgetGrowsWithLargeOutputs) {
    EXPECT_EQ(frame_fill_budget({0, 0, 1920, 1080}), kFrameFillBudget);
    EXPECT_EQ(frame_fill_budget({0, 0, 16384, 8192}), kFrameFillPerPixel * 16384.0 * 8192.0);
}

TEST(FrameFill, RefusalNamesTheFillAndWhatToChange) {
    const ScreenArea output{0, 0, 1000, 1000};
    EXPECT_FALSE(fill_refusal(100e6, output, 100e6));
    EXPECT_FALSE(fill_refusal(0, output, 100e6));
    const auto message = fill_refusal(250e6, output, 100e6);
    ASSERT_TRUE(message);
    EXPECT_EQ(*message,
              "the strokes cover 250 million pixels, each pixel about 250 times over, past the 100 million a frame "
              "may draw; draw narrower strokes, fewer or shorter paths, or longer dashes and gaps");
}

}  // namespace
}  // namespace renderer
