/*
 * Tests a grid-based coverage sampler that estimates the area of triangle sets by point sampling,
 * together with the bilinear patches that clip those triangles. Each test builds triangles or
 * patches from a few numbers and asks `grid_around` or `grid_over` for a sample grid. It then
 * checks `sample_coverage` or `sample_patch_coverage` against areas that can be worked out by
 * hand. The winding, grid-rejection and inverse-bilinear helpers are also checked directly,
 * because the sampling tests depend on them.
 */
#include "coverage_sampler.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using coverage::Keep;
using coverage::Patch;
using coverage::PatchTriangle;
using coverage::Triangle;
using coverage::Winding;
using glm::dvec2;

// A quiet NaN, used to build non-finite steps, grid corners and triangle vertices that must be
// rejected or skipped.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The unit square split along its diagonal, both halves wound negatively (y down: counter-clockwise).
std::vector<Triangle> unit_square() {
    // For the first half the edges from (0,0) are (0,1) and (1,1), with cross product 0·1 − 1·1 =
    // −1. For the second half they are (1,1) and (1,0), with 1·0 − 1·1 = −1. Both halves therefore
    // count as Negative, and together they cover area 1 while sharing the diagonal from (0,0) to
    // (1,1).
    return {{{0, 0}, {0, 1}, {1, 1}}, {{0, 0}, {1, 1}, {1, 0}}};
}

TEST(CoverageSampler, WindingSignFollowsCrossProduct) {
    struct Case {
        Triangle t;
        Winding expected;
    };
    // Worked signs: (0,1)×(1,0) = −1 gives Negative, and (1,0)×(0,1) = 1 gives Positive. Three
    // points on one line, or one repeated point, give 0 and so Degenerate.
    const Case cases[] = {
        {{{0, 0}, {0, 1}, {1, 0}}, Winding::Negative},
        {{{0, 0}, {1, 0}, {0, 1}}, Winding::Positive},
        {{{0, 0}, {1, 1}, {2, 2}}, Winding::Degenerate},
        {{{3, 3}, {3, 3}, {3, 3}}, Winding::Degenerate},
    };
    for (const Case& c : cases) EXPECT_EQ(coverage::winding(c.t), c.expected);
    // Both halves of the square count as negative, matching the cross products worked out in
    // `unit_square`.
    const auto counts = coverage::count_windings(unit_square());
    EXPECT_EQ(counts.negative, 2u);
    EXPECT_EQ(counts.positive, 0u);
}

TEST(CoverageSampler, MeshEdgesAreCountedOnce) {
    const auto tris = unit_square();
    const auto grid = coverage::grid_around(tris, 0.01);
    ASSERT_TRUE(grid);
    // With step 0.01 some samples fall exactly on the shared diagonal. Area 1 with no overlapped
    // samples shows that none of them is counted by both halves.
    const auto cov = coverage::sample_coverage(tris, *grid);
    // Samples lie exactly on the shared diagonal; the edge rule gives each to one triangle.
    EXPECT_NEAR(cov.area, 1.0, 1e-9);
    EXPECT_EQ(cov.overlapped_samples, 0u);
    EXPECT_EQ(cov.max_depth, 1u);
    // `summed_area` adds the two halves' own areas of 0.5 each to exactly 1, although both halves
    // wind negatively.
    EXPECT_DOUBLE_EQ(coverage::summed_area(tris), 1.0);
}

TEST(CoverageSampler, UnionCountsOverlapOnce) {
    std::vector<Triangle> tris = unit_square();
    const auto more = unit_square();
    // The same square is appended twice, so every point inside it is covered by two triangles.
    tris.insert(tris.end(), more.begin(), more.end());
    const auto grid = coverage::grid_around(tris, 0.01);
    ASSERT_TRUE(grid);
    const auto cov = coverage::sample_coverage(tris, *grid);
    // The covered area is a union, so the doubled square still measures 1. The whole of it is
    // reported as overlap, at depth 2.
    EXPECT_NEAR(cov.area, 1.0, 1e-9);
    EXPECT_NEAR(cov.overlap_area, 1.0, 1e-9);
    EXPECT_EQ(cov.max_depth, 2u);
    // `summed_area` ignores overlap and adds each of the four triangles' 0.5, giving 2, unlike the
    // sampled area.
    EXPECT_DOUBLE_EQ(coverage::summed_area(tris), 2.0);
}

TEST(CoverageSampler, CullingKeepsOneWinding) {
    // The first triangle's edges (0,2) and (2,0) have cross product −4, so it is Negative. The
    // second's edges (2,0) and (0,2) have cross product 4, so it is Positive. Each has area 2, and
    // the two lie far apart so that neither overlaps the other.
    const std::vector<Triangle> tris = {{{0, 0}, {0, 2}, {2, 0}}, {{10, 0}, {12, 0}, {10, 2}}};
    const auto grid = coverage::grid_around(tris, 0.01);
    ASSERT_TRUE(grid);
    // The tolerances are looser than in the square tests because each triangle's slanted edge cuts
    // between samples.
    EXPECT_NEAR(coverage::sample_coverage(tris, *grid, Keep::All).area, 4.0, 0.05);
    EXPECT_NEAR(coverage::sample_coverage(tris, *grid, Keep::NegativeOnly).area, 2.0, 0.03);
    EXPECT_NEAR(coverage::sample_coverage(tris, *grid, Keep::PositiveOnly).area, 2.0, 0.03);
}

TEST(CoverageSampler, DiscAreaConvergesWithStep) {
    // A 256-gon of radius 10: its exact area is the reference.
    std::vector<Triangle> fan;
    constexpr int n = 256;
    for (int i = 0; i < n; ++i) {
        // Each triangle lists the point at a1 before the point at a0, which winds it negatively
        // like `unit_square`. Without that order the fan would be culled differently.
        const double a0 = 2 * M_PI * i / n, a1 = 2 * M_PI * (i + 1) / n;
        fan.push_back({{0, 0}, {10 * std::cos(a1), 10 * std::sin(a1)}, {10 * std::cos(a0), 10 * std::sin(a0)}});
    }
    // The reference is the 256-gon's own area, not π·10², so the sampling error is measured on its
    // own.
    const double exact = coverage::summed_area(fan);
    for (double step : {0.1, 0.05, 0.02}) {
        const auto grid = coverage::grid_around(fan, step);
        ASSERT_TRUE(grid);
        const auto cov = coverage::sample_coverage(fan, *grid);
        // The allowed error is the perimeter 2π·10 times one step. That is the band of samples
        // that can sit on the wrong side of the boundary. At step 0.1 this comes to about 6.3.
        EXPECT_NEAR(cov.area, exact, 2 * M_PI * 10 * step) << "step " << step;
        EXPECT_EQ(cov.overlapped_samples, 0u) << "step " << step;
    }
}

TEST(CoverageSampler, RejectsUnusableGrids) {
    // A zero or NaN step, a NaN corner, and corners given in the wrong order each yield no grid.
    EXPECT_FALSE(coverage::grid_over({0, 0}, {1, 1}, 0.0));
    EXPECT_FALSE(coverage::grid_over({0, 0}, {1, 1}, kNaN));
    EXPECT_FALSE(coverage::grid_over({0, 0}, {kNaN, 1}, 0.1));
    EXPECT_FALSE(coverage::grid_over({1, 1}, {0, 0}, 0.1));
    // A range of 1e6 at step 0.01 needs 1e8 samples per axis, 1e16 in all.
    EXPECT_FALSE(coverage::grid_over({0, 0}, {1e6, 1e6}, 0.01));  // beyond kMaxGridSamples
    // With no triangles there are no bounds to put a grid around.
    EXPECT_FALSE(coverage::grid_around(std::vector<Triangle>{}, 0.1));
}

TEST(CoverageSampler, NonFiniteTrianglesAreSkippedAndCounted) {
    std::vector<Triangle> tris = unit_square();
    // `grid_around` still returns a grid with this NaN vertex present. The sampler must drop this
    // triangle, count it, and keep the square's area exact.
    tris.push_back({{0, 0}, {kNaN, 1}, {1, 1}});
    const auto grid = coverage::grid_around(tris, 0.05);
    ASSERT_TRUE(grid);
    const auto cov = coverage::sample_coverage(tris, *grid);
    EXPECT_EQ(cov.skipped_triangles, 1u);
    EXPECT_NEAR(cov.area, 1.0, 1e-9);
}

TEST(CoverageSampler, InverseBilinearRoundTrips) {
    const Patch patches[] = {
        {{0, -1}, {0, 1}, {2, -1}, {2, 1}},      // straight stretch
        {{0, -1}, {0, 1}, {3, -2}, {2.5, 2}},    // widening and skewed: not affine
        {{0, -1}, {0, 1}, {2, 0}, {2, 0}},       // end half-width 0: a triangle
        {{1, -1}, {-1, 1}, {0, -2}, {0.2, 2}},   // turning
    };
    for (const Patch& patch : patches) {
        for (double u : {0.0, 0.1, 0.5, 0.9, 1.0}) {
            for (double v : {0.0, 0.3, 0.5, 0.7, 1.0}) {
                // Round trips compare positions, not (u, v). In the third patch p10 and p11
                // coincide, so every v at u = 1 maps to (2,0) and the recovered v need not match.
                const dvec2 p = patch.at(u, v);
                const auto uv = coverage::inverse_bilinear(patch, p);
                ASSERT_TRUE(uv) << "u " << u << " v " << v;
                const dvec2 back = patch.at(uv->x, uv->y);
                EXPECT_NEAR(back.x, p.x, 1e-9);
                EXPECT_NEAR(back.y, p.y, 1e-9);
            }
        }
    }
    // In the straight patch x = 2.5 lies past the u = 1 edge at x 2, and y = 1.5 lies past the v
    // edge at y 1, so neither point has coordinates.
    EXPECT_FALSE(coverage::inverse_bilinear(patches[0], {2.5, 0}));
    EXPECT_FALSE(coverage::inverse_bilinear(patches[0], {1, 1.5}));
    // `Patch::plane()` contains even a point at ±1e9.
    EXPECT_TRUE(coverage::patch_contains(Patch::plane(), {1e9, -1e9}));
}

TEST(CoverageSampler, TermsMatchCorners) {
    const Patch a{{0, -1}, {0, 1}, {3, -2}, {2.5, 2}};
    // The terms are p00, the two edge vectors from p00 along v and along u, and the cross term p00
    // − p01 + p11 − p10. Exact equality holds here because every coordinate is an integer or a
    // half, so the sums round nowhere.
    const Patch b = Patch::from_terms(a.p00, a.p01 - a.p00, a.p10 - a.p00, a.p00 - a.p01 + a.p11 - a.p10);
    EXPECT_EQ(b.p01, a.p01);
    EXPECT_EQ(b.p10, a.p10);
    EXPECT_EQ(b.p11, a.p11);
}

TEST(CoverageSampler, TrianglesAreClippedToTheirPatch) {
    // One big triangle over the patch [0, 2] × [−1, 1] and beyond it.
    const std::vector<Patch> patches = {{{0, -1}, {0, 1}, {2, -1}, {2, 1}}, Patch::plane()};
    // Legs of 15 give area 15·15/2 = 112.5. Its hypotenuse x + y = 5 stays beyond the patch's far
    // corner (2,1), where x + y = 3, so the triangle covers the whole patch.
    const Triangle big{{-5, -5}, {-5, 10}, {10, -5}};
    const auto grid = coverage::grid_over({-6, -6}, {11, 11}, 0.02);
    ASSERT_TRUE(grid);

    const std::vector<PatchTriangle> clipped = {{big, 0}};
    const auto cov = coverage::sample_patch_coverage(clipped, patches, *grid);
    // Clipped to patch 0, only the patch's 2 × 2 = 4 is drawn, and nothing of the patch is left
    // uncovered.
    EXPECT_NEAR(cov.drawn.area, 4.0, 0.1);
    EXPECT_NEAR(cov.uncovered_patch_area, 0.0, 1e-9);

    const std::vector<PatchTriangle> plane = {{big, 1}};
    // Named against the plane patch, the triangle is drawn whole.
    EXPECT_NEAR(coverage::sample_patch_coverage(plane, patches, *grid).drawn.area, 112.5, 0.5);
}

TEST(CoverageSampler, ReportsUncoveredPatchAreaAndBadIndices) {
    const std::vector<Patch> patches = {{{0, -1}, {0, 1}, {2, -1}, {2, 1}}};
    // Only the half with x ≤ 1 is covered.
    const std::vector<PatchTriangle> tris = {{{{0, -1}, {0, 1}, {1, 1}}, 0}, {{{0, -1}, {1, 1}, {1, -1}}, 0},
                                             {{{0, 0}, {1, 0}, {0, 1}}, 7}};
    const auto grid = coverage::grid_over({-1, -2}, {3, 2}, 0.01);
    ASSERT_TRUE(grid);
    const auto cov = coverage::sample_patch_coverage(tris, patches, *grid);
    EXPECT_NEAR(cov.drawn.area, 2.0, 0.05);
    // The patch has area 4 and the triangles cover the half of area 2, leaving 2 uncovered.
    EXPECT_NEAR(cov.uncovered_patch_area, 2.0, 0.05);
    EXPECT_EQ(cov.bad_patch_indices, 1u);
}

TEST(CoverageSampler, BowTiePatchCoversBothWedges) {
    // Two steps at one corner point with normals 90° apart: the patch is two opposite wedges
    // meeting at the corner, each half a unit square.
    const dvec2 na{0, 1}, nb{1, 0};
    // Here p00 = (0,−1), p01 = (0,1), p10 = (−1,0) and p11 = (1,0). The u and v edges cross at the
    // origin, which is what makes the patch two wedges.
    const Patch bow{-na, na, -nb, nb};
    const std::vector<Patch> patches = {bow};
    const std::vector<PatchTriangle> hull = {{{{-1, -1}, {-1, 1}, {1, 1}}, 0}, {{{-1, -1}, {1, 1}, {1, -1}}, 0}};
    const auto grid = coverage::grid_over({-2, -2}, {2, 2}, 0.01);
    ASSERT_TRUE(grid);
    const auto cov = coverage::sample_patch_coverage(hull, patches, *grid);
    // The two wedges of 0.5 each draw 1 in all. The hull square of area 4 contains both, so
    // nothing is uncovered.
    EXPECT_NEAR(cov.drawn.area, 1.0, 0.05);
    EXPECT_NEAR(cov.uncovered_patch_area, 0.0, 1e-9);
}

}  // namespace
