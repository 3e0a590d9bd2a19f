#include "leftover_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace render_tool {

namespace {

std::string folder_of(const std::filesystem::path& target) {
    return target.has_parent_path() ? target.parent_path().string() : ".";
}

bool is_temporary_of(const char* name, const std::string& prefix) {
    if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) return false;
    const char* suffix = name + prefix.size();
    if (std::strlen(suffix) != kTemporarySuffixLength) return false;
    return std::all_of(suffix, suffix + kTemporarySuffixLength,
                       [](char c) { return std::strchr(kTemporaryLetters, c) != nullptr; });
}

// Removes the file when no process holds it locked and the name still names the file
// locked here: a writer that made it a moment ago and locks it next finds it gone and takes
// another name.
bool remove_if_abandoned(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    bool removed = false;
    struct stat held{}, named{};
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
        removed = ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removed;
}

}  // namespace

std::string temporary_path(const std::string& target, const std::string& suffix) {
    const std::filesystem::path t(target);
    return (std::filesystem::path(folder_of(t)) / ("." + t.filename().string() + "." + suffix)).string();
}

size_t remove_leftovers(const std::string& target) {
    const std::filesystem::path t(target);
    const std::string folder = folder_of(t);
    const std::string prefix = "." + t.filename().string() + ".";
    // Read with the system's own calls: a frame of a long range is written into a folder of
    // thousands of files, each looked at here by its name alone.
    DIR* entries = ::opendir(folder.c_str());
    if (!entries) return 0;
    size_t removed = 0;
    while (const dirent* entry = ::readdir(entries)) {
        if (is_temporary_of(entry->d_name, prefix) && remove_if_abandoned(folder + "/" + entry->d_name)) ++removed;
    }
    ::closedir(entries);
    return removed;
}

}  // namespace render_tool
