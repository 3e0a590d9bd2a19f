// The simulated host's SmartFX render command: the input layer's pixels and the output
// world handed out through the extra's callbacks, with what the effect asked recorded.
#pragma once

#include <functional>

#include "host_effect.h"
#include "host_smart_render.h"

namespace sim {

// One render command. The worlds stay the caller's; a null one, or a failure code set
// below, makes its checkout fail.
struct SmartRenderCall {
    PF_EffectWorld* input = nullptr;
    PF_EffectWorld* output = nullptr;
    A_short bit_depth = 8;
    void* pre_render_data = nullptr;
    PF_RenderRequest request{};
    PF_Err input_checkout_error = PF_Err_NONE;
    PF_Err output_checkout_error = PF_Err_NONE;
    // Told when the effect checks the output out, as a host sees the render begin to draw.
    std::function<void()> output_checked_out;

    // What the effect did.
    int input_checkouts = 0;
    int input_checkins = 0;
    int output_checkouts = 0;
    int bad_checkout_ids = 0;
};

using EffectEntry = std::function<PF_Err(PF_Cmd, PF_InData*, PF_OutData*, PF_ParamDef**, PF_LayerDef*, void*)>;

// Sends PF_Cmd_SMART_RENDER through `entry` with an extra built from `call`. Pixels the
// effect left checked out are checked in afterwards, as a host does when the command ends.
PF_Err send_smart_render(const EffectEntry& entry, PF_InData* in_data, PF_OutData* out_data, SmartRenderCall& call);

}  // namespace sim
