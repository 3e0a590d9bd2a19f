// The render tool's files: refused before rendering when they cannot be written, written
// whole or not at all, and OpenEXR for float renders.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <thread>

#include "frame_file.hpp"
#include "render_session.hpp"
#include "render_tool_fixture.hpp"
#include "sim_world.hpp"
#include "world_exr.hpp"

namespace {

namespace fs = std::filesystem;

const std::string kRoundPen = kSource + "/examples/round-pen.json";
const std::string kGradient = kSource + "/examples/gradient-oklab.json";

std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::set<std::string> files_in(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// A folder this process cannot create files in, or empty when there is none (root writes
// everywhere the permissions are concerned; a read-only system folder refuses it too).
std::string unwritable_folder(const std::string& scratch) {
    fs::create_directories(scratch);
    fs::permissions(scratch, fs::perms::owner_read | fs::perms::owner_exec);
    for (const std::string& folder : {scratch, std::string("/sys")}) {
        const std::string probe = folder + "/zarnic-probe";
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0 && fs::is_directory(folder)) return folder;
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.c_str());
        }
    }
    return {};
}

// Exit code of the disk script below when no small disk can be made here.
constexpr int kNoSmallDisk = 77;

// Mounts a tmpfs of a few pages on the folder given first, puts an old frame into it, runs
// the command after the second folder and copies what the small disk holds then into the
// second folder. Run in a mount namespace of its own, the disk is seen by nothing else and
// goes when the command ends.
constexpr const char* kSmallDiskScript = R"(
disk="$1"; left="$2"; shift 2
mount -t tmpfs -o size=16k zarnic-small-disk "$disk" 2>/dev/null || exit 77
printf 'the previous frame' > "$disk/old.png"
printf 'the previous frame' > "$disk/old.exr"
"$@"; code=$?
cp -a "$disk/." "$left/"
exit $code
)";

class RenderOutput : public RenderTool {
protected:
    // The tool writing into a disk that fills up: 16 KiB, a page of it taken by each old
    // frame. Empty where this machine cannot mount one (no mount namespaces, no rights).
    std::optional<ProcessResult> tool_on_small_disk(const std::string& disk, const std::string& left,
                                                    const std::vector<std::string>& args) {
        const std::string unshare = "/usr/bin/unshare";
        if (!fs::exists(unshare) || run(unshare, {"--mount", "/bin/true"}).exit_code != 0) return std::nullopt;
        fs::create_directories(disk);
        fs::create_directories(left);
        std::vector<std::string> command = {"--mount", "/bin/sh", "-c", kSmallDiskScript, "sh", disk, left, kTool};
        command.insert(command.end(), args.begin(), args.end());
        ProcessResult r = run(unshare, command);
        if (r.exit_code == kNoSmallDisk) return std::nullopt;
        return r;
    }
};

// Each refusal comes before the first frame starts (no progress line) and leaves nothing.
TEST_F(RenderOutput, AnOutputThatCannotBeWrittenIsRefusedBeforeRendering) {
    std::ofstream(out("file.txt")) << "a file, not a folder";
    fs::create_directory(out("taken.png"));
    struct Case {
        std::string output;
        int exit_code;
        std::string says;
    };
    std::vector<Case> cases = {
        {out("absent/x.png"), 1, "the folder " + out("absent") + " does not exist"},
        {out("file.txt/x.png"), 1, out("file.txt") + " is not a folder"},
        {out("taken.png"), 1, "a folder of that name is in the way"},
        {out("x.jpg"), 2, "unknown file type \".jpg\""},
        {out("x"), 2, "unknown file type \"\""},
    };
    const std::string locked = unwritable_folder(out("locked"));
    if (!locked.empty()) cases.push_back({locked + "/x.png", 1, "Permission denied"});
    for (const Case& c : cases) {
        const std::set<std::string> before = files_in(home.path());
        const ProcessResult r = tool({kRoundPen, c.output});
        EXPECT_EQ(r.exit_code, c.exit_code) << c.output << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("frame 1 of 1"), std::string::npos) << r.err;
        EXPECT_EQ(files_in(home.path()), before) << c.output;
    }
    fs::permissions(out("locked"), fs::perms::owner_all);
    if (locked.empty()) GTEST_SKIP() << "no folder refuses this process a new file";
}

// A disk that fills up during the write: the system's reason, the old file as it was, and
// no partial file beside it; the same for a file that was not there before.
TEST_F(RenderOutput, AFailedWriteLeavesTheOldFileAndNoPartialOne) {
    const std::set<std::string> old_frames = {"old.exr", "old.png"};
    for (const std::string name : {"old.png", "old.exr", "new.png"}) {
        SCOPED_TRACE(name);
        const std::string disk = out("disk-" + name), left = out("left-" + name);
        const auto r = tool_on_small_disk(disk, left, {"--quiet", "--bit-depth", "32", kRoundPen, disk + "/" + name});
        if (!r) GTEST_SKIP() << "this machine cannot mount a small disk";
        EXPECT_EQ(r->exit_code, 1) << r->err;
        EXPECT_NE(r->err.find(disk + "/" + name + ": cannot write: No space left on device"), std::string::npos)
            << r->err;
        EXPECT_EQ(r->out.find("wrote"), std::string::npos) << r->out;
        // Only the old frames, untouched.
        EXPECT_EQ(files_in(left), old_frames);
        for (const std::string& old : old_frames)
            EXPECT_TRUE(bytes_of(left + "/" + old) == "the previous frame") << old << " was changed";
    }
}

// The new file takes the old one's place whole, with the mode a new file gets.
TEST_F(RenderOutput, AWrittenFileReplacesTheOldOne) {
    fs::create_directory(out("frames"));
    const std::string path = out("frames/frame.png");
    std::ofstream(path, std::ios::binary) << "the previous frame";
    const ProcessResult r = tool({"--quiet", kRoundPen, path});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read(path).width, 480u);
    EXPECT_EQ(files_in(out("frames")), (std::set<std::string>{"frame.png"}));
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(fs::status(path).permissions(), static_cast<fs::perms>(0666 & ~mask));
}

// Half floats keep 11 significant bits: rounding moves a value by half a step at most,
// 2^-11 of it (2^-25 absolute below the smallest normal half).
bool within_half(float half, float exact) {
    return std::abs(half - exact) <= std::max(std::abs(exact) * std::ldexp(1.0f, -11), std::ldexp(1.0f, -25));
}

// The stored form of a world pixel channel: colour premultiplied by alpha, in floats.
float stored(const sim::World& world, A_long x, A_long y, int rgba) {
    const auto alpha = static_cast<float>(world.channel(x, y, 0));
    return rgba == 3 ? alpha : static_cast<float>(world.channel(x, y, rgba + 1)) * alpha;
}

void expect_exr_holds(const render_tool::ExrImage& image, sim::World& world, render_tool::ExrChannels channels) {
    ASSERT_EQ(image.width, static_cast<uint32_t>(world.def().width));
    ASSERT_EQ(image.height, static_cast<uint32_t>(world.def().height));
    EXPECT_EQ(image.channels, channels);
    int64_t mismatches = 0, drawn = 0;
    for (A_long y = 0; y < world.def().height; ++y) {
        for (A_long x = 0; x < world.def().width; ++x) {
            drawn += world.channel(x, y, 0) > 0 ? 1 : 0;
            for (int c = 0; c < 4; ++c) {
                const float actual = image.rgba[(size_t(y) * image.width + x) * 4 + c];
                const float expected = stored(world, x, y, c);
                const bool ok = channels == render_tool::ExrChannels::Float ? actual == expected
                                                                           : within_half(actual, expected);
                if (!ok && ++mismatches <= 5)
                    ADD_FAILURE() << "(" << x << ", " << y << ") channel " << c << ": " << actual << " for " << expected;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(drawn, 1000) << "the frame draws nothing to compare";
}

// A 32-bit frame rendered here, written through the tool's writer and by the tool itself:
// float files hold the world exactly, half files within half precision.
TEST_F(RenderOutput, AFloatFrameReadsBackFromOpenExrAsRendered) {
    render_tool::RenderSession session(ZARNIC_PLUGIN_PATH, kGradient);
    ASSERT_TRUE(session.ok()) << session.error();
    const render_tool::FrameResult frame = session.render(0.0, 32);
    ASSERT_TRUE(frame.ok());
    sim::World& world = *frame.output;
    for (const auto channels : {render_tool::ExrChannels::Float, render_tool::ExrChannels::Half}) {
        const bool half = channels == render_tool::ExrChannels::Half;
        const std::string written = out(half ? "here-half.exr" : "here-float.exr");
        std::string error;
        ASSERT_TRUE(render_tool::write_frame_file(written, {render_tool::FileType::Exr, channels}, world.def(), {}, error))
            << error;
        const std::string by_tool = out(half ? "tool-half.exr" : "tool-float.exr");
        const ProcessResult r = tool({"--quiet", "--bit-depth", "32", "--exr-type", half ? "half" : "float", kGradient, by_tool});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.out.find(half ? "half-float OpenEXR" : "float OpenEXR"), std::string::npos) << r.out;
        for (const std::string& path : {written, by_tool}) {
            SCOPED_TRACE(path);
            const auto image = render_tool::read_exr(path, error);
            ASSERT_TRUE(image) << error;
            expect_exr_holds(*image, world, channels);
        }
    }
}

// The round pen's example at 1920 x 1080, so that a 16-bit frame takes long enough to write
// for its temporary file to be seen.
std::string large_round_pen(const std::string& path) {
    std::string text = bytes_of(kRoundPen);
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"\"width\": 480", "\"width\": 1920"},
                                     {"\"height\": 270", "\"height\": 1080"}}) {
        const size_t at = text.find(key);
        if (at != std::string::npos) text.replace(at, key.size(), value);
    }
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Stopped while a file is being written, the tool removes the unfinished file and ends by
// the signal, as it would have without removing it.
TEST_F(RenderOutput, AnInterruptedWriteLeavesNoFileBehind) {
    const std::string comp = large_round_pen(out("large.json"));
    for (const int signal_number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal_number);
        const std::string folder = out("interrupted-" + std::to_string(signal_number));
        fs::create_directories(folder);
        const std::vector<std::string> args = {kTool, "--quiet", "--bit-depth", "16", comp, folder + "/frame.png"};
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        ASSERT_EQ(posix_spawn(&child, kTool.c_str(), &quiet, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&quiet);
        // The unfinished file is hidden and named after the one it becomes.
        bool seen = false;
        int status = 0;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!seen && ::waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < give_up) {
            for (const std::string& name : files_in(folder)) seen = seen || name.rfind(".frame.png.", 0) == 0;
            if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (seen) {
            ::kill(child, signal_number);
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
            EXPECT_EQ(WTERMSIG(status), signal_number);
        }
        ASSERT_TRUE(seen) << "the frame was written before its unfinished file was seen";
        for (const std::string& name : files_in(folder)) ADD_FAILURE() << name << " was left behind";
    }
}

}  // namespace
