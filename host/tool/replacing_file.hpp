// A file written beside its final place under a temporary name and renamed into place only
// when it is complete: a failed write leaves no partial file behind, and a file of the same
// name stays untouched until the new one is whole.
#pragma once

#include <cstdio>
#include <string>

namespace render_tool {

class ReplacingFile {
public:
    // Creates the temporary file in the folder of `path`; `ok()` is false, with `error()`
    // giving the system's reason, when that cannot be done.
    explicit ReplacingFile(std::string path);
    // Removes the temporary file unless it was committed.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    bool ok() const { return file_ != nullptr; }
    const std::string& error() const { return error_; }
    std::FILE* file() { return file_; }

    // Flushes the file to the disk, closes it and renames it onto the path. False, with
    // `error()` giving the system's reason, when any of this fails; the temporary file is
    // removed then.
    bool commit();

private:
    void discard();

    std::string path_;
    std::string temporary_;
    std::FILE* file_ = nullptr;
    std::string error_;
};

// Makes an interrupt (SIGINT, SIGTERM, SIGHUP) remove the temporary file being written before
// the signal ends the process as it would have, so that stopping the tool leaves nothing
// behind but the files it finished. For a program that writes one file at a time.
void remove_unfinished_file_on_interrupt();

}  // namespace render_tool
