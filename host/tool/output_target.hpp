// The file an output path stands for, and whether a new file can take its place. A
// symbolic link is followed to the file it names, so that the frame replaces that file and
// the link stays as the user made it.
#pragma once

#include <string>

namespace render_tool {

// `path` with the symbolic links at its end followed to the file they name (a relative
// link read from the link's folder); `path` itself when it is no link. The target need not
// exist. False, with `error` giving the system's reason, when the links cannot be followed
// (a loop of links).
bool link_target(const std::string& path, std::string& target, std::string& error);

// Why the file at `target` (a path whose links are followed already) cannot be replaced by
// a new file renamed onto it, though its folder takes new files: it is marked immutable or
// append-only, or it is another user's in a folder whose sticky bit lets only a file's
// owner remove it. Empty when it can be replaced, or when there is no file there.
std::string protection_problem(const std::string& target);

}  // namespace render_tool
