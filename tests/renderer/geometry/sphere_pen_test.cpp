#include "sphere_pen.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <set>

#include "curve.hpp"
#include "icosphere.hpp"
#include "stroke_corpus.hpp"

namespace {

using glm::dvec2;
using glm::dvec3;
using renderer::SphereVertex;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Geometry {
    std::vector<SphereVertex> vertices;
    std::vector<uint32_t> indices;
    size_t triangles() const { return indices.size() / 3; }
};

size_t ball_vertices(size_t level) { return renderer::icospheres[level - 1].vertex_count; }
size_t ball_triangles(size_t level) { return renderer::icospheres[level - 1].index_count / 3; }

// A path through the points with straight segments (handles on the end points).
renderer::TrimmedPath3 straight_piece(const std::vector<dvec3>& points, double gradient_start = 0.0,
                                      double gradient_end = 1.0) {
    renderer::TrimmedPath3 piece;
    for (const dvec3& p : points) piece.vertices.push_back({p, p, p});
    piece.width_start = 0.0;
    piece.width_end = 1.0;
    piece.gradient_start = gradient_start;
    piece.gradient_end = gradient_end;
    return piece;
}

// A width profile through (x, radius) points with straight segments.
std::vector<renderer::PathVertex2> profile(const std::vector<dvec2>& points) {
    std::vector<renderer::PathVertex2> out;
    for (const dvec2& p : points) out.push_back({p, p, p});
    return out;
}

Geometry sweep(const renderer::TrimmedPath3& piece, const std::vector<renderer::PathVertex2>& widths,
               double tolerance, double width_tolerance = 0.01) {
    Geometry g;
    renderer::triangulate_sphere(piece, widths, {tolerance, width_tolerance}, g.vertices, g.indices);
    return g;
}

// Whatever the input, the output is whole triangles of finite vertices addressed in range.
void expect_well_formed(const Geometry& g) {
    ASSERT_EQ(g.indices.size() % 3, 0u);
    // Plain loops with one assertion each: these lists run to millions of entries.
    size_t out_of_range = 0;
    for (uint32_t i : g.indices) out_of_range += (i >= g.vertices.size()) ? 1 : 0;
    EXPECT_EQ(out_of_range, 0u);
    size_t bad = 0;
    for (const SphereVertex& v : g.vertices) {
        const bool finite = std::isfinite(v.position.x) && std::isfinite(v.position.y) &&
                            std::isfinite(v.position.z) && std::isfinite(v.t);
        bad += (finite && v.gradient_index == 0) ? 0 : 1;
    }
    EXPECT_EQ(bad, 0u) << "vertices not finite or with a gradient index";
}

// Balls and tubes of one piece share a fixed vertex budget, whatever the piece.
size_t vertex_bound(size_t, size_t) { return renderer::kMaxVerticesPerPiece; }

size_t ring(double radius, double tolerance) { return renderer::sphere_ring_size(radius, tolerance); }

TEST(SphereLevel, Table) {
    struct Case {
        double radius, tolerance;
        size_t level;
    };
    const double e1 = 0.14935176f, e2 = 0.038060855f, e5 = 0.00041807123f;
    const Case cases[] = {
        {1.0, e1 / 2, 1},       {1.0, e1 / 2 * 0.999, 2}, {1.0, e2 / 2, 2},  {1.0, e5 / 2, 5},
        {1.0, e5 / 2 * 0.9, 5}, {1.0, 0.0, 5},            {0.0, 0.0, 1},     {0.0, 1.0, 1},
        {0.0, -1.0, 1},         {0.0, kNaN, 1},           {1.0, -1.0, 5},    {1.0, kNaN, 5},
        {10.0, 0.01, 4},        {1e9, 0.1, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(renderer::sphere_level(c.radius, c.tolerance), c.level) << c.radius << " " << c.tolerance;
    }
}

TEST(SphereRingSize, Table) {
    struct Case {
        double radius, tolerance;
        size_t size;
    };
    const Case cases[] = {
        {0.0, 0.1, 3},
        {0.0, 0.0, 3},
        {0.0, kNaN, 3},
        {1.0, 1.0, 3},
        {10.0, 0.1, static_cast<size_t>(std::ceil(std::numbers::pi / std::acos(9.9 / 10.1)))},
        {1.0, 0.0, renderer::kMaxRingSize},
        {1.0, -1.0, renderer::kMaxRingSize},
        {1.0, kNaN, renderer::kMaxRingSize},
        {1e30, 1e-30, renderer::kMaxRingSize},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ring(c.radius, c.tolerance), c.size) << c.radius << " " << c.tolerance;
    }
    EXPECT_EQ(ring(10.0, 0.1), 16u);
}

TEST(FitsU32Indices, Table) {
    constexpr uint64_t kAll = uint64_t{1} << 32;
    struct Case {
        uint64_t base, count;
        bool fits;
    };
    const Case cases[] = {
        {0, kAll, true},          {1, kAll, false},     {kAll, 0, true},       {kAll - 1, 1, true},
        {kAll - 1, 2, false},     {kAll + 1, 0, false}, {UINT64_MAX, 1, false}, {5, UINT64_MAX, false},
    };
    for (const Case& c : cases) EXPECT_EQ(renderer::fits_u32_indices(c.base, c.count), c.fits) << c.base << " " << c.count;
}

// The walk visits samples of both lists in order of distance, the path point first on a
// tie, interpolating the radius at path points and the position at profile points, and
// reports each interior vertex right after its sample.
TEST(Merge, VisitsBothListsInOrderOfDistance) {
    const std::vector<dvec2> points = {{0, 0}, {2, 0}, {4, 0}, {4, 3}};
    const std::vector<size_t> starts = {0, 2};  // vertex 1 is points[2]
    const std::vector<dvec2> widths = {{0, 1}, {1, 3}, {4, 5}, {7, 1}};
    struct Visit {
        char kind;
        dvec2 position;
        double radius, distance;
    };
    std::vector<Visit> visits;
    renderer::merge(
        points, starts, widths, [&](dvec2 p, double r, double d) { visits.push_back({'s', p, r, d}); },
        [&](dvec2 p, double r, double d) { visits.push_back({'v', p, r, d}); });
    const Visit expected[] = {
        {'s', {1, 0}, 3, 1},           // profile point at 1
        {'s', {2, 0}, 3 + 2.0 / 3, 2}, // path point, radius between 3 and 5
        {'s', {4, 0}, 5, 4},           // path point and profile point tie: path first
        {'v', {4, 0}, 5, 4},           // ... it is vertex 1
        {'s', {4, 0}, 5, 4},           // then the profile point, on it
        {'s', {4, 3}, 1, 7},           // last path point, radius of the last profile point
        {'s', {4, 3}, 1, 7},           // last profile point lies on the last path point
    };
    ASSERT_EQ(visits.size(), std::size(expected));
    for (size_t i = 0; i < visits.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(visits[i].kind, expected[i].kind);
        EXPECT_NEAR(visits[i].position.x, expected[i].position.x, 1e-12);
        EXPECT_NEAR(visits[i].position.y, expected[i].position.y, 1e-12);
        EXPECT_NEAR(visits[i].radius, expected[i].radius, 1e-12);
        EXPECT_NEAR(visits[i].distance, expected[i].distance, 1e-12);
    }
}

TEST(TriangulateSphereAtPoint, BallAroundItsCentre) {
    struct Case {
        double radius, tolerance;
    };
    const Case cases[] = {{1.0, 0.1}, {1.0, 0.01}, {5.0, 0.0}, {0.25, 0.2}, {0.0, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.radius << " " << c.tolerance);
        const size_t level = renderer::sphere_level(c.radius, c.tolerance);
        const renderer::Icosphere& mesh = renderer::icospheres[level - 1];
        Geometry g;
        g.vertices.resize(7);  // earlier geometry: indices must be offset past it
        const dvec3 centre(3, -2, 1);
        renderer::triangulate_sphere_at_point(centre, c.radius, 0.25f, c.tolerance, g.vertices, g.indices);
        ASSERT_EQ(g.vertices.size(), 7 + mesh.vertex_count);
        ASSERT_EQ(g.indices.size(), mesh.index_count);
        for (size_t i = 0; i < mesh.index_count; ++i) EXPECT_EQ(g.indices[i], mesh.indices[i] + 7);
        // Vertices outside the sphere and the tightest edge midpoints inside, by the same amount.
        const double scale = 2.0 / (2.0 - mesh.error);
        double outermost_mid = 0.0;
        for (size_t t = 0; t < g.indices.size(); t += 3) {
            for (int k = 0; k < 3; ++k) {
                const glm::vec3 a = g.vertices[g.indices[t + k]].position;
                const glm::vec3 b = g.vertices[g.indices[t + (k + 1) % 3]].position;
                outermost_mid = std::max(outermost_mid, glm::distance(dvec3(0.5f * (a + b)), centre));
            }
        }
        for (size_t v = 7; v < g.vertices.size(); ++v) {
            EXPECT_NEAR(glm::distance(dvec3(g.vertices[v].position), centre), c.radius * scale, 1e-5);
            EXPECT_EQ(g.vertices[v].t, 0.25f);
            EXPECT_EQ(g.vertices[v].gradient_index, 0u);
        }
        EXPECT_NEAR(c.radius * scale - c.radius, c.radius - outermost_mid, 2e-5 * c.radius + 1e-6);
    }
}

TEST(TriangulateSphereAtPoint, UnusableBallsAppendNothing) {
    struct Case {
        const char* name;
        dvec3 centre;
        double radius;
        float t;
    };
    const Case cases[] = {
        {"NaN centre", {kNaN, 0, 0}, 1.0, 0.0f},
        {"infinite centre", {0, kInf, 0}, 1.0, 0.0f},
        {"centre beyond single precision", {0, 0, 1e39}, 1.0, 0.0f},
        {"NaN radius", {0, 0, 0}, kNaN, 0.0f},
        {"infinite radius", {0, 0, 0}, kInf, 0.0f},
        {"radius beyond single precision", {0, 0, 0}, 1e39, 0.0f},
        {"radius overflowing once enlarged", {0, 0, 0}, 3.4028e38, 0.0f},
        {"edge of single precision", {3.4e38, 0, 0}, 1e38, 0.0f},
        {"NaN gradient coordinate", {0, 0, 0}, 1.0, std::numeric_limits<float>::quiet_NaN()},
    };
    for (const Case& c : cases) {
        Geometry g;
        renderer::triangulate_sphere_at_point(c.centre, c.radius, c.t, 0.1, g.vertices, g.indices);
        EXPECT_TRUE(g.vertices.empty()) << c.name;
        EXPECT_TRUE(g.indices.empty()) << c.name;
    }
}

// Balls near the end of single precision, where the centre and the radius together leave no
// room to spare: a ball whose every vertex fits is drawn whole, one whose far side would
// overflow is left out. Largest vertex x = centre + radius · 2 / (2 − error) · 0.894 at least
// (the level-1 corner nearest +x), against FLT_MAX = 3.4028e38.
TEST(TriangulateSphereAtPoint, BallsAtTheEdgeOfSinglePrecision) {
    struct Case {
        double centre_x;
        double radius;
        bool drawn;
    };
    const Case cases[] = {
        {3.0e38, 1.0e37, true},    // reaches at most 3.0e38 + 1.08e37
        {3.3e38, 5.0e36, true},    // at most 3.3e38 + 5.4e36
        {-3.3e38, 5.0e36, true},   // the same on the negative side
        {3.0e38, 5.0e37, false},   // at least 3.0e38 + 4.5e37
        {-3.0e38, 5.0e37, false},  // the same on the negative side
        {3.4e38, 1.0e36, false},   // at least 3.4e38 + 8.9e35
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.centre_x << " " << c.radius);
        Geometry g;
        renderer::triangulate_sphere_at_point({c.centre_x, 0, 0}, c.radius, 0.5f, 1e30, g.vertices, g.indices, 1);
        expect_well_formed(g);
        EXPECT_EQ(g.vertices.size(), c.drawn ? ball_vertices(1) : 0u);
        EXPECT_EQ(g.triangles(), c.drawn ? ball_triangles(1) : 0u);
    }
}

TEST(TriangulateSphereAtPoint, NegativeRadiusIsAPoint) {
    Geometry g;
    renderer::triangulate_sphere_at_point({1, 2, 3}, -4.0, 0.0f, 0.1, g.vertices, g.indices);
    ASSERT_EQ(g.vertices.size(), ball_vertices(1));
    for (const SphereVertex& v : g.vertices) EXPECT_EQ(v.position, glm::vec3(1, 2, 3));
}

// Two vertices, constant radius: one ball at each end and one tube between them, no band.
TEST(TriangulateSphere, TwoVerticesGiveTwoBallsAndOneTube) {
    const double r = 1.0, tol = 0.01, length = 10.0;
    const Geometry g = sweep(straight_piece({{0, 0, 0}, {length, 0, 0}}), profile({{0, r}, {1, r}}), tol);
    expect_well_formed(g);
    const size_t level = renderer::sphere_level(r, tol);
    const size_t k = ring(r, tol);
    ASSERT_EQ(g.vertices.size(), 2 * ball_vertices(level) + 2 * k);
    ASSERT_EQ(g.triangles(), 2 * ball_triangles(level) + 2 * k);
    // The tube comes first: rings A (at x = 0) and B (at x = length) alternate.
    const float scaled = static_cast<float>(r / std::pow(std::cos(std::numbers::pi / (2.0 * k)), 2));
    for (size_t m = 0; m < k; ++m) {
        const SphereVertex& a = g.vertices[2 * m];
        const SphereVertex& b = g.vertices[2 * m + 1];
        EXPECT_NEAR(a.position.x, 0.0f, 1e-5f);
        EXPECT_NEAR(b.position.x, length, 1e-5f);
        EXPECT_NEAR(std::hypot(a.position.y, a.position.z), scaled, 1e-5f);
        EXPECT_NEAR(std::hypot(b.position.y, b.position.z), scaled, 1e-5f);
        EXPECT_EQ(a.t, 0.0f);
        EXPECT_EQ(b.t, 1.0f);
    }
    // Then the start ball (t = gradient start), then the end ball.
    const size_t start_ball = 2 * k;
    EXPECT_EQ(g.vertices[start_ball].t, 0.0f);
    EXPECT_NEAR(glm::length(g.vertices[start_ball].position), r * 2.0 / (2.0 - renderer::icospheres[level - 1].error),
                1e-5);
    EXPECT_EQ(g.vertices.back().t, 1.0f);
}

// Straight segments (handles on the end points, or at a third and two thirds) flatten to
// their two end points whenever the angle limit is below 1.
TEST(TriangulateSphere, StraightSegmentGivesOneTube) {
    renderer::TrimmedPath3 thirds = straight_piece({{0, 0, 0}, {3, 6, 9}});
    thirds.vertices[0].out = {1, 2, 3};
    thirds.vertices[1].in = {2, 4, 6};
    const renderer::TrimmedPath3 cases[] = {straight_piece({{0, 0, 0}, {3, 6, 9}}), thirds};
    for (const renderer::TrimmedPath3& piece : cases) {
        for (double r : {0.5, 2.0}) {
            std::vector<dvec3> points;
            std::vector<size_t> starts;
            EXPECT_EQ(renderer::flatten_sphere(piece.vertices, 0.01, std::cos(0.1), points, starts), 1u);
            EXPECT_EQ(points.size(), 2u);
            const Geometry g = sweep(piece, profile({{0, r}, {1, r}}), 0.01);
            const size_t k = ring(r, 0.01);
            EXPECT_GE(k, 3u);
            EXPECT_EQ(g.vertices.size(), 2 * ball_vertices(renderer::sphere_level(r, 0.01)) + 2 * k);
        }
    }
}

// An interior vertex gets its own ball, and the two tubes meeting there are joined by a band
// of a + q triangles that uses both rings.
TEST(TriangulateSphere, InteriorVertexGetsABallAndABand) {
    const double r = 1.0, tol = 0.05;
    const Geometry g = sweep(straight_piece({{0, 0, 0}, {5, 0, 0}, {5, 5, 0}}), profile({{0, r}, {1, r}}), tol);
    expect_well_formed(g);
    const size_t level = renderer::sphere_level(r, tol);
    const size_t k = ring(r, tol);
    ASSERT_EQ(g.vertices.size(), 3 * ball_vertices(level) + 4 * k);
    ASSERT_EQ(g.triangles(), 3 * ball_triangles(level) + 2 * k + 2 * k + (k + k));
    // Layout: tube 1 rings, the interior ball, then tube 2's rings, band and tube triangles.
    const size_t tube2 = 2 * k + ball_vertices(level);
    const size_t band_first = 2 * k + ball_triangles(level);
    std::set<uint32_t> ring_q, ring_a;
    for (size_t m = 0; m < k; ++m) {
        ring_q.insert(static_cast<uint32_t>(2 * m + 1));
        ring_a.insert(static_cast<uint32_t>(tube2 + 2 * m));
    }
    for (size_t t = band_first; t < band_first + 2 * k; ++t) {
        int from_q = 0, from_a = 0;
        for (int c = 0; c < 3; ++c) {
            from_q += ring_q.count(g.indices[3 * t + c]) ? 1 : 0;
            from_a += ring_a.count(g.indices[3 * t + c]) ? 1 : 0;
        }
        EXPECT_EQ(from_q + from_a, 3) << t;
        EXPECT_GE(from_q, 1) << t;
        EXPECT_GE(from_a, 1) << t;
    }
}

TEST(TriangulateSphere, ZeroRadiusEverywhereGivesThreeVertexRings) {
    const Geometry g = sweep(straight_piece({{0, 0, 0}, {4, 0, 0}}), profile({{0, 0}, {1, 0}}), 0.1);
    expect_well_formed(g);
    EXPECT_EQ(g.vertices.size(), 2 * ball_vertices(1) + 2 * 3);
}

// r0 − r1 beyond the samples' distance: one ball holds the other, so no tube, and the next
// tube starts without a band.
TEST(TriangulateSphere, BallInsideBallBreaksTheChain) {
    const double tol = 0.05;
    const Geometry g = sweep(straight_piece({{0, 0, 0}, {2, 0, 0}}), profile({{0, 10}, {0.5, 0.1}, {1, 0.1}}), tol);
    expect_well_formed(g);
    const size_t k = ring(0.1, tol);
    EXPECT_EQ(g.vertices.size(), 2 * k + ball_vertices(renderer::sphere_level(10, tol)) +
                                     ball_vertices(renderer::sphere_level(0.1, tol)));
    EXPECT_EQ(g.triangles(), 2 * k + ball_triangles(renderer::sphere_level(10, tol)) +
                                 ball_triangles(renderer::sphere_level(0.1, tol)));
}

// A profile dipping below 0 is radius 0 there: the end ball shrinks to its centre.
TEST(TriangulateSphere, NegativeRadiusCountsAsZero) {
    const Geometry g = sweep(straight_piece({{0, 0, 0}, {4, 0, 0}}), profile({{0, 1}, {1, -1}}), 0.1);
    expect_well_formed(g);
    const size_t end_ball = ball_vertices(1);
    ASSERT_GE(g.vertices.size(), end_ball);
    for (size_t v = g.vertices.size() - end_ball; v < g.vertices.size(); ++v) {
        EXPECT_EQ(g.vertices[v].position, glm::vec3(4, 0, 0));
    }
    for (const SphereVertex& v : g.vertices) EXPECT_LE(std::hypot(v.position.y, v.position.z), 1.2f);
}

// Regression: a piece that holds still used to give coincident balls at its ends and vertices
// (and, with coincident control points, 16384 flattened points); it is one ball, the largest
// the profile reaches, coloured by the piece's start.
TEST(TriangulateSphere, DegeneratePieceGivesOneBall) {
    renderer::TrimmedPath3 handles = straight_piece({{1, 1, 1}, {1, 1, 1}}, 0.2, 0.8);
    const renderer::TrimmedPath3 cases[] = {
        straight_piece({{1, 1, 1}, {1, 1, 1}}, 0.2, 0.8),
        straight_piece({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, 0.2, 0.8),
        handles,
    };
    for (const renderer::TrimmedPath3& piece : cases) {
        const Geometry g = sweep(piece, profile({{0, 0.5}, {0.5, 2}, {1, 1}}), 0.01);
        expect_well_formed(g);
        const size_t level = renderer::sphere_level(2.0, 0.01);
        ASSERT_EQ(g.vertices.size(), ball_vertices(level));
        EXPECT_EQ(g.vertices[0].t, 0.2f);
        EXPECT_NEAR(glm::distance(dvec3(g.vertices[0].position), dvec3(1, 1, 1)),
                    2.0 * 2.0 / (2.0 - renderer::icospheres[level - 1].error), 1e-5);
    }
}

TEST(TriangulateSphere, TooFewPointsGiveNothing) {
    const Geometry none_a = sweep(straight_piece({{0, 0, 0}}), profile({{0, 1}, {1, 1}}), 0.1);
    const Geometry none_b = sweep(straight_piece({{0, 0, 0}, {1, 0, 0}}), profile({{0, 1}}), 0.1);
    EXPECT_TRUE(none_a.vertices.empty() && none_a.indices.empty());
    EXPECT_TRUE(none_b.vertices.empty() && none_b.indices.empty());
}

TEST(TriangulateSphere, NonFiniteInputGivesNothing) {
    struct Case {
        const char* name;
        renderer::TrimmedPath3 piece;
        std::vector<renderer::PathVertex2> widths;
    };
    renderer::TrimmedPath3 nan_handle = straight_piece({{0, 0, 0}, {1, 0, 0}});
    nan_handle.vertices[0].out.y = kNaN;
    const Case cases[] = {
        {"NaN point", straight_piece({{0, 0, 0}, {kNaN, 0, 0}}), profile({{0, 1}, {1, 1}})},
        {"NaN handle", nan_handle, profile({{0, 1}, {1, 1}})},
        {"infinite point", straight_piece({{0, 0, 0}, {1, kInf, 0}}), profile({{0, 1}, {1, 1}})},
        {"beyond single precision", straight_piece({{0, 0, 0}, {1e39, 0, 0}}), profile({{0, 1}, {1, 1}})},
        {"infinite width", straight_piece({{0, 0, 0}, {1, 0, 0}}), profile({{0, kInf}, {1, kInf}})},
        {"NaN width", straight_piece({{0, 0, 0}, {1, 0, 0}}), profile({{0, 1}, {1, kNaN}})},
        {"NaN gradient", straight_piece({{0, 0, 0}, {1, 0, 0}}, kNaN, 1.0), profile({{0, 1}, {1, 1}})},
    };
    for (const Case& c : cases) {
        const Geometry g = sweep(c.piece, c.widths, 0.1);
        EXPECT_TRUE(g.vertices.empty()) << c.name;
        EXPECT_TRUE(g.indices.empty()) << c.name;
    }
}

TEST(TriangulateSphere, ConsecutiveCallsStayConsistent) {
    Geometry g;
    const renderer::TrimmedPath3 piece = straight_piece({{0, 0, 0}, {3, 1, 0}, {6, 0, 2}});
    renderer::triangulate_sphere(piece, profile({{0, 1}, {1, 0.5}}), {0.05, 0.01}, g.vertices, g.indices);
    const size_t first_vertices = g.vertices.size();
    const size_t first_indices = g.indices.size();
    renderer::triangulate_sphere(piece, profile({{0, 1}, {1, 0.5}}), {0.05, 0.01}, g.vertices, g.indices);
    expect_well_formed(g);
    ASSERT_EQ(g.vertices.size(), 2 * first_vertices);
    ASSERT_EQ(g.indices.size(), 2 * first_indices);
    for (size_t i = 0; i < first_indices; ++i) {
        EXPECT_EQ(g.indices[first_indices + i], g.indices[i] + first_vertices);
    }
}

// A tube along y at x near the end of single precision: its rings reach x ± radius · 1.01
// at most. Where they and the balls fit, the piece is two balls and a tube; where the rings
// and balls would overflow, nothing of them is drawn.
TEST(TriangulateSphere, TubesAtTheEdgeOfSinglePrecision) {
    struct Case {
        double x;
        double radius;
        bool drawn;
    };
    const Case cases[] = {
        {3.0e38, 1.0e37, true},
        {-3.3e38, 5.0e36, true},
        {3.0e38, 5.0e37, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.radius);
        const double length = 1e38;
        const Geometry g =
            sweep(straight_piece({{c.x, 0, 0}, {c.x, length, 0}}), profile({{0, c.radius}, {1, c.radius}}), 1e36);
        expect_well_formed(g);
        const size_t level = renderer::sphere_level(c.radius, 1e36);
        const size_t k = ring(c.radius, 1e36);
        EXPECT_EQ(g.vertices.size(), c.drawn ? 2 * ball_vertices(level) + 2 * k : 0u);
        EXPECT_EQ(g.triangles(), c.drawn ? 2 * ball_triangles(level) + 2 * k : 0u);
    }
}

// Over a curved piece with a varying profile: every vertex lies within the enlarged largest
// radius of the path, and the gradient coordinate stays between the piece's ends.
TEST(TriangulateSphere, CurvedPieceStaysNearItsPath) {
    renderer::TrimmedPath3 piece;
    piece.vertices = {{{0, 0, 0}, {0, 0, 0}, {10, 20, 5}}, {{30, 0, 10}, {20, -10, 0}, {40, 10, 20}},
                      {{50, 50, -10}, {45, 30, 0}, {50, 50, -10}}};
    piece.gradient_start = 0.3;
    piece.gradient_end = 0.7;
    std::vector<renderer::PathVertex2> widths = {{{0, 1}, {0, 1}, {0.3, 4}}, {{1, 2}, {0.7, 0}, {1, 2}}};
    const Geometry g = sweep(piece, widths, 0.05, 0.01);
    expect_well_formed(g);
    std::vector<dvec3> points;
    std::vector<size_t> starts;
    renderer::flatten_sphere(piece.vertices, 0.01, -1.0, points, starts);
    double r_max = 0.0;
    for (size_t s = 0; s + 1 < widths.size(); ++s) {
        r_max = std::max(r_max, renderer::CubicCurve(widths[s], widths[s + 1]).bounds().second.y);
    }
    for (const SphereVertex& v : g.vertices) {
        double nearest = INFINITY;
        for (size_t i = 1; i < points.size(); ++i) {
            nearest = std::min(nearest, renderer::sd_segment_squared(dvec3(v.position), points[i - 1], points[i]));
        }
        // Rings are enlarged by at most 1/cos²(π/6) = 4/3; the tolerances add a little.
        ASSERT_LE(std::sqrt(nearest), r_max * 4.0 / 3.0 + 0.1);
        ASSERT_GE(v.t, 0.3f - 1e-6f);
        ASSERT_LE(v.t, 0.7f + 1e-6f);
    }
}

// A tolerance of 0 (or below, or NaN) asks for infinite precision; the work stays bounded by
// the smallest tolerance relative to the radius and by the ring cap.
TEST(TriangulateSphere, HostileTolerancesStayBounded) {
    renderer::TrimmedPath3 piece = straight_piece({{0, 0, 0}, {100, 0, 0}});
    piece.vertices[0].out = {0, 100, 50};
    piece.vertices[1].in = {100, -100, 0};
    for (double tol : {0.0, kNaN, kInf}) {
        for (double width_tol : {tol == 0.0 ? -1.0 : 1e-300}) {
            const Geometry g = sweep(piece, profile({{0, 10}, {0.5, 1}, {1, 10}}), tol, width_tol);
            SCOPED_TRACE(testing::Message() << tol << " " << width_tol);
            expect_well_formed(g);
            EXPECT_LE(g.vertices.size(), renderer::kMaxVerticesPerPiece);
        }
    }
}

// Pieces whose samples and vertex balls, at the asked tolerance, would need far more than
// the budget: a zigzag of many straight segments (a ball at every corner) and looping
// segments with a far handle (every segment flattened to the depth limit). Both stay within
// the budget, drawn coarser but whole: a ball at every vertex and tubes between them.
TEST(TriangulateSphere, BallsAndTubesOfOnePieceShareTheBudget) {
    std::vector<dvec3> zigzag;
    for (int i = 0; i < 3000; ++i) zigzag.push_back({i * 20.0, (i % 2) * 20.0, 0.0});
    renderer::TrimmedPath3 looping;
    for (int i = 0; i <= 57; ++i) {
        const dvec3 p(i * 10.0, 0.0, 0.0);
        looping.vertices.push_back({p, p + dvec3(-1e6, 3e6, 0.0), p + dvec3(2e6, 1e6, 5e5)});
    }
    looping.width_end = looping.gradient_end = 1.0;
    struct Case {
        const char* name;
        renderer::TrimmedPath3 piece;
        size_t least_balls;
    };
    const Case cases[] = {{"zigzag", straight_piece(zigzag), 3000}, {"looping", looping, 58}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Geometry g = sweep(c.piece, profile({{0, 10}, {1, 10}}), 0.01, 0.01);
        expect_well_formed(g);
        EXPECT_LE(g.vertices.size(), renderer::kMaxVerticesPerPiece);
        EXPECT_GE(g.vertices.size(), c.least_balls * ball_vertices(1));
    }
}

// A piece held to a budget without coarsening is planned whole when it fits, exactly as with
// room to spare, and otherwise left out with no shapes and more vertices than its budget
// counted, for its frame to coarsen and say so. One coarsened on its own that cannot fit at
// any tolerance, with more vertices than its budget holds balls for, is left out at once.
TEST(PlanSphere, PiecePastItsBudgetIsLeftOutAndCounted) {
    std::vector<dvec3> points;
    for (int i = 0; i < 1000; ++i) points.push_back({i * 0.4, 0.0, 0.0});
    const renderer::TrimmedPath3 piece = straight_piece(points);
    const auto widths = profile({{0, 8}, {1, 8}});
    const renderer::Tolerances tolerances{0.1, 0.01};
    renderer::SpherePlan whole;
    renderer::plan_sphere(piece, widths, tolerances, 0, whole, {uint64_t{1} << 40, false});
    ASSERT_EQ(whole.left_out_vertices, 0u);
    ASSERT_GT(whole.vertex_count, 1000 * ball_vertices(1));
    struct Case {
        uint64_t vertices;
        bool coarsen, left_out;
    };
    const Case cases[] = {
        {whole.vertex_count, false, false},
        {whole.vertex_count - 1, false, true},
        {1000 * ball_vertices(1) - 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vertices << " " << c.coarsen);
        renderer::SpherePlan plan;
        renderer::plan_sphere(piece, widths, tolerances, 0, plan, {c.vertices, c.coarsen});
        if (!c.left_out) {
            EXPECT_EQ(plan.left_out_vertices, 0u);
            EXPECT_EQ(plan.vertex_count, whole.vertex_count);
            EXPECT_EQ(plan.index_count, whole.index_count);
            EXPECT_EQ(plan.shapes.size(), whole.shapes.size());
            continue;
        }
        EXPECT_GT(plan.left_out_vertices, c.vertices);
        EXPECT_TRUE(plan.shapes.empty());
        EXPECT_EQ(plan.vertex_count, 0u);
        EXPECT_EQ(plan.index_count, 0u);
    }
}

// The finest ball level that leaves room for 3-vertex rings and half the budget to the tubes.
TEST(SphereLevelWithinBudget, Table) {
    struct Case {
        size_t balls, samples, budget, level;
    };
    const Case cases[] = {
        {2, 2, 1 << 20, 5},        // 2 · 2562 vertices: room to spare
        {3001, 6000, 1 << 20, 3},  // 3001 · 642 > 2^19 but 3001 · 162 fits
        {50, 0, 5124, 2},          // level 2 (42 vertices): 2100 within half of 5124
        {100, 0, 5124, 1},         // level 2: 4200 > 2562; level 1 may take more than half
        {100, 0, 1200, 1},         // 100 · 12 = 1200 exactly
        {100, 0, 1199, 0},         // not even the coarsest balls
        {1, 200, 1199, 0},         // 6 · 200 = 1200 for the rings alone
        {1, 198, 1200, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(renderer::sphere_level_within_budget(c.balls, c.samples, c.budget), c.level)
            << c.balls << " " << c.samples << " " << c.budget;
    }
}

// Random and hostile pieces: coincident points, huge and tiny scales, hairpins, NaN and
// infinite values, negative and enormous radii, and every kind of tolerance.
TEST(TriangulateSphere, FuzzedPiecesAreWellFormed) {
    std::mt19937_64 rng(20261216);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const double scales[] = {0.0, 1e-12, 1e-3, 1.0, 100.0, 1e6, 1e20, 3e38};
    const double specials[] = {kNaN, kInf, -kInf, 0.0, -0.0, 1e300, -1e-300, 3.5e38};
    const double tolerances[] = {0.0, 1e-9, 0.01, 0.5, 100.0, -1.0, kNaN};
    constexpr int kCases = 100;
    for (int n = 0; n < kCases; ++n) {
        const double scale = scales[rng() % std::size(scales)];
        renderer::TrimmedPath3 piece;
        const size_t count = 1 + rng() % 5;
        dvec3 last(unit(rng), unit(rng), unit(rng));
        for (size_t i = 0; i < count; ++i) {
            const bool repeat = rng() % 4 == 0;
            const dvec3 p = repeat ? last : scale * dvec3(unit(rng), unit(rng), unit(rng));
            const dvec3 in = rng() % 3 == 0 ? p : p + scale * dvec3(unit(rng), unit(rng), unit(rng));
            const dvec3 out = rng() % 3 == 0 ? p : p + scale * dvec3(unit(rng), unit(rng), unit(rng));
            piece.vertices.push_back({p, in, out});
            last = p;
        }
        if (rng() % 10 == 0) {
            piece.vertices[rng() % count].out[rng() % 3] = specials[rng() % std::size(specials)];
        }
        piece.gradient_start = unit(rng);
        piece.gradient_end = unit(rng);
        std::vector<renderer::PathVertex2> widths;
        const size_t width_points = 1 + rng() % 4;
        const double radius_scale = scales[rng() % std::size(scales)];
        for (size_t i = 0; i < width_points; ++i) {
            const double x = width_points == 1 ? 0.0 : static_cast<double>(i) / static_cast<double>(width_points - 1);
            const dvec2 p(x, radius_scale * unit(rng));
            widths.push_back({p, p + dvec2(-0.1, radius_scale * unit(rng)), p + dvec2(0.1, radius_scale * unit(rng))});
        }
        if (rng() % 10 == 0) widths[rng() % width_points].point.y = specials[rng() % std::size(specials)];
        const double tol = tolerances[rng() % std::size(tolerances)];
        const double width_tol = tolerances[rng() % std::size(tolerances)];
        SCOPED_TRACE(testing::Message() << "case " << n << " scale " << scale << " radius " << radius_scale
                                        << " tol " << tol << " width tol " << width_tol);
        const Geometry g = sweep(piece, widths, tol, width_tol);
        expect_well_formed(g);
        EXPECT_LE(g.vertices.size(), vertex_bound(piece.vertices.size(), widths.size()));
    }
}

std::vector<renderer::PathVertex3> lift(const std::vector<renderer::PathVertex2>& path, double z_per_vertex) {
    std::vector<renderer::PathVertex3> out;
    for (size_t i = 0; i < path.size(); ++i) {
        const double z = z_per_vertex * static_cast<double>(i % 2 == 0 ? i : path.size() - i);
        out.push_back({{path[i].point, z}, {path[i].in, z}, {path[i].out, z}});
    }
    return out;
}

// The published hard stroking cases, lifted to z = 0 and to a zigzag in z, with a constant
// and a varying radius of half the case's width.
TEST(TriangulateSphere, HardStrokeCorpus) {
    const auto cases = load_stroke_corpus(std::string(ZARNIC_CORPUS_DIR) + "/hard-strokes.json");
    ASSERT_EQ(cases.size(), 100u);
    for (const CorpusCase& c : cases) {
        const std::vector<renderer::PathVertex2> path = corpus_path_vertices(c);
        const double tolerance = c.tolerance.value_or(0.25);
        const double r = c.width / 2;
        for (double z_step : {0.0, std::isfinite(c.width) ? std::max(std::abs(c.width), 1.0) : 1.0}) {
            for (bool varying : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.name << " z step " << z_step << (varying ? " varying" : ""));
                renderer::TrimmedPath3 piece;
                piece.vertices = lift(path, z_step);
                piece.gradient_end = 1.0;
                const auto widths = varying ? profile({{0, 0.0}, {0.3, r}, {1, 0.5 * r}}) : profile({{0, r}, {1, r}});
                const Geometry g = sweep(piece, widths, tolerance, tolerance);
                expect_well_formed(g);
                EXPECT_LE(g.vertices.size(), vertex_bound(piece.vertices.size(), widths.size()));
            }
        }
    }
}

// A piece's plan names exactly the records its writing fills, wherever its indices start,
// and the writing is what triangulate_sphere appends, with the gradient index on every vertex.
TEST(PlanSphere, WritingFillsExactlyThePlannedRecords) {
    const auto cases = load_stroke_corpus(std::string(ZARNIC_CORPUS_DIR) + "/hard-strokes.json");
    ASSERT_FALSE(cases.empty());
    constexpr size_t kMargin = 64;
    constexpr uint32_t kUnwritten = UINT32_MAX;
    const SphereVertex unwritten{glm::vec3(kNaN), static_cast<float>(kNaN), kUnwritten};
    size_t planned_shapes = 0;
    for (size_t n = 0; n < cases.size(); n += 7) {
        SCOPED_TRACE(cases[n].name);
        const std::vector<renderer::PathVertex2> path = corpus_path_vertices(cases[n]);
        renderer::TrimmedPath3 piece;
        piece.vertices = lift(path, 2.0);
        piece.gradient_end = 1.0;
        const double r = std::isfinite(cases[n].width) ? std::abs(cases[n].width) / 2 + 0.5 : 3.0;
        const auto widths = profile({{0, 0.2 * r}, {0.4, r}, {1, 0.5 * r}});
        const double tolerance = cases[n].tolerance.value_or(0.25);

        renderer::SpherePlan plan;
        renderer::plan_sphere(piece, widths, {tolerance, tolerance}, 0, plan);
        planned_shapes += plan.shapes.size();
        const uint32_t base = 1000 + static_cast<uint32_t>(n);
        std::vector<SphereVertex> vertices(plan.vertex_count + 2 * kMargin, unwritten);
        std::vector<uint32_t> indices(plan.index_count + 2 * kMargin, kUnwritten);
        renderer::write_sphere(plan, vertices.data() + kMargin, indices.data() + kMargin, base, 42);

        Geometry appended;
        const size_t depth = renderer::triangulate_sphere(piece, widths, {tolerance, tolerance}, appended.vertices,
                                                          appended.indices);
        EXPECT_EQ(depth, plan.depth);
        ASSERT_EQ(appended.vertices.size(), plan.vertex_count);
        ASSERT_EQ(appended.indices.size(), plan.index_count);
        size_t wrong = 0;
        for (size_t i = 0; i < vertices.size(); ++i) {
            const bool inside = i >= kMargin && i < kMargin + plan.vertex_count;
            SphereVertex expected = inside ? appended.vertices[i - kMargin] : unwritten;
            if (inside) expected.gradient_index = 42;
            wrong += std::memcmp(&vertices[i], &expected, sizeof expected) != 0;
        }
        for (size_t i = 0; i < indices.size(); ++i) {
            const bool inside = i >= kMargin && i < kMargin + plan.index_count;
            wrong += indices[i] != (inside ? appended.indices[i - kMargin] + base : kUnwritten);
        }
        EXPECT_EQ(wrong, 0u);
    }
    EXPECT_GT(planned_shapes, 100u);
}

}  // namespace

namespace {

// Each shape's triangles in a plan's written indices, in order.
struct WrittenShape {
    const renderer::SphereShape* shape;
    size_t first_index, band_indices, end_index;
};
std::vector<WrittenShape> written_shapes(const renderer::SpherePlan& plan) {
    std::vector<WrittenShape> out;
    size_t at = 0;
    for (const renderer::SphereShape& shape : plan.shapes) {
        WrittenShape w{&shape, at, 0, at};
        if (const auto* ball = std::get_if<renderer::SphereBall>(&shape)) {
            w.end_index = at + renderer::icospheres[ball->level - 1].index_count;
        } else {
            const auto& tube = std::get<renderer::SphereTube>(shape);
            const size_t sides = plan.outward ? 2 : 1;
            w.band_indices = tube.band_ring_size ? sides * 3 * (tube.band_ring_size + tube.ring_size) : 0;
            w.end_index = at + w.band_indices + (tube.two_sided && plan.outward ? 2 : 1) * 6 * tube.ring_size;
        }
        at = w.end_index;
        out.push_back(w);
    }
    return out;
}

// A bent piece whose radius swells and shrinks: cones, a vertex ball and bands between rings
// of different sizes.
renderer::SpherePlan bent_plan() {
    renderer::SpherePlan plan;
    renderer::plan_sphere(straight_piece({{0, 0, 0}, {6, 0, 0}, {6, 5, 2}}), profile({{0, 1}, {0.5, 1.6}, {1, 0.8}}),
                          {0.05, 0.05}, 0, plan);
    return plan;
}

}  // namespace

// Wound outwards, every ball and tube triangle faces away from its ball's centre or its
// tube's axis, and every band triangle comes with itself turned over; in the walk's windings
// the tubes face inwards.
TEST(PlanSphere, WoundOutwardsEveryTriangleFacesOut) {
    for (bool outward : {false, true}) {
        SCOPED_TRACE(outward);
        renderer::SpherePlan plan = bent_plan();
        ASSERT_TRUE(plan.closed);
        if (outward) renderer::wind_outwards(plan);
        Geometry g;
        g.vertices.resize(plan.vertex_count);
        g.indices.resize(plan.index_count);
        renderer::write_sphere(plan, g.vertices.data(), g.indices.data(), 0, 0);
        const std::vector<WrittenShape> shapes = written_shapes(plan);
        ASSERT_EQ(shapes.back().end_index, g.indices.size());
        auto corner = [&](size_t i) { return dvec3(g.vertices[g.indices[i]].position); };
        auto normal = [&](size_t t) { return glm::cross(corner(t + 1) - corner(t), corner(t + 2) - corner(t)); };
        auto centroid = [&](size_t t) { return (corner(t) + corner(t + 1) + corner(t + 2)) / 3.0; };
        size_t balls = 0, tubes = 0, bands = 0, facing_wrong = 0;
        for (const WrittenShape& w : shapes) {
            if (const auto* ball = std::get_if<renderer::SphereBall>(w.shape)) {
                ++balls;
                for (size_t t = w.first_index; t < w.end_index; t += 3) {
                    facing_wrong += glm::dot(normal(t), centroid(t) - dvec3(ball->centre)) <= 0;
                }
                continue;
            }
            const auto& tube = std::get<renderer::SphereTube>(*w.shape);
            ++tubes;
            if (outward) {
                for (size_t t = w.first_index; t < w.first_index + w.band_indices; t += 6) {
                    ++bands;
                    EXPECT_EQ(g.indices[t + 3], g.indices[t]);
                    EXPECT_EQ(g.indices[t + 4], g.indices[t + 2]);
                    EXPECT_EQ(g.indices[t + 5], g.indices[t + 1]);
                }
            }
            const dvec3 axis = glm::normalize(dvec3(tube.end) - dvec3(tube.start));
            for (size_t t = w.first_index + w.band_indices; t < w.end_index; t += 3) {
                const dvec3 from_axis = centroid(t) - dvec3(tube.start);
                const dvec3 radial = from_axis - glm::dot(from_axis, axis) * axis;
                facing_wrong += (glm::dot(normal(t), radial) > 0) != outward;
            }
        }
        EXPECT_EQ(balls, 3u);
        EXPECT_GE(tubes, 2u);
        if (outward) {
            EXPECT_GE(bands, 1u);
        }
        EXPECT_EQ(facing_wrong, 0u);
    }
}

// A chain of tubes is closed when each of its ends lies inside a ball: at the piece's ends,
// or inside the big ball that swallowed the next sample; a radius that jumps in the middle
// of a piece breaks it open.
TEST(PlanSphere, ClosedWhenEveryChainEndsInsideABall) {
    struct Case {
        const char* name;
        std::vector<dvec2> widths;
        bool closed;
    };
    const Case cases[] = {
        {"constant", {{0, 1}, {1, 1}}, true},
        {"swallowed by the start ball", {{0, 8}, {0.05, 0.1}, {1, 0.1}}, true},
        {"jump in the middle", {{0, 0.5}, {0.5, 0.5}, {0.505, 3}, {1, 3}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer::SpherePlan plan;
        renderer::plan_sphere(straight_piece({{0, 0, 0}, {10, 0, 0}}), profile(c.widths), {0.05, 0.05}, 0, plan);
        ASSERT_FALSE(plan.shapes.empty());
        EXPECT_EQ(plan.closed, c.closed);
    }
}

// A view seen from straight above through a thin depth slab: the window [1, 99] × [1, 79].
renderer::SphereView slab_view(glm::dmat4 m = [] {
    glm::dmat4 m(1.0);
    m[2][2] = 0.001;
    m[3][2] = 0.5;
    return m;
}()) {
    return renderer::sphere_view(m, {1, 1}, {99, 79});
}

// A plan is in view when every ball and ring lies inside the window, in front of the viewer
// and within the depth range, by a margin; a matrix that is not finite sees nothing.
TEST(PlanSphere, WithinTheViewTable) {
    glm::dmat4 behind(1.0);
    behind[2][2] = 0.001;
    behind[3][2] = -0.1;
    glm::dmat4 nan_matrix(1.0);
    nan_matrix[0][0] = kNaN;
    struct Case {
        const char* name;
        dvec3 from, to;
        renderer::SphereView view;
        bool within;
    };
    const Case cases[] = {
        {"inside", {10, 20, 0}, {50, 30, 0}, slab_view(), true},
        {"past the left edge", {1.5, 20, 0}, {50, 30, 0}, slab_view(), false},
        {"past the bottom edge", {10, 20, 0}, {50, 78.5, 0}, slab_view(), false},
        {"before the near end of depth", {10, 20, 0}, {50, 30, 0}, slab_view(behind), false},
        {"beyond the far end of depth", {10, 20, 600}, {50, 30, 600}, slab_view(), false},
        {"not finite", {10, 20, 0}, {50, 30, 0}, slab_view(nan_matrix), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer::SpherePlan plan;
        renderer::plan_sphere(straight_piece({c.from, c.to}), profile({{0, 1}, {1, 1}}), {0.05, 0.05}, 0, plan);
        EXPECT_EQ(renderer::within(c.view, plan), c.within);
    }
}

// Seen across, a closed piece in view is wound outwards, the tubes near its ends two-sided;
// seen along, it is left as it is, since a view into its ends may run down its inside.
TEST(PlanSphere, WindOutwardsInViewLeavesPiecesLookedIntoAlongThem) {
    const auto widths = profile({{0, 1}, {0.25, 1}, {0.5, 1}, {0.75, 1}, {1, 1}});
    renderer::SpherePlan across;
    renderer::plan_sphere(straight_piece({{10, 40, 0}, {90, 40, 0}}), widths, {0.05, 0.05}, 0, across);
    const size_t walk_indices = across.index_count;
    ASSERT_TRUE(renderer::wind_outwards_in_view(across, slab_view()));
    EXPECT_TRUE(across.outward);
    std::vector<bool> two_sided;
    for (const renderer::SphereShape& shape : across.shapes) {
        if (const auto* tube = std::get_if<renderer::SphereTube>(&shape)) two_sided.push_back(tube->two_sided);
    }
    EXPECT_EQ(two_sided, (std::vector<bool>{true, false, false, true}));
    EXPECT_GT(across.index_count, walk_indices);
    EXPECT_FALSE(renderer::wind_outwards_in_view(across, slab_view())) << "wound twice";

    renderer::SpherePlan along;
    renderer::plan_sphere(straight_piece({{50, 40, 10}, {50, 40, 300}}), widths, {0.05, 0.05}, 0, along);
    const size_t along_indices = along.index_count;
    EXPECT_FALSE(renderer::wind_outwards_in_view(along, slab_view()));
    EXPECT_FALSE(along.outward);
    EXPECT_EQ(along.index_count, along_indices);
}
