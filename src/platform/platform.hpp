// Operating-system functions with one body per platform.
#pragma once

#include <string>

// The per-user log folder, created with its missing parents when absent; with the flag,
// the path of the log file inside it. A folder that cannot be created is ignored.
std::string get_log_path(bool with_file_name);

// True only when the path exists and the process may write to it.
bool is_file_accessible(const std::string& path);

// True when some file-system object exists at the path; false when it does not or
// cannot be examined.
bool file_exists(const std::string& path);

// Opens a file or web address with the system's default application. The string is
// passed as a single argument, never through a shell; the opener's result is ignored.
void open_file_with_default_editor(const std::string& path_or_address);

constexpr const char* LOG_FILE_NAME = "zarnic_pro_error_log.txt";
constexpr const char* LOG_FOLDER_NAME = "Velquor";

// The first line the system's version query prints (at most 63 bytes, line ending kept);
// empty when it cannot be had.
std::string os_version_line();
