#include "output_path.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "replacing_file.hpp"

namespace render_tool {

std::optional<FileType> file_type_of(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".png") return FileType::Png;
    if (extension == ".exr") return FileType::Exr;
    return std::nullopt;
}

std::string output_problem(const std::string& path) {
    const std::filesystem::path target(path);
    if (!target.has_filename()) return "the output path names a folder, not a file";
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::error_code error;
    const auto folder_status = std::filesystem::status(folder, error);
    if (folder_status.type() == std::filesystem::file_type::not_found)
        return "the folder " + folder.string() + " does not exist";
    if (error) return "the folder " + folder.string() + " cannot be used: " + error.message();
    if (!std::filesystem::is_directory(folder_status)) return folder.string() + " is not a folder";
    if (std::filesystem::is_directory(std::filesystem::status(target, error)))
        return "a folder of that name is in the way";
    const ReplacingFile probe(path);
    return probe.ok() ? std::string() : probe.error();
}

}  // namespace render_tool
