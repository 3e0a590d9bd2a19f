// Frames at the extremes of values inside their documented ranges, rendered by the tool
// through the plug-in module: each is drawn, or refused in whole words before its cost, and
// none ends the tool by a signal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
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

// A curved open wave of `points` vertices from (x0, y) to (x1, y), up and down by `amplitude`.
std::string wave(int points, double x0, double x1, double y, double amplitude) {
    std::ostringstream json;
    const double step = (x1 - x0) / (points - 1), handle = step / 3;
    json << R"({"closed": false, "vertices": [)";
    for (int i = 0; i < points; ++i) {
        json << (i ? ", [" : "[") << x0 + step * i << ", " << y + (i % 2 ? amplitude : -amplitude) << ", "
             << -handle << ", 0, " << handle << ", 0]";
    }
    json << "]}";
    return json.str();
}

// A shape layer whose one path, from (0, 0) towards (2, 1), sits in `depth` groups nested in
// each other, each scaling it by `percent`.
std::string nested_groups(int width, int height, int depth, double percent, const std::string& params) {
    std::string item = R"({"type": "path", "closed": false, "vertices": [[0, 0], [2, 1]]})";
    for (int i = 0; i < depth; ++i) {
        std::ostringstream group;
        group << R"({"type": "group", "transform": {"scale": [)" << percent << ", " << percent
              << R"(]}, "contents": [)" << item << "]}";
        item = group.str();
    }
    std::ostringstream json;
    json << R"({"version": 1, "width": )" << width << R"(, "height": )" << height
         << R"(, "frame_rate": 10, "duration": 1, "layers": [{"name": "Shapes", "type": "shape", "contents": [)"
         << item << R"(]}], "effect": {"layer": 0, "params": {)" << params << "}}}";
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
    // A pixel it must leave clear, where it is drawn; none when negative.
    int clear_x = -1, clear_y = -1;
};

// The wave of the compounding cases: 9 curved vertices across a 96 x 54 frame, 4 wide, whose
// copies are transparent ("Opacity %" 0): only the original (copy 0) can be seen, at (8, 15),
// and nothing at (48, 50).
std::string wave_copies(const std::string& params) {
    return solid(96, 54, wave(9, 8, 88, 27, 12),
                 R"("Stroke Width": 4, "Opacity %": 0, )" + params);
}

const Extreme kExtremes[] = {
    // Once a crash of the WebGPU library when its allocation failed, at 3.9 GB.
    {"AThousandMasksTimesAThousandCopies",
     [] { return solid(96, 54, outlines(1000, [](int i) { return square(i % 40 * 2, i / 40 * 2); }),
                       R"("Stroke Width": 2, )" + kRepeater + "1000"); },
     "the 1000 copies of this frame's paths would hold 5000000 vertices, more than the 4194304 one frame may "
     "take; set \"Total Copies\" to at most 100, or use simpler paths (error 512)",
     false},
    {"TenThousandMasksTimesAHundredCopies",
     [] { return solid(96, 54, outlines(10000, [](int i) { return square(i % 100, i / 100 % 50); }),
                       R"("Stroke Width": 2, )" + kRepeater + "100"); },
     "set \"Total Copies\" to at most 10, or use simpler paths (error 512)", false},
    // Once refused only after 10 s and 2.2 GB, 4.3 GB and error 4, and 43 s and 9 GB.
    {"TwoThousandVerticesTimesAThousandCopies",
     [] { return solid(96, 54, line(2000, 8, 88, 27), R"("Stroke Width": 10, )" + kRepeater + "1000"); },
     "the 1000 copies of this frame's paths would need at least 6453000 vertices of geometry, more than the "
     "4194304 one frame may hold; set \"Total Copies\" to at most 649, or use simpler paths (error 512)",
     false},
    {"TenThousandVerticesTimesAThousandCopies",
     [] { return solid(96, 54, line(10000, 8, 88, 27), R"("Stroke Width": 10, )" + kRepeater + "1000"); },
     "set \"Total Copies\" to at most 98, or use simpler paths (error 512)", false},
    {"AHundredThousandVerticesTimesAHundredCopies",
     [] { return solid(96, 54, line(100000, 8, 88, 27), R"("Stroke Width": 10, )" + kRepeater + "100"); },
     "set \"Total Copies\" to at most 10, or use simpler paths (error 512)", false},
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
    // Copies compounded past a float: once an empty frame, the original's pixels gone, with a
    // warning of strokes beside the frame; the copies past what a frame holds are left out and
    // said, and the original is drawn. Copy j is 4 · 5^j wide, past 2^24 from copy 10 on.
    {"CompoundedWidthLeavesOutTheLaterCopies",
     [] { return wave_copies(R"("Width %": 500, )" + kRepeater + "100"); },
     "copies 10 to 99 of 100 were left out: compounding \"Width %\" made them wider than the 16777216 pixels a "
     "frame holds; set \"Total Copies\" to 10 or fewer",
     true, 8, 15, 48, 50},
    // The wave reaches 40 pixels from the layer's centre: 40 · 50^j passes 2^24 from copy 4 on.
    {"CompoundedScaleLeavesOutTheLaterCopies",
     [] { return wave_copies(R"("Scale X": 5000, "Scale Y": 5000, )" + kRepeater + "1000"); },
     "copies 4 to 999 of 1000 were left out: compounding \"Scale X\" and \"Scale Y\" carried them past",
     true, 8, 15, 48, 50},
    {"CompoundedScaleAndAStepLeaveOutTheLaterCopies",
     [] { return wave_copies(R"("Scale X": 5000, "Scale Y": 5000, "Position X": 10000, )" + kRepeater + "1000"); },
     "copies 4 to 999 of 1000 were left out", true, 8, 15, 48, 50},
    // Once said only in the log.
    {"CopiesLeftOutAreSaid",
     [] { return wave_copies(R"("Scale X": 5000, )" + kRepeater + "200"); },
     "copies 4 to 199 of 200 were left out: compounding \"Scale X\" carried them past the 16777216 pixels a frame "
     "holds; set \"Total Copies\" to 4 or fewer",
     true, 8, 15, 48, 50},
    // A line from the frame's corner to 1e196 pixels away across it, once drawn nothing of with
    // its bounds saturated: cut to where it can be seen, it is drawn.
    {"AShapeScaledPastAFloatIsDrawnWhereItCrossesTheFrame",
     [] { return nested_groups(96, 54, 28, 1e9, R"("Stroke Width": 4)"); }, "", true, 48, 24, 10, 40},
    // The texture limit said in the user's terms: the size of the frame and what to change.
    {"AnOutputWiderThanTheGpuDraws",
     [] { return solid(30000, 1, line(2, -100, 30100, 0.5), R"("Stroke Width": 2)"); },
     "this frame's output is 30000 x 1 pixels, more than the 16384 pixels a side the GPU draws; render a smaller "
     "frame or at a lower resolution (error 512)",
     false},
    {"StrokesWiderThanTheGpuDraws",
     [] { return solid(30000, 1, line(2, 100, 20000, 0.5), R"("Stroke Width": 2)"); },
     "pixels of this 30000 x 1 frame, more than the 16384 pixels a side the GPU draws; render a smaller frame or "
     "at a lower resolution (error 512)",
     false},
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
    if (c.clear_x >= 0) {
        EXPECT_EQ(image.at(c.clear_x, c.clear_y, 3), 0) << "drawn at (" << c.clear_x << ", " << c.clear_y << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(RenderTool, RenderExtremes, ::testing::ValuesIn(kExtremes),
                         [](const ::testing::TestParamInfo<Extreme>& info) { return std::string(info.param.name); });

// The count of "Total Copies" a refusal advises, and whether it says "at most" (the count that
// passes every budget known before the frame is drawn, fewer perhaps needed) or is sure.
struct CopiesAdvice {
    int copies = 0;
    bool at_most = false;
};
std::optional<CopiesAdvice> copies_advised(const std::string& said) {
    const std::string head = "set \"Total Copies\" to ";
    const size_t at = said.find(head);
    if (at == std::string::npos) return std::nullopt;
    std::istringstream words(said.substr(at + head.size()));
    CopiesAdvice advice;
    std::string word;
    words >> word;
    if (word == "at") {
        words >> word >> advice.copies;
        advice.at_most = true;
    } else {
        advice.copies = std::stoi(word);
    }
    return advice;
}

class AdviceFollowed : public RenderTool {
protected:
    // Renders `composition`(copies) from `copies` on, following each "Total Copies" the tool
    // advises until a frame is drawn. A sure count is never refused again; an "at most" one may
    // be, for the geometry only drawing can count, with a lower count. Returns the steps' words.
    std::vector<std::string> follow(const std::string& name, const std::function<std::string(int)>& composition,
                                    int copies) {
        std::vector<std::string> steps;
        std::optional<CopiesAdvice> last;
        for (int step = 0; step < 4; ++step) {
            const std::string file = out(name + std::to_string(step) + ".json");
            std::ofstream(file) << composition(copies);
            const ProcessResult r = tool({"--quiet", file, out(name + ".png")});
            EXPECT_GE(r.exit_code, 0) << "ended by a signal\n" << r.err;
            steps.push_back(r.err);
            if (r.exit_code == 0) return steps;
            const std::optional<CopiesAdvice> advice = copies_advised(r.err);
            if (!advice) {
                ADD_FAILURE() << name << ": refused without a count to follow: " << r.err;
                return steps;
            }
            if (last) {
                EXPECT_TRUE(last->at_most) << name << ": the sure count " << copies << " was refused again: " << r.err;
                EXPECT_LT(advice->copies, copies) << r.err;
            }
            EXPECT_GE(advice->copies, 1) << r.err;
            last = advice;
            copies = advice->copies;
        }
        ADD_FAILURE() << name << ": still refused after following the advice three times";
        return steps;
    }
};

// Each count the tool advises is followed until the frame is drawn; the advice folds in every
// budget known before the frame is drawn. A thousand masks in a thousand copies were once
// advised 838 copies, of which the pieces cap drew 100; a line of 10,000 vertices in a thousand
// copies 419, whose least geometry was refused again. The two run side by side.
TEST_F(AdviceFollowed, EveryCountAdvisedIsDrawnWhenFollowed) {
    const auto masks = [](int copies) {
        return solid(96, 54, outlines(1000, [](int i) { return square(i % 40 * 2, i / 40 * 2); }),
                     R"("Stroke Width": 2, )" + kRepeater + std::to_string(copies));
    };
    const auto long_line = [](int copies) {
        return solid(96, 54, line(10000, 8, 88, 27), R"("Stroke Width": 10, )" + kRepeater + std::to_string(copies));
    };
    auto pieces = std::async(std::launch::async, [&] { return follow("masks", masks, 1000); });
    auto geometry = std::async(std::launch::async, [&] { return follow("line", long_line, 1000); });
    const std::vector<std::string> by_pieces = pieces.get(), by_geometry = geometry.get();
    // The pieces cap, folded in: the count advised draws every copy.
    ASSERT_EQ(by_pieces.size(), 2u);
    EXPECT_NE(by_pieces[0].find("set \"Total Copies\" to at most 100,"), std::string::npos) << by_pieces[0];
    EXPECT_EQ(by_pieces[1].find("were drawn"), std::string::npos) << by_pieces[1];
    // The least geometry, folded in; what only drawing counts, said after it.
    EXPECT_GE(by_geometry.size(), 2u);
}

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
