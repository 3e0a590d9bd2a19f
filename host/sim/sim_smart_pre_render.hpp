// The simulated host's SmartFX pre-render command: the output request, the input layer's
// checkout and the frame-identity callback handed out through the extra, with what the
// effect asked recorded, and the pre-render data the effect leaves owned and freed by the
// host through the effect's delete callback, exactly once.
#pragma once

#include <cstdint>
#include <vector>

#include "host_effect.h"
#include "host_smart_render.h"
#include "sim_smart_render.hpp"

namespace sim {

// One checkout of a layer, as the effect asked for it.
struct LayerCheckout {
    A_long index;
    A_long checkout_id;
    PF_LRect request_rect;
    A_long time;
    A_long time_step;
    A_u_long time_scale;
};

// One pre-render command. Fill the request and what checking out the input gives, send it,
// then read what the effect did. The pre-render data the effect left is freed when the
// call is released or destroyed (a host keeps it for the render command in between).
class PreRenderCall {
public:
    PreRenderCall() = default;
    ~PreRenderCall() { release(); }
    PreRenderCall(const PreRenderCall&) = delete;
    PreRenderCall& operator=(const PreRenderCall&) = delete;

    PF_RenderRequest request{};
    A_short bit_depth = 8;
    PF_CheckoutResult input_layer{};  // the answer to checking out the input layer
    PF_Err checkout_error = PF_Err_NONE;

    // What the effect did: every identity mix-in (the bytes of each call, in order), every
    // layer checkout, and the output block as the command left it.
    std::vector<std::vector<uint8_t>> mix_ins;
    int null_mix_ins = 0;  // calls with a size but no buffer
    std::vector<LayerCheckout> checkouts;
    PF_PreRenderOutput output{};
    bool sent = false;

    // Frees the pre-render data through the effect's delete callback; a second call does
    // nothing. Data without a delete callback is counted as a leak.
    void release();
    int deletes() const { return deletes_; }
    int leaks() const { return leaks_; }

private:
    int deletes_ = 0;
    int leaks_ = 0;
};

// Sends PF_Cmd_SMART_PRE_RENDER through `entry` with an extra built from `call`; the
// call's output block starts all zero.
PF_Err send_smart_pre_render(const EffectEntry& entry, PF_InData* in_data, PF_OutData* out_data,
                             PreRenderCall& call);

}  // namespace sim
