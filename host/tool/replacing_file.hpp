// A file written beside its final place under a temporary name and renamed into place only
// when it is complete: a failed write leaves no partial file behind, and a file of the same
// name stays untouched until the new one is whole. A symbolic link is written through: the
// file it names is replaced, beside which the temporary file is made, and the link stays.
// A file replaced keeps its permissions. The temporary files that killed writers left for
// the same file are removed first (leftover_files.hpp).
#pragma once

#include <cstdio>
#include <string>

namespace render_tool {

class ReplacingFile {
public:
    // Creates the temporary file in the folder of the file `path` names; `ok()` is false,
    // with `error()` giving the system's reason, when that cannot be done.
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
    std::string target_;  // the file replaced: `path_`, or the file a link there names
    std::string temporary_;
    std::FILE* file_ = nullptr;
    int lock_ = -1;  // holds the temporary file's lock until it has its place
    std::string error_;
};

// Makes an interrupt (SIGINT, SIGTERM, SIGHUP) remove the temporary file being written before
// the signal ends the process as it would have, so that stopping the tool leaves nothing
// behind but the files it finished. For a program that writes one file at a time.
void remove_unfinished_file_on_interrupt();

}  // namespace render_tool
