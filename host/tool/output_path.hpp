// Where the frames' files go: the file type a name asks for, and the checks made before
// anything is rendered, so that a long render never ends in a file that cannot be written.
#pragma once

#include <optional>
#include <string>

namespace render_tool {

enum class FileType { Png, Exr };

// The type named by the extension of `path` (".png" or ".exr", in any case); empty for any
// other extension or none.
std::optional<FileType> file_type_of(const std::string& path);

// What stands in the way of writing a file at `path`, with the system's reason; empty when
// nothing does. Said of the file a symbolic link at `path` names, which is the one written.
// The file's folder must exist and take a new file (a temporary one is made and removed
// again, as the write will), the file must not be a folder, and a file there must not be
// protected against being replaced (output_target.hpp).
std::string output_problem(const std::string& path);

// What stands in the way of replacing a file at `path` in a folder that takes new files:
// a link that cannot be followed, or a protected file; empty when nothing does.
std::string replace_problem(const std::string& path);

}  // namespace render_tool
