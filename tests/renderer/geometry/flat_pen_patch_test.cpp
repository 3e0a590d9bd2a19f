// The flat pen's patch primitives: the patch that covers the plane, and the dilated hull that
// covers one patch.
#include "flat_pen_patch.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "curve.hpp"
#include "flat_pen_output.hpp"

namespace {

using glm::dvec2;
using renderer::BilinearPatch;
using renderer::LineVertex;
using flat_pen_test::signed_area;
using flat_pen_test::triangle_area;

// ---- Records ------------------------------------------------------------------------

TEST(BigPatch, CoversThePlaneInOneColour) {
    const BilinearPatch p = renderer::big_patch(0.25f);
    EXPECT_EQ(p.c0, glm::vec2(-1e10f, -1e10f));
    EXPECT_EQ(p.c1, glm::vec2(0.0f, 2e10f));
    EXPECT_EQ(p.c2, glm::vec2(2e10f, 0.0f));
    EXPECT_EQ(p.c3, glm::vec2(0.0f, 0.0f));
    EXPECT_EQ(p.c4, -4e20f);
    EXPECT_EQ(p.c5, 0.0f);
    EXPECT_EQ(p.t0, 0.25f);
    EXPECT_EQ(p.t1, 0.25f);
    EXPECT_EQ(p.gradient_index, 0u);
    EXPECT_EQ(p.z_index, 0u);
}

// ---- Convex hull and dilation ------------------------------------------------------

struct HullCase {
    const char* name;
    dvec2 p00, p01, p10, p11;
    std::size_t vertices;  // 0: nothing emitted
    double area;           // of the dilated hull
};

// Area of a convex polygon (listed counter-clockwise) with every edge moved out by d and
// square-cut corners: A + perimeter·d + d²·Σ cot(α/2) over the interior angles α.
double grown_area(const std::vector<dvec2>& q, double d) {
    double area = 0.0, perimeter = 0.0, corners = 0.0;
    for (std::size_t i = 0; i < q.size(); ++i) {
        const dvec2 a = q[(i + q.size() - 1) % q.size()], b = q[i], c = q[(i + 1) % q.size()];
        area += 0.5 * renderer::wedge(b, c);
        perimeter += glm::length(c - b);
        const double interior = std::acos(glm::dot(glm::normalize(a - b), glm::normalize(c - b)));
        corners += 1.0 / std::tan(interior * 0.5);
    }
    return area + perimeter * d + d * d * corners;
}

TEST(TriangulateConvexHull, CoversTheDilatedHullOfTheCorners) {
    const double d = 0.1;
    const HullCase cases[] = {
        {"straight stretch", {0, -1}, {0, 1}, {2, -1}, {2, 1}, 6, 2.2 * 2.2},
        {"bow-tie at a corner", {0, -1}, {0, 1}, {-1, 0}, {1, 0}, 6, grown_area({{0, -1}, {1, 0}, {0, 1}, {-1, 0}}, d)},
        {"identical point-normals", {0, -1}, {0, 1}, {0, -1}, {0, 1}, 0, 0.0},
        {"end half-width 0", {0, -1}, {0, 1}, {2, 0}, {2, 0}, 3, grown_area({{0, -1}, {2, 0}, {0, 1}}, d)},
        {"start half-width 0", {0, 0}, {0, 0}, {2, -1}, {2, 1}, 3, grown_area({{0, 0}, {2, -1}, {2, 1}}, d)},
        {"four collinear corners", {0, 0}, {1, 0}, {2, 0}, {3, 0}, 0, 0.0},
        {"one point", {5, 5}, {5, 5}, {5, 5}, {5, 5}, 0, 0.0},
        {"a corner inside the others' triangle", {0, 0}, {4, 0}, {0, 4}, {1, 1}, 3, grown_area({{0, 0}, {4, 0}, {0, 4}}, d)},
    };
    for (const HullCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<LineVertex> v;
        const bool emitted = renderer::triangulate_convex_hull(c.p00, c.p01, c.p10, c.p11, 7, v);
        EXPECT_EQ(emitted, c.vertices != 0);
        ASSERT_EQ(v.size(), c.vertices);
        for (std::size_t i = 0; i + 2 < v.size(); i += 3) {
            EXPECT_GT(signed_area(dvec2(v[i].position), dvec2(v[i + 1].position), dvec2(v[i + 2].position)), 0.0);
        }
        for (const LineVertex& x : v) EXPECT_EQ(x.patch_index, 7u);
        if (c.vertices != 0) {
            EXPECT_NEAR(triangle_area(v), c.area, 1e-5) << "area";
        }
    }
}

TEST(TriangulateConvexHull, StraightStretchCoversItsBoxGrownByATenth) {
    std::vector<LineVertex> v;
    ASSERT_TRUE(renderer::triangulate_convex_hull({0, -1}, {0, 1}, {2, -1}, {2, 1}, 0, v));
    glm::vec2 lo(1e9f), hi(-1e9f);
    for (const LineVertex& x : v) {
        lo = glm::min(lo, x.position);
        hi = glm::max(hi, x.position);
    }
    EXPECT_NEAR(lo.x, -0.1f, 1e-6f);
    EXPECT_NEAR(lo.y, -1.1f, 1e-6f);
    EXPECT_NEAR(hi.x, 2.1f, 1e-6f);
    EXPECT_NEAR(hi.y, 1.1f, 1e-6f);
}

TEST(TriangulateConvexHull, CornersBeyondSinglePrecisionEmitNothing) {
    std::vector<LineVertex> v;
    EXPECT_FALSE(renderer::triangulate_convex_hull({0, -1e39}, {0, 1e39}, {2, -1e39}, {2, 1e39}, 0, v));
    EXPECT_TRUE(v.empty());
}

TEST(Dilate, MovesEveryEdgeOutwardsWithinTheLimit) {
    // Unit square: corners move diagonally by d·√2, so every edge moves by d.
    const auto square = renderer::dilate<4>({dvec2(0, 0), dvec2(1, 0), dvec2(1, 1), dvec2(0, 1)}, 0.1, 25.0);
    EXPECT_NEAR(square[0].x, -0.1, 1e-12);
    EXPECT_NEAR(square[0].y, -0.1, 1e-12);
    EXPECT_NEAR(square[2].x, 1.1, 1e-12);
    EXPECT_NEAR(square[2].y, 1.1, 1e-12);

    // A needle-sharp corner would shoot out by d/sin(θ/2); the limit holds it.
    const auto needle = renderer::dilate<3>({dvec2(0, 0), dvec2(1000, 0), dvec2(0, 0.01)}, 0.1, 25.0);
    EXPECT_NEAR(glm::length(needle[1] - dvec2(1000, 0)), 25.0, 1e-9);

    // A degenerate edge has no normal: its ends move 2·d along their other edge's normal.
    const auto folded = renderer::dilate<4>({dvec2(0, 0), dvec2(1, 0), dvec2(1, 0), dvec2(0, 1)}, 0.1, 25.0);
    EXPECT_NEAR(folded[1].x, 1.0, 1e-12);
    EXPECT_NEAR(folded[1].y, -0.2, 1e-12);
    EXPECT_NEAR(glm::length(folded[2] - dvec2(1, 0)), 0.2, 1e-12);
}

}  // namespace
