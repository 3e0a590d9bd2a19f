#include "sim_smart_render.hpp"

namespace sim {

namespace {

// The command being sent on this thread. The callbacks get the effect's reference, which
// names the effect, not the frame; several frames may render at once on other threads.
thread_local SmartRenderCall* t_call = nullptr;

PF_Err checkout_layer_pixels(void*, A_long checkout_id, PF_EffectWorld** pixels) {
    if (!t_call || !pixels) return PF_Err_BAD_CALLBACK_PARAM;
    *pixels = nullptr;
    // The pre-render command checks out only the input layer, with id 0.
    if (checkout_id != 0) {
        ++t_call->bad_checkout_ids;
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    if (t_call->input_checkout_error != PF_Err_NONE) return t_call->input_checkout_error;
    ++t_call->input_checkouts;
    *pixels = t_call->input;
    return PF_Err_NONE;
}

PF_Err checkin_layer_pixels(void*, A_long checkout_id) {
    if (!t_call || checkout_id != 0) return PF_Err_BAD_CALLBACK_PARAM;
    if (t_call->input_checkins < t_call->input_checkouts) ++t_call->input_checkins;
    return PF_Err_NONE;
}

PF_Err checkout_output(void*, PF_EffectWorld** output) {
    if (!t_call || !output) return PF_Err_BAD_CALLBACK_PARAM;
    *output = nullptr;
    if (t_call->output_checkout_error != PF_Err_NONE) return t_call->output_checkout_error;
    ++t_call->output_checkouts;
    *output = t_call->output;
    if (t_call->output_checked_out) t_call->output_checked_out();
    return PF_Err_NONE;
}

}  // namespace

PF_Err send_smart_render(const EffectEntry& entry, PF_InData* in_data, PF_OutData* out_data, SmartRenderCall& call) {
    PF_SmartRenderInput input{};
    input.output_request = call.request;
    input.bitdepth = call.bit_depth;
    input.pre_render_data = call.pre_render_data;
    PF_SmartRenderCallbacks callbacks{checkout_layer_pixels, checkin_layer_pixels, checkout_output};
    PF_SmartRenderExtra extra{&input, &callbacks};
    SmartRenderCall* outer = t_call;
    t_call = &call;
    PF_Err err = PF_Err_NONE;
    try {
        err = entry(PF_Cmd_SMART_RENDER, in_data, out_data, nullptr, nullptr, &extra);
    } catch (...) {
        t_call = outer;
        throw;
    }
    t_call = outer;
    call.input_checkins = call.input_checkouts;
    return err;
}

}  // namespace sim
