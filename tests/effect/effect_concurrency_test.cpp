// Commands and checkouts from several threads at once, as a host with several render
// threads sends them; run under the sanitizers by the sanitizer build. Also the keyframes
// of arbitrary-data values, which the host interpolates through the effect's callbacks.
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "ArbGradient.hpp"
#include "ParamIndex.hpp"
#include "host_params.h"
#include "sim_effect_fixture.hpp"
#include "stored_gradient.hpp"

namespace {

// Reads the gradient stops out of a checked-out parameter's handle, through the same simulated
// handle suite the effect uses.
std::vector<ArbGradientPt> stops_of(const PF_ParamDef& def) {
    return CreateGradientStdVecFromArb(sim::Handles::instance().suite(), def.u.arb_d.value);
}

// The halfway values below hold when each stop is read as position, alpha, red, green, blue.
const std::vector<ArbGradientPt> kBlackToWhite = {{0.0, 1.0f, 0.0f, 0.0f, 0.0f}, {1.0, 1.0f, 1.0f, 1.0f, 1.0f}};
const std::vector<ArbGradientPt> kRedToBlue = {{0.2, 0.0f, 1.0f, 0.0f, 0.0f}, {0.6, 1.0f, 0.0f, 0.0f, 1.0f}};

using ArbKeyframes = SimEffectTest;

// Keys at 0 and 30 at a scale of 30 are 0 s and 1 s. A checkout at 15/30 is 0.5 s, so each stop is
// the mean of its two partners. For example, position (0 + 0.2) / 2 = 0.1 and red (0 + 1) / 2 =
// 0.5.
TEST_F(ArbKeyframes, GradientBetweenKeysComesFromTheEffect) {
    ASSERT_EQ(host().setup(), PF_Err_NONE);
    sim::Instance& fx = host().create_instance();
    // Arguments are index, time, time scale and the stored bytes.
    ASSERT_EQ(fx.add_arb_keyframe(PARAM_COLOR_GRADIENT, 0, 30, stored_gradient(kBlackToWhite)), PF_Err_NONE);
    ASSERT_EQ(fx.add_arb_keyframe(PARAM_COLOR_GRADIENT, 30, 30, stored_gradient(kRedToBlue)), PF_Err_NONE);

    PF_ParamDef def{};
    ASSERT_EQ(fx.checkout(PARAM_COLOR_GRADIENT, 15, 1, 30, &def), PF_Err_NONE);
    const std::vector<ArbGradientPt> mid = stops_of(def);
    ASSERT_EQ(mid.size(), 2u);
    // Halfway: each stop halfway between its partners, worked by hand.
    EXPECT_FLOAT_EQ(static_cast<float>(mid[0].position), 0.1f);
    EXPECT_FLOAT_EQ(mid[0].alpha, 0.5f);
    EXPECT_FLOAT_EQ(mid[0].red, 0.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(mid[1].position), 0.8f);
    EXPECT_FLOAT_EQ(mid[1].red, 0.5f);
    EXPECT_FLOAT_EQ(mid[1].blue, 1.0f);
    // The mixed value is a new handle made for this checkout alone. It must stay live until
    // check-in and be freed there.
    const PF_Handle made = def.u.arb_d.value;
    EXPECT_TRUE(sim::Handles::instance().is_live(made));
    fx.checkin(&def);
    EXPECT_FALSE(sim::Handles::instance().is_live(made)) << "the interpolated value outlived its check-in";

    // At a key the key itself is handed out; nothing is made.
    const size_t live = sim::Handles::instance().live();
    ASSERT_EQ(fx.checkout(PARAM_COLOR_GRADIENT, 30, 1, 30, &def), PF_Err_NONE);
    EXPECT_EQ(sim::Handles::instance().live(), live);
    EXPECT_EQ(stops_of(def).size(), 2u);
    fx.checkin(&def);
}

// The name-prefix parameter refuses keyframes but takes a static value. Here that value is 64 zero
// bytes beginning with "Key", read back byte for byte.
TEST_F(ArbKeyframes, TextCannotBeKeyframed) {
    ASSERT_EQ(host().setup(), PF_Err_NONE);
    sim::Instance& fx = host().create_instance();
    EXPECT_EQ(fx.add_arb_keyframe(PARAM_LIGHT_NAME_PREFIX, 0, 30, std::vector<uint8_t>(64, 0)),
              PF_Err_BAD_CALLBACK_PARAM);
    // Set as a static value, as a project restores it.
    std::vector<uint8_t> text(64, 0);
    std::memcpy(text.data(), "Key", 3);
    ASSERT_EQ(fx.set_arb_bytes(PARAM_LIGHT_NAME_PREFIX, text), PF_Err_NONE);
    EXPECT_EQ(fx.arb_bytes(PARAM_LIGHT_NAME_PREFIX), text);
}

using Concurrency = SimEffectTest;

// Both instances get the same keys. Width runs from 0 at frame 0 to 60 at frame 60 (scale 30), so
// at any frame t in 0 to 60 the width equals t. The gradient has keys at 0 and 60.
TEST_F(Concurrency, RenderThreadsShareTheEffect) {
    ASSERT_EQ(host().setup(), PF_Err_NONE);
    sim::Instance& a = host().create_instance();
    sim::Instance& b = host().create_instance();
    for (sim::Instance* fx : {&a, &b}) {
        ASSERT_EQ(fx->add_arb_keyframe(PARAM_COLOR_GRADIENT, 0, 30, stored_gradient(kBlackToWhite)), PF_Err_NONE);
        ASSERT_EQ(fx->add_arb_keyframe(PARAM_COLOR_GRADIENT, 60, 30, stored_gradient(kRedToBlue)), PF_Err_NONE);
        const PF_ParamDef width = fx->value(PARAM_STROKE_WIDTH);
        ASSERT_EQ(fx->add_keyframe(PARAM_STROKE_WIDTH, 0, 30, sim::with_float(width, 0.0)), PF_Err_NONE);
        ASSERT_EQ(fx->add_keyframe(PARAM_STROKE_WIDTH, 60, 30, sim::with_float(width, 60.0)), PF_Err_NONE);
        // Pen shape 3 is set directly on the value; the final check expects the 3D-camera flag
        // that QUERY_DYNAMIC_FLAGS sets for it.
        fx->value(PARAM_PEN_SHAPE).u.pd.value = 3;
    }

    constexpr int kThreads = 8;
    constexpr int kRounds = 40;
    std::atomic<int> failures{0};
    auto work = [&](int thread) {
        // Odd threads use `a` and even threads use `b`, four threads on each instance.
        sim::Instance& fx = thread % 2 ? a : b;
        for (int round = 0; round < kRounds; ++round) {
            // Frames stay inside the keyed range 0 to 60. For example, thread 7 in round 39 gives
            // (49 + 39) % 61 = 27.
            const A_long t = (thread * 7 + round) % 61;
            PF_ParamDef width{}, gradient{};
            // Linear width between the keys means a checkout at frame t must give t, within 1e-9.
            if (fx.checkout(PARAM_STROKE_WIDTH, t, 1, 30, &width) != PF_Err_NONE || std::abs(width.u.fs_d.value - t) > 1e-9)
                ++failures;
            fx.checkin(&width);
            if (fx.checkout(PARAM_COLOR_GRADIENT, t, 1, 30, &gradient) != PF_Err_NONE || stops_of(gradient).size() != 2)
                ++failures;
            fx.checkin(&gradient);
            if (host().send(PF_Cmd_QUERY_DYNAMIC_FLAGS, &fx) != PF_Err_NONE) ++failures;
            // Without their extra blocks the SmartFX commands refuse, on every thread alike.
            if (host().send(PF_Cmd_SMART_PRE_RENDER, &fx) != PF_Err_BAD_CALLBACK_PARAM) ++failures;
            if (host().send(PF_Cmd_SMART_RENDER, &fx) != PF_Err_BAD_CALLBACK_PARAM) ++failures;

            // The host asks for the text form of the prefix while rendering goes on.
            char printed[256];
            PF_ArbParamsExtra print{};
            print.which_function = PF_Arbitrary_PRINT_FUNC;
            // The print buffer is 256 bytes. The prefix is at its default here, which must print
            // as ArbString "".
            print.u.print_func_params = {nullptr, 0, fx.value(PARAM_LIGHT_NAME_PREFIX).u.arb_d.value, 256, printed};
            if (host().arbitrary(PARAM_LIGHT_NAME_PREFIX, print) != PF_Err_NONE ||
                std::strcmp(printed, "ArbString \"\"") != 0)
                ++failures;
            PF_Handle copy = nullptr;
            PF_ArbParamsExtra copy_extra{};
            copy_extra.which_function = PF_Arbitrary_COPY_FUNC;
            // Copies the graph value through the effect's callback. The copy must be non-null and
            // is then disposed; the dispose result is not counted.
            copy_extra.u.copy_func_params = {nullptr, fx.value(PARAM_ZARNICNESS_GRAPH).u.arb_d.value, &copy};
            if (host().arbitrary(PARAM_ZARNICNESS_GRAPH, copy_extra) != PF_Err_NONE || !copy) ++failures;
            PF_ArbParamsExtra dispose{};
            dispose.which_function = PF_Arbitrary_DISPOSE_FUNC;
            dispose.u.dispose_func_params = {nullptr, copy};
            host().arbitrary(PARAM_ZARNICNESS_GRAPH, dispose);
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) threads.emplace_back(work, i);
    for (std::thread& t : threads) t.join();

    // Every failed call on any thread was counted here.
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(a.outstanding_checkouts(), 0);
    EXPECT_EQ(b.outstanding_checkouts(), 0);
    EXPECT_EQ(a.out_data().out_flags2 & PF_OutFlag2_I_USE_3D_CAMERA, PF_OutFlag2_I_USE_3D_CAMERA);
    // Each instance has 4 threads × 40 rounds × 3 checkouts: width, gradient, and the pen shape
    // that QUERY_DYNAMIC_FLAGS checks out. That gives 480.
    EXPECT_EQ(a.checkouts().size(), static_cast<size_t>(kThreads / 2 * kRounds * 3));
}

}  // namespace
