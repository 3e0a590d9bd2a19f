// The round pen leaving out, within a frame's cull window, the sweep triangles its pipeline
// would cull: only those go, the rest keep their order, and every jittered sample of the frame
// is won by the same triangle as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "coverage_sampler.hpp"
#include "round_pen.hpp"
#include "wgpu_context.hpp"

namespace {

using namespace renderer;
using glm::dvec2;

PathVertex2 corner(dvec2 p) { return {p, p, p}; }
PathVertex2 smooth(dvec2 p, dvec2 handle) { return {p, p - handle, p + handle}; }

struct Output {
    std::vector<CircleVertex> vertices;
    std::vector<uint32_t> indices;
};

struct Case {
    std::string name;
    std::vector<PathVertex2> path;
    double r0 = 6.0, r1 = 6.0;
    bool closed = false;
    LineJoin join = LineJoin::Round;
    LineCap cap = LineCap::Round;
};

Output draw(const Case& c, const CullWindow* cull) {
    TrimmedPath2 piece;
    piece.vertices = c.path;
    piece.width_end = 1.0;
    piece.gradient_end = 1.0;
    if (c.closed) {
        piece.vertex_before_start = c.path[c.path.size() - 2];
        piece.joined_at_end = true;
    }
    const std::vector<PathVertex2> profile = {corner({0, c.r0}), corner({1, c.r1})};
    Output out;
    triangulate_circle(piece, profile, {c.cap, 2.0, c.join, 4.0}, {0.1, 0.01}, out.vertices, out.indices, cull);
    return out;
}

// Twice the signed area as the rasteriser computes it for one sample: the corners moved by
// the jitter in f32, then snapped to 1/256 pixel by `snap`.
template <typename Snap>
int64_t snapped_cross(const Output& out, std::size_t first, std::array<float, 2> jitter, Snap snap) {
    glm::i64vec2 p[3];
    for (int k = 0; k < 3; ++k) {
        const glm::vec2 v = out.vertices[out.indices[first + k]].position;
        p[k] = {snap(double(v.x + jitter[0]) * 256.0), snap(double(v.y + jitter[1]) * 256.0)};
    }
    const glm::i64vec2 u = p[1] - p[0], v = p[2] - p[0];
    return u.x * v.y - u.y * v.x;
}

using Triple = std::array<uint32_t, 3>;

Triple triple(const Output& out, std::size_t first) {
    return {out.indices[first], out.indices[first + 1], out.indices[first + 2]};
}

// Per jittered sample of the pixels [x0, x0 + columns) × [y0, y0 + rows), the triangle that
// colours it: the first front face in drawing order (the frame draws a piece's triangles
// last first) that contains the pixel's centre once the triangle is moved by the jitter.
std::vector<std::optional<Triple>> winners(const Output& out, int x0, int y0, int columns, int rows) {
    std::vector<std::optional<Triple>> won(SAMPLE_COUNT * std::size_t(columns) * rows);
    for (std::size_t s = 0; s < SAMPLE_COUNT; ++s) {
        const auto [jx, jy] = SAMPLE_OFFSETS[s];
        for (std::size_t first = out.indices.size(); first >= 3;) {
            first -= 3;
            coverage::Triangle t;
            glm::dvec2* corners[3] = {&t.a, &t.b, &t.c};
            for (int k = 0; k < 3; ++k) {
                const glm::vec2 v = out.vertices[out.indices[first + k]].position;
                *corners[k] = dvec2(v.x + jx, v.y + jy);
            }
            if (!(coverage::cross(t) < 0.0)) continue;
            const int xa = std::max(x0, int(std::floor(std::min({t.a.x, t.b.x, t.c.x}))) - 1);
            const int xb = std::min(x0 + columns - 1, int(std::ceil(std::max({t.a.x, t.b.x, t.c.x}))) + 1);
            const int ya = std::max(y0, int(std::floor(std::min({t.a.y, t.b.y, t.c.y}))) - 1);
            const int yb = std::min(y0 + rows - 1, int(std::ceil(std::max({t.a.y, t.b.y, t.c.y}))) + 1);
            for (int y = ya; y <= yb; ++y) {
                for (int x = xa; x <= xb; ++x) {
                    auto& slot = won[(s * rows + (y - y0)) * columns + (x - x0)];
                    if (!slot && coverage::contains(t, {x + 0.5, y + 0.5})) slot = triple(out, first);
                }
            }
        }
    }
    return won;
}

TEST(FrameCullWindow, IsTheFrameLessAPixelWithRoundingSlack) {
    const std::optional<CullWindow> w = frame_cull_window(0, 0, 100, 50);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->min, dvec2(1, 1));
    EXPECT_EQ(w->max, dvec2(99, 49));
    EXPECT_DOUBLE_EQ(w->slack, 1.0 / 256 + 150.0 / 524288);

    const std::optional<CullWindow> shifted = frame_cull_window(-20, 7, 64, 32);
    ASSERT_TRUE(shifted);
    EXPECT_EQ(shifted->min, dvec2(-19, 8));
    EXPECT_EQ(shifted->max, dvec2(43, 38));
    EXPECT_DOUBLE_EQ(shifted->slack, 1.0 / 256 + 123.0 / 524288);

    EXPECT_FALSE(frame_cull_window(0, 0, 2, 50));  // no room inside the inset
    EXPECT_FALSE(frame_cull_window(0, 0, 50, 0));
    EXPECT_FALSE(frame_cull_window(0, 0, -10, 50));
    // Coordinates so large that f32 rounding could reach a quarter pixel: no window.
    EXPECT_FALSE(frame_cull_window(0, 0, 200000, 1000));
}

TEST(CertainlyCulled, OnlyClearBackFacesInsideTheWindow) {
    const CullWindow w{{0, 0}, {100, 100}, 0.01};
    struct Row {
        const char* name;
        glm::vec2 a, b, c;
        bool culled;
    };
    const Row rows[] = {
        {"back face (positive cross, y down)", {10, 10}, {20, 10}, {10, 20}, true},
        {"front face", {10, 10}, {10, 20}, {20, 10}, false},
        {"back face with a corner past the window", {10, 10}, {20, 10}, {10, 100.5f}, false},
        {"back face touching the window's edge", {0, 0}, {100, 0}, {0, 100}, true},
        {"back face left of the window", {-5, 10}, {5, 10}, {-5, 20}, false},
        // Cross 0.01·10 = 0.1, within the margin 0.02·(10 + 5 + 0.01) + 2·0.02²
        {"back-facing sliver", {10, 10}, {20, 10}, {15, 10.01f}, false},
        // Cross 10, well past the margin 0.02·(10 + 5 + 1) + 2·0.02² ≈ 0.32
        {"thin back face", {10, 10}, {20, 10}, {15, 11}, true},
        {"degenerate", {10, 10}, {20, 20}, {30, 30}, false},
        {"not a number", {10, 10}, {20, 10}, {NAN, 20}, false},
    };
    for (const Row& r : rows) EXPECT_EQ(certainly_culled(w, r.a, r.b, r.c), r.culled) << r.name;
}

TEST(RoundPenCulling, DropsOnlyCulledTrianglesAndKeepsEveryWinner) {
    // Frame pixels [-3, 157) × [5, 125); several pieces cross its edges.
    const int x0 = -3, y0 = 5, columns = 160, rows = 120;
    const std::optional<CullWindow> window = frame_cull_window(x0, y0, columns, rows);
    ASSERT_TRUE(window);
    const std::vector<Case> cases = {
        {"straight", {corner({20, 30}), corner({130, 40})}},
        {"curve", {smooth({10, 100}, {40, -60}), smooth({140, 90}, {40, 50})}},
        {"hairpin", {smooth({30, 60}, {90, 0}), smooth({30, 70}, {-90, 0})}, 9.0, 9.0},
        {"taper", {corner({20, 60}), corner({140, 80})}, 1.0, 14.0},
        {"thin", {smooth({20, 20}, {30, 30}), smooth({120, 110}, {30, -30})}, 0.3, 0.4},
        {"wide", {corner({40, 60}), corner({110, 70})}, 40.0, 35.0},
        {"miter corners", {corner({20, 20}), corner({80, 100}), corner({140, 20})}, 5.0, 5.0, false,
         LineJoin::Miter, LineCap::Projecting},
        {"closed loop smaller than the radius", {corner({70, 60}), corner({74, 60}), corner({72, 63}), corner({70, 60})},
         8.0, 8.0, true, LineJoin::Bevel},
        {"crossing the frame's edges", {smooth({-30, 10}, {50, 80}), smooth({190, 140}, {60, -20})}},
        {"along the left edge", {corner({-2.5, 10}), corner({-2.5, 120})}, 4.0, 4.0},
    };
    std::size_t all_full = 0, all_kept = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Output full = draw(c, nullptr);
        const Output culled = draw(c, &*window);
        ASSERT_FALSE(full.indices.empty());
        // The vertices are untouched, the kept triangles are the full list's in order, and
        // each one left out is a back face or nothing at every sample, snapped either way.
        ASSERT_EQ(full.vertices.size(), culled.vertices.size());
        for (std::size_t i = 0; i < full.vertices.size(); ++i) {
            ASSERT_EQ(full.vertices[i].position, culled.vertices[i].position);
            ASSERT_EQ(full.vertices[i].t, culled.vertices[i].t);
        }
        std::size_t kept = 0;
        for (std::size_t first = 0; first < full.indices.size(); first += 3) {
            if (kept < culled.indices.size() && triple(culled, kept) == triple(full, first)) {
                kept += 3;
                continue;
            }
            for (std::size_t s = 0; s < SAMPLE_COUNT; ++s) {
                const auto nearest = [](double v) { return std::llround(v); };
                const auto down = [](double v) { return static_cast<long long>(std::floor(v)); };
                ASSERT_GE(snapped_cross(full, first, SAMPLE_OFFSETS[s], nearest), 0) << "triangle " << first / 3;
                ASSERT_GE(snapped_cross(full, first, SAMPLE_OFFSETS[s], down), 0) << "triangle " << first / 3;
            }
        }
        ASSERT_EQ(kept, culled.indices.size()) << "a kept triangle is not in the full list in order";
        all_full += full.indices.size();
        all_kept += culled.indices.size();
        EXPECT_EQ(winners(full, x0, y0, columns, rows), winners(culled, x0, y0, columns, rows));
    }
    // The sweeps' far sides are about half of their triangles; closing fans, caps, joins and
    // pieces past the window's edges keep theirs.
    EXPECT_LT(double(all_kept), 0.8 * double(all_full));
}

TEST(RoundPenCulling, SweepOutsideTheWindowKeepsEverything) {
    const CullWindow far_away{{1000, 1000}, {2000, 2000}, 0.01};
    const Case c{"straight", {corner({20, 30}), corner({130, 40})}};
    const Output full = draw(c, nullptr);
    const Output culled = draw(c, &far_away);
    EXPECT_EQ(full.indices, culled.indices);
}

}  // namespace
