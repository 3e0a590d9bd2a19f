#include "GlobalData.hpp"

#include <new>

#include "EffectCommands.hpp"
#include "EffectIdentity.hpp"
#include "ReturnMessage.hpp"
#include "ZarnicPro_Err.hpp"
#include "log_sink.hpp"

// Host blocks are aligned for any fundamental type, and no more.
static_assert(alignof(renderer::WGPUContext) <= alignof(std::max_align_t));

void send_renderer_log_to_error_log() {
    renderer::set_log_sink([](const std::string& line) { log_error(line); });
}

renderer::WGPUContext* global_context(const PF_InData* in_data) {
    if (!in_data || !in_data->global_data || !*in_data->global_data) return nullptr;
    return static_cast<renderer::WGPUContext*>(*in_data->global_data);
}

PF_Err GlobalSetup(PF_InData* in_data, PF_OutData* out_data) {
    if (!in_data || !out_data) return PF_Err_BAD_CALLBACK_PARAM;
    out_data->my_version = kEffectVersion;
    out_data->out_flags = kGlobalOutFlags;
    out_data->out_flags2 = kGlobalOutFlags2;
    if (in_data->appl_id == kPremiereApplId) out_data->out_flags = PF_OutFlag_I_AM_OBSOLETE;

    if (!in_data->utils || !in_data->utils->host_new_handle) return PF_Err_INVALID_CALLBACK;
    PF_Handle handle = in_data->utils->host_new_handle(sizeof(renderer::WGPUContext));
    if (!handle) return PF_Err_OUT_OF_MEMORY;
    if (!*handle) {
        in_data->utils->host_dispose_handle(handle);
        return PF_Err_OUT_OF_MEMORY;
    }
    send_renderer_log_to_error_log();
    // A context that cannot reach the GPU is still built, with its usable flag off; only a
    // failure to build the object at all gives the handle back.
    try {
        new (*handle) renderer::WGPUContext();
    } catch (...) {
        in_data->utils->host_dispose_handle(handle);
        throw;
    }
    out_data->global_data = handle;
    // A process that cannot map what opening the device takes is told so: the host shows why
    // the effect cannot be used, and a host that goes on has every frame refused in the same words.
    // (Those words are set before the pipelines are built: asking `ok` here would wait for them.)
    const auto* context = static_cast<const renderer::WGPUContext*>(*handle);
    if (!context->unusable_words.empty()) {
        show_effect_message(out_data, context->unusable_words);
        return PF_Err_OUT_OF_MEMORY;
    }
    return PF_Err_NONE;
}

PF_Err GlobalSetdown(PF_InData* in_data) {
    // After a global setup that failed there is nothing to take down.
    renderer::WGPUContext* context = global_context(in_data);
    if (!context) return PF_Err_NONE;
    context->~WGPUContext();
    if (in_data->utils && in_data->utils->host_dispose_handle) in_data->utils->host_dispose_handle(in_data->global_data);
    return PF_Err_NONE;
}
