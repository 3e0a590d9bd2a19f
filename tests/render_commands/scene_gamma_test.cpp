/*
 * Tests GetSceneGamma against a simulated host. The fixture builds a 64 by 64 comp with one solid
 * layer that carries an effect, and points the in-data at that effect and at the simulated suites.
 * On teardown it checks that no color profile is left alive and no suite is left outstanding, so
 * every test also checks that resources are released.
 */
#include <gtest/gtest.h>

#include "SceneGamma.hpp"
#include "host_color_settings.h"
#include "sim_color_settings.hpp"
#include "sim_comp.hpp"
#include "sim_suites.hpp"

namespace {

class SceneGammaTest : public ::testing::Test {
protected:
    sim::Comp comp{64, 64};
    sim::Effect& effect = comp.add_effect(comp.add_layer(AEGP_ObjectType_AV, u"Solid"));
    PF_InData in_data{};

    void SetUp() override {
        // Counts are cleared first, so TearDown judges only what this test acquired.
        sim::Suites::instance().reset_counts();
        in_data.effect_ref = effect.ref();
        in_data.pica_basicP = sim::Suites::instance().basic();
    }
    void TearDown() override {
        EXPECT_EQ(sim::live_color_profiles(), 0);
        EXPECT_EQ(sim::Suites::instance().outstanding(), 0);
    }
};

TEST_F(SceneGammaTest, TheWorkingSpaceGammaOfTheEffectsComp) {
    EXPECT_FLOAT_EQ(GetSceneGamma(&in_data), 2.2f);
    for (float g : {1.0f, 1.59f, 2.4f}) {
        sim::set_working_space_gamma(comp, g);
        EXPECT_FLOAT_EQ(GetSceneGamma(&in_data), g);
    }
}

// Whatever fails on the way gives 2.2; a profile handed out with an error is still disposed of.
TEST_F(SceneGammaTest, FailuresGiveTheDefault) {
    sim::set_working_space_gamma(comp, 1.0f);
    for (const char* call : {"AEGP_GetEffectLayer", "AEGP_GetLayerParentComp", "AEGP_GetNewWorkingSpaceColorProfile"}) {
        comp.fail(call, PF_Err_INTERNAL_STRUCT_DAMAGED);
        EXPECT_FLOAT_EQ(GetSceneGamma(&in_data), 2.2f) << call;
    }
    // Each injected failure lasts for one call only: with none pending, the 1.0 set above is read
    // again.
    EXPECT_FLOAT_EQ(GetSceneGamma(&in_data), 1.0f);
}

TEST_F(SceneGammaTest, AMissingSuiteThrowsTheHandlersError) {
    sim::Suites::instance().withhold(kPFColorSettingsSuite, true);
    try {
        GetSceneGamma(&in_data);
        ADD_FAILURE() << "no throw";
    } catch (int err) {
        EXPECT_EQ(err, PF_Err_BAD_CALLBACK_PARAM);
    }
    // The suite singleton outlives this test, so the suite is handed back for later tests.
    sim::Suites::instance().withhold(kPFColorSettingsSuite, false);
}

}  // namespace
