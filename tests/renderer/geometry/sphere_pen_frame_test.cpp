#include "sphere_pen_frame.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "frame_geometry_budget.hpp"
#include "icosphere.hpp"
#include "sphere_pen.hpp"

namespace renderer {
namespace {

constexpr double kLength = 400.0;
constexpr double kWidth = 16.0;
constexpr double kRadius = kWidth / 2;

PathVertex2 corner(double x, double y) {
    PathVertex2 v;
    v.point = v.in = v.out = {x, y};
    return v;
}

// Path space seen orthographically, one pixel per path unit in x and y, the depth within range.
glm::dmat4 orthographic() {
    glm::dmat4 m(1.0);
    m[2][2] = 0.001;
    m[3][2] = 0.5;
    return m;
}

// A straight sphere-pen line along x from 0 to kLength, kWidth wide, through `count` evenly
// spaced vertices, each of which gets a ball. The path tolerance is given in path units: the
// frame divides its tolerance by the screen scale, sqrt(2) for this view.
PreRenderData sphere_line(size_t count, double path_tolerance) {
    PreRenderData data;
    data.pen_shape = PenShape::Sphere;
    data.thickness_graph = {corner(0, 1), corner(1, 1)};
    data.path_configs = {{kWidth, 0}};
    data.path_to_screen = orthographic();
    data.path_tolerance = path_tolerance * std::sqrt(2.0);
    data.width_tolerance = 0.01;
    TrimmedPath3 piece;
    for (size_t i = 0; i < count; ++i) {
        const glm::dvec3 p(kLength * static_cast<double>(i) / static_cast<double>(count - 1), 0.0, 0.0);
        piece.vertices.push_back({p, p, p});
    }
    piece.width_end = piece.gradient_end = 1.0;
    data.trimmed_paths_3d = {piece};
    return data;
}

BudgetedGeometry assemble(const PreRenderData& data, const GeometryBudget& budget = kFrameGeometryBudget) {
    Timer timer;
    return assemble_within_budget(data, 480, 270, timer, {budget, std::nullopt, nullptr});
}

// How far the drawn line reaches above its path (towards -y, up on the screen) and below it,
// across the columns kProbes away from the balls at its ends (the farthest over them), and
// where its leftmost and rightmost points lie: in this view a triangle covers, in a column,
// the span between the points where its edges cross it.
constexpr double kProbes[] = {101.3, 200.7, 299.1};
struct Thickness {
    double above = -INFINITY;
    double below = -INFINITY;
    double left = INFINITY;
    double right = -INFINITY;
};
Thickness thickness(const StrokeGeometry& g) {
    Thickness t;
    for (const SphereVertex& v : g.sphere_vertices) {
        t.left = std::min(t.left, double(v.position.x));
        t.right = std::max(t.right, double(v.position.x));
    }
    for (size_t i = 0; i + 2 < g.indices.size(); i += 3) {
        for (int e = 0; e < 3; ++e) {
            const glm::dvec3 a(g.sphere_vertices[g.indices[i + e]].position);
            const glm::dvec3 b(g.sphere_vertices[g.indices[i + (e + 1) % 3]].position);
            for (double x : kProbes) {
                if ((a.x - x) * (b.x - x) > 0.0 || a.x == b.x) continue;
                const double y = a.y + (x - a.x) / (b.x - a.x) * (b.y - a.y);
                t.above = std::max(t.above, -y);
                t.below = std::max(t.below, y);
            }
        }
    }
    return t;
}

// A frame budget that only vertices can pass.
GeometryBudget vertex_budget(uint64_t vertices) {
    return {vertices, uint64_t{1} << 32, uint64_t{1} << 32, uint64_t{1} << 40};
}

// Whether the drawn line runs from end to end, balls included, and reaches the radius on
// both sides, each within the tolerance.
void expect_line_within(const Thickness& t, double tolerance) {
    EXPECT_NEAR(t.left, -kRadius, tolerance);
    EXPECT_NEAR(t.right, kLength + kRadius, tolerance);
    EXPECT_NEAR(t.above, kRadius, tolerance);
    EXPECT_NEAR(t.below, kRadius, tolerance);
}

// A path of 58,500 vertices, within the frame's budget at its tolerance, is drawn as asked,
// as the same path in two vertices is: a ball at every vertex, from end to end, as thick as
// the stroke within the tolerance. Each piece once had a vertex budget of its own, a quarter
// of the frame's; the balls of this path alone passed it, the piece was planned empty and
// the frame drawn empty, with no message.
TEST(SpherePenFrame, LongPathWithinTheFramesBudgetIsDrawnWhole) {
    const double tolerance = 1.15;
    for (size_t count : {size_t{2}, size_t{58'500}}) {
        SCOPED_TRACE(count);
        const BudgetedGeometry b = assemble(sphere_line(count, tolerance));
        ASSERT_FALSE(b.refusal) << *b.refusal;
        EXPECT_FALSE(b.notice) << *b.notice;
        EXPECT_GE(b.geometry.sphere_vertices.size(), count * icosphere_vertex_count(1));
        if (count > 2) {
            EXPECT_GT(b.geometry.sphere_vertices.size(), kMaxVerticesPerPiece);
        }
        expect_line_within(thickness(b.geometry), tolerance);
    }
}

// The drawn thickness is the same for a line of few and of many vertices: within the
// tolerance of the stroke's radius on both sides, as the rings and balls are made. Pieces
// once had a vertex budget of their own, a quarter of the frame's, and made room in it with
// coarser balls and thinner rings than the tolerance asks: here balls wider than the
// tolerance allows from some 800 vertices on, and from 50,000 vertices on at the default
// tolerance rings of 4 and then 3 vertices, which widened a 16-pixel line by 2 pixels on
// one side.
TEST(SpherePenFrame, LineThicknessIsTheSameForFewAndManyVertices) {
    const double tolerance = 0.01;
    for (size_t count : {size_t{2}, size_t{40}, size_t{1000}}) {
        SCOPED_TRACE(count);
        const BudgetedGeometry b = assemble(sphere_line(count, tolerance));
        ASSERT_FALSE(b.refusal) << *b.refusal;
        EXPECT_FALSE(b.notice) << *b.notice;
        expect_line_within(thickness(b.geometry), tolerance);
    }
}

// A path whose geometry at the asked tolerances passes the frame's budget is left out of the
// frame at first, not drawn thinned: the frame is coarsened as a whole, and the user is told.
// It is drawn whole, within the raised tolerance.
TEST(SpherePenFrame, LongPathPastTheBudgetIsCoarsenedInWordsNotLeftEmpty) {
    const double tolerance = 0.1;
    const size_t count = 1000;
    const GeometryBudget budget = vertex_budget(30'000);
    const PreRenderData long_line = sphere_line(count, tolerance);
    ASSERT_TRUE(exceeded_quantity(geometry_size(assemble(long_line, vertex_budget(uint64_t{1} << 40)).geometry),
                                  budget));
    const BudgetedGeometry b = assemble(long_line, budget);
    ASSERT_FALSE(b.refusal) << *b.refusal;
    ASSERT_TRUE(b.notice);
    EXPECT_GT(b.tolerance_scale, 1.0);
    EXPECT_NE(b.notice->find("raised " + std::to_string(static_cast<int>(b.tolerance_scale)) + " times"),
              std::string::npos)
        << *b.notice;
    EXPECT_EQ(b.geometry.left_out_vertices, 0u);
    EXPECT_FALSE(exceeded_quantity(geometry_size(b.geometry), budget));
    // A ball at every vertex, each at least the coarsest icosphere.
    EXPECT_GE(b.geometry.sphere_vertices.size(), count * icosphere_vertex_count(1));

    expect_line_within(thickness(b.geometry), tolerance * b.tolerance_scale);
}

}  // namespace
}  // namespace renderer
