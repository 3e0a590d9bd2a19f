// The per-user error log and the names of the host's error codes.
#pragma once

#include <cstdint>
#include <string>

#include "host_effect.h"

// Appends one time-stamped line; an empty message writes nothing. Never fails. A line that
// repeats one written lately is counted instead (RepeatedLines.hpp), and a file that would
// pass LOG_FILE_BYTES becomes the old log, OLD_LOG_FILE_NAME beside it, replacing the one
// there, before the log starts again.
void log_error(const std::string& message, PF_InData* in_data = nullptr,
               const PF_LayerDef* input = nullptr, const PF_LayerDef* output = nullptr);

// "input: WxH" and/or "output: WxH", joined by ", "; empty when both are null.
std::string get_buffer_details(const PF_LayerDef* input, const PF_LayerDef* output);

// Logs context, one space and the code's name, unless the code is 0 or a cancel.
void log_if_error(PF_Err err, const std::string& context, PF_InData* in_data = nullptr,
                  const PF_LayerDef* input = nullptr, const PF_LayerDef* output = nullptr);

std::string enumerate_pf_err(PF_Err err);

// A host that keeps the plug-in loaded for days still keeps at most two files of log.
constexpr std::uint64_t LOG_FILE_BYTES = std::uint64_t{1} << 20;
constexpr const char* OLD_LOG_FILE_NAME = "zarnic_pro_error_log.old.txt";

constexpr int ZARNIC_VERSION_MAJOR = 1;
constexpr int ZARNIC_VERSION_MINOR = 0;
constexpr int ZARNIC_VERSION_PATCH = 0;
