// The steps of a long frame as the render tool shows them, and what the host sees of a
// render that they are made of.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <vector>

#include "render_session.hpp"
#include "render_tool_fixture.hpp"
#include "sim_world.hpp"

namespace {

using render_tool::FrameStep;

// Every frame shows its steps at once.
const std::string kStepsAtOnce = "ZARNIC_RENDER_STEPS_AFTER=0";
const std::string kDrawOn = kSource + "/examples/draw-on.json";

struct Seen {
    std::mutex mutex;
    std::vector<FrameStep> steps;  // consecutive repeats as one
    std::atomic<int> rows{0};

    render_tool::FrameWatch watch() {
        return {[this](FrameStep s) {
                    std::lock_guard lock(mutex);
                    if (steps.empty() || steps.back() != s) steps.push_back(s);
                },
                [this] { ++rows; }};
    }
};

// Drawn strokes: the output checked out, then the rows copied out through the iterate
// suite, every row once. A layer without paths is copied by the host's own world copy:
// no read-back to show.
TEST(RenderSteps, TheHostSeesTheRendersStepsAndEveryRowOfTheReadBack) {
    struct Case {
        std::string composition;
        std::vector<FrameStep> steps;
        bool rows;
    };
    const Case cases[] = {
        {kSource + "/examples/round-pen.json",
         {FrameStep::PreRender, FrameStep::Render, FrameStep::Drawing, FrameStep::ReadBack},
         true},
        {kSource + "/tests/data/render/no-paths.json", {FrameStep::PreRender, FrameStep::Render, FrameStep::Drawing}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.composition);
        render_tool::RenderSession session(ZARNIC_PLUGIN_PATH, c.composition);
        ASSERT_TRUE(session.ok()) << session.error();
        for (int depth : {8, 32}) {
            Seen seen;
            ASSERT_TRUE(session.render(0.0, depth, {}, seen.watch()).ok());
            EXPECT_EQ(seen.steps, c.steps) << depth;
            EXPECT_EQ(seen.rows.load(), c.rows ? session.comp().height : 0) << depth;
        }
    }
}

class RenderStepsShown : public RenderTool {};

// Off a terminal, a plain line for each step of each frame, in order; each later frame of
// a range says how many are done and the time left.
TEST_F(RenderStepsShown, EachFrameOfARangeShowsItsStepsAndTheTimeLeft) {
    const ProcessResult r = tool({"--frames", "6-7", kDrawOn, out("steps_#.exr")}, {kStepsAtOnce});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const std::string frame : {"frame 6 (t = 0.5 s)", "frame 7 (t = 0.583 s)"}) {
        size_t at = 0;
        for (const std::string step :
             {"pre-render", "render command", "geometry and GPU passes", "read-back", "encoding"}) {
            const std::string line = frame + ": " + step + ", ";
            EXPECT_EQ(count_of(r.err, line), 1u) << line << "\n" << r.err;
            const size_t found = r.err.find(line, at);
            EXPECT_NE(found, std::string::npos) << line << " out of order\n" << r.err;
            at = found == std::string::npos ? at : found;
        }
    }
    EXPECT_NE(r.err.find("frame 7 (2 of 2, t = 0.583 s), 1 done, elapsed "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" left\n"), std::string::npos) << r.err;
    const ProcessResult quiet = tool({"--quiet", "--frame", "6", kDrawOn, out("quiet.png")}, {kStepsAtOnce});
    ASSERT_EQ(quiet.exit_code, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
}

// On a terminal the steps share one line, rewritten in place and cleared before the file
// is reported: the only lines are the frame's and the file's.
TEST_F(RenderStepsShown, OnATerminalTheStepsShareOneLine) {
    const std::string script = "/usr/bin/script";
    if (!std::filesystem::exists(script)) GTEST_SKIP() << "no script(1) to give the tool a terminal";
    const std::string command = kTool + " --frame 6 " + kDrawOn + " " + out("tty.png");
    const ProcessResult r = run(script, {"-q", "-e", "-c", command, "/dev/null"}, {kStepsAtOnce});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\r\033[Kframe 6 (t = 0.5 s): geometry and GPU passes, "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\r\033[Kframe 6 (t = 0.5 s): encoding, "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\r\033[Kwrote "), std::string::npos) << r.out;
    EXPECT_EQ(count_of(r.out, "\n"), 2u) << r.out;
}

}  // namespace
