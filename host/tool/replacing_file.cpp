#include "replacing_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>

namespace render_tool {

namespace {

// A clash with another writer's temporary name is rare; a folder where every try clashes
// is refused rather than tried forever.
constexpr int kMaxNameTries = 100;

std::string reason() { return std::strerror(errno); }

std::string random_suffix(std::mt19937_64& random) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix(8, 'x');
    for (char& c : suffix) c = kLetters[random() % (sizeof kLetters - 1)];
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
    const std::filesystem::path target(path_);
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    // Hidden, and named after the file it becomes, so that one left by a killed run says
    // what it was.
    std::mt19937_64 random(std::random_device{}());
    for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
        const std::string name = (folder / ("." + target.filename().string() + "." + random_suffix(random))).string();
        // Created with the usual mode, so that the file renamed into place has the
        // permissions the user's umask gives new files.
        // Remembered before it exists, so that an interrupt as it is made removes it too.
        remember_unfinished(name);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) forget_unfinished();
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            error_ = "cannot create a file in " + folder.string() + ": " + reason();
            return;
        }
        file_ = ::fdopen(fd, "wb");
        if (!file_) {
            error_ = "cannot write: " + reason();
            ::close(fd);
            ::unlink(name.c_str());
            forget_unfinished();
            return;
        }
        temporary_ = name;
        return;
    }
    error_ = "cannot create a file in " + folder.string() + ": every temporary name is taken";
}

ReplacingFile::~ReplacingFile() { discard(); }

void ReplacingFile::discard() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        forget_unfinished();
    }
    temporary_.clear();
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
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (closed != 0) {
        error_ = "cannot write: " + reason();
        discard();
        return false;
    }
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        error_ = "cannot put the file in place: " + reason();
        discard();
        return false;
    }
    forget_unfinished();
    temporary_.clear();
    return true;
}

}  // namespace render_tool
