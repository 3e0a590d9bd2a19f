// Linux bodies of the platform functions: the log lives in the XDG state folder and files
// are opened with xdg-open. The clipboard reader has a file of its own.
#include "platform.hpp"

#include <pwd.h>
#include <sys/utsname.h>

#include <cstdlib>

#include "platform_posix.inc"

namespace {

std::string home_folder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return ".";
}

}  // namespace

std::string get_log_path(bool with_file_name) {
    std::string state;
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg == '/') {
        state = xdg;
    } else {
        state = home_folder() + "/.local/state";
    }
    std::string folder = join_and_create(state + "/" + LOG_FOLDER_NAME);
    return with_file_name ? folder + "/" + LOG_FILE_NAME : folder;
}

void open_file_with_default_editor(const std::string& path_or_address) {
    run_with_single_argument("xdg-open", path_or_address);
}

std::string os_version_line() {
    // The kernel names the system and its release, as the version query does elsewhere.
    utsname names{};
    if (::uname(&names) != 0) return "";
    std::string line = std::string(names.sysname) + " " + names.release;
    return line.substr(0, 63);
}
