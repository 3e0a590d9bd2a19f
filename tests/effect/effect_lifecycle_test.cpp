// The effect's life as the host drives it, through the real module file: load, register,
// global, parameter and sequence setup, the commands, and teardown with nothing left over.
#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ParamIndex.hpp"
#include "SequenceData.hpp"
#include "host_handles.h"
#include "host_ansi.h"
#include "process_threads.hpp"
#include "sim_effect_fixture.hpp"

namespace {

// Four characters packed into one A_long, the first in the top byte. It is used as the host's
// application id.
constexpr A_long kPremiere = ('P' << 24) | ('r' << 16) | ('M' << 8) | 'r';

using Lifecycle = SimEffectTest;

// Registration must happen once, with the fixed identity strings, kind code and API version
// checked below.
TEST_F(Lifecycle, RegistersItsIdentity) {
    ASSERT_EQ(host().register_effect(), PF_Err_NONE);
    const sim::Registration& reg = host().registration();
    EXPECT_EQ(reg.calls, 1);
    EXPECT_EQ(reg.name, "Zarnic Pro");
    EXPECT_EQ(reg.match_name, "VOXAZARNICPRO");
    EXPECT_EQ(reg.category, "Velquor");
    EXPECT_EQ(reg.entry_point_name, "EffectMain");
    EXPECT_EQ(reg.kind, ('e' << 24) | ('F' << 16) | ('K' << 8) | 'T');
    EXPECT_EQ(reg.api_version_major, 13);
    EXPECT_EQ(reg.api_version_minor, 29);
    EXPECT_EQ(reg.reserved_info, 8);
    EXPECT_FALSE(reg.support_url.empty());
}

// After teardown no handle may stay live, including the global data made here.
TEST_F(Lifecycle, GlobalSetupReportsVersionFlagsAndBuildsTheContext) {
    ASSERT_EQ(host().global_setup(), PF_Err_NONE);
    const PF_OutData& out = host().global_out_data();
    EXPECT_EQ(out.my_version, 0x80000u);
    EXPECT_EQ(out.out_flags, 0x04008102);
    EXPECT_EQ(out.out_flags2, 0x0828140B);
    ASSERT_NE(out.global_data, nullptr);
    EXPECT_TRUE(sim::Handles::instance().is_live(out.global_data));
    EXPECT_EQ(host().teardown(), PF_Err_NONE);
    EXPECT_EQ(sim::Handles::instance().live(), 0u);
}

// Global setup starts the geometry's threads, one fewer than the cores, for all frames to
// share; global setdown joins them and every thread the GPU context started.
TEST_F(Lifecycle, GlobalSetdownJoinsTheThreadsGlobalSetupStarted) {
    // Counted before setup, so the final comparison is relative to the test process's own threads.
    // With 8 cores, 7 geometry threads are expected. A reported count of 0 is taken as 1, which
    // gives none.
    const size_t before = process_threads();
    ASSERT_EQ(host().global_setup(), PF_Err_NONE);
    EXPECT_EQ(process_threads("zarnic-geometry"), std::max(1u, std::thread::hardware_concurrency()) - 1);
    EXPECT_EQ(host().teardown(), PF_Err_NONE);
    EXPECT_EQ(process_threads("zarnic-geometry"), 0u);
    // Every thread started during setup is gone again.
    EXPECT_EQ(process_threads(), before);
}

// With this application id the reported out_flags change, but the global data is still built.
// About succeeds without writing a message or formatting any text.
TEST_F(Lifecycle, InPremiereTheEffectIsObsoleteButStillBuildsTheContext) {
    host().global_in_data().appl_id = kPremiere;
    ASSERT_EQ(host().global_setup(), PF_Err_NONE);
    EXPECT_EQ(host().global_out_data().out_flags, 0x200000);
    EXPECT_EQ(host().global_out_data().out_flags2, 0x0828140B);
    EXPECT_NE(host().global_out_data().global_data, nullptr);
    EXPECT_EQ(host().send(PF_Cmd_ABOUT, nullptr), PF_Err_NONE);
    EXPECT_STREQ(host().global_out_data().return_msg, "");
    EXPECT_TRUE(sim::ansi_formats().empty());
}

TEST_F(Lifecycle, TwoInstancesSetUpAndTearDownCleanly) {
    ASSERT_EQ(host().setup(), PF_Err_NONE);
    // The parameter count reported and the definitions made must agree at 161, with one custom-UI
    // registration.
    EXPECT_EQ(host().global_out_data().num_params, 161);
    ASSERT_EQ(host().definitions().size(), 161u);
    ASSERT_EQ(host().registered_ui().size(), 1u);
    EXPECT_EQ(host().registered_ui()[0].events, PF_CustomEFlag_EFFECT);

    // Starting at -1 shows whether create_instance wrote its result at all.
    PF_Err err_a = -1, err_b = -1;
    sim::Instance& a = host().create_instance(&err_a);
    sim::Instance& b = host().create_instance(&err_b);
    EXPECT_EQ(err_a, PF_Err_NONE);
    EXPECT_EQ(err_b, PF_Err_NONE);
    ASSERT_NE(a.in_data().sequence_data, nullptr);
    ASSERT_NE(b.in_data().sequence_data, nullptr);
    // Each instance owns separate sequence data.
    EXPECT_NE(a.in_data().sequence_data, b.in_data().sequence_data);
    // The editors' mouse state starts all zero.
    PF_Handle seq = a.in_data().sequence_data;
    // Sequence setup must leave its handle unlocked.
    EXPECT_EQ(sim::Handles::instance().lock_count(seq), 0);
    std::vector<uint8_t> zeros(sizeof(EditorMouseState), 0);
    const PF_HandleSuite1* suite = sim::Handles::instance().suite();
    // The handle is exactly the size of EditorMouseState and all zero bytes. It is locked to
    // compare and unlocked again, so teardown finds nothing locked.
    EXPECT_EQ(suite->host_get_handle_size(seq), sizeof(EditorMouseState));
    EXPECT_EQ(std::memcmp(suite->host_lock_handle(seq), zeros.data(), zeros.size()), 0);
    suite->host_unlock_handle(seq);

    // Each instance holds its own copies of the arbitrary-data defaults.
    for (int index : {PARAM_ZARNICNESS_GRAPH, PARAM_LIGHT_NAME_PREFIX, PARAM_COLOR_GRADIENT}) {
        EXPECT_NE(a.value(index).u.arb_d.value, nullptr) << index;
        EXPECT_NE(a.value(index).u.arb_d.value, b.value(index).u.arb_d.value) << index;
        EXPECT_NE(a.value(index).u.arb_d.value, host().definitions()[index].u.arb_d.dephault) << index;
    }
    EXPECT_EQ(a.arb_bytes(PARAM_LIGHT_NAME_PREFIX), std::vector<uint8_t>(64, 0));

    EXPECT_EQ(host().destroy_instance(a), PF_Err_NONE);
    EXPECT_EQ(host().destroy_instance(b), PF_Err_NONE);
    EXPECT_EQ(host().teardown(), PF_Err_NONE);
    // Teardown must leave no live or locked handle and no suite acquired without release.
    const sim::EffectHost::Leftovers left = host().leftovers();
    EXPECT_TRUE(left.clean()) << left.live_handles << " live, " << left.locked_handles << " locked, "
                              << left.suites_outstanding << " suites";
}

// Pen shape 3 must set bit 0x2 and any other shape must clear it, leaving every other bit as it
// was. For example, 0x7FFFFFFF with shape 2 gives 0x7FFFFFFD.
TEST_F(Lifecycle, QueryDynamicFlagsFollowsThePenShape) {
    ASSERT_EQ(host().setup(), PF_Err_NONE);
    sim::Instance& fx = host().create_instance();
    struct Case {
        A_long pen;
        int32_t flags_before;
        int32_t flags_after;
    };
    const Case cases[] = {
        {3, 0, 0x2},
        {3, 0x0828140B, 0x0828140B},
        {1, 0x0828140B, 0x08281409},
        {2, 0x2, 0},
        {2, 0x7FFFFFFF, 0x7FFFFFFD},
    };
    for (const Case& c : cases) {
        fx.value(PARAM_PEN_SHAPE).u.pd.value = c.pen;
        fx.out_data().out_flags2 = c.flags_before;
        EXPECT_EQ(host().send(PF_Cmd_QUERY_DYNAMIC_FLAGS, &fx), PF_Err_NONE);
        EXPECT_EQ(fx.out_data().out_flags2, c.flags_after) << c.pen << " " << c.flags_before;
    }
    // One checkout per command, each of the pen shape, and every one checked back in.
    const std::vector<sim::CheckoutRecord> asked = fx.checkouts();
    ASSERT_EQ(asked.size(), std::size(cases));
    EXPECT_EQ(asked[0].index, PARAM_PEN_SHAPE);
    EXPECT_EQ(fx.outstanding_checkouts(), 0);
}

// Round is keyed at 0 and sphere at 60/30 = 2 s. At 59/30 s the popup still holds round, so the
// bit stays clear. At 4/1 s, past the sphere key, it is set. The checkout uses the instance's own
// time, step and scale.
TEST_F(Lifecycle, QueryDynamicFlagsAtTheInstanceTimeAndAFailedCheckout) {
    ASSERT_EQ(host().setup(), PF_Err_NONE);
    sim::Instance& fx = host().create_instance();
    PF_ParamDef round = fx.value(PARAM_PEN_SHAPE);
    PF_ParamDef sphere = round;
    sphere.u.pd.value = 3;
    ASSERT_EQ(fx.add_keyframe(PARAM_PEN_SHAPE, 0, 30, round), PF_Err_NONE);
    ASSERT_EQ(fx.add_keyframe(PARAM_PEN_SHAPE, 60, 30, sphere), PF_Err_NONE);
    fx.set_time(59, 1, 30);
    fx.out_data().out_flags2 = 0;
    EXPECT_EQ(host().send(PF_Cmd_QUERY_DYNAMIC_FLAGS, &fx), PF_Err_NONE);
    EXPECT_EQ(fx.out_data().out_flags2, 0) << "a popup holds its key until the next";
    fx.set_time(4, 2, 1);
    EXPECT_EQ(host().send(PF_Cmd_QUERY_DYNAMIC_FLAGS, &fx), PF_Err_NONE);
    EXPECT_EQ(fx.out_data().out_flags2, 0x2);
    const sim::CheckoutRecord last = fx.checkouts().back();
    EXPECT_EQ(last.time, 4);
    EXPECT_EQ(last.time_step, 2);
    EXPECT_EQ(last.time_scale, 1u);

    // A failed checkout leaves the bit alone, is still checked in, and is the result.
    fx.fail_checkouts(PARAM_PEN_SHAPE, PF_Err_INVALID_INDEX);
    fx.out_data().out_flags2 = 0x2;
    fx.set_time(0, 1, 30);
    EXPECT_EQ(host().send(PF_Cmd_QUERY_DYNAMIC_FLAGS, &fx), PF_Err_INVALID_INDEX);
    EXPECT_EQ(fx.out_data().out_flags2, 0x2);
    EXPECT_EQ(fx.outstanding_checkouts(), 0);
}

// The text must begin with the name, version and description, and the text suite must have been
// called with the single format "%s", so the text went in as an argument.
TEST_F(Lifecycle, AboutPassesItsTextAsAnArgument) {
    ASSERT_EQ(host().global_setup(), PF_Err_NONE);
    EXPECT_EQ(host().send(PF_Cmd_ABOUT, nullptr), PF_Err_NONE);
    const std::string text = host().global_out_data().return_msg;
    EXPECT_EQ(text.rfind("Zarnic Pro v1.0.0\nDraws Pro Zarnic Strokes.\n\n", 0), 0u) << text;
    EXPECT_EQ(sim::ansi_formats(), std::vector<std::string>{"%s"});
}

// With the text suite withheld, About fails with PF_Err_BAD_CALLBACK_PARAM and leaves the message
// empty.
TEST_F(Lifecycle, AboutWithoutTheTextSuiteReturns516AndWritesNothing) {
    ASSERT_EQ(host().global_setup(), PF_Err_NONE);
    withhold(kPFANSISuite);
    EXPECT_EQ(host().send(PF_Cmd_ABOUT, nullptr), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_STREQ(host().global_out_data().return_msg, "");
}

// Without the handle suite, sequence setup returns the missing-suite error, shows its message and
// makes no handle. The suite is given back so the fixture's teardown can use it.
TEST_F(Lifecycle, SequenceSetupWithoutTheHandleSuiteSays13) {
    ASSERT_EQ(host().setup(), PF_Err_NONE);
    sim::Instance& fx = host().create_instance();
    const size_t live_before = sim::Handles::instance().live();
    withhold(kPFHandleSuite);
    EXPECT_EQ(host().send(PF_Cmd_SEQUENCE_SETUP, &fx), A_Err_MISSING_SUITE);
    EXPECT_STREQ(fx.out_data().return_msg, "Not able to acquire AEFX Suite.");
    EXPECT_TRUE(fx.out_data().out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE);
    EXPECT_EQ(sim::Handles::instance().live(), live_before);
    give_back(kPFHandleSuite);
}

// When locking fails, setup reports out of memory, keeps the earlier sequence data, and frees the
// handle it could not lock.
TEST_F(Lifecycle, SequenceSetupLockFailureIs4AndStoresNothing) {
    ASSERT_EQ(host().setup(), PF_Err_NONE);
    sim::Instance& fx = host().create_instance();
    const size_t live_before = sim::Handles::instance().live();
    PF_Handle earlier = fx.in_data().sequence_data;
    sim::Handles::instance().fail_lock(1);
    EXPECT_EQ(host().send(PF_Cmd_SEQUENCE_SETUP, &fx), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(fx.out_data().sequence_data, earlier);
    EXPECT_EQ(sim::Handles::instance().live(), live_before) << "the unlockable handle was kept";
    host().destroy_instance(fx);
}

// Only global setup has run, so there is no sequence data; setdown must still succeed.
TEST_F(Lifecycle, SequenceSetdownWithoutDataDoesNothing) {
    ASSERT_EQ(host().global_setup(), PF_Err_NONE);
    ASSERT_EQ(host().global_in_data().sequence_data, nullptr);
    EXPECT_EQ(host().send(PF_Cmd_SEQUENCE_SETDOWN, nullptr), PF_Err_NONE);
}

// Making a handle allocation fail breaks global setup. Both render commands then refuse with a
// message naming the missing global data, and teardown still succeeds.
TEST_F(Lifecycle, FailedGlobalSetupLeavesSetdownAndRenderCommandsSafe) {
    sim::Handles::instance().fail_new(1);
    EXPECT_EQ(host().global_setup(), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(host().global_out_data().global_data, nullptr);
    for (PF_Cmd cmd : {PF_Cmd{PF_Cmd_SMART_PRE_RENDER}, PF_Cmd{PF_Cmd_SMART_RENDER}}) {
        EXPECT_EQ(host().send(cmd, nullptr), PF_Err_INTERNAL_STRUCT_DAMAGED) << cmd;
        EXPECT_NE(std::string(host().global_out_data().return_msg).find("global data is missing"),
                  std::string::npos);
    }
    EXPECT_EQ(host().teardown(), PF_Err_NONE);
}

TEST_F(Lifecycle, RenderCommandsWithoutTheirExtraBlockAreRefused) {
    ASSERT_EQ(host().setup(), PF_Err_NONE);
    sim::Instance& fx = host().create_instance();
    // Neither SmartFX command can answer without its extra block.
    EXPECT_EQ(host().send(PF_Cmd_SMART_PRE_RENDER, &fx), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(host().send(PF_Cmd_SMART_RENDER, &fx), PF_Err_BAD_CALLBACK_PARAM);
}

// Unhandled command values, including 99 and -1, must succeed and leave the out data
// byte-identical to the copy taken before.
TEST_F(Lifecycle, CommandsWithoutAHandlerSucceedAndTouchNothing) {
    ASSERT_EQ(host().global_setup(), PF_Err_NONE);
    const PF_OutData before = host().global_out_data();
    for (PF_Cmd cmd : {2, 6, 7, 9, 10, 11, 12, 16, 17, 19, 20, 21, 25, 99, -1}) {
        EXPECT_EQ(host().send(cmd, nullptr), PF_Err_NONE) << cmd;
        EXPECT_EQ(std::memcmp(&before, &host().global_out_data(), sizeof before), 0) << cmd;
    }
}

// The default width is 100. Keys are 10 at 0 s and 40 at 30/30 = 1 s. 10/30 s gives 10 + 30/3 =
// 20, and 1/2 s gives 25. Times before the first key hold 10, and times after the last, such as
// 900/30 = 30 s, hold 40.
TEST_F(Lifecycle, FloatKeyframesInterpolateAtCheckout) {
    ASSERT_EQ(host().setup(), PF_Err_NONE);
    sim::Instance& fx = host().create_instance();
    const PF_ParamDef width = fx.value(PARAM_STROKE_WIDTH);
    EXPECT_EQ(width.u.fs_d.value, 100.0);
    ASSERT_EQ(fx.add_keyframe(PARAM_STROKE_WIDTH, 0, 30, sim::with_float(width, 10.0)), PF_Err_NONE);
    ASSERT_EQ(fx.add_keyframe(PARAM_STROKE_WIDTH, 30, 30, sim::with_float(width, 40.0)), PF_Err_NONE);
    struct Case {
        A_long time;
        A_u_long scale;
        double expected;
    };
    for (const Case& c : {Case{-5, 30, 10.0}, Case{0, 30, 10.0}, Case{10, 30, 20.0}, Case{1, 2, 25.0},
                          Case{30, 30, 40.0}, Case{900, 30, 40.0}}) {
        PF_ParamDef def{};
        EXPECT_EQ(fx.checkout(PARAM_STROKE_WIDTH, c.time, 1, c.scale, &def), PF_Err_NONE);
        EXPECT_DOUBLE_EQ(def.u.fs_d.value, c.expected) << c.time << "/" << c.scale;
        fx.checkin(&def);
    }
    // A parameter that cannot vary over time takes no keyframes.
    EXPECT_EQ(fx.add_keyframe(PARAM_SENTINEL_INIT, 0, 30, fx.value(PARAM_SENTINEL_INIT)), PF_Err_BAD_CALLBACK_PARAM);
}

}  // namespace
