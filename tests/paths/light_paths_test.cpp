// Light motion paths from the simulated comp: which lights count, the name filter and its
// lines, keyframes with spatial tangents, separated dimensions and parents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PathAcquisition.hpp"
#include "sim_comp.hpp"
#include "sim_suites.hpp"

namespace {

struct LightFrame;
// The GUID mix-in callback is a lambda without captures, so it reaches its frame through this
// global. Each LightFrame constructor overwrites it, so only the most recently built frame records
// mix-ins.
LightFrame* g_frame = nullptr;  // the frame whose GUID mix-ins are being recorded

// Builds a simulated comp holding one solid layer that carries the effect, and fills in the
// in_data and pre-render extra that get_paths reads.
struct LightFrame {
    sim::Comp comp{1920, 1080, 24.0, 10.0};
    PF_InData in_data{};
    sim::Effect* effect = nullptr;
    std::vector<std::vector<unsigned char>> mixed;  // GUID mix-ins, in order
    PF_PreRenderCallbacks callbacks{};
    PF_PreRenderExtra extra{};

    LightFrame() {
        sim::Layer& solid = comp.add_layer(AEGP_ObjectType_AV, u"Solid");
        effect = &comp.add_effect(solid);
        in_data.effect_ref = effect->ref();
        // A frame lasts 1/24 s, and downsampling is 1:1.
        in_data.time_step = 1;
        in_data.time_scale = 24;
        in_data.downsample_x = {1, 1};
        // Ignores ref and appends a copy of each buffer's bytes to mixed, in call order.
        callbacks.GuidMixInPtr = [](void* ref, A_u_long size, const void* buf) -> PF_Err {
            (void)ref;
            LightFrame* self = g_frame;
            const auto* b = static_cast<const unsigned char*>(buf);
            self->mixed.emplace_back(b, b + size);
            return PF_Err_NONE;
        };
        extra.cb = &callbacks;
        g_frame = this;
    }
    // Adds a light layer with the given position keyframes. An empty list gives a light with no
    // keyframes.
    sim::Layer& light(const std::u16string& name, std::vector<sim::Keyframe> keys) {
        sim::Layer& l = comp.add_layer(AEGP_ObjectType_LIGHT, name);
        l.transform("ADBE Position").keys = std::move(keys);
        return l;
    }
    // Both flags are true here, which asks for light paths. The SpherePaths test passes false for
    // the second and gets mask outlines instead. flat receives 2D paths and is thrown away. The
    // default time {0, 24} is time zero.
    PF_Err light_paths(std::vector<renderer::Path3>& out, const std::string& prefix = "", A_Time time = {0, 24}) {
        AEGP_SuiteHandler suites(sim::Suites::instance().basic());
        std::vector<renderer::PF_Path> flat;
        return get_paths(&in_data, &extra, suites, 0, time, std::nullopt, true, true, prefix, flat, out, nullptr);
    }
};

// Builds a keyframe from a time in seconds, a value, and in and out spatial tangents that default
// to zero.
sim::Keyframe key(double t, glm::dvec3 v, glm::dvec3 in = {}, glm::dvec3 out = {}) {
    return sim::Keyframe{t, {v.x, v.y, v.z}, {in.x, in.y, in.z}, {out.x, out.y, out.z}};
}

TEST(LightPaths, KeyframesWithSpatialTangentsInLayerOrder) {
    LightFrame f;
    f.light(u"A", {key(0, {0, 0, 0}, {-1, 0, 0}, {1, 0, 0}), key(1, {10, 20, 30}, {0, -5, 0}, {0, 5, 0})});
    f.comp.add_layer(AEGP_ObjectType_CAMERA, u"Camera");  // not a light
    f.light(u"B", {key(0, {7, 7, 7})});
    f.light(u"C", {});  // no keyframes: a path with no vertices
    std::vector<renderer::Path3> paths;
    ASSERT_EQ(f.light_paths(paths), PF_Err_NONE);
    // The camera is dropped. C still gives a path with no vertices, so the output keeps layer
    // order A, B, C.
    ASSERT_EQ(paths.size(), 3u);
    ASSERT_EQ(paths[0].vertices.size(), 2u);
    EXPECT_EQ(paths[0].vertices[0].point, glm::dvec3(0, 0, 0));
    EXPECT_EQ(paths[0].vertices[0].in, glm::dvec3(-1, 0, 0));
    EXPECT_EQ(paths[0].vertices[0].out, glm::dvec3(1, 0, 0));
    EXPECT_EQ(paths[0].vertices[1].point, glm::dvec3(10, 20, 30));
    // Tangents are stored relative to the keyframe and come back as absolute handles: point (10,
    // 20, 30) plus in (0, -5, 0) gives (10, 15, 30).
    EXPECT_EQ(paths[0].vertices[1].in, glm::dvec3(10, 15, 30));
    EXPECT_EQ(paths[0].vertices[1].out, glm::dvec3(10, 25, 30));
    EXPECT_TRUE(paths[0].open);
    EXPECT_EQ(paths[1].vertices.size(), 1u);
    EXPECT_TRUE(paths[2].vertices.empty());
    // The frame's identity follows the vertex bytes of every path that has vertices.
    ASSERT_EQ(f.mixed.size(), 2u);
    // Each vertex adds 72 bytes, three dvec3 of eight-byte doubles. A's two vertices give 144, and
    // C, with no vertices, adds no mix-in.
    EXPECT_EQ(f.mixed[0].size(), 2u * 72u);
    EXPECT_EQ(f.mixed[1].size(), 72u);
    // Every handle and stream taken from the simulated host has been released.
    EXPECT_EQ(f.comp.outstanding().total(), 0);
}

TEST(LightPaths, InactiveOrSwitchedOffLightsAreSkipped) {
    LightFrame f;
    // A light with video switched off is skipped. A light whose in point is 5 s is skipped at time
    // zero.
    f.light(u"Off", {key(0, {1, 0, 0})}).video_on = false;
    sim::Layer& late = f.light(u"Late", {key(0, {2, 0, 0})});
    late.in_point = 5.0;
    f.light(u"On", {key(0, {3, 0, 0})});
    std::vector<renderer::Path3> paths;
    ASSERT_EQ(f.light_paths(paths), PF_Err_NONE);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].vertices[0].point.x, 3);
    paths.clear();
    // A_Time{144, 24} is 6 s.
    ASSERT_EQ(f.light_paths(paths, "", A_Time{6 * 24, 24}), PF_Err_NONE);  // at 6 s "Late" has begun
    EXPECT_EQ(paths.size(), 2u);
}

TEST(LightPaths, NamePrefixFilterAndItsLines) {
    LightFrame f;
    f.light(u"KeyLight", {key(0, {1, 0, 0})});
    f.light(u"Fill", {key(0, {2, 0, 0})});
    f.light(u"Ke", {key(0, {3, 0, 0})});  // shorter than the prefix: never matches
    std::vector<renderer::Path3> paths;
    testing::internal::CaptureStdout();
    const PF_Err err = f.light_paths(paths, "Key");
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(err, PF_Err_NONE);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].vertices[0].point.x, 1);
    // Every light logs one match line, and each non-matching light also logs a skipping line.
    EXPECT_EQ(out,
              "[LightPrefixFilter] layer=\"KeyLight\" prefix=\"Key\" match=1\n"
              "[LightPrefixFilter] layer=\"Fill\" prefix=\"Key\" match=0\n"
              "[LightPrefixFilter] skipping light \"Fill\" (prefix \"Key\" not matched)\n"
              "[LightPrefixFilter] layer=\"Ke\" prefix=\"Key\" match=0\n"
              "[LightPrefixFilter] skipping light \"Ke\" (prefix \"Key\" not matched)\n");
    EXPECT_EQ(f.comp.outstanding().total(), 0);
}

TEST(LightPaths, DamagedNamesAreReadUpToTheirFirstZeroAndReplaced) {
    LightFrame f;
    // The name holds a zero after "Key", so it is read as "Key" and matches.
    f.light(std::u16string(u"Key\0Fill", 8), {key(0, {1, 0, 0})});
    // The lone high surrogate turns into EF BF BD at the start of the name. Prefix matching works
    // on the converted bytes, so this light does not match.
    f.light(std::u16string(1, char16_t(0xD800)) + u"Key", {key(0, {2, 0, 0})});
    std::vector<renderer::Path3> paths;
    testing::internal::CaptureStdout();
    ASSERT_EQ(f.light_paths(paths, "Key"), PF_Err_NONE);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(paths.size(), 1u);
    EXPECT_NE(out.find("layer=\"Key\" prefix=\"Key\" match=1"), std::string::npos);
    EXPECT_NE(out.find("layer=\"\xEF\xBF\xBDKey\""), std::string::npos);

    // A name block the host says is huge is refused, not read.
    f.comp.override_count("AEGP_GetMemHandleSize", -1);
    paths.clear();
    testing::internal::CaptureStdout();
    EXPECT_EQ(f.light_paths(paths, "Key"), PF_Err_INTERNAL_STRUCT_DAMAGED);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(f.comp.outstanding().total(), 0);
}

TEST(LightPaths, SeparatedDimensionsGiveStraightSegmentsAtEveryKeyTime) {
    LightFrame f;
    sim::Layer& l = f.light(u"Sep", {});
    sim::Property& pos = l.transform("ADBE Position");
    // With dimensions separated, position is read from three followers: X has one key, Y has two,
    // and Z has none and holds 9.
    pos.separated = true;
    pos.followers = {sim::Property::number("ADBE Position_0", AEGP_StreamType_OneD, {0}),
                     sim::Property::number("ADBE Position_1", AEGP_StreamType_OneD, {0}),
                     sim::Property::number("ADBE Position_2", AEGP_StreamType_OneD, {9})};
    pos.followers[0].keys = {{0.0, {4}}};
    pos.followers[1].keys = {{0.0, {10}}, {1.0, {20}}};
    std::vector<renderer::Path3> paths;
    ASSERT_EQ(f.light_paths(paths), PF_Err_NONE);
    ASSERT_EQ(paths.size(), 1u);
    ASSERT_EQ(paths[0].vertices.size(), 2u);
    // Vertices are made at each key time of any follower, here 0 and 1 s. At each time every
    // dimension is evaluated, so x stays 4 and z stays 9.
    EXPECT_EQ(paths[0].vertices[0].point, glm::dvec3(4, 10, 9));
    EXPECT_EQ(paths[0].vertices[1].point, glm::dvec3(4, 20, 9));
    // Separated dimensions give no spatial tangents, so each handle coincides with its point.
    for (const auto& v : paths[0].vertices) {
        EXPECT_EQ(v.in, v.point);
        EXPECT_EQ(v.out, v.point);
    }
    EXPECT_EQ(f.comp.outstanding().total(), 0);
}

TEST(LightPaths, ParentedLightUsesTheParentAtTheFramesTime) {
    LightFrame f;
    sim::Layer& null = f.comp.add_layer(AEGP_ObjectType_AV, u"Null");
    null.three_d = true;
    null.transform("ADBE Position").keys = {{0.0, {0, 0, 0}}, {2.0, {100, 0, 0}}};
    sim::Layer& l = f.light(u"Child", {key(0, {1, 2, 3}), key(2, {5, 6, 7}, {1, 0, 0})});
    l.parent = &null;
    std::vector<renderer::Path3> paths;
    ASSERT_EQ(f.light_paths(paths, "", A_Time{24, 24}), PF_Err_NONE);  // 1 s: the parent is at x = 50
    ASSERT_EQ(paths.size(), 1u);
    ASSERT_EQ(paths[0].vertices.size(), 2u);
    // The parent's offset at the frame's time, not at each key's time, shifts every vertex and
    // handle alike: (1, 2, 3) + (50, 0, 0) = (51, 2, 3). The second key's in tangent (1, 0, 0)
    // ends at (56, 6, 7).
    EXPECT_EQ(paths[0].vertices[0].point, glm::dvec3(51, 2, 3));
    EXPECT_EQ(paths[0].vertices[1].point, glm::dvec3(55, 6, 7));
    EXPECT_EQ(paths[0].vertices[1].in, glm::dvec3(56, 6, 7));
}

TEST(LightPaths, FailuresEndTheWalkAndKeepWhatWasMade) {
    // Calls made once fail at once; the others on their second call, inside the walk.
    const std::pair<const char*, int> calls[] = {
        {"AEGP_GetEffectLayer", 0},        {"AEGP_GetLayerParentComp", 0},
        {"AEGP_GetCompNumLayers", 0},      {"AEGP_GetCompLayerByIndex", 1},
        {"AEGP_IsVideoActive", 1},         {"AEGP_GetLayerParent", 1},
        {"AEGP_GetNewLayerStream", 1},     {"AEGP_AreDimensionsSeparated", 1},
        {"AEGP_GetStreamNumKFs", 1},       {"AEGP_GetNewKeyframeValue", 1},
        {"AEGP_GetNewKeyframeSpatialTangents", 1}, {"AEGP_GetLayerName", 1},
        {"AEGP_LockMemHandle", 1},         {"AEGP_GetMemHandleSize", 1}};
    // fail(fn, 77, skip) lets fn succeed skip times before it returns 77. The walk must return 77
    // unchanged, keep the paths already made, and leave nothing unreleased.
    for (const auto& [fn, skip] : calls) {
        SCOPED_TRACE(fn);
        LightFrame f;
        f.light(u"A", {key(0, {1, 0, 0}), key(1, {2, 0, 0})});
        f.light(u"A2", {key(0, {3, 0, 0})});
        f.comp.fail(fn, 77, skip);
        std::vector<renderer::Path3> paths;
        testing::internal::CaptureStdout();
        const PF_Err err = f.light_paths(paths, "A");
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(err, 77);
        EXPECT_LE(paths.size(), 2u);
        EXPECT_EQ(f.comp.outstanding().total(), 0);
        EXPECT_TRUE(f.comp.faults().empty());
    }
    LightFrame huge;
    // A layer count of 1 << 30 is refused as damaged.
    huge.comp.override_count("AEGP_GetCompNumLayers", 1 << 30);
    std::vector<renderer::Path3> paths;
    EXPECT_EQ(huge.light_paths(paths), PF_Err_INTERNAL_STRUCT_DAMAGED);
}

TEST(SpherePaths, WithoutLightsThe2DPathsAreLiftedToZeroDepth) {
    LightFrame f;
    // Point (1, 2) with relative tangents (-1, 0) and (1, 0) becomes absolute handles (0, 2) and
    // (2, 2) at zero depth.
    f.effect->layer->masks = {{1, sim::Outline{{{1, 2, -1, 0, 1, 0}, {3, 4, 0, 0, 0, 0}}, true}}};
    AEGP_SuiteHandler suites(sim::Suites::instance().basic());
    std::vector<renderer::PF_Path> flat;
    std::vector<renderer::Path3> paths;
    ASSERT_EQ(get_paths(&f.in_data, &f.extra, suites, 0, A_Time{0, 24}, std::nullopt, true, false, "", flat, paths,
                        nullptr),
              PF_Err_NONE);
    // Lifted mask paths go only to the 3D list, and none of their bytes are mixed into the GUID.
    EXPECT_TRUE(flat.empty());
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_TRUE(paths[0].open);
    ASSERT_EQ(paths[0].vertices.size(), 2u);
    EXPECT_EQ(paths[0].vertices[0].point, glm::dvec3(1, 2, 0));
    EXPECT_EQ(paths[0].vertices[0].in, glm::dvec3(0, 2, 0));
    EXPECT_EQ(paths[0].vertices[0].out, glm::dvec3(2, 2, 0));
    EXPECT_TRUE(f.mixed.empty());

    // A failed time conversion leaves the 3D list empty.
    f.comp.fail("AEGP_ConvertEffectToCompTime", 77);
    paths.clear();
    // The time conversion's error, 77, is returned as it is.
    EXPECT_EQ(get_paths(&f.in_data, &f.extra, suites, 0, A_Time{0, 24}, std::nullopt, true, false, "", flat, paths,
                        nullptr),
              77);
    EXPECT_TRUE(paths.empty());
}

}  // namespace
