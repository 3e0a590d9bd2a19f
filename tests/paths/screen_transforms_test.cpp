// Matrices from the simulated comp's camera and parent layer, checked against points
// worked by hand.
#include <gtest/gtest.h>

#include <vector>

#include "ParamIndex.hpp"
#include "ScreenTransforms.hpp"
#include "sim_comp.hpp"
#include "sim_suites.hpp"

namespace {

// Sets up a simulated 1920 × 1080 comp with one layer carrying the effect, plus in_data at full
// resolution and 24 time units per second. params is a zeroed parameter array indexed by the
// PARAM_ constants.
struct ScreenFrame {
    sim::Comp comp{1920, 1080, 24.0, 10.0};
    sim::Layer* own = nullptr;
    sim::Effect* effect = nullptr;
    PF_InData in_data{};
    std::vector<PF_ParamDef> params = std::vector<PF_ParamDef>(161);
    glm::dmat4 layer_to_screen{0.0}, world_to_screen{0.0}, layer_to_parent{0.0};
    AEGP_LayerH parent = nullptr;

    ScreenFrame() {
        own = &comp.add_layer(AEGP_ObjectType_AV, u"Own");
        effect = &comp.add_effect(*own);
        in_data.effect_ref = effect->ref();
        in_data.current_time = 0;
        in_data.time_step = 1;
        in_data.time_scale = 24;
        in_data.downsample_x = {1, 1};
        in_data.width = 1920;
        in_data.height = 1080;
    }
    // Fills the three matrices and parent from get_to_screen_xforms through the simulated suites,
    // and returns its error code.
    PF_Err run() {
        AEGP_SuiteHandler suites(sim::Suites::instance().basic());
        return get_to_screen_xforms(&in_data, suites, 0, params.data(), layer_to_screen, world_to_screen, &parent,
                                    layer_to_parent);
    }
};

// Divides by w, so the result shows the perspective of the camera matrix.
glm::dvec2 project(const glm::dmat4& m, glm::dvec3 p) {
    const glm::dvec4 c = m * glm::dvec4(p, 1.0);
    return {c.x / c.w, c.y / c.w};
}

// Compares every element of the 4 × 4 matrices with a tolerance of 1e-9.
void expect_near(const glm::dmat4& a, const glm::dmat4& b) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a[i][j], b[i][j], 1e-9) << i << "," << j;
}

TEST(ScreenTransforms, DefaultCameraMapsTheCompPlaneOnePixelPerUnit) {
    ScreenFrame f;
    ASSERT_EQ(f.run(), PF_Err_NONE);
    EXPECT_EQ(f.parent, nullptr);
    expect_near(f.layer_to_parent, glm::dmat4(1.0));
    const glm::dvec2 centre = project(f.world_to_screen, {960, 540, 0});
    EXPECT_NEAR(centre.x, 960, 1e-9);
    EXPECT_NEAR(centre.y, 540, 1e-9);
    const glm::dvec2 right = project(f.world_to_screen, {1060, 540, 0});
    EXPECT_NEAR(right.x, 1060, 1e-9);
    // A point twice as far from the camera (d = 2666.67 in front of the plane) moves half as far.
    const glm::dvec2 far = project(f.world_to_screen, {1060, 540, 2666.6666666666665});
    EXPECT_NEAR(far.x, 1010, 1e-9);
}

TEST(ScreenTransforms, CameraAxisLandsOnTheImageCentreAtEveryDepth) {
    for (int den : {1, 2}) {
        ScreenFrame f;
        // A denominator of 2 halves the output resolution, so the expected centre scales by ds.
        f.in_data.downsample_x = {1, static_cast<A_u_long>(den)};
        ASSERT_EQ(f.run(), PF_Err_NONE);
        const double ds = 1.0 / den;
        for (double z : {0.01, 1.0, 2666.67, 1e6}) {
            // Camera space (0, 0, z) is world (960, 540, z − d) for the default camera.
            const glm::dvec2 p = project(f.world_to_screen, {960, 540, z - 2666.6666666666665});
            EXPECT_NEAR(p.x, 960 * ds, 1e-6) << z;
            EXPECT_NEAR(p.y, 540 * ds, 1e-6) << z;
        }
    }
}

TEST(ScreenTransforms, WithoutParentLayerToScreenIsWorldToScreenTimesE) {
    ScreenFrame f;
    f.in_data.downsample_x = {1, 2};
    f.params[PARAM_ANCHOR_POINT].u.td.x_value = 100 << 16;  // ignored without a parent
    ASSERT_EQ(f.run(), PF_Err_NONE);
    // e scales x, y and z by 1/ds = 2 and maps layer units to world units at half resolution.
    glm::dmat4 e(1.0);
    e[0][0] = e[1][1] = e[2][2] = 2.0;
    expect_near(f.layer_to_screen, f.world_to_screen * e);
    // Half resolution: layer point (480, 270) is world (960, 540), the output centre (480, 270).
    const glm::dvec2 p = project(f.layer_to_screen, {480, 270, 0});
    EXPECT_NEAR(p.x, 480, 1e-9);
    EXPECT_NEAR(p.y, 270, 1e-9);
}

TEST(ScreenTransforms, ParentLayerAndAnchorPlaceThePathsInTheParentsPlane) {
    ScreenFrame f;
    sim::Layer& null = f.comp.add_layer(AEGP_ObjectType_AV, u"Null");
    null.transform("ADBE Position").value = {300, 200, 0};
    f.effect->layer_params[PARAM_PARENT_LAYER] = null.id;
    // The anchor is in 16.16 fixed point, so 10 << 16 is 10 units.
    f.params[PARAM_ANCHOR_POINT].u.td.x_value = 10 << 16;
    f.params[PARAM_ANCHOR_POINT].u.td.y_value = 20 << 16;
    ASSERT_EQ(f.run(), PF_Err_NONE);
    EXPECT_EQ(f.parent, reinterpret_cast<AEGP_LayerH>(&null));
    const glm::dvec2 p = project(f.layer_to_screen, {10, 20, 0});  // the anchor lands on the parent's origin
    EXPECT_NEAR(p.x, 300, 1e-9);
    EXPECT_NEAR(p.y, 200, 1e-9);
    // layer_to_parent only subtracts the anchor here: (15, 20) − (10, 20) = (5, 0).
    const glm::dvec4 q = f.layer_to_parent * glm::dvec4(15, 20, 0, 1);
    EXPECT_NEAR(q.x, 5, 1e-12);
    EXPECT_NEAR(q.y, 0, 1e-12);
    // No handle taken from the simulated comp is left undisposed.
    EXPECT_EQ(f.comp.outstanding().total(), 0);

    // The effect's own layer chosen as parent counts as none.
    f.effect->layer_params[PARAM_PARENT_LAYER] = f.own->id;
    ASSERT_EQ(f.run(), PF_Err_NONE);
    EXPECT_EQ(f.parent, nullptr);
    expect_near(f.layer_to_parent, glm::dmat4(1.0));
}

TEST(ScreenTransforms, ParamLayerFailuresGiveNullAndCleanUp) {
    // Each call is failed with code 77 in turn. get_param_layer must pass that code on and set the
    // layer to null.
    const char* calls[] = {"AEGP_GetNewEffectForEffect", "AEGP_GetNewEffectStreamByIndex", "AEGP_GetNewStreamValue",
                           "AEGP_GetLayerParentComp", "AEGP_GetLayerFromLayerID", "AEGP_DisposeStreamValue",
                           "AEGP_DisposeStream", "AEGP_DisposeEffect"};
    for (const char* fn : calls) {
        SCOPED_TRACE(fn);
        ScreenFrame f;
        sim::Layer& null = f.comp.add_layer(AEGP_ObjectType_AV, u"Null");
        f.effect->layer_params[PARAM_PARENT_LAYER] = null.id;
        f.comp.fail(fn, 77);
        AEGP_SuiteHandler suites(sim::Suites::instance().basic());
        AEGP_LayerH layer = reinterpret_cast<AEGP_LayerH>(&null);
        EXPECT_EQ(get_param_layer(&f.in_data, suites, 0, PARAM_PARENT_LAYER, &layer), 77);
        EXPECT_EQ(layer, nullptr);
        // The leak check is skipped when the failing call is itself a dispose.
        if (std::string(fn).rfind("AEGP_Dispose", 0) != 0) {
            EXPECT_EQ(f.comp.outstanding().total(), 0);
        }
    }
    // With no parent layer chosen, the call succeeds and yields a null layer.
    ScreenFrame none;
    AEGP_SuiteHandler suites(sim::Suites::instance().basic());
    AEGP_LayerH layer = nullptr;
    EXPECT_EQ(get_param_layer(&none.in_data, suites, 0, PARAM_PARENT_LAYER, &layer), PF_Err_NONE);
    EXPECT_EQ(layer, nullptr);
}

TEST(ScreenTransforms, MissingSuitesThrowTheHandlerCode) {
    for (const char* suite : {kAEGPPFInterfaceSuite, kAEGPStreamSuite, kAEGPEffectSuite}) {
        ScreenFrame f;
        // withhold acts on a shared singleton, so the suite is restored before the check to keep
        // later tests unaffected.
        sim::Suites::instance().withhold(suite);
        int thrown = 0;
        try {
            f.run();
        } catch (int code) {
            thrown = code;
        }
        sim::Suites::instance().withhold(suite, false);
        EXPECT_EQ(thrown, PF_Err_BAD_CALLBACK_PARAM) << suite;
    }
}

TEST(ScreenTransforms, CompCentreAndRectangles) {
    PF_InData in{};
    in.width = 1920;
    in.height = 1080;
    in.downsample_x = {1, 2};
    glm::dvec3 c;
    // The centre is half the comp size times the downsample factor: 1920 / 2 × 0.5 = 480.
    get_comp_center(&in, c);
    EXPECT_EQ(c, glm::dvec3(480, 270, 0));
    // Disjoint rectangles are not zeroed; the result keeps the larger left and top and the smaller
    // right and bottom, so left 20 exceeds right 10.
    const PF_LRect r = intersect_rects({0, 0, 10, 10}, {20, 30, 40, 50});
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(r.right, 10);
    EXPECT_EQ(r.bottom, 10);
    const PF_LRect s = intersect_rects({0, 0, 100, 100}, {50, -5, 200, 60});
    EXPECT_EQ(s.left, 50);
    EXPECT_EQ(s.top, 0);
    EXPECT_EQ(s.right, 100);
    EXPECT_EQ(s.bottom, 60);
}

}  // namespace
