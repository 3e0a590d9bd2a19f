// The file replacement as the user keeps the files: a link written through to the file it
// names, permissions kept, and the temporary files of killed writers removed by the next
// write to the same file, while a live writer's stay.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "leftover_files.hpp"
#include "replacing_file.hpp"
#include "test_env.hpp"

namespace {

namespace fs = std::filesystem;

std::set<std::string> files_in(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

std::string text_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

bool replace(const std::string& path, const std::string& text, std::string* error = nullptr) {
    render_tool::ReplacingFile file(path);
    if (file.ok()) std::fputs(text.c_str(), file.file());
    const bool done = file.ok() && file.commit();
    if (error) *error = file.error();
    return done;
}

mode_t mode_of(const std::string& path) {
    struct stat st{};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

class ReplacingFileTest : public ::testing::Test {
protected:
    ScopedTempHome home;
    std::string at(const std::string& name) const { return home.path() + "/" + name; }
};

// The temporary file of a write killed with SIGKILL (no handler runs) stays behind; the next
// write to the same file removes it, so that killed writes do not pile up. So do files of
// the pattern made by hand, with no lock.
TEST_F(ReplacingFileTest, TheNextWriteRemovesTheLeftoversOfKilledWrites) {
    const std::string path = at("frame.png");
    write(path, "old");
    std::set<std::string> left_before;
    for (int kill = 0; kill < 3; ++kill) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            render_tool::ReplacingFile file(path);
            std::fputs("half a frame", file.file());
            std::fflush(file.file());
            ::kill(::getpid(), SIGKILL);
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        // This kill's file alone: the one before was removed by this write.
        std::set<std::string> left = files_in(home.path());
        left.erase("frame.png");
        ASSERT_EQ(left.size(), 1u);
        EXPECT_NE(left, left_before);
        EXPECT_EQ(left.begin()->rfind(".frame.png.", 0), 0u);
        left_before = left;
    }
    write(at(".frame.png.byhand00"), "left by hand");
    EXPECT_EQ(files_in(home.path()).size(), 3u);
    EXPECT_EQ(text_of(path), "old");
    ASSERT_TRUE(replace(path, "new"));
    EXPECT_EQ(files_in(home.path()), (std::set<std::string>{"frame.png"}));
    EXPECT_EQ(text_of(path), "new");
}

// A live writer holds its temporary file locked: another write to the same file, here or in
// another process, leaves it, and both finish.
TEST_F(ReplacingFileTest, ALiveWritersFileIsLeft) {
    const std::string path = at("frame.png");
    render_tool::ReplacingFile first(path);
    ASSERT_TRUE(first.ok()) << first.error();
    std::fputs("first", first.file());
    // Held by another process: a file locked as a writer locks it.
    const std::string held = at(".frame.png.held0000");
    write(held, "another process writes");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const int fd = ::open(held.c_str(), O_RDONLY);
        const bool locked = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
        const char byte = locked ? '1' : '0';
        (void)!::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, '1');
    ASSERT_TRUE(replace(path, "second"));
    EXPECT_EQ(text_of(path), "second");
    EXPECT_TRUE(fs::exists(held));
    ASSERT_TRUE(first.commit()) << first.error();
    EXPECT_EQ(text_of(path), "first");
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // Its writer gone, it is a leftover.
    EXPECT_EQ(render_tool::remove_leftovers(path), 1u);
    EXPECT_EQ(files_in(home.path()), (std::set<std::string>{"frame.png"}));
}

// Only the tool's own pattern for that file's name is touched.
TEST_F(ReplacingFileTest, FilesOfOtherNamesAreLeft) {
    const std::string path = at("frame.png");
    const std::set<std::string> others = {".frame.png.short",     ".frame.png.ABCDEFGH", ".frame.png.abcd12345",
                                          ".frame.png.abc-1234",  ".other.png.abcd1234", "frame.png.abcd1234",
                                          ".frame.png.abcd1234x", "..frame.png.abcd1234"};
    for (const std::string& name : others) write(at(name), "someone's");
    fs::create_directory(at(".frame.png.folder00"));
    fs::create_symlink(at("frame.png"), at(".frame.png.linked00"));
    ASSERT_TRUE(replace(path, "new"));
    std::set<std::string> expected = others;
    expected.insert({"frame.png", ".frame.png.folder00", ".frame.png.linked00"});
    EXPECT_EQ(files_in(home.path()), expected);
}

// A link stays a link: the file it names is replaced, its temporary file made beside that
// file, whose folder's leftovers are removed; chains and relative links are followed, and a
// link to no file yet makes it.
TEST_F(ReplacingFileTest, ALinkIsWrittenThroughToItsTarget) {
    fs::create_directories(at("frames"));
    fs::create_directories(at("store"));
    write(at("store/real.png"), "old");
    write(at("store/.real.png.killed00"), "left by a killed write");
    fs::create_symlink("../store/real.png", at("frames/relative.png"));
    fs::create_symlink(at("frames/relative.png"), at("chain.png"));
    {
        render_tool::ReplacingFile file(at("chain.png"));
        ASSERT_TRUE(file.ok()) << file.error();
        std::fputs("new", file.file());
        // Written beside the target, not beside either link.
        EXPECT_EQ(files_in(at("store")).size(), 2u);
        EXPECT_EQ(files_in(at("frames")), (std::set<std::string>{"relative.png"}));
        ASSERT_TRUE(file.commit()) << file.error();
    }
    EXPECT_TRUE(fs::is_symlink(at("chain.png")));
    EXPECT_TRUE(fs::is_symlink(at("frames/relative.png")));
    EXPECT_EQ(text_of(at("store/real.png")), "new");
    EXPECT_EQ(files_in(at("store")), (std::set<std::string>{"real.png"}));

    fs::create_symlink(at("store/later.png"), at("dangling.png"));
    ASSERT_TRUE(replace(at("dangling.png"), "made"));
    EXPECT_TRUE(fs::is_symlink(at("dangling.png")));
    EXPECT_EQ(text_of(at("store/later.png")), "made");

    fs::create_symlink(at("loop-b.png"), at("loop-a.png"));
    fs::create_symlink(at("loop-a.png"), at("loop-b.png"));
    std::string error;
    EXPECT_FALSE(replace(at("loop-a.png"), "never", &error));
    EXPECT_EQ(error, "cannot follow the link " + at("loop-a.png") + ": Too many levels of symbolic links");
}

// A file replaced keeps its permissions, a read-only one included; a new one has those the
// umask gives. The bits beyond the permissions are not carried over.
TEST_F(ReplacingFileTest, AReplacedFileKeepsItsPermissions) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    for (const mode_t mode : {0444, 0640, 0600, 0755, 04755}) {
        const std::string path = at("frame-" + std::to_string(mode) + ".png");
        write(path, "old");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_TRUE(replace(path, "new")) << mode;
        EXPECT_EQ(text_of(path), "new");
        EXPECT_EQ(mode_of(path), mode & 0777) << std::oct << mode;
    }
    ASSERT_TRUE(replace(at("fresh.png"), "new"));
    EXPECT_EQ(mode_of(at("fresh.png")), 0666 & ~mask);
    // Through a link, the target's.
    write(at("target.png"), "old");
    ASSERT_EQ(::chmod(at("target.png").c_str(), 0444), 0);
    fs::create_symlink(at("target.png"), at("link.png"));
    ASSERT_TRUE(replace(at("link.png"), "new"));
    EXPECT_EQ(mode_of(at("target.png")), 0444u);
}

}  // namespace
