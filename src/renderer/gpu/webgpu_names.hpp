// WebGPU's texts and enumerations in words, for the log: the strings it hands out, the adapter's
// description, and the names of backends, adapter types, device losses and error kinds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "webgpu.h"

namespace renderer {

// Eight lines describing the adapter, each starting with `indent`.
std::string to_string(const WGPUAdapterInfo& info, std::string_view indent);

// A text WebGPU handed out: explicit length, or NUL-terminated; null is empty.
std::string to_string(WGPUStringView text);

std::string_view backend_type_name(uint32_t type);
std::string_view adapter_type_name(uint32_t type);
std::string_view device_lost_reason_name(uint32_t reason);
std::string_view uncaptured_error_type_name(uint32_t type);
std::string_view pop_error_scope_status_name(uint32_t status);
std::string_view error_type_name(uint32_t type);

}  // namespace renderer
