// The frame's two error scopes: one catches the allocations the device cannot make, which
// refuse the frame in words, the other every other error WebGPU raises, a fault. Both are
// closed before anything is submitted.
#pragma once

#include <optional>
#include <string>

#include "records.hpp"
#include "webgpu.h"
#include "wgpu_context.hpp"

namespace renderer {

// Logs a captured error as the render's: `prefix` points at the render's log prefix,
// `had_error` at its flag (cleared for "no error").
void render_pop_error_scope_callback(WGPUPopErrorScopeStatus status, WGPUErrorType type, WGPUStringView message,
                                     void* prefix, void* had_error);

// Closes the validation scope, then the memory scope. Where either caught an error, or
// gave no answer, returns the render's result (with `message` set where the device ran out
// of memory) and clears `resources_reusable`; none where WebGPU rejected nothing.
std::optional<Err> close_error_scopes(ErrorScope& scope, ErrorScope& memory_scope, const std::string& prefix,
                                      bool& resources_reusable, std::optional<std::string>& message);

}  // namespace renderer
