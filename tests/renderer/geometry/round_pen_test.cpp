#include "round_pen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

#include "coverage_sampler.hpp"
#include "curve.hpp"
#include "stroke_corpus.hpp"
#include "stroke_reference.hpp"
#include "trim_paths.hpp"

namespace {

using namespace renderer;
using glm::dvec2;

constexpr double kPi = std::numbers::pi;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Output {
    std::vector<CircleVertex> vertices;
    std::vector<uint32_t> indices;
};

PathVertex2 corner(dvec2 p) { return {p, p, p}; }

// A polyline piece with straight segments, gradient 0 … 1.
TrimmedPath2 polyline(std::initializer_list<dvec2> points) {
    TrimmedPath2 piece;
    for (dvec2 p : points) piece.vertices.push_back(corner(p));
    piece.width_end = 1.0;
    piece.gradient_end = 1.0;
    return piece;
}

std::vector<PathVertex2> constant_profile(double radius) { return {corner({0, radius}), corner({1, radius})}; }

std::vector<PathVertex2> linear_profile(double r0, double r1) { return {corner({0, r0}), corner({1, r1})}; }

struct Style {
    LineCap cap = LineCap::Round;
    double cap_limit = 2.0;
    LineJoin join = LineJoin::Round;
    double join_limit = 4.0;
    double path_tolerance = 0.1;
    double width_tolerance = 0.01;
};

Output draw(const TrimmedPath2& piece, const std::vector<PathVertex2>& profile, const Style& style = {}) {
    Output out;
    triangulate_circle(piece, profile, {style.cap, style.cap_limit, style.join, style.join_limit},
                       {style.path_tolerance, style.width_tolerance}, out.vertices, out.indices);
    return out;
}

std::vector<coverage::Triangle> triangles_of(const Output& out, std::size_t first_index = 0) {
    std::vector<coverage::Triangle> tris;
    for (std::size_t i = first_index; i + 2 < out.indices.size(); i += 3) {
        auto at = [&](std::size_t k) {
            const glm::vec2 p = out.vertices.at(out.indices[k]).position;
            return dvec2(p.x, p.y);
        };
        tris.push_back({at(i), at(i + 1), at(i + 2)});
    }
    return tris;
}

// What the round pipeline draws: the triangles it keeps after culling.
// Without a grid, one around the triangles; areas compared with each other need one grid, as
// sampling on differently aligned grids differs by up to a step along the outline.
double drawn_area(const Output& out, double step = 0.1, double* overlap = nullptr,
                  std::optional<coverage::SampleGrid> grid = std::nullopt) {
    const auto tris = triangles_of(out);
    if (!grid) grid = coverage::grid_around(tris, step);
    if (!grid) return kNaN;
    const auto cov = coverage::sample_coverage(tris, *grid, coverage::Keep::NegativeOnly);
    if (overlap) *overlap = cov.overlap_area;
    return cov.area;
}

// The structural contract every call must keep, whatever the input. Checked in plain loops
// (one assertion per kind of fault) so that million-vertex outputs stay quick to check.
void expect_well_formed(const Output& out, std::size_t vertices_before = 0, std::size_t indices_before = 0) {
    ASSERT_EQ((out.indices.size() - indices_before) % 3, 0u);
    const auto bad_index = std::find_if(out.indices.begin() + indices_before, out.indices.end(), [&](uint32_t i) {
        return i >= out.vertices.size() || i < vertices_before;
    });
    ASSERT_EQ(bad_index, out.indices.end()) << "index " << (bad_index - out.indices.begin()) << " = " << *bad_index
                                            << " outside the call's vertices [" << vertices_before << ", "
                                            << out.vertices.size() << ")";
    const auto bad_vertex =
        std::find_if(out.vertices.begin() + vertices_before, out.vertices.end(), [](const CircleVertex& v) {
            return !std::isfinite(v.position.x) || !std::isfinite(v.position.y) || !std::isfinite(v.t) ||
                   v.gradient_index != 0 || v.z_index != 0;
        });
    ASSERT_EQ(bad_vertex, out.vertices.end()) << "vertex " << (bad_vertex - out.vertices.begin());
    const std::size_t added = out.vertices.size() - vertices_before;
    ASSERT_LE(added, kMaxPieceVertices);
    // A sweep adds N0 + N1 triangles over its rings, a join or cap at most two over four vertices.
    ASSERT_LE(out.indices.size() - indices_before, 6 * added);
}

double disc_area(double r) { return kPi * r * r; }

// ---- Rings -------------------------------------------------------------------------------

TEST(CircleRing, SizeTable) {
    struct Case {
        double radius, tolerance;
        uint32_t expected;
    };
    const Case cases[] = {
        {0.0, 0.05, 3},    {0.1, 0.05, 3},    {0.15, 0.05, 3},  {0.16, 0.05, 4},      {1.0, 0.05, 8},
        {10.0, 0.05, 23},  {20.0, 0.05, 32},  {20.0, 0.01, 71}, {100.0, 0.05, 71},    {30000.0, 0.005, 3848},
        // Extreme ratios are clamped before they become counts.
        {1e21, 0.05, kMaxRingVertices},  {20.0, 0.0, kMaxRingVertices}, {20.0, -1.0, kMaxRingVertices},
        {20.0, kNaN, 3},   {kNaN, 0.05, 3},   {-5.0, 0.05, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(circle_ring_size(c.radius, c.tolerance), c.expected) << "r " << c.radius << " e " << c.tolerance;
    }
    EXPECT_EQ(circle_ring_size(1e6, 0.05, 100), 100u);
    EXPECT_EQ(circle_ring_size(1e6, 0.05, 0), 3u);
}

// The widest stroke the parameters make without the repeater, 3000 pixels at a scene scale of
// 10000 %, at the finest sweep tolerance gets the ring the tolerance asks for, worked by hand:
// ceil(π / acos(149999.995 / 150000.005)) = ceil(8603.6). Rings were once capped at 4096
// vertices, which drew it thinner than the tolerance allows.
TEST(CircleRing, WidestStrokeOfTheParametersGetsTheTolerancesRing) {
    EXPECT_EQ(circle_ring_size(150000.0, 0.005), 8604u);
}

TEST(CircleRing, RingStaysWithinTheToleranceBand) {
    // Vertices at r/cos²(π/2n) lie outside the circle and chord midpoints inside it, both
    // within the tolerance: a stroke is as wide as its radius says, not up to three
    // tolerances thinner.
    for (double r : {0.3, 1.0, 7.5, 20.0, 333.0, 2500.0}) {
        for (double e : {0.005, 0.05, 0.5}) {
            std::vector<CircleVertex> v;
            std::vector<uint32_t> idx;
            uint32_t begin = 0, end = 0;
            triangulate_circle_sweep({0, 0}, r, 0.f, {0, 0}, r, 0.f, e, begin, end, v, idx);
            const uint32_t n = circle_ring_size(r, e);
            ASSERT_EQ(v.size(), 2u * n);
            for (uint32_t i = 0; i < n; ++i) {
                const glm::vec2 a = v[i].position, b = v[(i + 1) % n].position;
                EXPECT_GE(glm::length(a), r * (1 - 1e-6)) << r << " " << e;
                EXPECT_LE(glm::length(a), r + e + r * 1e-6) << r << " " << e;
                EXPECT_LE(glm::length(0.5f * (a + b)), r * (1 + 1e-6)) << r << " " << e;
                EXPECT_GE(glm::length(0.5f * (a + b)), r - e - r * 1e-6) << r << " " << e;
            }
            EXPECT_EQ(v[0].position.y, 0.0f);  // every ring starts at angle 0
            EXPECT_GT(v[0].position.x, 0.0f);
            if (n > 3) {
                EXPECT_GT(v[1].position.y, 0.0f);  // … and runs towards positive angles
            }
        }
    }
}

// ---- Sweep -------------------------------------------------------------------------------

TEST(CircleSweep, StitchesBothRingsOnceAround) {
    std::vector<CircleVertex> v;
    std::vector<uint32_t> idx;
    uint32_t begin = 0, end = 0;
    triangulate_circle_sweep({0, 0}, 20, 0.f, {50, 0}, 1, 1.f, 0.05, begin, end, v, idx);
    const uint32_t n0 = circle_ring_size(20, 0.05), n1 = circle_ring_size(1, 0.05);
    ASSERT_EQ(v.size(), n0 + n1);
    ASSERT_EQ(idx.size(), 3u * (n0 + n1));
    EXPECT_EQ(begin, n0);
    EXPECT_EQ(end, n0 + n1);
    // Each triangle has one edge on a ring; every ring edge is used exactly once.
    std::vector<int> used(n0 + n1, 0);
    for (std::size_t i = 0; i < idx.size(); i += 3) {
        const uint32_t a = idx[i], b = idx[i + 1], c = idx[i + 2];
        EXPECT_LT(a, n0);
        EXPECT_GE(b, n0);
        if (c < n0) {
            EXPECT_EQ(c, (a + 1) % n0);
            ++used[a];
        } else {
            EXPECT_EQ(c, n0 + (b - n0 + 1) % n1);
            ++used[b];
        }
    }
    for (uint32_t i = 0; i < n0 + n1; ++i) EXPECT_EQ(used[i], 1) << i;
}

TEST(CircleSweep, ReusesTheLastRing) {
    std::vector<CircleVertex> v;
    std::vector<uint32_t> idx;
    uint32_t begin = 0, end = 0;
    triangulate_circle_sweep({0, 0}, 5, 0.f, {10, 0}, 5, 0.5f, 0.05, begin, end, v, idx);
    const std::size_t after_first = v.size();
    const uint32_t n = circle_ring_size(5, 0.05);
    triangulate_circle_sweep({10, 0}, 5, 0.5f, {20, 0}, 5, 1.f, 0.05, begin, end, v, idx);
    EXPECT_EQ(v.size(), after_first + n);  // only the new ring
    EXPECT_EQ(begin, after_first);
    for (std::size_t i = 6 * n; i < idx.size(); ++i) EXPECT_GE(idx[i], n);  // first ring no longer used
}

TEST(CircleSweep, StaleRingStateStartsAfresh) {
    Output out;
    uint32_t begin = 5, end = 100;  // a ring that is not in the (empty) list
    triangulate_circle_sweep({0, 0}, 5, 0.f, {10, 0}, 5, 1.f, 0.05, begin, end, out.vertices, out.indices);
    expect_well_formed(out);
    EXPECT_EQ(begin, circle_ring_size(5, 0.05));
}

TEST(CircleSweep, NonFiniteInputAddsNothing) {
    const dvec2 bad{kNaN, 0};
    struct Case {
        dvec2 p0;
        double r0;
        dvec2 p1;
        double r1;
        float t1;
    };
    const Case cases[] = {{bad, 1, {1, 1}, 1, 0.f}, {{0, 0}, kNaN, {1, 1}, 1, 0.f}, {{0, 0}, 1, bad, 1, 0.f},
                          {{0, 0}, 1, {1, 1}, kInf, 0.f}, {{0, 0}, 1, {1, 1}, 1, NAN},
                          {{1e39, 0}, 1, {1, 1}, 1, 0.f}};  // beyond f32
    for (const Case& c : cases) {
        Output out;
        uint32_t begin = 0, end = 0;
        triangulate_circle_sweep(c.p0, c.r0, 0.f, c.p1, c.r1, c.t1, 0.05, begin, end, out.vertices, out.indices);
        EXPECT_TRUE(out.indices.empty());
        expect_well_formed(out);
    }
}

// ---- Pieces: counts from the edge cases ------------------------------------------------------

TEST(CirclePiece, StraightConstantPieceRingStructure) {
    // Rings: start, end (path event), the equal circle at the end (profile event), the closing
    // 3-vertex ring. Triangles: 2N + 2N + (N + 3).
    struct Case {
        double radius;
        uint32_t ring;  // at sweep tolerance 0.05
    };
    const Case cases[] = {{0.0, 3}, {0.1, 3}, {1.0, 8}, {20.0, 32}};
    for (const Case& c : cases) {
        const Output out = draw(polyline({{0, 0}, {200, 0}}), constant_profile(c.radius));
        expect_well_formed(out);
        const uint32_t n = c.ring;
        ASSERT_EQ(out.vertices.size(), 3u * n + 3) << c.radius;
        ASSERT_EQ(out.indices.size(), 3u * (5 * n + 3)) << c.radius;
        // The closing sweep: the last circle's fan plus 3 degenerate triangles at the centre.
        const auto tris = triangles_of(out, 3 * (4 * n));
        const auto w = coverage::count_windings(tris);
        if (c.radius > 0) {
            EXPECT_EQ(w.degenerate, 3u);
            EXPECT_EQ(w.negative, n);
        }
        // The third ring is the equal circle at the last point.
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_EQ(out.vertices[2 * n + i].position, out.vertices[n + i].position);
        }
        for (uint32_t i = 3 * n; i < 3 * n + 3; ++i) EXPECT_EQ(out.vertices[i].position, glm::vec2(200, 0));
    }
}

TEST(CirclePiece, GradientCoordinatesFollowArcLength) {
    TrimmedPath2 piece = polyline({{0, 0}, {100, 0}, {100, 100}});
    piece.gradient_start = 0.2;
    piece.gradient_end = 0.6;
    const Output out = draw(piece, constant_profile(2));
    expect_well_formed(out);
    for (const CircleVertex& v : out.vertices) {
        // The ring centre's arc length: x along the first leg, 100 + y along the second.
        const glm::vec2 p = v.position;
        const double s = p.y > 3 || p.x > 99 ? 100 + std::clamp<double>(p.y, 0, 100) : std::clamp<double>(p.x, 0, 100);
        EXPECT_NEAR(v.t, 0.2 + 0.4 * s / 200.0, 0.011) << p.x << "," << p.y;
    }
    EXPECT_FLOAT_EQ(out.vertices.front().t, 0.2f);
    EXPECT_FLOAT_EQ(out.vertices.back().t, 0.6f);
}

// ---- Areas -------------------------------------------------------------------------------

// Bound on the area difference between the drawn polygons and the true shape: rings lie up to
// three sweep tolerances inside their circles, the centre line moves by up to the path
// tolerance, and sampling adds up to one step along the outline.
double area_bound(double perimeter, const Style& style, double step = 0.1) {
    return perimeter * (3 * 0.5 * style.path_tolerance + style.path_tolerance + step);
}

TEST(CircleArea, StraightRoundStroke) {
    Style style;
    style.path_tolerance = 0.02;
    double overlap = 0;
    const double area = drawn_area(draw(polyline({{0, 0}, {200, 0}}), constant_profile(20), style), 0.1, &overlap);
    const double expected = 200 * 40 + disc_area(20);
    EXPECT_NEAR(area, expected, area_bound(400 + 2 * kPi * 20, style));
    // Consecutive sweeps along a straight run do not overlap.
    EXPECT_LT(overlap, 1.0);
}

TEST(CircleArea, WindingHoldsInEveryDirection) {
    // The rings always run towards positive angles, so the sweep's front faces must stay the
    // drawn side whichever way the stroke runs.
    Style style;
    style.cap = LineCap::Projecting;
    style.cap_limit = 1.5;
    for (int k = 0; k < 8; ++k) {
        const dvec2 d = dvec2_from_angle(k * kPi / 4);
        const Output out = draw(polyline({{0, 0}, 100.0 * d}), constant_profile(10), style);
        expect_well_formed(out);
        EXPECT_NEAR(drawn_area(out), 120 * 20, area_bound(2 * 120 + 2 * 20, style)) << "direction " << k;
    }
}

TEST(CircleArea, EveryCapAndJoinChoiceWithoutCapsLeavesTheRoundEnds) {
    // The round pen has no butt end: Round, Butt and unknown cap values draw the same.
    const auto piece = polyline({{0, 0}, {200, 0}});
    Style style;
    const Output round = draw(piece, constant_profile(20), style);
    for (LineCap cap : {LineCap::Butt, static_cast<LineCap>(0), static_cast<LineCap>(9)}) {
        style.cap = cap;
        const Output other = draw(piece, constant_profile(20), style);
        EXPECT_EQ(other.indices, round.indices);
        ASSERT_EQ(other.vertices.size(), round.vertices.size());
    }
}

TEST(CircleArea, ProjectingCapsMakeARectangle) {
    Style style;
    style.cap = LineCap::Projecting;
    style.cap_limit = 1.5;
    style.path_tolerance = 0.02;
    const Output out = draw(polyline({{0, 0}, {200, 0}}), constant_profile(20), style);
    expect_well_formed(out);
    EXPECT_NEAR(drawn_area(out), 240 * 40, area_bound(2 * 240 + 2 * 40, style));
    // The cap triangles all face the viewer.
    const auto w = coverage::count_windings(triangles_of(out, 0));
    EXPECT_GT(w.negative, 0u);
}

TEST(CircleArea, ProjectingCapLimitTable) {
    // Constant width: the far half-width is r, so the cap needs a limit above 1.
    struct Case {
        double cap_limit;
        bool drawn;
    };
    const Case cases[] = {{1.0, false}, {0.5, false}, {1.0001, true}, {1.5, true}, {kNaN, false}};
    const auto piece = polyline({{0, 0}, {200, 0}});
    Style round_style;
    const std::size_t plain = draw(piece, constant_profile(20), round_style).vertices.size();
    for (const Case& c : cases) {
        Style style;
        style.cap = LineCap::Projecting;
        style.cap_limit = c.cap_limit;
        const Output out = draw(piece, constant_profile(20), style);
        EXPECT_EQ(out.vertices.size(), plain + (c.drawn ? 8u : 0u)) << c.cap_limit;
    }
}

TEST(CircleArea, TaperIsTheHullOfTheEndDiscs) {
    // A linear radius change with |slope| < 1 sweeps the convex hull of the two end discs.
    const double r1 = 20, r2 = 5, d = 200;
    Style style;
    style.path_tolerance = 0.02;
    const double phi = std::asin((r1 - r2) / d);
    const double expected = r1 * r1 * (kPi + 2 * phi) / 2 + r2 * r2 * (kPi - 2 * phi) / 2 + (r1 + r2) * d * std::cos(phi);
    const double area = drawn_area(draw(polyline({{0, 0}, {d, 0}}), linear_profile(r1, r2), style));
    EXPECT_NEAR(area, expected, area_bound(2 * d + kPi * (r1 + r2), style));
}

TEST(CircleArea, ProjectingCapOnATaperReachesTheTangentLines) {
    // Start radius 20 shrinking to 5: moving outwards from the start the radius grows at
    // h = 15/200, and the cap is the quadrilateral between the discs' tangent lines.
    Style style;
    style.cap = LineCap::Projecting;
    style.cap_limit = 100;
    const Output out = draw(polyline({{0, 0}, {200, 0}}), linear_profile(20, 5), style);
    expect_well_formed(out);
    const auto w = coverage::count_windings(triangles_of(out), 1e-9);
    EXPECT_GT(w.negative, 0u);
    // Both caps lie within their end's circle grown by the limit (ring vertices reach out by
    // up to the sweep tolerance, 0.05).
    for (const CircleVertex& v : out.vertices) {
        EXPECT_GE(v.position.x, -20 - 0.05 - 1e-3);
        EXPECT_LE(v.position.x, 205 + 0.05 + 1e-3);
    }
}

// Smallest radius of curvature |B′|³ / |B′ × B″| along the curve, sampled.
double min_curvature_radius(const CubicCurve& curve) {
    double best = kInf;
    for (int i = 0; i <= 4000; ++i) {
        const double t = i / 4000.0;
        const dvec2 d = curve.derivative(t), dd = 2.0 * curve.half_second_derivative(t);
        best = std::min(best, std::pow(glm::length(d), 3) / std::abs(wedge(d, dd)));
    }
    return best;
}

TEST(CircleArea, CurvedStrokesMatchTheTubeFormula) {
    // Where the curve bends no tighter than the radius, the points within r of a curve of
    // length L cover 2·r·L + π·r².
    struct Case {
        PathVertex2 a, b;
        double radius;
    };
    const Case cases[] = {
        {{{0, 0}, {0, 0}, {60, -80}}, {{200, 0}, {140, 80}, {200, 0}}, 10},  // S-curve
        {{{0, 0}, {0, 0}, {80, -60}}, {{240, 0}, {160, -60}, {240, 0}}, 15}, // shallow arch
        {{{0, 0}, {0, 0}, {100, 0}}, {{200, 100}, {100, 100}, {200, 100}}, 8}, // step
    };
    for (const Case& c : cases) {
        const CubicCurve curve(c.a, c.b);
        ASSERT_GT(min_curvature_radius(curve), c.radius);
        double length = 0;
        for (int i = 1; i <= 10000; ++i) length += glm::length(curve.evaluate(i / 1e4) - curve.evaluate((i - 1) / 1e4));
        TrimmedPath2 piece;
        piece.vertices = {c.a, c.b};
        piece.gradient_end = 1;
        Style style;
        style.path_tolerance = 0.05;
        const Output out = draw(piece, constant_profile(c.radius), style);
        expect_well_formed(out);
        EXPECT_NEAR(drawn_area(out, 0.1), 2 * c.radius * length + disc_area(c.radius),
                    area_bound(2 * length + 2 * kPi * c.radius, style, 0.1))
            << c.radius;
    }
}

// ---- Joins -------------------------------------------------------------------------------

TEST(CircleJoin, RightAngleTable) {
    // Incoming along +x, turning to +y or −y at the origin, radius 1, constant width.
    struct Case {
        LineJoin join;
        double limit;
        double slope;
        std::size_t vertices;
        double reach;  // farthest join vertex from the corner
    };
    const Case cases[] = {
        {LineJoin::Miter, 2.0, 0.0, 3, std::sqrt(2.0)},
        {LineJoin::Miter, 1.4, 0.0, 4, std::hypot(1.0, std::sqrt(2.0) - 1.0)},
        {LineJoin::Bevel, 4.0, 0.0, 4, std::hypot(1.0, std::sqrt(2.0) - 1.0)},
        {LineJoin::Round, 4.0, 0.0, 0, 0},
        {LineJoin::Miter, 2.0, 1.0, 0, 0},
        {LineJoin::Miter, 2.0, -1.5, 0, 0},
        {LineJoin::Miter, 2.0, kNaN, 0, 0},
        {static_cast<LineJoin>(7), 2.0, 0.0, 0, 0},
    };
    for (double turn : {1.0, -1.0}) {
        for (const Case& c : cases) {
            Output out;
            triangulate_circle_line_join({0, 0}, {-1, 0}, {0, turn}, 1.0, c.slope, 0.25, c.join, c.limit, out.vertices,
                                         out.indices);
            expect_well_formed(out);
            ASSERT_EQ(out.vertices.size(), c.vertices) << int(c.join) << " limit " << c.limit << " turn " << turn;
            if (c.vertices == 0) continue;
            double reach = 0;
            for (const CircleVertex& v : out.vertices) {
                reach = std::max(reach, double(glm::length(v.position)));
                EXPECT_EQ(v.t, 0.25f);
                // The join sits on the outer side of the turn.
                EXPECT_LE(v.position.y * turn, 1e-6);
            }
            EXPECT_NEAR(reach, c.reach, 1e-6);
            for (const auto& t : triangles_of(out)) EXPECT_LT(coverage::cross(t), 0.0) << "turn " << turn;
        }
    }
}

TEST(CircleJoin, BevelEdgeTouchesTheCircle) {
    Output out;
    triangulate_circle_line_join({0, 0}, {-1, 0}, {0, 1}, 1.0, 0.0, 0.0, LineJoin::Miter, 1.4, out.vertices,
                                 out.indices);
    ASSERT_EQ(out.vertices.size(), 4u);
    // The cut runs between the two vertices that are not contact points of the edges; its
    // midpoint is the round join's middle, at distance r.
    const glm::vec2 mid = 0.5f * (out.vertices[1].position + out.vertices[2].position);
    const glm::vec2 mid2 = 0.5f * (out.vertices[2].position + out.vertices[3].position);
    EXPECT_TRUE(std::abs(glm::length(mid) - 1.0f) < 1e-6f || std::abs(glm::length(mid2) - 1.0f) < 1e-6f);
}

TEST(CircleJoin, SmoothCornerEmitsNothing) {
    Output out;
    triangulate_circle_line_join({3, 4}, {-1, 0}, {1, 0}, 5.0, 0.0, 0.0, LineJoin::Miter, 10, out.vertices,
                                 out.indices);
    EXPECT_TRUE(out.vertices.empty());
}

TEST(CircleJoin, GrowingAndShrinkingRadiiStayFinite) {
    for (double h : {-0.9, -0.5, -0.1, 0.1, 0.5, 0.9}) {
        for (double angle = 0.1; angle < 2 * kPi; angle += 0.3) {
            for (LineJoin join : {LineJoin::Miter, LineJoin::Bevel}) {
                Output out;
                triangulate_circle_line_join({10, 10}, {-1, 0}, dvec2_from_angle(angle), 4.0, h, 0.5, join, 4.0,
                                             out.vertices, out.indices);
                expect_well_formed(out);
            }
        }
    }
}

TEST(CirclePiece, RoundMiterAndBevelCornerAreas) {
    // An L of two 100-pixel legs at radius 10. Round join: the two capsules less their
    // overlap at the corner, 2·r·200 + π·r² − (r² − π·r²/4). A miter fills the outer corner
    // square that the round join leaves as a quarter disc; a bevel adds the sliver between
    // the quarter circle and its tangent at the middle, 4·r²·tan(π/8)/2·2 − π·r²/4.
    const auto piece = polyline({{0, 0}, {100, 0}, {100, 100}});
    Style style;
    style.path_tolerance = 0.02;
    const double r = 10;
    const double square_corner = r * r - disc_area(r) / 4;
    const double bevel_sliver = 2 * r * r * std::tan(kPi / 8) - disc_area(r) / 4;
    const double round_expected = 2 * r * 200 + disc_area(r) - square_corner;
    const auto grid = coverage::grid_over({-20, -20}, {120, 120}, 0.1);
    ASSERT_TRUE(grid);
    auto area = [&](const Style& st) { return drawn_area(draw(piece, constant_profile(r), st), 0, nullptr, grid); };
    const double round = area(style);
    EXPECT_NEAR(round, round_expected, area_bound(2 * 200 + 2 * kPi * r, style));
    style.join = LineJoin::Miter;
    style.join_limit = 2;
    EXPECT_NEAR(area(style) - round, square_corner, 1.0);
    style.join = LineJoin::Bevel;
    EXPECT_NEAR(area(style) - round, bevel_sliver, 1.0);
}

// ---- Caps and the seam -------------------------------------------------------------------

TEST(CircleCapInfo, EndsOfAStraightTaper) {
    const std::vector<PathVertex2> path = {corner({0, 0}), corner({100, 0})};
    const std::vector<PathVertex2> profile = {corner({0, 20}), corner({100, 10})};  // x already in pixels
    const CircleCapInfo start = get_start_circle_cap_info(path, profile);
    EXPECT_EQ(start.point, dvec2(0, 0));
    EXPECT_EQ(start.direction, dvec2(-1, 0));
    EXPECT_EQ(start.radius, 20);
    EXPECT_NEAR(start.slope, 0.1, 1e-12);  // growing outwards from the start
    const CircleCapInfo end = get_end_circle_cap_info(path, profile);
    EXPECT_EQ(end.point, dvec2(100, 0));
    EXPECT_EQ(end.direction, dvec2(1, 0));
    EXPECT_EQ(end.radius, 10);
    EXPECT_NEAR(end.slope, -0.1, 1e-12);  // shrinking outwards from the end
}

TEST(CircleCapInfo, SkipsDegenerateSegments) {
    // The first and last segments have no length: the direction comes from the next one in.
    const std::vector<PathVertex2> path = {corner({0, 0}), corner({0, 0}), corner({0, 50}), corner({0, 50})};
    const std::vector<PathVertex2> profile = {corner({0, 5}), corner({50, 5})};
    EXPECT_EQ(get_start_circle_cap_info(path, profile).direction, dvec2(0, -1));
    EXPECT_EQ(get_end_circle_cap_info(path, profile).direction, dvec2(0, 1));
    // A profile of zero length has an infinite slope, which no cap can draw.
    const std::vector<PathVertex2> flat = {corner({0, 5}), corner({0, 8})};
    EXPECT_TRUE(std::isinf(get_start_circle_cap_info(path, flat).slope));
    const CircleCapInfo none = get_start_circle_cap_info({corner({1, 1})}, {});
    EXPECT_TRUE(std::isnan(none.direction.x));
    EXPECT_TRUE(std::isnan(none.radius));
}

TEST(CirclePiece, SeamJoinReplacesTheStartCapAndJoinedEndDropsTheEndCap) {
    // A closed square, drawn whole: a join at the seam, no caps; the closing sweep stays.
    TrimmedPath2 closed = polyline({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}});
    closed.vertex_before_start = corner({0, 100});
    closed.joined_at_end = true;
    Style style;
    style.cap = LineCap::Projecting;
    style.cap_limit = 10;
    style.join = LineJoin::Miter;
    style.join_limit = 4;
    const Output out = draw(closed, constant_profile(5), style);
    expect_well_formed(out);
    // Rings: one per walk event (four corners, the equal circle at the end) plus the first,
    // and the closing sweep's ring of radius 0; four miter triangles, one at the seam.
    const uint32_t n = circle_ring_size(5, 0.05);
    EXPECT_EQ(out.vertices.size(), 6u * n + 3 + 4 * 3);
    // No disc ends anywhere: the outline is the square ring with mitred outer corners.
    const double area = drawn_area(out);
    EXPECT_NEAR(area, 110 * 110 - 90 * 90, 4 * 110 * 0.2);

    // The same square with its ends open gets the projecting caps and the closing sweep.
    TrimmedPath2 open = closed;
    open.vertex_before_start.reset();
    open.joined_at_end = false;
    const Output with_caps = draw(open, constant_profile(5), style);
    EXPECT_EQ(with_caps.vertices.size(), 6u * n + 3 + 3 * 3 + 2 * 4);
}

// ---- Degenerate and hostile pieces ---------------------------------------------------------

TEST(CirclePiece, ClosedPathSmallerThanTheRadiusIsAWholeDisc) {
    // A closed circle of radius 10 stroked at width 40: every point within 20 of it is drawn,
    // the middle too, though it lies inside every disc of the sweep.
    stroke_reference::Scene scene{"closed circle", {}};
    const double k = 0.5522847498 * 10;
    for (int i = 0; i <= 4; ++i) {
        const double a = i * kPi / 2.0;
        const dvec2 p = dvec2(40, 40) + 10.0 * dvec2(std::cos(a), std::sin(a));
        const dvec2 t = k * dvec2(-std::sin(a), std::cos(a));
        scene.vertices.push_back({p, p - t, p + t});
    }
    scene.closed = true;
    scene.width = 40;
    const auto r = stroke_reference::compare_scene(scene, stroke_reference::Pen::Round);
    EXPECT_LE(r.worst_shortfall, 2.0 / 16.0) << "at " << r.shortfall_pixel.x << ", " << r.shortfall_pixel.y;
    EXPECT_NEAR(r.area_difference, 0.0, 0.01);
}

TEST(CirclePiece, MiterJoinSurvivesADoubledCorner) {
    // A corner vertex repeated (a zero-length segment between the two) still gets its miter.
    Style style;
    style.join = LineJoin::Miter;
    const double plain = drawn_area(draw(polyline({{0, 0}, {50, 0}, {50, 50}}), constant_profile(5), style));
    const double doubled = drawn_area(draw(polyline({{0, 0}, {50, 0}, {50, 0}, {50, 50}}), constant_profile(5), style));
    const double round = drawn_area(draw(polyline({{0, 0}, {50, 0}, {50, 50}}), constant_profile(5)));
    ASSERT_GT(plain - round, 4.0);  // the miter adds the corner's square less its quarter disc
    EXPECT_NEAR(doubled, plain, 0.5);
}

TEST(CirclePiece, SeamMiterSurvivesADoubledClosingCorner) {
    // The closing corner doubled before the repeat of the first vertex, as the trimmer passes
    // such a path on: the seam keeps its miter.
    Style style;
    style.join = LineJoin::Miter;
    auto seam_area = [&](std::vector<dvec2> points) {
        TrimmedPath2 piece;
        for (dvec2 p : points) piece.vertices.push_back(corner(p));
        piece.width_end = piece.gradient_end = 1.0;
        renderer::Path2 path{piece.vertices, false};
        const auto pieces = renderer::trim_paths({path}, {Trim{0.0, 1.0, 0.0}}, TrimMultiplePaths::Simultaneously,
                                                 {0}, {0}, std::nullopt, Scope::IndividualPaths, Scope::IndividualPaths);
        EXPECT_EQ(pieces.size(), 1u);
        return pieces.empty() ? 0.0 : drawn_area(draw(pieces[0], constant_profile(5), style));
    };
    const double plain = seam_area({{10, 10}, {60, 10}, {60, 60}, {10, 60}, {10, 10}});
    const double doubled = seam_area({{10, 10}, {60, 10}, {60, 60}, {10, 60}, {10, 10}, {10, 10}});
    EXPECT_NEAR(doubled, plain, 0.5);
}

TEST(CirclePiece, ZeroLengthPieceIsADot) {
    // All points coincide: the walk still sweeps at the point, drawing one disc, with the
    // start's gradient coordinate rather than 0/0.
    for (const TrimmedPath2& piece :
         {polyline({{5, 5}, {5, 5}}), polyline({{5, 5}, {5, 5}, {5, 5}, {5, 5}})}) {
        TrimmedPath2 p = piece;
        p.gradient_start = 0.3;
        const Output out = draw(p, constant_profile(10));
        expect_well_formed(out);
        EXPECT_LE(out.vertices.size(), 5u * circle_ring_size(10, 0.05) + 3);
        for (const CircleVertex& v : out.vertices) EXPECT_FLOAT_EQ(v.t, 0.3f);
        EXPECT_NEAR(drawn_area(out), disc_area(10), 2 * kPi * 10 * 0.25);
    }
}

TEST(CirclePiece, UnusableInputAddsNothing) {
    struct Case {
        const char* name;
        TrimmedPath2 piece;
        std::vector<PathVertex2> profile;
        double path_tolerance = 0.1;
        double width_tolerance = 0.01;
    };
    TrimmedPath2 nan_point = polyline({{0, 0}, {kNaN, 0}});
    TrimmedPath2 inf_handle = polyline({{0, 0}, {10, 0}});
    inf_handle.vertices[0].out = {kInf, 0};
    TrimmedPath2 nan_gradient = polyline({{0, 0}, {10, 0}});
    nan_gradient.gradient_end = kNaN;
    TrimmedPath2 huge_gradient = polyline({{0, 0}, {10, 0}});
    huge_gradient.gradient_start = 1e300;  // beyond f32
    TrimmedPath2 bad_seam = polyline({{0, 0}, {10, 0}});
    bad_seam.vertex_before_start = corner({kNaN, kNaN});
    TrimmedPath2 overflowing = polyline({{-1e308, 0}, {1e308, 0}});
    const auto good = polyline({{0, 0}, {10, 0}});
    const Case cases[] = {
        {"one vertex", polyline({{0, 0}}), constant_profile(5)},
        {"no vertex", TrimmedPath2{}, constant_profile(5)},
        {"one profile point", good, {corner({0, 5})}},
        {"NaN point", nan_point, constant_profile(5)},
        {"infinite handle", inf_handle, constant_profile(5)},
        {"NaN gradient", nan_gradient, constant_profile(5)},
        {"gradient beyond f32", huge_gradient, constant_profile(5)},
        {"NaN seam vertex", bad_seam, constant_profile(5)},
        {"length overflows", overflowing, constant_profile(5)},
        {"NaN radius", good, constant_profile(kNaN)},
        {"infinite radius", good, constant_profile(kInf)},
        {"zero path tolerance", good, constant_profile(5), 0.0},
        {"negative path tolerance", good, constant_profile(5), -1.0},
        {"NaN path tolerance", good, constant_profile(5), kNaN},
        {"infinite path tolerance", good, constant_profile(5), kInf},
        {"zero width tolerance", good, constant_profile(5), 0.1, 0.0},
        {"NaN width tolerance", good, constant_profile(5), 0.1, kNaN},
    };
    for (const Case& c : cases) {
        Output out;
        const unsigned depth = triangulate_circle(c.piece, c.profile, {LineCap::Projecting, 2, LineJoin::Miter, 4},
                                                  {c.path_tolerance, c.width_tolerance}, out.vertices, out.indices);
        EXPECT_TRUE(out.vertices.empty()) << c.name;
        EXPECT_TRUE(out.indices.empty()) << c.name;
        EXPECT_LE(depth, kMaxFlattenDepth) << c.name;
    }
}

TEST(CirclePiece, NegativeRadiiDrawAsZero) {
    const Output out = draw(polyline({{0, 0}, {100, 0}}), constant_profile(-7));
    expect_well_formed(out);
    EXPECT_EQ(out.vertices.size(), 12u);  // four 3-vertex rings
    EXPECT_NEAR(drawn_area(out), 0.0, 1e-9);
}

TEST(CirclePiece, FarControlPointStaysBounded) {
    // One handle at 1e20 would otherwise flatten into billions of chords.
    TrimmedPath2 piece;
    piece.vertices = {{{0, 0}, {0, 0}, {1e20, 1e20}}, {{100, 0}, {100, 0}, {100, 0}}};
    piece.gradient_end = 1;
    const Output out = draw(piece, constant_profile(0.5));
    expect_well_formed(out);
    EXPECT_GT(out.vertices.size(), 0u);
}

TEST(CirclePiece, TinyToleranceStaysBounded) {
    TrimmedPath2 piece;
    piece.vertices = {{{0, 0}, {0, 0}, {60, -80}}, {{200, 0}, {140, 80}, {200, 0}}};
    piece.gradient_end = 1;
    Style style;
    style.path_tolerance = 1e-12;
    style.width_tolerance = 1e-12;
    const Output out = draw(piece, linear_profile(10, 30), style);
    expect_well_formed(out);
    EXPECT_GT(out.vertices.size(), 0u);
}

TEST(CirclePiece, HugeRadiusUsesTheRingCap) {
    const Output out = draw(polyline({{0, 0}, {100, 0}}), constant_profile(5e20));
    expect_well_formed(out);
    EXPECT_EQ(out.vertices.size(), 3u * kMaxRingVertices + 3);
}

TEST(CirclePiece, ManyEventsShrinkTheRings) {
    // A long zigzag of 5000 corners with a large radius: the rings are made coarser so that
    // the piece stays within its vertex budget.
    TrimmedPath2 piece;
    for (int i = 0; i <= 5000; ++i) piece.vertices.push_back(corner({i * 10.0, (i % 2) * 10.0}));
    piece.gradient_end = 1;
    Style style;
    style.join = LineJoin::Miter;
    const Output out = draw(piece, constant_profile(30000), style);
    expect_well_formed(out);
    EXPECT_GT(out.vertices.size(), 5000u * 100);
    EXPECT_LT(out.vertices.size(), 5000u * circle_ring_size(30000, 0.05));
}

TEST(CirclePiece, AppendsAfterExistingGeometry) {
    Output out = draw(polyline({{0, 0}, {50, 0}}), constant_profile(4));
    const Output first = out;
    triangulate_circle(polyline({{0, 10}, {50, 10}}), constant_profile(4), {LineCap::Round, 2, LineJoin::Round, 4},
                       {0.1, 0.01}, out.vertices, out.indices);
    expect_well_formed(out, first.vertices.size(), first.indices.size());
    ASSERT_GT(out.vertices.size(), first.vertices.size());
    EXPECT_TRUE(std::equal(first.indices.begin(), first.indices.end(), out.indices.begin()));
}

// ---- Pieces of a frame ---------------------------------------------------------------------

Output draw_in_frame(const TrimmedPath2& piece, const std::vector<PathVertex2>& profile, uint64_t max_vertices,
                     const Style& style, uint64_t& left_out, Output out = {}) {
    VertexAllowance allowance(max_vertices);
    left_out = triangulate_circle_in_frame(piece, profile, {style.cap, style.cap_limit, style.join, style.join_limit},
                                           {style.path_tolerance, style.width_tolerance}, allowance, out.vertices,
                                           out.indices);
    return out;
}

// A piece held to its frame's budget is drawn exactly as on its own when it fits, to the last
// vertex; past the budget it adds nothing and says how many vertices it needs, more than the
// budget, whether its rings alone pass it or its joins and caps take it past. What the list
// held before stays.
TEST(CirclePieceInFrame, FitsAsOnItsOwnOrIsLeftOutAndCounted) {
    TrimmedPath2 piece;
    for (int i = 0; i <= 40; ++i) piece.vertices.push_back(corner({i * 10.0, (i % 2) * 10.0}));
    piece.gradient_end = 1;
    Style rounded;  // round caps and joins: rings alone
    Style square = rounded;
    square.cap = LineCap::Projecting;
    square.join = LineJoin::Miter;
    const auto profile = linear_profile(3, 6);
    const Output rings = draw(piece, profile, rounded);
    const Output whole = draw(piece, profile, square);
    const uint64_t ring_count = rings.vertices.size();
    const uint64_t total = whole.vertices.size();
    ASSERT_GT(total, ring_count);  // joins and caps add their own
    const Output before = draw(polyline({{0, 50}, {30, 50}}), constant_profile(2));

    // Straight legs flatten to their start points: a ring at each of the 41 vertices, one where
    // the profile (straight, two points) ends and the first circle, at least 3 vertices each.
    const uint64_t points = piece.vertices.size() + 2;
    ASSERT_GT(ring_count, 3 * points);
    struct Case {
        uint64_t budget;
        bool drawn;
        uint64_t needed;  // for a piece left out
    };
    const Case cases[] = {
        {uint64_t{1} << 40, true, 0},
        {total, true, 0},
        {total - 1, false, total},  // the rings fit, the joins and caps take it past
        {ring_count, false, total},
        {ring_count - 1, false, ring_count},  // the rings alone pass it
        {3 * points, false, ring_count},
        {3 * points - 1, false, 3 * points},  // so would 3-vertex rings at its points
        {3 * (points - 2) - 1, false, 3 * (points - 2)},  // its path's points alone pass it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.budget);
        uint64_t left_out = 0;
        const Output out = draw_in_frame(piece, profile, c.budget, square, left_out, before);
        ASSERT_GE(out.vertices.size(), before.vertices.size());
        EXPECT_TRUE(std::equal(before.vertices.begin(), before.vertices.end(), out.vertices.begin(),
                               [](const CircleVertex& a, const CircleVertex& b) { return a.position == b.position; }));
        EXPECT_TRUE(std::equal(before.indices.begin(), before.indices.end(), out.indices.begin()));
        if (!c.drawn) {
            EXPECT_EQ(left_out, c.needed);
            EXPECT_GT(left_out, c.budget);
            EXPECT_EQ(out.vertices.size(), before.vertices.size());
            EXPECT_EQ(out.indices.size(), before.indices.size());
            continue;
        }
        EXPECT_EQ(left_out, 0u);
        ASSERT_EQ(out.vertices.size(), before.vertices.size() + total);
        ASSERT_EQ(out.indices.size(), before.indices.size() + whole.indices.size());
        const auto base = static_cast<uint32_t>(before.vertices.size());
        for (std::size_t i = 0; i < total; ++i) {
            ASSERT_EQ(out.vertices[base + i].position, whole.vertices[i].position) << i;
        }
        for (std::size_t i = 0; i < whole.indices.size(); ++i) {
            ASSERT_EQ(out.indices[before.indices.size() + i], whole.indices[i] + base) << i;
        }
    }
}

// ---- Corpus and fuzzing ----------------------------------------------------------------------

TrimmedPath2 piece_from_corpus(const CorpusCase& c) {
    TrimmedPath2 piece;
    piece.vertices = corpus_path_vertices(c);
    piece.gradient_end = 1;
    // A whole closed path is drawn with a join at its seam and no caps.
    if (c.closed && piece.vertices.size() >= 3) {
        piece.vertex_before_start = piece.vertices[piece.vertices.size() - 2];
        piece.joined_at_end = true;
    }
    return piece;
}

TEST(CircleCorpus, EveryCaseWithEveryCapAndJoin) {
    const auto cases = load_stroke_corpus(std::string(ZARNIC_CORPUS_DIR) + "/hard-strokes.json");
    ASSERT_EQ(cases.size(), 100u);
    for (const CorpusCase& c : cases) {
        const TrimmedPath2 piece = piece_from_corpus(c);
        const double tolerance = c.tolerance.value_or(0.1);
        for (LineCap cap : {LineCap::Round, LineCap::Projecting, LineCap::Butt}) {
            for (LineJoin join : {LineJoin::Miter, LineJoin::Round, LineJoin::Bevel}) {
                SCOPED_TRACE(c.name + " cap " + std::to_string(int(cap)) + " join " + std::to_string(int(join)));
                Output out;
                triangulate_circle(piece, constant_profile(c.width * 0.5), {cap, 2.0, join, c.miter_limit.value_or(4)},
                                   {std::max(tolerance, 0.01), 0.01}, out.vertices, out.indices);
                expect_well_formed(out);
                for (const auto& t : triangles_of(out)) ASSERT_FALSE(std::isnan(coverage::cross(t)));
            }
        }
    }
}

TEST(CircleFuzz, RandomAndHostilePieces) {
    std::mt19937_64 rng(20261216);
    auto pick = [&](auto const& list) { return list[rng() % std::size(list)]; };
    // Far finite coordinates make pieces that fill their whole vertex budget (tested on their
    // own above), so they are a small share here to keep the run short.
    const double hostile[] = {0.0, -0.0, 1e-300, -1e-12, 1e-7, 1e30, 1e300, -1e300, kNaN, kInf, -kInf, 0.5};
    std::uniform_real_distribution<double> coord(-500, 500), unit(0, 1), radius(0, 60);
    auto number = [&](double normal) { return rng() % 40 == 0 ? pick(hostile) : normal; };
    auto point = [&]() { return dvec2(number(coord(rng)), number(coord(rng))); };

    Output out;
    for (int iteration = 0; iteration < 800; ++iteration) {
        TrimmedPath2 piece;
        const int n = 1 + static_cast<int>(rng() % 6);
        dvec2 previous = point();
        for (int i = 0; i < n; ++i) {
            // Coincident points and handles on the points are common in real paths.
            const dvec2 p = rng() % 5 == 0 ? previous : point();
            PathVertex2 v{p, rng() % 2 ? p : point(), rng() % 2 ? p : point()};
            piece.vertices.push_back(v);
            previous = p;
        }
        if (rng() % 4 == 0 && n >= 2) piece.vertex_before_start = PathVertex2{point(), point(), point()};
        piece.joined_at_end = rng() % 4 == 0;
        piece.gradient_start = number(unit(rng));
        piece.gradient_end = number(unit(rng));

        std::vector<PathVertex2> profile;
        const int m = 1 + static_cast<int>(rng() % 5);
        for (int i = 0; i < m; ++i) {
            const double x = m == 1 ? 0.0 : number(static_cast<double>(i) / (m - 1));
            const dvec2 p(x, number(radius(rng)));
            profile.push_back({p, rng() % 2 ? p : p + dvec2(0.1, number(coord(rng)) * 0.1),
                               rng() % 2 ? p : p + dvec2(0.1, number(coord(rng)) * 0.1)});
        }
        const auto cap = static_cast<LineCap>(rng() % 4);
        const auto join = static_cast<LineJoin>(rng() % 4);
        const double limits[] = {1.0, 1.5, 4.0, 100000.0, 0.0, kNaN};
        // Tiny tolerances fill the whole budget (TinyToleranceStaysBounded); here they would
        // only slow the run.
        const double tolerances[] = {0.1, 0.05, 0.01, 0.5, 1.0, 10.0, 0.0, -1.0, kNaN};

        const std::size_t vertices_before = out.vertices.size(), indices_before = out.indices.size();
        const double cap_limit = pick(limits), join_limit = pick(limits);
        const double path_tolerance = pick(tolerances), width_tolerance = pick(tolerances);
        triangulate_circle(piece, profile, {cap, cap_limit, join, join_limit}, {path_tolerance, width_tolerance},
                           out.vertices, out.indices);
        SCOPED_TRACE("iteration " + std::to_string(iteration));
        expect_well_formed(out, vertices_before, indices_before);
        if (out.vertices.size() > (std::size_t{1} << 22)) {
            out.vertices.clear();
            out.indices.clear();
        }
    }
}

}  // namespace
