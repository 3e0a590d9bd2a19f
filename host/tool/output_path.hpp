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
// nothing does. The file's folder must exist and take a new file (a temporary one is made
// and removed again, as the write will), and `path` must not be a folder.
std::string output_problem(const std::string& path);

}  // namespace render_tool
