/*
 * Resolves an output path through the symbolic links at its end and checks whether the file it
 * reaches could be replaced by renaming a new file onto it. link_target walks the chain one link
 * at a time with lstat and read_symlink. protection_problem expects that resolved path: it reads
 * the file's inode flags through an ioctl, then checks the sticky bit and the owners of the file
 * and of its folder.
 */
#include "output_target.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace render_tool {

namespace {

// As many links as the system follows in one path before it calls it a loop.
constexpr int kMaxLinks = 40;

// A bare name such as "out.png" has no parent path, so its folder is the current one, ".".
std::string folder_of(const std::string& path) {
    const std::filesystem::path p(path);
    return p.has_parent_path() ? p.parent_path().string() : ".";
}

}  // namespace

bool link_target(const std::string& path, std::string& target, std::string& error) {
    std::filesystem::path p(path);
    for (int i = 0; i < kMaxLinks; ++i) {
        struct stat st{};
        // A path that lstat cannot read also ends the chain, so a link to a file not yet written
        // resolves to the path it names.
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            target = p.string();
            return true;
        }
        std::error_code failed;
        const std::filesystem::path to = std::filesystem::read_symlink(p, failed);
        if (failed) {
            error = "cannot follow the link " + p.string() + ": " + failed.message();
            return false;
        }
        // A relative link is joined to its own folder: link "out/a.png" holding "b.png" leads to
        // "out/b.png".
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    // Forty links without reaching a non-link is reported as a loop, naming the path the caller
    // gave rather than the last link read.
    error = "cannot follow the link " + path + ": " + std::strerror(ELOOP);
    return false;
}

std::string protection_problem(const std::string& target) {
    struct stat st{};
    // lstat does not follow a link. A missing file, or anything but a regular file, reports no
    // problem.
    if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
    // Not even root may replace a file marked so; the rename would fail after the render.
    const int fd = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    // If the open fails (O_NOFOLLOW refuses a link), the flag checks are skipped and only the
    // sticky-bit test runs.
    if (fd >= 0) {
        int flags = 0;
        // On a file system without these flags the ioctl fails, and neither flag is reported.
        const bool read = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        ::close(fd);
        if (read && (flags & FS_IMMUTABLE_FL))
            return "the file is protected: it is marked immutable, so it cannot be replaced";
        if (read && (flags & FS_APPEND_FL))
            return "the file is protected: it is marked append-only, so it cannot be replaced";
    }
    struct stat folder{};
    const uid_t me = ::geteuid();
    // The sticky rule does not bind root (effective uid 0), the file's owner or the folder's
    // owner. A folder that cannot be stat'ed reports nothing.
    if (::stat(folder_of(target).c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) && me != 0 &&
        st.st_uid != me && folder.st_uid != me)
        return "the file is protected: it is another user's, in a folder whose sticky bit lets only a file's owner "
               "replace it";
    return "";
}

}  // namespace render_tool
