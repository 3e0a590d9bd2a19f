#include "replacing_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>

#include "leftover_files.hpp"
#include "output_target.hpp"

namespace render_tool {

namespace {

// A clash with another writer's temporary name is rare; a folder where every try clashes
// is refused rather than tried forever.
constexpr int kMaxNameTries = 100;

std::string reason() { return std::strerror(errno); }

std::string random_suffix(std::mt19937_64& random) {
    std::string suffix(kTemporarySuffixLength, 'x');
    for (char& c : suffix) c = kTemporaryLetters[random() % (sizeof kTemporaryLetters - 1)];
    return suffix;
}

// The temporary file being written, for the interrupt handler, which may read the name only
// while `unfinished_set` is 1. A name too long to keep is left as a killed run leaves it.
char unfinished[4096];
volatile std::sig_atomic_t unfinished_set = 0;

void remember_unfinished(const std::string& name) {
    unfinished_set = 0;
    if (name.size() >= sizeof unfinished) return;
    std::memcpy(unfinished, name.c_str(), name.size() + 1);
    unfinished_set = 1;
}

// Called once the file is gone or renamed: the handler's unlink of a name that no longer
// exists in between does nothing.
void forget_unfinished() { unfinished_set = 0; }

extern "C" void on_interrupt(int signal_number) {
    if (unfinished_set) ::unlink(unfinished);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

}  // namespace

void remove_unfinished_file_on_interrupt() {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal_number, on_interrupt);
}

ReplacingFile::ReplacingFile(std::string path) : path_(std::move(path)) {
    // A link stays a link: the file it names is the one replaced.
    if (!link_target(path_, target_, error_)) return;
    const std::filesystem::path target(target_);
    const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
    remove_leftovers(target_);
    std::mt19937_64 random(std::random_device{}());
    for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
        const std::string name = temporary_path(target_, random_suffix(random));
        // Created with the usual mode, so that a new file has the permissions the user's
        // umask gives new files.
        // Remembered before it exists, so that an interrupt as it is made removes it too.
        remember_unfinished(name);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) forget_unfinished();
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            error_ = "cannot create a file in " + folder + ": " + reason();
            return;
        }
        // Locked for as long as this writer lives, so that another run's clean-up leaves it.
        // One that found it unlocked a moment ago has removed it: another name is taken. (A
        // file system without locks leaves it unlocked.)
        struct stat made{};
        ::flock(fd, LOCK_EX);
        if (::fstat(fd, &made) != 0 || made.st_nlink == 0) {
            ::close(fd);
            forget_unfinished();
            continue;
        }
        // The lock belongs to the open file, which this second descriptor keeps open until
        // the file has its place, after the first is closed with the written bytes.
        lock_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        file_ = lock_ >= 0 ? ::fdopen(fd, "wb") : nullptr;
        if (!file_) {
            error_ = "cannot write: " + reason();
            ::unlink(name.c_str());
            ::close(fd);
            if (lock_ >= 0) ::close(lock_);
            lock_ = -1;
            forget_unfinished();
            return;
        }
        temporary_ = name;
        return;
    }
    error_ = "cannot create a file in " + folder + ": every temporary name is taken";
}

ReplacingFile::~ReplacingFile() { discard(); }

void ReplacingFile::discard() {
    // Removed while still locked, so that no clean-up meets it unlocked.
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        forget_unfinished();
    }
    temporary_.clear();
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (lock_ >= 0) ::close(lock_);
    lock_ = -1;
}

bool ReplacingFile::commit() {
    if (!file_) {
        if (error_.empty()) error_ = "the file was already written";
        return false;
    }
    // A full disk often shows only when the buffered bytes reach it, so each step is checked.
    if (std::fflush(file_) != 0 || ::fsync(::fileno(file_)) != 0) {
        error_ = "cannot write: " + reason();
        discard();
        return false;
    }
    // The new file takes the old one's permissions, as the user keeps them (a read-only
    // frame stays read-only); the bits beyond them are not carried over.
    struct stat old{};
    if (::stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
        ::fchmod(::fileno(file_), old.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO)) != 0) {
        error_ = "cannot give the file the old one's permissions: " + reason();
        discard();
        return false;
    }
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (closed != 0) {
        error_ = "cannot write: " + reason();
        discard();
        return false;
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        error_ = "cannot put the file in place: " + reason();
        discard();
        return false;
    }
    forget_unfinished();
    temporary_.clear();
    ::close(lock_);
    lock_ = -1;
    return true;
}

}  // namespace render_tool
