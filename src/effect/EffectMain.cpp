#include <exception>
#include <new>
#include <string>

#include "ArbDelegate.hpp"
#include "EffectCommands.hpp"
#include "GlobalData.hpp"
#include "ReturnMessage.hpp"
#include "ZarnicPro_Err.hpp"
#include "host_arb.h"
#include "host_params.h"
#include "frame_messages.hpp"

namespace {

// The render commands draw with the GPU context; without one (global setup failed or never
// ran) they stop here instead of reading a block that is not there.
PF_Err refuse_without_context(PF_InData* in_data, PF_OutData* out_data, const char* command) {
    const std::string message = std::string(command) + ": the effect's global data is missing";
    log_error(message, in_data);
    show_return_message(out_data, message);
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
}

// Logs, under the command's number, what the entry point caught. The line needs memory, which
// may still be short: without it the line is given up, for nothing may leave the entry point.
template <typename Words>
void log_caught(PF_Cmd cmd, PF_InData* in_data, Words words) noexcept {
    try {
        log_error("EffectMain command " + std::to_string(cmd) + ": " + words(), in_data);
    } catch (...) {
    }
}

// A render command that could not get the memory it needed fails that frame alone, in words,
// as the frame's budgets refuse one: the host goes on to the next frame. Other commands
// answer out of memory, which the host reports itself. Memory may still be short here: the
// words are fixed and written in place.
PF_Err out_of_memory(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data) noexcept {
    if (cmd != PF_Cmd_SMART_PRE_RENDER && cmd != PF_Cmd_SMART_RENDER) return PF_Err_OUT_OF_MEMORY;
    show_effect_message(out_data, renderer::kOutOfMemoryMessage);
    log_caught(cmd, in_data, [] { return effect_message(renderer::kOutOfMemoryMessage); });
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
}

PF_Err dispatch(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                void* extra) {
    switch (cmd) {
        case PF_Cmd_ABOUT: return About(in_data, out_data);
        case PF_Cmd_GLOBAL_SETUP: return GlobalSetup(in_data, out_data);
        case PF_Cmd_GLOBAL_SETDOWN: return GlobalSetdown(in_data);
        case PF_Cmd_PARAMS_SETUP: return ParamsSetup(in_data, out_data);
        case PF_Cmd_SEQUENCE_SETUP: return SequenceSetup(in_data, out_data);
        case PF_Cmd_SEQUENCE_SETDOWN: return SequenceSetdown(in_data, out_data);
        case PF_Cmd_QUERY_DYNAMIC_FLAGS: return QueryDynamicFlags(in_data, out_data);
        case PF_Cmd_EVENT: return HandleEvent(in_data, out_data, params, output, static_cast<PF_EventExtra*>(extra));
        case PF_Cmd_UPDATE_PARAMS_UI: return UpdateParameterUI(in_data, out_data, params);
        case PF_Cmd_USER_CHANGED_PARAM:
            return UserChangedParam(in_data, out_data, params, static_cast<const PF_UserChangedParamExtra*>(extra));
        case PF_Cmd_ARBITRARY_CALLBACK:
            return HandleArbitrary(in_data, out_data, params, output, static_cast<PF_ArbParamsExtra*>(extra));
        case PF_Cmd_SMART_PRE_RENDER:
            if (!global_context(in_data)) return refuse_without_context(in_data, out_data, "PreRender");
            return PreRender(in_data, out_data, static_cast<PF_PreRenderExtra*>(extra));
        case PF_Cmd_SMART_RENDER:
            if (!global_context(in_data)) return refuse_without_context(in_data, out_data, "SmartRender");
            return SmartRender(in_data, out_data, static_cast<PF_SmartRenderExtra*>(extra));
        default: return PF_Err_NONE;
    }
}

}  // namespace

PF_Err RunEffectCommand(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                        PF_LayerDef* output, void* extra) {
    // An exception must never unwind into the host. A thrown integer is a host error code
    // (a missing suite), an allocation failure out of memory (a refused frame, for the render
    // commands); everything else is reported as damage and logged.
    try {
        return dispatch(cmd, in_data, out_data, params, output, extra);
    } catch (int err) {
        return err;
    } catch (const std::bad_alloc&) {
        return out_of_memory(cmd, in_data, out_data);
    } catch (const std::exception& e) {
        log_caught(cmd, in_data, [&] { return "unexpected exception: " + std::string(e.what()); });
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    } catch (...) {
        log_caught(cmd, in_data, [] { return std::string("unexpected exception"); });
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
}
