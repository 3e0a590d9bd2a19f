// Frames at the extremes of values inside their documented ranges, rendered by the tool
// through the plug-in module: each is drawn, or refused in whole words before its cost, and
// none ends the tool by a signal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "render_tool_fixture.hpp"

namespace {

// `count` outlines made by `outline`(i), joined as JSON array members.
std::string outlines(int count, const std::function<std::string(int)>& outline) {
    std::string joined;
    for (int i = 0; i < count; ++i) joined += (i ? ", " : "") + outline(i);
    return joined;
}

// A straight open line of `vertices` vertices from (x0, y) to (x1, y).
std::string line(int vertices, double x0, double x1, double y) {
    std::ostringstream json;
    json << R"({"closed": false, "vertices": [)";
    for (int i = 0; i < vertices; ++i) json << (i ? ", [" : "[") << x0 + (x1 - x0) * i / (vertices - 1) << ", " << y << "]";
    json << "]}";
    return json.str();
}

// A small closed square at (x, y).
std::string square(double x, double y) {
    std::ostringstream json;
    json << R"({"vertices": [[)" << x << ", " << y << "], [" << x + 3 << ", " << y << "], [" << x + 3 << ", " << y + 3
         << "], [" << x << ", " << y + 3 << "]]}";
    return json.str();
}

// A gradient of 256 stops of different colours.
std::string many_stops() {
    std::ostringstream json;
    json << R"("Color Gradient": {"gradient": [)";
    for (int i = 0; i < 256; ++i) {
        json << (i ? ", " : "") << R"({"position": )" << i / 255.0 << R"(, "color": [1, )" << (i % 3) / 2.0 << ", "
             << (i % 5) / 4.0 << ", " << (i % 7) / 6.0 << "]}";
    }
    json << "]}";
    return json.str();
}

const std::string kRepeater = R"("Enable Repeater": true, "Total Copies": )";

struct Extreme {
    const char* name;
    std::function<std::string()> composition;
    // What the tool says: the refusal's words (the frame refused) or the effect's notice (the
    // frame drawn); empty: drawn without a word.
    std::string says;
    bool drawn;
    // A pixel the frame must cover, where it is drawn.
    int x = -1, y = -1;
};

const Extreme kExtremes[] = {
    // Once a crash of the WebGPU library when its allocation failed, at 3.9 GB.
    {"AThousandMasksTimesAThousandCopies",
     [] { return solid(96, 54, outlines(1000, [](int i) { return square(i % 40 * 2, i / 40 * 2); }),
                       R"("Stroke Width": 2, )" + kRepeater + "1000"); },
     "the 1000 copies of this frame's paths would hold 5000000 vertices, more than the 4194304 one frame may "
     "take; set \"Total Copies\" to 838 or fewer, or use simpler paths (error 512)",
     false},
    {"TenThousandMasksTimesAHundredCopies",
     [] { return solid(96, 54, outlines(10000, [](int i) { return square(i % 100, i / 100 % 50); }),
                       R"("Stroke Width": 2, )" + kRepeater + "100"); },
     "set \"Total Copies\" to 83 or fewer, or use simpler paths (error 512)", false},
    // Once refused only after 10 s and 2.2 GB, 4.3 GB and error 4, and 43 s and 9 GB.
    {"TwoThousandVerticesTimesAThousandCopies",
     [] { return solid(96, 54, line(2000, 8, 88, 27), R"("Stroke Width": 10, )" + kRepeater + "1000"); },
     "the strokes need at least 6453000 vertices at any tolerance, over the 4194304 vertices a frame may hold; "
     "use fewer paths, copies or path vertices, or longer dashes (error 512)",
     false},
    {"TenThousandVerticesTimesAThousandCopies",
     [] { return solid(96, 54, line(10000, 8, 88, 27), R"("Stroke Width": 10, )" + kRepeater + "1000"); },
     "set \"Total Copies\" to 419 or fewer, or use simpler paths (error 512)", false},
    {"AHundredThousandVerticesTimesAHundredCopies",
     [] { return solid(96, 54, line(100000, 8, 88, 27), R"("Stroke Width": 10, )" + kRepeater + "100"); },
     "set \"Total Copies\" to 41 or fewer, or use simpler paths (error 512)", false},
    // Past the frame's pieces the first hundred copies, the original among them, were left out
    // under a message about dashes. The original alone covers (4, 4).
    {"CopiesPastThePiecesCapKeepTheOriginal",
     [] {
         return solid(96, 54, outlines(200, [](int i) {
                          std::ostringstream json;
                          json << R"({"closed": false, "vertices": [[)" << 4 + 0.4 * i << ", " << 4 + 0.2 * i << "], ["
                               << 8 + 0.4 * i << ", " << 8 + 0.2 * i << "]]}";
                          return json.str();
                      }),
                      R"("Stroke Width": 2, "Position X": 0.766, )" + kRepeater + "600");
     },
     "a frame draws at most 100000 pieces, so only the first 500 of its 600 copies were drawn; set \"Total "
     "Copies\" to 500 or fewer",
     true, 3, 4},
    // Once error 4 from 17 copies on.
    {"ManyStopsRepeatedAThousandTimesForSeventeenCopies",
     [] {
         return solid(96, 54, line(2, 8, 88, 27),
                      R"("Stroke Width": 20, "Gradient Repeat": 1000, )" + many_stops() + ", " + kRepeater + "17");
     },
     "", true, 48, 27},
    {"ManyStopsRepeatedAThousandTimesCycledForAThousandCopies",
     [] {
         return solid(96, 54, line(2, 8, 88, 27),
                      R"("Stroke Width": 20, "Gradient Repeat": 1000, "Repeater/Gradient Cycle": 90, )" +
                          many_stops() + ", " + kRepeater + "1000");
     },
     "", true, 48, 27},
    // The documented minimum was refused as outside the range.
    {"GammaFactorAtItsMinimum",
     [] { return solid(96, 54, line(2, 8, 88, 27), R"("Stroke Width": 8, "Gamma Mode": 2, "Gamma Factor": 0.1)"); },
     "", true, 48, 27},
    // The coverage refusal was cut off mid-sentence by the return message's size.
    {"DashesStackedPastTheCoverage",
     [] {
         return solid(160, 90, line(2, -5000, 5000, 45),
                      R"("Stroke Width": 3000, "Enable Dashes": true, "Dash": 0.05, "Gap": 0.05)");
     },
     "; draw narrower strokes, fewer or shorter paths, or longer dashes and gaps (error 512)", false},
};

void PrintTo(const Extreme& extreme, std::ostream* out) { *out << extreme.name; }

class RenderExtremes : public RenderTool, public ::testing::WithParamInterface<Extreme> {};

TEST_P(RenderExtremes, IsDrawnOrRefusedInWholeWords) {
    const Extreme& c = GetParam();
    std::ofstream(out("frame.json")) << c.composition();
    const ProcessResult r = tool({"--quiet", out("frame.json"), out("frame.png")});
    ASSERT_GE(r.exit_code, 0) << "ended by a signal\n" << r.err;
    EXPECT_EQ(r.exit_code, c.drawn ? 0 : 1) << r.err;
    const std::string said = r.out + r.err;
    if (c.says.empty()) {
        EXPECT_EQ(said.find("effect: "), std::string::npos) << said;
        EXPECT_EQ(r.err, "");
    } else {
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
    if (!c.drawn) return;
    const sim::RgbaImage image = read(out("frame.png"));
    ASSERT_GT(image.width, static_cast<uint32_t>(c.x));
    EXPECT_GT(image.at(c.x, c.y, 3), 0) << "nothing drawn at (" << c.x << ", " << c.y << ")";
}

INSTANTIATE_TEST_SUITE_P(RenderTool, RenderExtremes, ::testing::ValuesIn(kExtremes),
                         [](const ::testing::TestParamInfo<Extreme>& info) { return std::string(info.param.name); });

// Under a cap on its address space too low for the device (a host that caps its plug-ins), the
// plug-in is refused in words when it is set up, where once the CPU driver ended the process
// by a signal as it opened the device. The check comes before the device is asked for, so the
// refusal is quick.
TEST_F(RenderTool, ADeviceTheProcessCannotMapIsRefusedInWordsWhenSetUp) {
    std::ofstream(out("small.json")) << solid(16, 16, line(2, 2, 14, 8), R"("Stroke Width": 2)");
    const ProcessResult r =
        run("/usr/bin/prlimit", {"--as=629145600", kTool, "--quiet", out("small.json"), out("small.png")});
    ASSERT_GE(r.exit_code, 0) << "ended by a signal\n" << r.err;
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("failed to set up: the GPU cannot be opened: its device takes about "), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("but the address-space limit (RLIMIT_AS) of 600 MB leaves the process "), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("(error 4)"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out("small.png")));
}

}  // namespace
