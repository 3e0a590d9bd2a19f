// The simulated comp answers as a host would: times, transforms, streams and what the
// effect still holds.
#include <gtest/gtest.h>

#include <cstring>

#include "host_suite_handler.h"
#include "sim_comp.hpp"
#include "sim_suites.hpp"

namespace {

// Fetches a layer's layer-to-world matrix at time t, recording a test failure if the call returns
// an error.
A_Matrix4 world_of(AEGP_SuiteHandler& suites, AEGP_LayerH layer, A_Time t) {
    A_Matrix4 m{};
    EXPECT_EQ(suites.LayerSuite5()->AEGP_GetLayerToWorldXform(layer, &t, &m), 0);
    return m;
}

// The parent null sits at (100, 50), turned by 90 degrees. The child starts at 1 s, runs at 200 %
// stretch and moves from x 0 to x 10 over its first second of layer time.
TEST(SimComp, LayerToWorldIsRowVectorAndFollowsParentAndTime) {
    sim::Comp comp(1000, 500, 25.0, 4.0);
    sim::Layer& parent = comp.add_layer(AEGP_ObjectType_AV, u"Null");
    parent.transform("ADBE Position").value = {100.0, 50.0, 0.0};
    parent.transform("ADBE Rotate Z").value = {90.0};
    sim::Layer& child = comp.add_layer(AEGP_ObjectType_VECTOR, u"Shape");
    child.parent = &parent;
    child.start = 1.0;
    child.stretch = 200.0;
    sim::Property& pos = child.transform("ADBE Position");
    pos.keys = {{0.0, {0.0, 0.0, 0.0}}, {1.0, {10.0, 0.0, 0.0}}};
    sim::Effect& effect = comp.add_effect(child);

    AEGP_SuiteHandler suites(sim::Suites::instance().basic());
    // Layer time 0.5 s is comp time 1 + 0.5 * 2 = 2 s.
    A_Time comp_time{};
    // Effect time 12/24 is 0.5 s of layer time, and the result keeps the requested scale of 24.
    ASSERT_EQ(suites.PFInterfaceSuite1()->AEGP_ConvertEffectToCompTime(effect.ref(), 12, 24, &comp_time), 0);
    EXPECT_EQ(comp_time.value, 48);
    EXPECT_EQ(comp_time.scale, 24u);
    // Position at layer time 0.5 s is (5, 0); the parent turns it by 90 degrees and moves it.
    AEGP_LayerH layer = nullptr;
    ASSERT_EQ(suites.PFInterfaceSuite1()->AEGP_GetEffectLayer(effect.ref(), &layer), 0);
    const A_Matrix4 m = world_of(suites, layer, comp_time);
    // (0, 0, 0, 1) * m is the last row.
    EXPECT_NEAR(m.mat[3][0], 100.0, 1e-9);
    // Turned by 90 degrees, (5, 0) becomes (0, 5); adding the parent's (100, 50) gives (100, 55).
    EXPECT_NEAR(m.mat[3][1], 55.0, 1e-9);
    // (1, 0, 0, 0) * m: the x axis turned onto +y.
    EXPECT_NEAR(m.mat[0][0], 0.0, 1e-12);
    EXPECT_NEAR(m.mat[0][1], 1.0, 1e-12);
}

// A comp with no camera layer must report a default camera.
TEST(SimComp, DefaultCameraLooksDownZFromTheCompCentre) {
    sim::Comp comp(1920, 1080);
    sim::Effect& effect = comp.add_effect(comp.add_layer(AEGP_ObjectType_AV));
    AEGP_SuiteHandler suites(sim::Suites::instance().basic());
    A_Time t{0, 24};
    A_Matrix4 k{};
    A_FpLong d = 0;
    A_short w = 0, h = 0;
    ASSERT_EQ(suites.PFInterfaceSuite1()->AEGP_GetEffectCameraMatrix(effect.ref(), &t, &k, &d, &w, &h), 0);
    EXPECT_NEAR(d, 2666.6666666666665, 1e-9);
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
    // The camera sits over the centre of the 1920 × 1080 comp, at (960, 540), and d back from the
    // comp plane along z.
    EXPECT_DOUBLE_EQ(k.mat[3][0], 960.0);
    EXPECT_DOUBLE_EQ(k.mat[3][1], 540.0);
    EXPECT_NEAR(k.mat[3][2], -d, 1e-9);
}

TEST(SimComp, StreamsValuesAndNamesAreCountedUntilGivenBack) {
    sim::Comp comp;
    sim::Layer& light = comp.add_layer(AEGP_ObjectType_LIGHT, u"Key");
    AEGP_SuiteHandler suites(sim::Suites::instance().basic());
    AEGP_StreamRefH pos = nullptr;
    // Layer handles in the simulator are the addresses of sim::Layer objects, so the layer is
    // passed by casting its address.
    ASSERT_EQ(suites.StreamSuite9()->AEGP_GetNewLayerStream(0, reinterpret_cast<AEGP_LayerH>(&light),
                                                            AEGP_LayerStream_POSITION, &pos),
              0);
    AEGP_StreamValue2 v{};
    A_Time t{0, 1};
    ASSERT_EQ(suites.StreamSuite9()->AEGP_GetNewStreamValue(0, pos, AEGP_LTimeMode_CompTime, &t, false, &v), 0);
    AEGP_MemHandle name = nullptr;
    ASSERT_EQ(suites.LayerSuite14()->AEGP_GetLayerName(0, reinterpret_cast<AEGP_LayerH>(&light), &name), 0);
    // The stream, the stream value and the name's memory handle are each counted until they are
    // given back.
    EXPECT_EQ(comp.outstanding().total(), 3);
    // The value outlives a stream disposed of first.
    EXPECT_EQ(suites.StreamSuite9()->AEGP_DisposeStream(pos), 0);
    EXPECT_EQ(suites.StreamSuite9()->AEGP_DisposeStreamValue(&v), 0);
    // A second dispose of the same stream is refused with an error, and faults() still stays
    // empty.
    EXPECT_NE(suites.StreamSuite9()->AEGP_DisposeStream(pos), 0);  // stale handle refused
    EXPECT_EQ(suites.MemorySuite1()->AEGP_FreeMemHandle(name), 0);
    EXPECT_EQ(comp.outstanding().total(), 0);
    EXPECT_TRUE(comp.faults().empty());
}

// A session makes calls frame after frame: the latest are kept for tests to read, no more.
TEST(SimComp, KeepsTheLatestCalls) {
    sim::Comp comp;
    comp.enter("first");
    // One "first", kKeptCalls − 1 "later" and one "last" make kKeptCalls + 1 calls, so only
    // "first" is dropped.
    for (size_t i = 0; i < sim::kKeptCalls - 1; ++i) comp.enter("later");
    comp.enter("last");
    const std::vector<sim::Call> calls = comp.calls();
    ASSERT_EQ(calls.size(), sim::kKeptCalls);
    EXPECT_EQ(calls.front().function, "later");
    EXPECT_EQ(calls.back().function, "last");
}

TEST(SimComp, InjectedFailuresAndWithheldSuites) {
    sim::Comp comp;
    sim::Effect& effect = comp.add_effect(comp.add_layer(AEGP_ObjectType_AV));
    // With these arguments the first call succeeds, the second returns 7, and the third succeeds
    // again.
    comp.fail("AEGP_GetEffectLayer", 7, 1);
    AEGP_SuiteHandler suites(sim::Suites::instance().basic());
    AEGP_LayerH layer = nullptr;
    EXPECT_EQ(suites.PFInterfaceSuite1()->AEGP_GetEffectLayer(effect.ref(), &layer), 0);
    EXPECT_EQ(suites.PFInterfaceSuite1()->AEGP_GetEffectLayer(effect.ref(), &layer), 7);
    EXPECT_EQ(suites.PFInterfaceSuite1()->AEGP_GetEffectLayer(effect.ref(), &layer), 0);
    // Every call is recorded, the failed one included.
    EXPECT_EQ(comp.calls().size(), 3u);

    sim::Suites::instance().withhold(kAEGPKeyframeSuite);
    // A new handler is built after the suite is withheld; asking it for that suite throws the
    // error code as an int.
    AEGP_SuiteHandler other(sim::Suites::instance().basic());
    try {
        other.KeyframeSuite4();
        ADD_FAILURE() << "a withheld suite was handed out";
    } catch (int code) {
        EXPECT_EQ(code, PF_Err_BAD_CALLBACK_PARAM);
    }
    // Suites is one instance shared by every test, so the keyframe suite is handed out again here
    // to keep it available to later tests.
    sim::Suites::instance().withhold(kAEGPKeyframeSuite, false);
}

}  // namespace

namespace {

// A 1 000 000 time scale, a start of 1e6 s and a 10000 % stretch push converted times far past
// 32-bit ticks. Each such result must be clamped to the int32 limits instead of wrapping around.
TEST(SimComp, TimesFromOffsetsAndStretchesSaturateInsteadOfOverflowing) {
    sim::Comp comp;
    comp.time_scale = 1000000;
    sim::Layer& layer = comp.add_layer(AEGP_ObjectType_LIGHT, u"L");
    layer.start = 1e6;
    layer.stretch = 10000.0;
    layer.transform("ADBE Position").keys = {{1e6, {0, 0, 0}}, {-1e6, {1, 1, 1}}};
    // The swap puts the keys in rising order, −1e6 s before 1e6 s.
    std::swap(layer.transform("ADBE Position").keys[0], layer.transform("ADBE Position").keys[1]);
    sim::Effect& effect = comp.add_effect(layer);
    AEGP_SuiteHandler suites(sim::Suites::instance().basic());
    A_Time t{};
    ASSERT_EQ(suites.PFInterfaceSuite1()->AEGP_ConvertEffectToCompTime(effect.ref(), 0x7fffffff, 1, &t), 0);
    EXPECT_EQ(t.value, 0x7fffffff);
    ASSERT_EQ(suites.PFInterfaceSuite1()->AEGP_ConvertEffectToCompTime(effect.ref(), -0x7fffffff - 1, 1, &t), 0);
    EXPECT_EQ(t.value, -0x7fffffff - 1);
    // A scale of 0 cannot express a time, so the conversion is refused.
    EXPECT_NE(suites.PFInterfaceSuite1()->AEGP_ConvertEffectToCompTime(effect.ref(), 1, 0, &t), 0);  // no scale

    AEGP_StreamRefH pos = nullptr;
    ASSERT_EQ(suites.StreamSuite9()->AEGP_GetNewLayerStream(0, reinterpret_cast<AEGP_LayerH>(&layer),
                                                            AEGP_LayerStream_POSITION, &pos),
              0);
    for (AEGP_LTimeMode mode : {AEGP_LTimeMode_LayerTime, AEGP_LTimeMode_CompTime}) {
        // −1e6 s on a scale of 1 000 000 is −1e12 ticks, below the int32 minimum; in both layer
        // time and comp time it clamps.
        ASSERT_EQ(suites.KeyframeSuite4()->AEGP_GetKeyframeTime(pos, 0, mode, &t), 0);
        EXPECT_EQ(t.value, -0x7fffffff - 1);
        ASSERT_EQ(suites.KeyframeSuite4()->AEGP_GetKeyframeTime(pos, 1, mode, &t), 0);
        EXPECT_EQ(t.value, 0x7fffffff);
    }
    EXPECT_EQ(suites.StreamSuite9()->AEGP_DisposeStream(pos), 0);
    // After the position stream is disposed, no handle from this test is still outstanding.
    EXPECT_EQ(comp.outstanding().total(), 0);
}

}  // namespace
