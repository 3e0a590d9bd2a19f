/*
 * Turns WebGPU string views into `std::string` and maps the numeric values of several WebGPU
 * enumerations to readable names for the log. Every name function returns a view of a string
 * literal, so the result stays valid after the call, and any value not listed yields "<error>".
 * The adapter description builds on both: each text field goes through the string-view conversion,
 * and the backend and adapter types go through the name tables.
 */
#include "webgpu_names.hpp"

namespace renderer {

std::string to_string(WGPUStringView text) {
    // A null pointer yields an empty string whatever the length says, so a zero-initialised view
    // converts without reading any memory.
    if (text.data == nullptr) return {};
    // WGPU_STRLEN marks a NUL-terminated text whose length is found by scanning for the
    // terminator; any other length is taken as the exact byte count, so embedded NULs are kept.
    if (text.length == WGPU_STRLEN) return std::string(text.data);
    return std::string(text.data, text.length);
}

std::string_view backend_type_name(uint32_t type) {
    switch (type) {
        case 0: return "Undefined";
        case 1: return "Null";
        case 2: return "WebGPU";
        case 3: return "D3D11";
        case 4: return "D3D12";
        case 5: return "Metal";
        case 6: return "Vulkan";
        case 7: return "OpenGL";
        case 8: return "OpenGLES";
        case 0x7FFFFFFF: return "Force32";
        // Any value outside the listed cases is shown as "<error>" rather than failing.
        default: return "<error>";
    }
}

std::string_view adapter_type_name(uint32_t type) {
    switch (type) {
        case 1: return "Discrete GPU";
        case 2: return "Integrated GPU";
        case 3: return "CPU";
        case 4: return "Unknown";
        case 0x7FFFFFFF: return "Force32";
        default: return "<error>";
    }
}

std::string_view device_lost_reason_name(uint32_t reason) {
    switch (reason) {
        case 1: return "Unknown";
        case 2: return "Destroyed";
        case 3: return "InstanceDropped";
        case 4: return "FailedCreation";
        case 0x7FFFFFFF: return "Force32";
        default: return "<error>";
    }
}

std::string_view uncaptured_error_type_name(uint32_t type) {
    switch (type) {
        case 1: return "No Error";
        case 2: return "Validation";
        case 3: return "Out Of memory";
        case 4: return "Internal";
        case 5: return "Unknown";
        case 0x7FFFFFFF: return "Force32";
        default: return "<error>";
    }
}

std::string_view pop_error_scope_status_name(uint32_t status) {
    switch (status) {
        case 1: return "Success";
        case 2: return "InstanceDropped";
        case 3: return "EmptyStack";
        case 0x7FFFFFFF: return "Force32";
        default: return "<error>";
    }
}

std::string_view error_type_name(uint32_t type) {
    switch (type) {
        case 2: return "Validation";
        case 3: return "OutOfMemory";
        case 4: return "Internal";
        case 5: return "Unknown";
        case 0x7FFFFFFF: return "Force32";
        default: return "<error>";
    }
}

std::string to_string(const WGPUAdapterInfo& info, std::string_view indent) {
    auto text = [](WGPUStringView view) -> std::string {
        // Only a length of exactly 0 is shown as "<empty>"; a null pointer with length WGPU_STRLEN
        // passes through and prints as nothing.
        if (view.length == 0) return "<empty>";
        return to_string(view);
    };
    std::string out;
    // Each line is indent, label, value and a newline, so eight lines come out; the labels are
    // padded to one width so the values line up.
    auto line = [&](const char* label, const std::string& value) {
        out.append(indent);
        out += label;
        out += value;
        out += '\n';
    };
    line("Vendor:       ", text(info.vendor));
    line("Architecture: ", text(info.architecture));
    line("Device:       ", text(info.device));
    line("Description:  ", text(info.description));
    line("Backend Type: ", std::string(backend_type_name(info.backendType)));
    line("Adapter Type: ", std::string(adapter_type_name(info.adapterType)));
    // The IDs are printed in decimal.
    line("Vendor ID:    ", std::to_string(info.vendorID));
    line("Device ID:    ", std::to_string(info.deviceID));
    return out;
}

}  // namespace renderer
