#include "ZarnicPro_Err.hpp"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "RepeatedLines.hpp"
#include "platform.hpp"

namespace {

std::mutex s_log_mutex;
std::ofstream s_log_stream;
// The open file's size as this process knows it: at its opening, and what was written since.
std::uint64_t s_log_bytes = 0;
RepeatedLines s_repeats;

// The platform paths are UTF-8; through a path object the stream opens them with the
// system's wide calls where narrow names would be read in a legacy code page.
std::filesystem::path path_from_utf8(const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::string local_time(std::time_t when) {
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &when);
#else
    localtime_r(&when, &local);
#endif
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return buffer;
}

// One line of the log: its time, who writes it, and the message with its buffer details.
std::string log_line(std::time_t now, const std::string& text) {
    return local_time(now) + " - Zarnic Pro v" + std::to_string(ZARNIC_VERSION_MAJOR) + "." +
           std::to_string(ZARNIC_VERSION_MINOR) + "." + std::to_string(ZARNIC_VERSION_PATCH) + ": " + text + "\n";
}

// The message of a line that counts the repeats of another, the latest of them in full.
std::string count_text(const RepeatCount& c) {
    return "repeated " + std::to_string(c.count) + (c.count == 1 ? " more time" : " more times") + " until " +
           local_time(c.last) + ": " + c.text;
}

// The bytes `lines` take in the file: the stream writes text, which ends each line with two
// on Windows.
std::uint64_t file_bytes(const std::string& lines) {
#ifdef _WIN32
    return lines.size() + static_cast<std::uint64_t>(std::count(lines.begin(), lines.end(), '\n'));
#else
    return lines.size();
#endif
}

void write(const std::string& lines) {
    s_log_stream << lines;
    s_log_stream.flush();
    s_log_bytes += file_bytes(lines);
}

// Opens the log file, taking its size.
void open_log(const std::filesystem::path& file, std::ios::openmode mode) {
    if (s_log_stream.is_open()) s_log_stream.close();
    s_log_stream.clear();
    s_log_stream.open(file, mode);
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    s_log_bytes = ec ? 0 : size;
}

// The full file becomes the old one, replacing an older, and the log starts again. Where it
// cannot be moved, it starts again in place: the log stays bounded either way.
void start_new_file(const std::filesystem::path& file) {
    s_log_stream.close();
    const std::filesystem::path old = std::filesystem::path(file).replace_filename(OLD_LOG_FILE_NAME);
    std::error_code ec;
    std::filesystem::rename(file, old, ec);
    open_log(file, ec ? std::ios::out | std::ios::trunc : std::ios::out | std::ios::app);
}

// Counts not yet written go into the file when the log closes with the plug-in.
struct CountsAtClose {
    ~CountsAtClose() {
        try {
            // A process that ends may have stopped a thread inside log_error: the counts are
            // then given up rather than waited for.
            std::unique_lock<std::mutex> lock(s_log_mutex, std::try_to_lock);
            if (!lock.owns_lock() || !s_log_stream.is_open()) return;
            const std::time_t now = std::time(nullptr);
            std::string lines;
            for (const RepeatCount& c : s_repeats.take_counts()) lines += log_line(now, count_text(c));
            if (!lines.empty()) write(lines);
        } catch (...) {
        }
    }
} s_counts_at_close;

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
        const std::filesystem::path file = path_from_utf8(path);
        // A file deleted or made read-only while open is reopened (and so recreated) here.
        if (!s_log_stream.is_open() || !is_file_accessible(path)) {
            open_log(file, std::ios::out | std::ios::app);
            // Lines written to another file (or to this one before it was deleted) are not here.
            s_repeats.forget();
            if (!s_log_stream.is_open()) return;
        }
        std::string text = message;
        const std::string details = get_buffer_details(input, output);
        if (!details.empty()) text += " - " + details;
        const std::time_t now = std::time(nullptr);
        std::vector<RepeatCount> counts;
        const bool new_line = s_repeats.admit(text, now, counts);
        std::string lines;
        for (const RepeatCount& c : counts) lines += log_line(now, count_text(c));
        if (new_line) lines += log_line(now, text);
        if (lines.empty()) return;
        if (s_log_bytes > 0 && s_log_bytes + file_bytes(lines) > LOG_FILE_BYTES) {
            start_new_file(file);
            if (!s_log_stream.is_open()) return;
        }
        write(lines);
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
