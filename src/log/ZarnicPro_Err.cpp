#include "ZarnicPro_Err.hpp"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform.hpp"

namespace {

std::mutex s_log_mutex;
std::ofstream s_log_stream;

// The platform paths are UTF-8; through a path object the stream opens them with the
// system's wide calls where narrow names would be read in a legacy code page.
std::filesystem::path path_from_utf8(const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::string local_time_now() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return buffer;
}

}  // namespace

std::string get_buffer_details(const PF_LayerDef* input, const PF_LayerDef* output) {
    std::string details;
    if (input) {
        details += "input: " + std::to_string(input->width) + "x" + std::to_string(input->height);
    }
    if (output) {
        if (!details.empty()) details += ", ";
        details += "output: " + std::to_string(output->width) + "x" + std::to_string(output->height);
    }
    return details;
}

void log_error(const std::string& message, PF_InData* /*in_data*/, const PF_LayerDef* input,
               const PF_LayerDef* output) {
    if (message.empty()) return;
    try {
        std::lock_guard<std::mutex> lock(s_log_mutex);
        const std::string path = get_log_path(true);
        // No known log folder: a relative open would write into the working folder.
        if (path.empty()) return;
        // A file deleted or made read-only while open is reopened (and so recreated) here.
        if (!s_log_stream.is_open() || !is_file_accessible(path)) {
            if (s_log_stream.is_open()) s_log_stream.close();
            s_log_stream.clear();
            s_log_stream.open(path_from_utf8(path), std::ios::out | std::ios::app);
            if (!s_log_stream.is_open()) return;
        }
        std::string line = local_time_now() + " - Zarnic Pro v" + std::to_string(ZARNIC_VERSION_MAJOR) + "." +
                           std::to_string(ZARNIC_VERSION_MINOR) + "." + std::to_string(ZARNIC_VERSION_PATCH) +
                           ": " + message;
        const std::string details = get_buffer_details(input, output);
        if (!details.empty()) line += " - " + details;
        line += "\n";
        s_log_stream << line;
        s_log_stream.flush();
    } catch (...) {
        // The log never reports its own failures to the caller.
    }
}

void log_if_error(PF_Err err, const std::string& context, PF_InData* in_data, const PF_LayerDef* input,
                  const PF_LayerDef* output) {
    if (err == PF_Err_NONE || err == PF_Interrupt_CANCEL) return;
    log_error(context + " " + enumerate_pf_err(err), in_data, input, output);
}

std::string enumerate_pf_err(PF_Err err) {
    switch (err) {
        case PF_Err_NONE: return "PF_Err_NONE";
        case PF_Err_OUT_OF_MEMORY: return "PF_Err_OUT_OF_MEMORY";
        case PF_Err_INTERNAL_STRUCT_DAMAGED: return "PF_Err_INTERNAL_STRUCT_DAMAGED";
        case PF_Err_INVALID_INDEX: return "PF_Err_INVALID_INDEX";
        case PF_Err_UNRECOGNIZED_PARAM_TYPE: return "PF_Err_UNRECOGNIZED_PARAM_TYPE";
        case PF_Err_INVALID_CALLBACK: return "PF_Err_INVALID_CALLBACK";
        case PF_Err_BAD_CALLBACK_PARAM: return "PF_Err_BAD_CALLBACK_PARAM";
        case PF_Interrupt_CANCEL: return "PF_Interrupt_CANCEL";
        case PF_Err_CANNOT_PARSE_KEYFRAME_TEXT: return "PF_Err_CANNOT_PARSE_KEYFRAME_TEXT";
        default: return "Unknown PF_Err (code: " + std::to_string(err) + ")";
    }
}
