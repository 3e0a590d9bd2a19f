/*
 * Checks the repeater helpers that turn one set of paths into numbered copies. copy_time,
 * first_copy, further_copies and simultaneous_trim_times pick each copy's time. make_placement
 * derives a Placement from PlacementValues, and apply_copy_transform moves each path by its copy
 * index about the placement origin. drop_non_finite then removes overflowing paths and their copy
 * indices together. Further tests cover scene scaling, per-copy parent matrices, path reversal,
 * drawing order and per-copy stroke widths.
 */
#include "RepeaterCopies.hpp"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <limits>

namespace {

using namespace repeater;
using renderer::Path2;
using renderer::Path3;
// kMaxTime and kMinTime are the A_long limits that time results clamp to when a product overflows.
constexpr A_long kMaxTime = std::numeric_limits<A_long>::max();
constexpr A_long kMinTime = std::numeric_limits<A_long>::min();

// copy_time adds j × interval seconds, converted at scale ticks per second, to current, and
// truncates towards zero. For example 100 + 1 × 0.5 × 24 = 112. Results past the A_long range
// clamp to its ends, and a NaN interval leaves current unchanged.
TEST(RepeaterTimes, CopyTimes) {
    struct Case {
        A_long current;
        A_u_long scale;
        int64_t j;
        double interval;
        A_long want;
    };
    const Case cases[] = {
        {100, 24, 1, 0.5, 112},
        {100, 24, 2, 0.5, 124},
        {0, 24, 3, -0.04, -2},          // -2.88 truncated towards zero
        {0, 30000, 7, 1.0 / 3.0, 70000},
        {2147483000, 600000, 999, 1000.0, kMaxTime},  // saturates instead of wrapping
        {-2147483000, 600000, 999, -1000.0, kMinTime},
        {0, 4294967295u, 999, 1000.0, kMaxTime},
        {55, 24, 3, std::numeric_limits<double>::quiet_NaN(), 55},
    };
    // The streamed j names the failing case.
    for (const Case& c : cases) EXPECT_EQ(copy_time(c.current, c.scale, c.j, c.interval), c.want) << c.j;
}

// first_copy(48, 24, on, n, 0.5) starts at copy 0 when n is 3. When n is 1 and the repeater is on,
// it starts at copy 1, 12 ticks later. further_copies gives n − 1 while on, and 0 when off or when
// n is below 1.
TEST(RepeaterTimes, FirstCopy) {
    // A single copy with the repeater on is copy 1, one interval later.
    EXPECT_EQ(first_copy(48, 24, true, 1, 0.5).time, 60);
    EXPECT_EQ(first_copy(48, 24, true, 1, 0.5).copy_index, 1);
    EXPECT_EQ(first_copy(48, 24, true, 3, 0.5).time, 48);
    EXPECT_EQ(first_copy(48, 24, true, 3, 0.5).copy_index, 0);
    EXPECT_EQ(first_copy(48, 24, false, 1, 0.5).copy_index, 0);
    EXPECT_EQ(further_copies(true, 3), 2);
    EXPECT_EQ(further_copies(true, 1), 0);
    EXPECT_EQ(further_copies(false, 5), 0);
    EXPECT_EQ(further_copies(true, -4), 0);
}

// Element i is start + i × interval × scale truncated towards zero, for example 240 + 2 × -0.96 =
// 238.08 → 238. A product beyond int32 clamps, so 1 × 1000 × 2147483648 gives kMaxTime. A count of
// 0 gives an empty vector.
TEST(RepeaterTimes, SimultaneousTrimTimes) {
    // -0.04 s at 24 per second: i × -0.96 truncated towards zero.
    EXPECT_EQ(simultaneous_trim_times(240, 5, -0.04, 24), (std::vector<int32_t>{240, 240, 239, 238, 237}));
    EXPECT_EQ(simultaneous_trim_times(0, 3, 1000.0, 2147483648u), (std::vector<int32_t>{0, kMaxTime, kMaxTime}));
    EXPECT_EQ(simultaneous_trim_times(-5, 2, -1000.0, 4294967295u), (std::vector<int32_t>{-5, kMinTime}));
    EXPECT_TRUE(simultaneous_trim_times(0, 0, 1.0, 24).empty());
}

// With ds 0.5, the origin becomes (100, 20, 6) × 0.5 plus m = (480, 270) in x and y, giving (530,
// 280, 3). The step becomes position × 0.5.
TEST(RepeaterPlacement, ScalesAndPoints) {
    PlacementValues v;
    v.ds = 0.5;
    v.scene_scale = 50;
    v.layer_width = 1920;
    v.layer_height = 1080;
    v.origin = {100, 20, 6};
    v.position = {10, 0, -4};
    Placement p = make_placement(v);  // 2D pen
    EXPECT_EQ(p.s, 0.5);
    EXPECT_EQ(p.k, 0.25);
    EXPECT_EQ(p.q, 0.5);
    EXPECT_EQ(p.m, glm::dvec2(480, 270));
    EXPECT_EQ(p.origin, glm::dvec3(530, 280, 3));
    EXPECT_EQ(p.step, glm::dvec3(5, 0, -2));
    EXPECT_TRUE(p.moves);

    // k depends on the pen and flags: 0.25 for the 2D pen here, 0.5 for the sphere pen, and 1.0
    // with a parent. q stays 0.5 with a parent and becomes 1.0 for light paths.
    v.sphere = true;
    EXPECT_EQ(make_placement(v).k, 0.5);
    v.parent = true;
    EXPECT_EQ(make_placement(v).k, 1.0);
    EXPECT_EQ(make_placement(v).q, 0.5);
    v.parent = false;
    v.light_paths = true;
    p = make_placement(v);
    EXPECT_EQ(p.k, 1.0);
    EXPECT_EQ(p.q, 1.0);
    EXPECT_EQ(p.origin, glm::dvec3(100, 20, 6));  // light paths are in world units
    EXPECT_EQ(p.step, glm::dvec3(10, 0, -4));

    // A placement built with err_set has m at zero, s floored at 0.0001, and moves off.
    PlacementValues failed;
    failed.err_set = true;
    failed.layer_width = 1920;
    failed.scene_scale = 0;
    p = make_placement(failed);
    EXPECT_EQ(p.m, glm::dvec2(0, 0));
    EXPECT_EQ(p.s, 0.0001);
    EXPECT_FALSE(p.moves);
}

// Only origin and moves are set, so each case supplies its own rotation, scale and step.
Placement neutral_at(glm::dvec3 origin) {
    Placement p;
    p.origin = origin;
    p.moves = true;
    return p;
}

// The handles equal the point, so the checks can show that in, point and out are transformed
// alike.
Path2 one_point(glm::dvec2 at) {
    Path2 path;
    path.vertices.push_back({at, at, at});
    return path;
}

void expect_near(glm::dvec2 got, glm::dvec2 want) {
    EXPECT_NEAR(got.x, want.x, 1e-9);
    EXPECT_NEAR(got.y, want.y, 1e-9);
}

// Copy j applies the rotation and scale j times about o, then adds j × step. For example, (53, 41)
// is (3, 1) from o; x scaled by 2² gives (12, 1), which lands at (62, 41).
TEST(RepeaterPlacement, CopyTransformTable) {
    const glm::dvec3 o{50, 40, 0};
    struct Case {
        const char* what;
        glm::dvec3 rotation, scale, step;
        int32_t j;
        glm::dvec2 from, to;
    };
    const Case cases[] = {
        {"rotation z 90, copy 1", {0, 0, 90}, {1, 1, 1}, {}, 1, {51, 40}, {50, 41}},
        {"rotation z 90, copy 2", {0, 0, 90}, {1, 1, 1}, {}, 2, {51, 40}, {49, 40}},
        {"scale x 200 %, copy 2", {}, {2, 1, 1}, {}, 2, {53, 41}, {62, 41}},
        {"position x 5, copy 3", {}, {1, 1, 1}, {5, 0, 0}, 3, {10, 10}, {25, 10}},
        {"copy 0 never moves", {0, 0, 90}, {2, 2, 2}, {5, 5, 5}, 0, {51, 40}, {51, 40}},
        // Scale before rotation: (1, 0) → (2, 0) → (0, 2).
        {"scale then rotate", {0, 0, 90}, {2, 1, 1}, {}, 1, {51, 40}, {50, 42}},
        // Rotations about x and y turn the plane, so x and y shrink: cos 60° = 0.5.
        {"rotation y 60", {0, 60, 0}, {1, 1, 1}, {}, 1, {52, 40}, {51, 40}},
    };
    for (const Case& c : cases) {
        Placement p = neutral_at(o);
        p.rotation = c.rotation;
        p.scale = c.scale;
        p.step = c.step;
        std::vector<Path2> paths{one_point(c.from)};
        apply_copy_transform(paths, {c.j}, p);
        SCOPED_TRACE(c.what);
        expect_near(paths[0].vertices[0].point, c.to);
        expect_near(paths[0].vertices[0].in, c.to);
        expect_near(paths[0].vertices[0].out, c.to);
    }
}

TEST(RepeaterPlacement, OriginDepthShiftsTwoDimensionalPathsThroughRotation) {
    // p - o = (1, 2, -10); Rx(90°) maps (x, y, z) to (x, -z, y) = (1, 10, 2); + o keeps x, y.
    Placement p = neutral_at({0, 0, 10});
    // A 2D point is taken at z = 0, so the origin's depth of 10 enters the rotation as z = −10.
    p.rotation = {90, 0, 0};
    std::vector<Path2> paths{one_point({1, 2})};
    apply_copy_transform(paths, {1}, p);
    expect_near(paths[0].vertices[0].point, {1, 10});
}

TEST(RepeaterPlacement, RotationsApplyXThenYThenZ) {
    // (0, 1, 0) turned 90° about x is (0, 0, 1), which z leaves alone; z first would give (-1, 0, 0).
    const glm::dvec3 r = copy_linear({90, 0, 90}, {1, 1, 1}, 1) * glm::dvec3(0, 1, 0);
    EXPECT_NEAR(r.x, 0, 1e-12);
    EXPECT_NEAR(r.y, 0, 1e-12);
    EXPECT_NEAR(r.z, 1, 1e-12);
    // (1, 2, 1) is (0, 1, 0) from the origin. Rotating it gives (0, 0, 1), and adding the origin
    // back gives (1, 1, 2).
    Placement p = neutral_at({1, 1, 1});
    p.rotation = {90, 0, 90};
    Path3 path;
    path.vertices.push_back({{1, 2, 1}, {1, 2, 1}, {1, 2, 1}});
    std::vector<Path3> paths{path};
    apply_copy_transform(paths, {1}, p);
    EXPECT_NEAR(paths[0].vertices[0].point.x, 1, 1e-12);
    EXPECT_NEAR(paths[0].vertices[0].point.y, 1, 1e-12);
    EXPECT_NEAR(paths[0].vertices[0].point.z, 2, 1e-12);
}

// Default PlacementValues give a placement that leaves even copy 5 where it was.
TEST(RepeaterPlacement, IdentityTransformLeavesEveryCopyAlone) {
    Placement p = make_placement({});
    std::vector<Path2> paths{one_point({3, 4})};
    apply_copy_transform(paths, {5}, p);
    EXPECT_EQ(paths[0].vertices[0].point, glm::dvec2(3, 4));
}

TEST(RepeaterPlacement, OverflowingCopiesAreDropped) {
    // "Scale X" 5000 % raised to the 999th power is infinite; times 0 it is not a number.
    Placement p = neutral_at({0, 0, 0});
    p.scale = {50, 1, 1};
    // Path 1 has x = 0, so 0 × ∞ gives NaN. Paths 0 and 2 show that only copy 999 overflows, while
    // copy 1 scales x once to 50.
    std::vector<Path2> paths{one_point({1, 1}), one_point({0, 1}), one_point({1, 1}), one_point({2, 2})};
    std::vector<int32_t> copies{999, 999, 1, 0};
    apply_copy_transform(paths, copies, p);
    // drop_non_finite returns how many paths it removed and keeps copies aligned with the
    // surviving paths.
    EXPECT_EQ(drop_non_finite(paths, copies), 2u);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(copies, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(paths[0].vertices[0].point, glm::dvec2(50, 1));
    EXPECT_EQ(paths[1].vertices[0].point, glm::dvec2(2, 2));

    std::vector<Path3> paths3(1);
    // A NaN in a handle alone is enough to drop the path.
    paths3[0].vertices.push_back({{0, 0, 0}, {0, std::nan(""), 0}, {0, 0, 0}});
    std::vector<int32_t> copies3{0};
    EXPECT_EQ(drop_non_finite(paths3, copies3), 1u);
    EXPECT_TRUE(paths3.empty());
    EXPECT_TRUE(copies3.empty());
}

TEST(RepeaterPlacement, SceneScale) {
    std::vector<Path2> paths{one_point({30, 10})};
    // Points scale about the given centre: 10 + 0.5 × (30 − 10) = 20 and 20 + 0.5 × (10 − 20) =
    // 15.
    scale_paths_2d(paths, 0.5, {10, 20});
    EXPECT_EQ(paths[0].vertices[0].point, glm::dvec2(20, 15));
    // The sphere pen scales its projected image about the layer centre instead.
    const glm::dmat4 m = scene_scaled(glm::dmat4(1.0), 0.5, {100, 50});
    EXPECT_EQ(m * glm::dvec4(200, 150, 7, 1), glm::dvec4(150, 100, 7, 1));
    // The scale is applied after the given matrix: (1, 1) is translated to (11, 1), then doubled
    // about (0, 0) to (22, 2).
    const glm::dmat4 shifted = scene_scaled(glm::translate(glm::dmat4(1.0), glm::dvec3(10, 0, 0)), 2, {0, 0});
    EXPECT_EQ(shifted * glm::dvec4(1, 1, 0, 1), glm::dvec4(22, 2, 0, 1));
}

TEST(RepeaterPlacement, ParentMatricesPerCopy) {
    std::vector<Path3> paths(2);
    paths[0].vertices.push_back({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
    paths[1].vertices.push_back({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
    const std::vector<glm::dmat4> m{glm::translate(glm::dmat4(1.0), glm::dvec3(0, 0, 5)),
                                    glm::scale(glm::dmat4(1.0), glm::dvec3(3))};
    // Each path uses m[copies[i]], so path 0 (copy 1) is scaled by 3 and path 1 (copy 0) is raised
    // by 5 in z.
    transform_paths(paths, {1, 0}, m);
    EXPECT_EQ(paths[0].vertices[0].point, glm::dvec3(3, 3, 3));
    EXPECT_EQ(paths[1].vertices[0].out, glm::dvec3(1, 1, 6));
}

TEST(RepeaterPlacement, ReverseDirection) {
    Path2 path;
    path.open = false;
    path.vertices = {{{0, 0}, {-1, 0}, {1, 0}}, {{5, 0}, {4, 1}, {6, 1}}};
    // Reversal flips the vertex order and swaps each vertex's in and out handles; the open flag
    // stays as it was.
    reverse_direction(path);
    ASSERT_EQ(path.vertices.size(), 2u);
    EXPECT_EQ(path.vertices[0].point, glm::dvec2(5, 0));
    EXPECT_EQ(path.vertices[0].in, glm::dvec2(6, 1));
    EXPECT_EQ(path.vertices[0].out, glm::dvec2(4, 1));
    EXPECT_EQ(path.vertices[1].in, glm::dvec2(1, 0));
    EXPECT_FALSE(path.open);
}

TEST(RepeaterOrder, ProgressionRunsFromCopyZero) {
    // Three copies of two paths, the last copy first in the list.
    EXPECT_EQ(progression_order({2, 2, 1, 1, 0, 0}), (std::vector<uint64_t>{4, 5, 2, 3, 0, 1}));
    EXPECT_EQ(progression_order({1, 1}), (std::vector<uint64_t>{0, 1}));
    EXPECT_TRUE(progression_order({}).empty());
}

// A copy j above 0 gets stroke × k × (percent / 100)^j + plus_minus × k × j, clamped at 0. For
// example, j = 2 gives 0.25 × 10 + 2 × 2 = 6.5.
TEST(RepeaterWidths, WidthsAndGradientsPerCopy) {
    struct Case {
        int32_t j;
        double stroke, percent, plus_minus, k, want;
    };
    const Case cases[] = {
        {0, 10, 50, 2, 1, 10},
        {1, 10, 50, 2, 1, 7},      // 0.5 × 10 + 2
        {2, 10, 50, 2, 1, 6.5},    // 0.25 × 10 + 4
        {1, 10, 50, 2, 0.5, 3.5},  // 0.5 × 5 + 1
        {1, 10, 50, -20, 1, 0},    // negative widths become 0 ...
        {0, -3, 50, -20, 1, -3},   // ... but copy 0's is taken as it is
        {3, 10, 100, 0, 2, 20},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(copy_width(c.j, c.stroke, c.percent, c.plus_minus, c.k), c.want) << c.j;
    }
    // Each config takes its copy index as gradient_index and copy_width of that index as width.
    const std::vector<PathConfig> configs = path_configs({2, 1, 0}, 10, 50, 2, 1);
    ASSERT_EQ(configs.size(), 3u);
    EXPECT_EQ(configs[0].gradient_index, 2u);
    EXPECT_EQ(configs[2].gradient_index, 0u);
    EXPECT_DOUBLE_EQ(configs[0].width, 6.5);
    EXPECT_DOUBLE_EQ(configs[2].width, 10);
}

}  // namespace
