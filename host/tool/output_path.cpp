/*
 * Checks where a frame's file may go before anything is rendered. file_type_of reads the
 * lowercased extension. output_problem runs its checks from cheapest to costliest, ending in a
 * ReplacingFile probe. The earlier checks are: a file name, a link that can be followed, an
 * existing folder, no folder at the target's place, no protection. replace_problem repeats only
 * the link and protection checks.
 */
#include "output_path.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "output_target.hpp"
#include "replacing_file.hpp"

namespace render_tool {

std::optional<FileType> file_type_of(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    // The cast to unsigned char keeps tolower defined for bytes above 127; "OUT.PNG" gives ".png".
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".png") return FileType::Png;
    if (extension == ".exr") return FileType::Exr;
    return std::nullopt;
}

std::string output_problem(const std::string& path) {
    const std::filesystem::path given(path);
    // A path ending in a separator, such as "out/", has no file name.
    if (!given.has_filename()) return "the output path names a folder, not a file";
    std::string followed, error;
    if (!link_target(path, followed, error)) return error;
    // Said of the file a link names, which is the one written.
    const std::string link = followed == path ? "" : " (" + path + " links to " + followed + ")";
    const std::filesystem::path target(followed);
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::error_code failed;
    // The error_code form reports a failure instead of throwing; a missing folder gets its own
    // words before other failures.
    const auto folder_status = std::filesystem::status(folder, failed);
    if (folder_status.type() == std::filesystem::file_type::not_found)
        return "the folder " + folder.string() + " does not exist" + link;
    if (failed) return "the folder " + folder.string() + " cannot be used: " + failed.message() + link;
    if (!std::filesystem::is_directory(folder_status)) return folder.string() + " is not a folder" + link;
    if (std::filesystem::is_directory(std::filesystem::status(target, failed)))
        return "a folder of that name is in the way" + link;
    if (const std::string problem = protection_problem(followed); !problem.empty()) return problem + link;
    // The probe is made and dropped without a commit, so the target is untouched and only the
    // temporary file's creation is tested.
    const ReplacingFile probe(path);
    return probe.ok() ? std::string() : probe.error();
}

std::string replace_problem(const std::string& path) {
    std::string followed, error;
    if (!link_target(path, followed, error)) return error;
    const std::string problem = protection_problem(followed);
    // The link note is added only when there is a problem and the path really was a link.
    return problem.empty() || followed == path ? problem : problem + " (" + path + " links to " + followed + ")";
}

}  // namespace render_tool
