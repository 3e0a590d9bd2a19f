#include "error_scopes.hpp"

#include "frame_messages.hpp"
#include "log_sink.hpp"

namespace renderer {

void render_pop_error_scope_callback(WGPUPopErrorScopeStatus status, WGPUErrorType type, WGPUStringView message,
                                     void* prefix, void* had_error) {
    bool& flag = *static_cast<bool*>(had_error);
    if (type == WGPUErrorType_NoError) {
        flag = false;
        return;
    }
    flag = true;
    log_error(*static_cast<const std::string*>(prefix) + "pop error scope: status=" +
              std::string(pop_error_scope_status_name(status)) + ", type=" + std::string(error_type_name(type)) +
              ", message=" + to_string(message));
}

std::optional<Err> close_error_scopes(ErrorScope& scope, ErrorScope& memory_scope, const std::string& prefix,
                                      bool& resources_reusable, std::optional<std::string>& message) {
    const ScopeOutcome validation = scope.close();
    const ScopeOutcome memory = memory_scope.close();
    if (memory == ScopeOutcome::Error) {
        log_error(prefix + "out of GPU memory, aborting render now");
        // The buffers or textures the device could not make are invalid: the set goes with
        // this render.
        resources_reusable = false;
        message = gpu_out_of_memory_message();
        return kErrInternalStructDamaged;
    }
    // A scope that never answered vouches for nothing, yet tells of no memory run out.
    if (validation != ScopeOutcome::NoError || memory == ScopeOutcome::NoAnswer) {
        log_error(prefix + (validation == ScopeOutcome::Error ? "had_error=true" : "an error scope gave no answer") +
                  ", aborting render now");
        // Buffers WebGPU refused may be invalid: the set goes with this render.
        resources_reusable = false;
        return kErrOutOfMemory;
    }
    return std::nullopt;
}

}  // namespace renderer
