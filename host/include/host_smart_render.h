// The extra blocks of the two SmartFX commands: what the host asks for, what the effect
// answers, and the callbacks it may use meanwhile.
#pragma once

#include "host_effect.h"

extern "C" {

struct PF_RenderRequest {
    PF_LRect rect;  // the output area the host wants, in output pixels
    A_long field;
    A_long channel_mask;
    PF_Boolean preserve_rgb_of_zero_alpha;
    A_char unused[3];
    A_long reserved[4];
};

// The render command's input: the request the pre-render command answered, the output's
// bits per channel and the block the pre-render command left (still owned by the host).
struct PF_SmartRenderInput {
    PF_RenderRequest output_request;
    A_short bitdepth;
    A_short reserved_s;
    void* pre_render_data;
    A_long reserved[4];
};

// Pixels are checked out by the id the pre-render command checked the layer out with.
// Checked-out worlds stay the host's and are valid until the command returns.
struct PF_SmartRenderCallbacks {
    PF_Err (*checkout_layer_pixels)(void* effect_ref, A_long checkout_id, PF_EffectWorld** pixels);
    PF_Err (*checkin_layer_pixels)(void* effect_ref, A_long checkout_id);
    PF_Err (*checkout_output)(void* effect_ref, PF_EffectWorld** output);
};

struct PF_SmartRenderExtra {
    PF_SmartRenderInput* input;
    PF_SmartRenderCallbacks* cb;
};

}  // extern "C"
