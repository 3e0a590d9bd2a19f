#include "PathPlacement.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "records.hpp"

namespace {

using renderer::Path2;
using renderer::Path3;

Path2 marker(double x, double y) {
    Path2 path;
    path.vertices = {{{x, y}, {x - 1, y}, {x + 1, y}}, {{x + 10, y}, {x + 9, y}, {x + 11, y}}};
    return path;
}

// A host whose layer holds `per_acquisition` paths at every time; each path's first
// vertex records in its y the time it was acquired at and in its x its place.
struct FakeHost {
    size_t per_acquisition = 2;
    // Acquisition n's paths hold 2 + n × this many vertices: a mask that grows over time.
    size_t growth = 0;
    std::vector<A_long> times;
    std::map<size_t, PF_Err> fail_at;  // acquisition number -> error
    std::vector<std::vector<uint8_t>> mixed;
    glm::dmat4 layer_to_screen{2.0}, world_to_screen{3.0}, layer_to_parent{1.0};
    bool has_parent = false;
    std::vector<A_long> parent_times;

    PathSource source() {
        PathSource s;
        s.acquire = [this](A_long time, std::vector<Path2>& paths, std::vector<Path3>& paths_3d) {
            const size_t number = times.size();
            times.push_back(time);
            for (size_t i = 0; i < per_acquisition; ++i) {
                Path2 p = marker(static_cast<double>(i), time);
                for (size_t g = 0; g < growth * number; ++g) p.vertices.push_back(p.vertices.back());
                paths.push_back(p);
                Path3 p3;
                for (const auto& v : p.vertices) p3.vertices.push_back({{v.point, 0}, {v.in, 0}, {v.out, 0}});
                paths_3d.push_back(p3);
            }
            auto f = fail_at.find(number);
            return f == fail_at.end() ? PF_Err_NONE : f->second;
        };
        s.to_screen = [this](glm::dmat4& l2s, glm::dmat4& w2s, bool& parent, glm::dmat4& l2p) {
            l2s = layer_to_screen;
            w2s = world_to_screen;
            parent = has_parent;
            l2p = layer_to_parent;
            return PF_Err_NONE;
        };
        s.parent_to_world = [this](A_long time, glm::dmat4& m) {
            parent_times.push_back(time);
            m = glm::translate(glm::dmat4(1.0), glm::dvec3(0, 0, 100.0 * static_cast<double>(parent_times.size())));
            return PF_Err_NONE;
        };
        s.mix_in = [this](const void* bytes, size_t size) {
            const auto* b = static_cast<const uint8_t*>(bytes);
            mixed.emplace_back(b, b + size);
        };
        return s;
    }
};

PlacementRequest repeater_request(int32_t copies, double interval) {
    PlacementRequest r;
    r.repeater_on = true;
    r.total_copies = copies;
    r.interval = interval;
    r.current_time = 240;
    r.time_scale = 24;
    return r;
}

std::vector<uint8_t> bytes_of(const glm::dmat4& m) {
    std::vector<uint8_t> b(sizeof m);
    std::memcpy(b.data(), &m, sizeof m);
    return b;
}

TEST(PathPlacement, CopiesAreAcquiredAtTheirTimesWithTheLastCopyFirst) {
    FakeHost host;
    renderer::PreRenderInput input;
    PF_Err err = PF_Err_NONE;
    const PlacedPaths placed = place_paths(repeater_request(3, 0.5), host.source(), input, err);
    EXPECT_EQ(err, PF_Err_NONE);
    EXPECT_EQ(host.times, (std::vector<A_long>{240, 252, 264}));
    EXPECT_EQ(placed.copies, (std::vector<int32_t>{2, 2, 1, 1, 0, 0}));
    EXPECT_EQ(input.path_progression_order, (std::vector<uint64_t>{4, 5, 2, 3, 0, 1}));
    ASSERT_EQ(input.paths.size(), 6u);
    EXPECT_EQ(input.paths[0].vertices[0].point, glm::dvec2(0, 264));
    EXPECT_EQ(input.paths[3].vertices[0].point, glm::dvec2(1, 252));
    EXPECT_EQ(input.paths[5].vertices[0].point, glm::dvec2(1, 240));
    EXPECT_TRUE(input.paths_3d.empty());
    // The 2D pens leave the matrix zero, and mix in its 128 bytes all the same.
    ASSERT_EQ(host.mixed.size(), 1u);
    EXPECT_EQ(host.mixed[0], bytes_of(glm::dmat4(0.0)));
}

TEST(PathPlacement, ASingleCopyIsCopyOneAnIntervalLater) {
    FakeHost host;
    host.per_acquisition = 1;
    PlacementRequest r = repeater_request(1, 0.5);
    r.values.position = {10, 0, 0};
    renderer::PreRenderInput input;
    PF_Err err = PF_Err_NONE;
    const PlacedPaths placed = place_paths(r, host.source(), input, err);
    EXPECT_EQ(host.times, (std::vector<A_long>{252}));
    EXPECT_EQ(placed.copies, (std::vector<int32_t>{1}));
    EXPECT_EQ(input.paths[0].vertices[0].point, glm::dvec2(10, 252));  // one step of the transform
}

TEST(PathPlacement, RepeaterOffAcquiresOnce) {
    FakeHost host;
    PlacementRequest r = repeater_request(5, 1);
    r.repeater_on = false;
    r.values.position = {10, 0, 0};
    renderer::PreRenderInput input;
    PF_Err err = PF_Err_NONE;
    const PlacedPaths placed = place_paths(r, host.source(), input, err);
    EXPECT_EQ(host.times, (std::vector<A_long>{240}));
    EXPECT_EQ(placed.copies, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(input.paths[1].vertices[0].point, glm::dvec2(1, 240));
}

TEST(PathPlacement, AFailedAcquisitionStopsTheLaterCopies) {
    FakeHost host;
    host.fail_at[1] = PF_Err_OUT_OF_MEMORY;
    renderer::PreRenderInput input;
    PF_Err err = PF_Err_NONE;
    const PlacedPaths placed = place_paths(repeater_request(4, 1), host.source(), input, err);
    EXPECT_EQ(err, PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(host.times.size(), 2u);
    // What the failed acquisition appended stays; the caller does not render it.
    EXPECT_EQ(placed.copies, (std::vector<int32_t>{1, 1, 0, 0}));

    FakeHost quiet;
    PF_Err earlier = PF_Err_BAD_CALLBACK_PARAM;
    renderer::PreRenderInput none;
    place_paths(repeater_request(4, 1), quiet.source(), none, earlier);
    EXPECT_TRUE(quiet.times.empty());
    EXPECT_TRUE(none.paths.empty());
    EXPECT_EQ(earlier, PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(quiet.mixed.size(), 1u);  // the matrix is mixed in whether or not an error came first
}

TEST(PathPlacement, ReversedDirectionOnEveryCopy) {
    FakeHost host;
    host.per_acquisition = 1;
    PlacementRequest r = repeater_request(2, 1);
    r.reverse_path_direction = true;
    renderer::PreRenderInput input;
    PF_Err err = PF_Err_NONE;
    place_paths(r, host.source(), input, err);
    for (const Path2& p : input.paths) {
        EXPECT_EQ(p.vertices[0].point.x, 10);
        EXPECT_EQ(p.vertices[0].in.x, 11);  // in and out exchanged
    }
}

TEST(PathPlacement, SceneScaleForTheTwoDimensionalPens) {
    FakeHost host;
    host.per_acquisition = 1;
    PlacementRequest r;
    r.values.scene_scale = 50;
    r.values.layer_width = 100;
    r.values.layer_height = 40;
    r.values.origin = {10, 0, 0};  // origin point (60, 20)
    r.current_time = 40;
    renderer::PreRenderInput input;
    PF_Err err = PF_Err_NONE;
    const PlacedPaths placed = place_paths(r, host.source(), input, err);
    EXPECT_EQ(placed.placement.k, 0.5);
    EXPECT_EQ(input.paths[0].vertices[0].point, glm::dvec2(30, 30));  // halfway from (0, 40) to (60, 20)
    EXPECT_EQ(input.path_to_screen, glm::dmat4(0.0));
}

TEST(PathPlacement, SpherePenMatrices) {
    // Without a parent or light paths: layer-to-screen, scaled about the layer centre.
    FakeHost host;
    PlacementRequest r;
    r.values.sphere = true;
    r.values.scene_scale = 200;
    r.values.layer_width = 100;
    r.values.layer_height = 40;
    renderer::PreRenderInput input;
    PF_Err err = PF_Err_NONE;
    PlacedPaths placed = place_paths(r, host.source(), input, err);
    const glm::dmat4 expected = repeater::scene_scaled(glm::dmat4(2.0), 2.0, {50, 20});
    EXPECT_EQ(input.path_to_screen, expected);
    EXPECT_EQ(placed.placement.k, 1.0);  // ds
    EXPECT_EQ(host.mixed.at(0), bytes_of(expected));
    ASSERT_EQ(input.paths_3d.size(), 2u);
    EXPECT_TRUE(input.paths.empty());
    EXPECT_EQ(input.paths_3d[1].vertices[0].point, glm::dvec3(1, 0, 0));  // the sphere's paths are not scaled

    // Light paths: world-to-screen.
    FakeHost lights;
    r.values.light_paths = true;
    renderer::PreRenderInput lit;
    place_paths(r, lights.source(), lit, err);
    EXPECT_EQ(lit.path_to_screen, repeater::scene_scaled(glm::dmat4(3.0), 2.0, {50, 20}));
}

TEST(PathPlacement, ParentTransformPerCopy) {
    FakeHost host;
    host.per_acquisition = 1;
    host.has_parent = true;
    host.layer_to_parent = glm::scale(glm::dmat4(1.0), glm::dvec3(2.0));
    PlacementRequest r = repeater_request(3, 0.5);
    r.values.sphere = true;
    r.values.ds = 0.5;
    renderer::PreRenderInput input;
    PF_Err err = PF_Err_NONE;
    const PlacedPaths placed = place_paths(r, host.source(), input, err);
    EXPECT_EQ(input.path_to_screen, glm::dmat4(3.0));  // world-to-screen
    EXPECT_EQ(placed.placement.k, 1.0);
    EXPECT_EQ(host.parent_times, (std::vector<A_long>{240, 252, 264}));
    // Copy j: scaled by two about the origin, then lifted 100 × (j + 1) in z.
    ASSERT_EQ(input.paths_3d.size(), 3u);
    EXPECT_EQ(input.paths_3d[0].vertices[0].point, glm::dvec3(0, 528, 300));
    EXPECT_EQ(input.paths_3d[2].vertices[0].out, glm::dvec3(2, 480, 100));
    ASSERT_EQ(host.mixed.size(), 2u);
    EXPECT_EQ(host.mixed[1].size(), 3 * 128u);
    glm::dmat4 m0;
    std::memcpy(&m0, host.mixed[1].data(), sizeof m0);
    EXPECT_EQ(m0, glm::translate(glm::dmat4(1.0), glm::dvec3(0, 0, 100)) * host.layer_to_parent);

    // The repeater off: one matrix, at the current time.
    FakeHost single;
    single.has_parent = true;
    r.repeater_on = false;
    renderer::PreRenderInput one;
    place_paths(r, single.source(), one, err);
    EXPECT_EQ(single.parent_times, (std::vector<A_long>{240}));
    EXPECT_EQ(single.mixed.at(1).size(), 128u);
}

TEST(PathPlacement, NonFiniteCopiesAreLeftOut) {
    FakeHost host;
    host.per_acquisition = 1;
    PlacementRequest r = repeater_request(1000, 0);
    r.values.scale = {5000, 100, 100};  // 50^j overflows long before copy 999
    renderer::PreRenderInput input;
    PF_Err err = PF_Err_NONE;
    const PlacedPaths placed = place_paths(r, host.source(), input, err);
    EXPECT_GT(placed.dropped, 0u);
    EXPECT_EQ(input.paths.size() + placed.dropped, 1000u);
    EXPECT_EQ(placed.copies.size(), input.paths.size());
    EXPECT_EQ(input.path_progression_order.size(), input.paths.size());
    EXPECT_EQ(placed.copies.back(), 0);
    for (const Path2& p : input.paths) {
        for (const auto& v : p.vertices) EXPECT_TRUE(std::isfinite(v.point.x) && std::isfinite(v.out.x));
    }
}

// Copies that compound past what a frame holds are left out whole and said; the original stays.
// A copy too wide is not even read.
TEST(PathPlacement, CopiesCompoundedPastWhatAFrameHoldsAreLeftOutWhole) {
    struct Case {
        const char* name;
        glm::dvec3 scale;
        double width_percent;
        size_t acquisitions;
        std::vector<int32_t> left_out;
        bool width, reach;
    };
    // Two paths a copy, ten copies, stroke width 10. At 500 % copy j is 10 · 5^j wide, past 2^24
    // from copy 9 on (1.95e7); at 3000 % from copy 5 on (2.4e8). At a scale of 5000 % the
    // markers (x up to 12, the origin at 0) pass it from copy 4 on (12 · 50^4 = 7.5e7).
    const Case cases[] = {
        {"widths", {100, 100, 100}, 500, 9, {9}, true, false},
        {"scales", {5000, 100, 100}, 100, 10, {4, 5, 6, 7, 8, 9}, false, true},
        {"both", {5000, 100, 100}, 3000, 5, {4, 5, 6, 7, 8, 9}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        PlacementRequest r = repeater_request(10, 0);
        r.values.scale = c.scale;
        r.widths = {10, c.width_percent, 0};
        renderer::PreRenderInput input;
        PF_Err err = PF_Err_NONE;
        const PlacedPaths placed = place_paths(r, host.source(), input, err);
        EXPECT_EQ(err, PF_Err_NONE);
        EXPECT_EQ(host.times.size(), c.acquisitions);
        EXPECT_EQ(placed.left_out.indices, c.left_out);
        EXPECT_EQ(placed.left_out.width, c.width);
        EXPECT_EQ(placed.left_out.reach, c.reach);
        EXPECT_EQ(placed.left_out.copies, 10);
        // Every copy kept keeps both its paths; the original is always among them.
        EXPECT_EQ(input.paths.size(), 2 * (10 - c.left_out.size()));
        EXPECT_EQ(placed.copies.back(), 0);
        for (int32_t j : placed.copies) {
            EXPECT_EQ(std::count(c.left_out.begin(), c.left_out.end(), j), 0) << j;
        }
    }
}

// The original is never left out for its reach, however far it lies: only its paths that are
// not finite go.
TEST(PathPlacement, TheOriginalIsKeptAndOnlyItsPathsThatAreNotFiniteGo) {
    FakeHost host;
    PlacementRequest r = repeater_request(3, 0);
    renderer::PreRenderInput input;
    PF_Err err = PF_Err_NONE;
    PathSource source = host.source();
    const auto acquire = source.acquire;
    source.acquire = [&](A_long time, std::vector<Path2>& paths, std::vector<Path3>& paths_3d) {
        const PF_Err e = acquire(time, paths, paths_3d);
        if (host.times.size() == 1) {
            paths[0].vertices[1].point = {1e200, 0};  // far, but finite
            paths[1].vertices[1].point = {std::nan(""), 0};
        }
        return e;
    };
    const PlacedPaths placed = place_paths(r, source, input, err);
    EXPECT_EQ(placed.left_out.original_paths, 1u);
    EXPECT_EQ(placed.left_out.indices, (std::vector<int32_t>{}));
    ASSERT_EQ(placed.copies.size(), 5u);
    EXPECT_EQ(placed.copies.back(), 0);
    EXPECT_EQ(input.paths.back().vertices[1].point, glm::dvec2(1e200, 0));
}

// A frame whose copies would hold more paths or vertices than the budget is refused as soon as
// the copies read foresee it, before the later copies are acquired; the message says how many
// copies fit.
TEST(PathPlacement, CopiesForeseenPastTheBudgetAreRefusedBeforeTheyAreAcquired) {
    struct Case {
        std::string name;
        bool repeater;
        size_t growth;
        size_t max_paths, max_vertices;
        size_t acquisitions;
        const char* says;  // nothing: not refused
    };
    // Two paths of two vertices a copy, ten copies: 20 paths, 40 vertices.
    const Case cases[] = {
        {"at the budget", true, 0, 20, 40, 10, nullptr},
        {"one vertex past it", true, 0, 20, 39, 1, "\"Total Copies\" to at most 9"},
        {"one path past it", true, 0, 19, 40, 1, "20 paths"},
        // Copy n's paths hold 2 + 2n vertices: 4, 8, 12 ... a copy; the third foresees 108.
        {"growing copies", true, 2, 20, 100, 3, "\"Total Copies\" to at most 9"},
        {"the repeater off", false, 0, 20, 3, 1, "4 vertices, more than the 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        host.growth = c.growth;
        PlacementRequest request = c.repeater ? repeater_request(10, 0.5) : PlacementRequest{};
        request.budget.paths = c.max_paths;
        request.budget.vertices = c.max_vertices;
        renderer::PreRenderInput input;
        PF_Err err = PF_Err_NONE;
        const PlacedPaths placed = place_paths(request, host.source(), input, err);
        EXPECT_EQ(host.times.size(), c.acquisitions);
        if (!c.says) {
            EXPECT_EQ(err, PF_Err_NONE);
            EXPECT_FALSE(placed.refusal);
            EXPECT_EQ(input.paths.size(), 20u);
            continue;
        }
        EXPECT_EQ(err, PF_Err_INTERNAL_STRUCT_DAMAGED);
        ASSERT_TRUE(placed.refusal);
        EXPECT_NE(placed.refusal->find(c.says), std::string::npos) << *placed.refusal;
        EXPECT_LE(placed.refusal->size(), renderer::kMaxUserMessageBytes);
        // Nothing is left to place or draw.
        EXPECT_TRUE(input.paths.empty());
        EXPECT_TRUE(placed.copies.empty());
        EXPECT_TRUE(input.path_progression_order.empty());
    }
}

// Where the frame draws its paths whole, the least geometry they make is foreseen with them: a
// frame whose copies' balls pass the budget is refused before the later copies are read, with a
// count that fits it. Where it does not (a dash, a trim), the least is left to pre-render.
TEST(PathPlacement, TheLeastGeometryOfWholePathsIsForeseenWithTheCopies) {
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "whole paths" : "paths cut");
        FakeHost host;
        // Sphere-pen paths of two vertices that move: a coarsest ball at each, 12 vertices
        // and 60 indices a ball; two paths a copy make 48 vertices and 240 indices.
        PlacementRequest request = repeater_request(100, 0.5);
        request.values.sphere = true;
        request.pen = PenShape::Sphere;
        // Few enough vertices that the least is counted only because the budget is small.
        request.budget.geometry = {48 * 10, 1'000'000, 1'000'000, 1'000'000};
        int asked = 0;
        request.pieces_per_path = [&] {
            ++asked;
            return whole ? 1u : 0u;
        };
        renderer::PreRenderInput input;
        PF_Err err = PF_Err_NONE;
        const PlacedPaths placed = place_paths(request, host.source(), input, err);
        EXPECT_EQ(asked, 1);
        if (!whole) {
            EXPECT_FALSE(placed.refusal);
            EXPECT_EQ(input.paths_3d.size(), 200u);
            continue;
        }
        ASSERT_TRUE(placed.refusal);
        EXPECT_EQ(host.times.size(), 1u);
        EXPECT_NE(placed.refusal->find("need at least 4800 vertices of geometry, more than the 480"), std::string::npos)
            << *placed.refusal;
        EXPECT_NE(placed.refusal->find("\"Total Copies\" to at most 10"), std::string::npos) << *placed.refusal;
    }
}

}  // namespace
