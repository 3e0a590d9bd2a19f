// Linux bodies of the platform functions: the log lives in the XDG state folder and files
// are opened with xdg-open. The clipboard reader has a file of its own.
#include "platform.hpp"

#include <pthread.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

std::optional<AddressSpaceCap> address_space_cap() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    // The first number of statm is the process's whole mapping, in pages.
    unsigned long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return AddressSpaceCap{static_cast<std::size_t>(limit.rlim_cur), static_cast<std::size_t>(pages) * page};
}

std::string os_version_line() {
    // The kernel names the system and its release, as the version query does elsewhere.
    utsname names{};
    if (::uname(&names) != 0) return "";
    std::string line = std::string(names.sysname) + " " + names.release;
    return line.substr(0, 63);
}

void name_this_thread(const char* name) {
    char kept[16] = {};
    std::strncpy(kept, name, sizeof kept - 1);
    ::pthread_setname_np(::pthread_self(), kept);
}

void advise_large_pages(void* data, std::size_t bytes) {
    constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    if (!data || bytes < kLargePage || begin > UINTPTR_MAX - bytes) return;
    const std::uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kLargePage - 1);
    // Refused where transparent large pages are switched off; the memory then stays as it is.
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}
