// macOS bodies of the platform functions: the log lives in ~/Library/Logs/Velquor and files
// are opened with the system's open tool.
#include "platform.hpp"

#include <pthread.h>
#include <pwd.h>

#include <cstdio>
#include <cstdlib>

#include "platform_posix.inc"

namespace {

std::string home_folder() {
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    return ".";
}

}  // namespace

std::string get_log_path(bool with_file_name) {
    std::string folder = join_and_create(home_folder() + "/Library/Logs/" + LOG_FOLDER_NAME);
    return with_file_name ? folder + "/" + LOG_FILE_NAME : folder;
}

void open_file_with_default_editor(const std::string& path_or_address) {
    run_with_single_argument("/usr/bin/open", path_or_address);
}

std::string os_version_line() {
    FILE* pipe = ::popen("sw_vers -productVersion", "r");
    if (!pipe) return "";
    char line[64] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    ::pclose(pipe);
    return read ? std::string(line) : std::string();
}

// Large pages for ordinary memory are only had by allocating them as such; the lists are
// allocated by the standard library, so they keep the normal pages.
void advise_large_pages(void*, std::size_t) {}

// macOS does not hold a process to RLIMIT_AS.
std::optional<AddressSpaceCap> address_space_cap() { return std::nullopt; }

void name_this_thread(const char* name) { ::pthread_setname_np(name); }
