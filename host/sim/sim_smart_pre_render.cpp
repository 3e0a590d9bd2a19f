#include "sim_smart_pre_render.hpp"

namespace sim {

namespace {

// The command being sent on this thread: the callbacks get the effect's reference, which
// names the effect, not the frame, and several frames may be prepared at once.
thread_local PreRenderCall* t_call = nullptr;

PF_Err checkout_layer(void*, A_long index, A_long checkout_id, const PF_RenderRequest* req, A_long what_time,
                      A_long time_step, A_u_long time_scale, PF_CheckoutResult* result) {
    if (!t_call || !req || !result) return PF_Err_BAD_CALLBACK_PARAM;
    t_call->checkouts.push_back({index, checkout_id, req->rect, what_time, time_step, time_scale});
    *result = PF_CheckoutResult{};
    if (t_call->checkout_error != PF_Err_NONE) return t_call->checkout_error;
    // Only the input layer exists as a layer parameter of this effect.
    if (index != 0) return PF_Err_BAD_CALLBACK_PARAM;
    *result = t_call->input_layer;
    return PF_Err_NONE;
}

PF_Err guid_mix_in(void*, A_u_long size, const void* buf) {
    if (!t_call) return PF_Err_BAD_CALLBACK_PARAM;
    if (size > 0 && !buf) {
        ++t_call->null_mix_ins;
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    const auto* bytes = static_cast<const uint8_t*>(buf);
    t_call->mix_ins.emplace_back(bytes, bytes + size);
    return PF_Err_NONE;
}

}  // namespace

void PreRenderCall::release() {
    if (!output.pre_render_data) return;
    if (output.delete_pre_render_data_func) {
        output.delete_pre_render_data_func(output.pre_render_data);
        ++deletes_;
    } else {
        ++leaks_;
    }
    output.pre_render_data = nullptr;
}

PF_Err send_smart_pre_render(const EffectEntry& entry, PF_InData* in_data, PF_OutData* out_data,
                             PreRenderCall& call) {
    call.release();
    PF_PreRenderInput input{};
    input.output_request = call.request;
    input.bitdepth = call.bit_depth;
    call.output = PF_PreRenderOutput{};
    PF_PreRenderCallbacks callbacks{checkout_layer, guid_mix_in};
    PF_PreRenderExtra extra{&input, &call.output, &callbacks};
    PreRenderCall* outer = t_call;
    t_call = &call;
    PF_Err err = PF_Err_NONE;
    try {
        err = entry(PF_Cmd_SMART_PRE_RENDER, in_data, out_data, nullptr, nullptr, &extra);
    } catch (...) {
        t_call = outer;
        throw;
    }
    t_call = outer;
    call.sent = true;
    return err;
}

}  // namespace sim
