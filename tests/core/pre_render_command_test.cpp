// The pre-render command as the host sends it to the loaded module.
#include <gtest/gtest.h>

#include "PreRenderHandoff.hpp"
#include "sim_effect_fixture.hpp"
#include "sim_smart_pre_render.hpp"

namespace {

using PreRenderCommand = SimEffectTest;

TEST_F(PreRenderCommand, TheHostFreesTheHandoffOnceThroughTheEffectsCallback) {
    ASSERT_EQ(host().setup(), PF_Err_NONE);
    sim::Instance& fx = host().create_instance();
    // The entry ignores the in and out data it is given and forwards each command to the host's
    // send for instance fx, so the pre-render goes through the host's dispatch to the module.
    const sim::EffectEntry entry = [&](PF_Cmd cmd, PF_InData*, PF_OutData*, PF_ParamDef** params,
                                       PF_LayerDef* output, void* extra) {
        return host().send(cmd, &fx, params, output, extra);
    };
    sim::PreRenderCall call;
    // The request and the input layer both span 1920 by 1080, which is why the output's
    // max_result_rect.right is expected to be 1920.
    call.request.rect = {0, 0, 1920, 1080};
    call.input_layer.result_rect = {0, 0, 1920, 1080};
    call.input_layer.max_result_rect = {0, 0, 1920, 1080};
    EXPECT_EQ(sim::send_smart_pre_render(entry, &fx.in_data(), &fx.out_data(), call), PF_Err_NONE);
    ASSERT_TRUE(call.sent);
    ASSERT_NE(call.output.pre_render_data, nullptr);
    ASSERT_NE(call.output.delete_pre_render_data_func, nullptr);
    EXPECT_EQ(call.output.max_result_rect.right, 1920);
    EXPECT_GE(call.mix_ins.size(), 2u);
    EXPECT_EQ(fx.outstanding_checkouts(), 0);
    // The second release must not delete the handoff again: it still counts one delete, and
    // pre_render_data stays null.
    call.release();
    call.release();
    EXPECT_EQ(call.deletes(), 1);
    EXPECT_EQ(call.output.pre_render_data, nullptr);
}

}  // namespace
