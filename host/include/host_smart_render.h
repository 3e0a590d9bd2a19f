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

// What checking out a layer in the pre-render command gives.
struct PF_CheckoutResult {
    PF_LRect result_rect;
    PF_LRect max_result_rect;
    PF_RationalScale par;
    A_long solid;
    PF_Boolean reserved_opaque;
    A_char reserved[3];
    A_long ref_width, ref_height;
};

struct PF_PreRenderInput {
    PF_RenderRequest output_request;
    A_short bitdepth;
    A_short reserved_s;
    A_long reserved[3];
};

using PF_DeletePreRenderDataFunc = void (*)(void* pre_render_data);

struct PF_PreRenderOutput {
    PF_LRect result_rect;
    PF_LRect max_result_rect;
    PF_Boolean solid;
    PF_Boolean reserved;
    A_short flags;
    void* pre_render_data;  // owned by the host from here on; freed with the function below
    PF_DeletePreRenderDataFunc delete_pre_render_data_func;
};

struct PF_PreRenderCallbacks {
    PF_Err (*checkout_layer)(void* effect_ref, A_long index, A_long checkout_id, const PF_RenderRequest* req,
                             A_long what_time, A_long time_step, A_u_long time_scale,
                             PF_CheckoutResult* checkout_result);
    // Mixes bytes into the identity under which the host caches the frame.
    PF_Err (*GuidMixInPtr)(void* effect_ref, A_u_long buf_size, const void* buf);
};

struct PF_PreRenderExtra {
    PF_PreRenderInput* input;
    PF_PreRenderOutput* output;
    PF_PreRenderCallbacks* cb;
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
