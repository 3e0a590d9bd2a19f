/*
 * Checks the render tool's output checks and its replacing writer. file_type_of maps a path's
 * extension to a file type, and output_problem and replace_problem explain, before anything
 * renders, what would stop the file being written, following links to the file they name.
 * ReplacingFile writes beside the target and puts the new file in place only on commit. Each
 * filesystem test works inside a ScopedTempHome folder, and files_in lists that folder to show
 * nothing stray is left behind.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>

#include "output_path.hpp"
#include "replacing_file.hpp"
#include "test_env.hpp"

namespace {

namespace fs = std::filesystem;
using render_tool::FileType;

// Only the folder's direct entries are listed, by name, not recursively.
std::set<std::string> files_in(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

std::string text_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Only the last extension counts, matched without regard to case; a folder's extension, ".png"
// alone, an unknown extension or a trailing slash gives no type.
TEST(OutputPath, TheExtensionNamesTheFileType) {
    struct Case {
        const char* path;
        std::optional<FileType> type;
    };
    const Case cases[] = {
        {"out.png", FileType::Png},       {"dir.exr/OUT.PNG", FileType::Png}, {"a/b.exr", FileType::Exr},
        {"shot_###.Exr", FileType::Exr},  {"out.jpg", std::nullopt},         {"out", std::nullopt},
        {"out.png.gz", std::nullopt},     {".png", std::nullopt},            {"dir.png/", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(render_tool::file_type_of(c.path), c.type) << c.path;
}

TEST(OutputPath, SaysWhatStandsInTheWay) {
    ScopedTempHome home;
    const std::string h = home.path();
    std::ofstream(h + "/file.txt") << "x";
    fs::create_directory(h + "/folder.png");
    struct Case {
        std::string path;
        std::string problem;
    };
    // A missing folder, a file standing where a folder should be, a folder at the path and a
    // trailing slash each give their own message.
    const Case cases[] = {
        {h + "/out.png", ""},
        {h + "/file.txt", ""},  // replaced when written
        {h + "/absent/out.png", "the folder " + h + "/absent does not exist"},
        {h + "/file.txt/out.png", h + "/file.txt is not a folder"},
        {h + "/folder.png", "a folder of that name is in the way"},
        {h + "/", "the output path names a folder, not a file"},
    };
    for (const Case& c : cases) EXPECT_EQ(render_tool::output_problem(c.path), c.problem) << c.path;
    // The check leaves nothing behind.
    EXPECT_EQ(files_in(h), (std::set<std::string>{"file.txt", "folder.png"}));
}

// Said of the file a link names, which is the one written, with the link named too.
TEST(OutputPath, ALinkIsJudgedByTheFileItNames) {
    ScopedTempHome home;
    const std::string h = home.path();
    // A link's problem is judged at its target and names the link in parentheses, while a link to
    // a new file in an existing folder passes both checks.
    fs::create_symlink(h + "/gone/frame.png", h + "/to-nowhere.png");
    fs::create_directory(h + "/folder.png");
    fs::create_symlink(h + "/folder.png", h + "/to-folder.png");
    fs::create_symlink(h + "/new.png", h + "/to-new.png");
    EXPECT_EQ(render_tool::output_problem(h + "/to-nowhere.png"),
              "the folder " + h + "/gone does not exist (" + h + "/to-nowhere.png links to " + h + "/gone/frame.png)");
    EXPECT_EQ(render_tool::output_problem(h + "/to-folder.png"),
              "a folder of that name is in the way (" + h + "/to-folder.png links to " + h + "/folder.png)");
    EXPECT_EQ(render_tool::output_problem(h + "/to-new.png"), "");
    EXPECT_EQ(render_tool::replace_problem(h + "/to-new.png"), "");
}

// A file not even root may replace is refused before anything renders, saying it is
// protected; the rename after the render would fail.
TEST(OutputPath, AProtectedFileIsSaidToBe) {
    ScopedTempHome home;
    const std::string path = home.path() + "/frame.png";
    std::ofstream(path) << "kept";
    fs::create_symlink(path, home.path() + "/link.png");
    EXPECT_EQ(render_tool::output_problem(path), "");
    const auto attribute = [&](const char* change) {
        return std::system(("chattr " + std::string(change) + " " + path + " 2>/dev/null").c_str()) == 0;
    };
    // chattr needs privileges and a file system that supports the attribute, so the test is
    // skipped when setting it fails.
    if (!attribute("+i")) GTEST_SKIP() << "this file system keeps no immutable attribute";
    const std::string immutable = "the file is protected: it is marked immutable, so it cannot be replaced";
    EXPECT_EQ(render_tool::output_problem(path), immutable);
    EXPECT_EQ(render_tool::replace_problem(path), immutable);
    EXPECT_EQ(render_tool::replace_problem(home.path() + "/link.png"),
              immutable + " (" + home.path() + "/link.png links to " + path + ")");
    // The attribute is cleared so that the later checks, and removing the temporary folder, are
    // not blocked by an immutable file.
    ASSERT_TRUE(attribute("-i"));
    if (attribute("+a")) {
        EXPECT_EQ(render_tool::replace_problem(path),
                  "the file is protected: it is marked append-only, so it cannot be replaced");
        ASSERT_TRUE(attribute("-a"));
    }
    EXPECT_EQ(render_tool::replace_problem(path), "");
}

TEST(ReplacingFile, TheOldFileStaysUntilTheNewOneIsWhole) {
    ScopedTempHome home;
    const std::string path = home.path() + "/frame.png";
    std::ofstream(path) << "old";
    {
        render_tool::ReplacingFile file(path);
        ASSERT_TRUE(file.ok()) << file.error();
        // Writes go to the FILE* from file(), yet the target still reads "old" while the target
        // and the temporary file both exist.
        std::fputs("new", file.file());
        EXPECT_EQ(text_of(path), "old");
        EXPECT_EQ(files_in(home.path()).size(), 2u);
        ASSERT_TRUE(file.commit()) << file.error();
        // A second commit fails once the file is already in place.
        EXPECT_FALSE(file.commit());
    }
    EXPECT_EQ(text_of(path), "new");
    {
        // Destroying the writer without a commit leaves the target unchanged and removes the
        // half-written temporary file.
        render_tool::ReplacingFile abandoned(path);
        ASSERT_TRUE(abandoned.ok());
        std::fputs("half a frame", abandoned.file());
    }
    EXPECT_EQ(text_of(path), "new");
    EXPECT_EQ(files_in(home.path()), (std::set<std::string>{"frame.png"}));
}

TEST(ReplacingFile, FailuresGiveTheSystemsReason) {
    ScopedTempHome home;
    // A writer whose folder is missing fails at construction, with the system's reason appended.
    render_tool::ReplacingFile nowhere(home.path() + "/absent/frame.png");
    EXPECT_FALSE(nowhere.ok());
    EXPECT_EQ(nowhere.error(), "cannot create a file in " + home.path() + "/absent: No such file or directory");
    // A folder where the file should go cannot be replaced by it.
    fs::create_directories(home.path() + "/taken.png/inside");
    // Creating the temporary file succeeds, but putting it in place over a non-empty folder fails,
    // and the temporary file is removed.
    render_tool::ReplacingFile blocked(home.path() + "/taken.png");
    ASSERT_TRUE(blocked.ok());
    EXPECT_FALSE(blocked.commit());
    EXPECT_EQ(blocked.error(), "cannot put the file in place: Is a directory");
    EXPECT_EQ(files_in(home.path()), (std::set<std::string>{"taken.png"}));
}

}  // namespace
