// The temporary files a replacement writes beside its target, and the removal of those that
// a killed writer left behind. A temporary file is hidden and named after its target with a
// random suffix (".out.png.x7k2m9qa"), so that one left behind says what it was; its writer
// holds an exclusive lock (flock) on it for as long as it lives, which the system lets go
// when the process ends however it ends: a file of that pattern that nobody holds locked is
// a leftover.
#pragma once

#include <cstddef>
#include <string>

namespace render_tool {

// The letters of a temporary file's suffix, and how many it has.
inline constexpr char kTemporaryLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
inline constexpr size_t kTemporarySuffixLength = 8;

// The temporary file for `target` with `suffix`, in the target's folder.
std::string temporary_path(const std::string& target, const std::string& suffix);

// Removes the temporary files of `target` whose writer is gone: the files of its pattern in
// its folder that no process holds locked. Another writer's file, or one this process
// cannot open or remove, is left as it is. Returns how many were removed.
size_t remove_leftovers(const std::string& target);

}  // namespace render_tool
