// The render tool end to end: composition files rendered through the plug-in module file,
// compared with the reference images kept in the repository.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "image_compare.hpp"
#include "render_tool_fixture.hpp"

namespace {

// Stated in tests/data/reference/README.md.
constexpr ImageTolerance kReferenceTolerance{3.0 / 255, 0.002, 0.5 / 255};
// 8-, 16- and 32-bit renders of one frame: one 8-bit step apart at most, anywhere.
constexpr ImageTolerance kDepthTolerance{1.0 / 255 + 1e-6, 0.0, 0.5 / 255};

struct Example {
    std::string name;
    int frame;
};

std::vector<Example> examples() {
    std::ifstream list(kSource + "/tests/data/reference/examples.txt");
    std::vector<Example> out;
    std::string line;
    while (std::getline(list, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Example e;
        if (fields >> e.name >> e.frame) out.push_back(e);
    }
    return out;
}

class ExampleRender : public RenderTool, public ::testing::WithParamInterface<Example> {};

TEST_P(ExampleRender, MatchesItsReferenceImage) {
    const Example& e = GetParam();
    const std::string png = out(e.name + ".png");
    const ProcessResult r =
        tool({"--quiet", "--frame", std::to_string(e.frame), kSource + "/examples/" + e.name + ".json", png});
    ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
    EXPECT_NE(r.out.find("wrote " + png), std::string::npos) << r.out;
    const sim::RgbaImage actual = read(png);
    const sim::RgbaImage reference = read(kSource + "/tests/data/reference/" + e.name + ".png");
    EXPECT_EQ(actual.bit_depth, 8);
    const ImageDifference d = compare_images(actual, reference, kReferenceTolerance);
    EXPECT_TRUE(d.within(kReferenceTolerance)) << e.name << ": " << d.describe();
    // Every example draws something.
    uint64_t opaque = 0;
    for (uint32_t y = 0; y < actual.height; ++y)
        for (uint32_t x = 0; x < actual.width; ++x) opaque += actual.at(x, y, 3) > 0 ? 1 : 0;
    EXPECT_GT(opaque, 100u) << e.name;
}

INSTANTIATE_TEST_SUITE_P(Bundled, ExampleRender, ::testing::ValuesIn(examples()),
                         [](const ::testing::TestParamInfo<Example>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

TEST_F(RenderTool, EveryBundledExampleHasAReference) {
    size_t listed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kSource + "/examples")) {
        if (entry.path().extension() != ".json") continue;
        const std::string name = entry.path().stem().string();
        bool found = false;
        for (const Example& e : examples()) found = found || e.name == name;
        EXPECT_TRUE(found) << name << " is missing from tests/data/reference/examples.txt";
        EXPECT_TRUE(std::filesystem::exists(kSource + "/tests/data/reference/" + name + ".png")) << name;
        ++listed;
    }
    EXPECT_GE(listed, 10u);
}

// A trim drawing the stroke on: frames as numbered files, progress on each naming the frame
// as its file does, and more of the stroke in each later frame.
TEST_F(RenderTool, AFrameRangeWritesNumberedFilesWithProgress) {
    const ProcessResult r = tool({"--frames", "6-8", kSource + "/examples/draw-on.json", out("on_##.png")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (int i = 1; i <= 3; ++i)
        EXPECT_NE(r.err.find("frame " + std::to_string(5 + i) + " (" + std::to_string(i) + " of 3, t = "),
                  std::string::npos)
            << r.err;
    EXPECT_NE(r.err.find("elapsed"), std::string::npos);
    uint64_t previous = 0;
    for (int f = 6; f <= 8; ++f) {
        const sim::RgbaImage image = read(out("on_0" + std::to_string(f) + ".png"));
        uint64_t covered = 0;
        for (uint32_t y = 0; y < image.height; ++y)
            for (uint32_t x = 0; x < image.width; ++x) covered += image.at(x, y, 3);
        EXPECT_GT(covered, previous) << f;
        previous = covered;
    }
}

// A layer without paths: the frame is the layer's own pixels, unchanged.
TEST_F(RenderTool, FramesWithoutPathsCopyTheInput) {
    sim::RgbaImage input;
    input.width = 64;
    input.height = 40;
    for (uint32_t i = 0; i < 64 * 40; ++i) {
        const uint16_t a = static_cast<uint16_t>(i % 7 == 0 ? 0 : 255);
        input.samples.insert(input.samples.end(), {static_cast<uint16_t>(i % 251), static_cast<uint16_t>(i * 3 % 256),
                                                   static_cast<uint16_t>(i / 64 * 5 % 256), a});
    }
    std::string error;
    ASSERT_TRUE(sim::write_png(out("layer.png"), input, error)) << error;
    const ProcessResult r = tool({"--quiet", "--input", out("layer.png"),
                                  kSource + "/tests/data/render/no-paths.json", out("copy.png")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read(out("copy.png")).samples, input.samples);
}

TEST_F(RenderTool, DepthsAgreeWithinQuantisation) {
    const std::string comp = kSource + "/examples/gradient-oklab.json";
    ASSERT_EQ(tool({"--quiet", "--bit-depth", "8", comp, out("d8.png")}).exit_code, 0);
    ASSERT_EQ(tool({"--quiet", "--bit-depth", "16", comp, out("d16.png")}).exit_code, 0);
    ASSERT_EQ(tool({"--quiet", "--bit-depth", "32", comp, out("d32.png")}).exit_code, 0);
    const sim::RgbaImage d8 = read(out("d8.png")), d16 = read(out("d16.png")), d32 = read(out("d32.png"));
    EXPECT_EQ(d8.bit_depth, 8);
    EXPECT_EQ(d16.bit_depth, 16);
    EXPECT_EQ(d32.bit_depth, 16);
    for (const auto* other : {&d16, &d8}) {
        const ImageDifference d = compare_images(*other, d32, kDepthTolerance);
        EXPECT_TRUE(d.within(kDepthTolerance)) << d.describe();
    }
}

TEST_F(RenderTool, ABadCompositionFileIsNamedWithItsProblem) {
    std::ofstream(out("broken.json")) << "{\"version\": 1, \"width\": 10, \"height\": ";
    struct Case {
        std::string file;
        std::string says;
    };
    const Case cases[] = {
        {out("broken.json"), "broken.json"},
        {out("absent.json"), "absent.json"},
        {kSource + "/tests/data/render/bad-value.json", "outside the valid range"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = tool({"--quiet", c.file, out("x.png")});
        EXPECT_EQ(r.exit_code, 1) << c.file;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(out("x.png")));
    }
    const ProcessResult usage = tool({"--bit-depth", "12", "a.json", "b.png"});
    EXPECT_EQ(usage.exit_code, 2);
    EXPECT_NE(usage.err.find("usage:"), std::string::npos);
}

TEST_F(RenderTool, AnUnusableGpuFailsWithAClearMessage) {
    const ProcessResult r = tool({"--quiet", kSource + "/examples/round-pen.json", out("nogpu.png")},
                                 {"VK_ICD_FILENAMES=/nonexistent/icd.json", "VK_DRIVER_FILES=/nonexistent/icd.json"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("round-pen.json"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("round-pen.json: t = 0 s: no usable GPU: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(error 512)\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("PF_Err"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out("nogpu.png")));
}

// A frame wider than the device's largest texture: the plug-in's own words, the code after.
TEST_F(RenderTool, ARefusalIsSaidInTheEffectsWordsWithItsCode) {
    const ProcessResult r =
        tool({"--quiet", kSource + "/tests/data/render/wider-than-the-gpu.json", out("wide.png")});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("wider-than-the-gpu.json: t = 0 s: this frame's output is 16385 x "), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(" pixels, more than the 16384 pixels a side the GPU draws; render a smaller frame or at a "
                         "lower resolution (error 512)\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("PF_Err"), std::string::npos) << r.err;
    // Said once, in the failure's line, not again as a message of the effect.
    EXPECT_EQ(r.out.find("this frame's output is"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(out("wide.png")));
}

// A stroke across a 30000 x 30000 composition: the effect refuses the frame in its pre-render
// command, before the tool makes the input and output worlds (3.6 GB each at 8 bits). The tool
// runs with 3.5 GB of address space, which holds everything else it needs but not one such
// world.
TEST_F(RenderTool, AFrameTheDeviceCannotHoldIsRefusedBeforeItsWorldsAreMade) {
    std::ofstream(out("huge.json"))
        << R"({"version": 1, "width": 30000, "height": 30000, "layers": [{"name": "Strokes", "type": "solid",)"
        << R"( "masks": [{"closed": false, "vertices": [[0, 0], [30000, 30000]]}]}],)"
        << R"( "effect": {"layer": 0, "params": {"Stroke Width": 10}}})";
    const ProcessResult r =
        run_process("/usr/bin/prlimit", {"--as=3500000000", kTool, "--quiet", out("huge.json"), out("huge.png")},
                    {"HOME=" + home.path(), "XDG_STATE_HOME=" + home.path() + "/state"});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("huge.json: t = 0 s: this frame's output is 30000 x 30000 pixels, more than the "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("(error 512)\n"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out("huge.png")));
}

// The draw-on example lasts 2 s at 12 frames per second: frames 0 to 23.
TEST_F(RenderTool, TimesOutsideTheCompositionAreWarnedOfAndRendered) {
    const std::string comp = kSource + "/examples/draw-on.json";
    struct Case {
        std::vector<std::string> args;
        std::string says;  // empty: no warning
    };
    const Case cases[] = {
        {{"--frame", "1000"}, "draw-on.json: frame 1000 (t = 83.333 s): warning: after the composition's end (2 s)"},
        {{"--time", "-0.5"}, "draw-on.json: t = -0.5 s: warning: before the composition's start"},
        {{"--time", "2"}, "draw-on.json: t = 2 s: warning: after the composition's end (2 s)"},
        // A range that runs past the end is refused: CompositionMistakes.EachMistakeIsSaid.
        {{"--frame", "23"}, ""},
        {{"--time", "1.99"}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--quiet", comp, out("t_##.png")});
        const ProcessResult r = tool(args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        if (!c.says.empty()) {
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        }
        // One warning for a range, none inside the composition.
        EXPECT_EQ(count_of(r.err, "composition's"), c.says.empty() ? 0u : 1u) << r.err;
    }
}

TEST_F(RenderTool, AFrameWithNothingDrawnIsWarnedOfWithTheReason) {
    struct Case {
        std::vector<std::string> args;
        std::string says;  // empty: no warning
    };
    const Case cases[] = {
        // Trim End rises from 0 at t = 0.
        {{"--frame", "0", kSource + "/examples/draw-on.json"},
         "draw-on.json: frame 0 (t = 0 s): warning: nothing was drawn: the strokes are trimmed away"},
        {{kSource + "/tests/data/render/outside.json"},
         "outside.json: t = 0 s: warning: nothing was drawn: the strokes lie outside the frame, at ("},
        {{"--frame", "1", kSource + "/examples/draw-on.json"}, ""},
        // No paths: the layer's own pixels pass through, as they should; transparent here,
        // so the warning says what the layer lacks.
        {{kSource + "/tests/data/render/no-paths.json"},
         "no-paths.json: t = 0 s: warning: nothing was drawn: layer 0 \"Plain\" has no masks"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "--quiet");
        args.push_back(out("empty.png"));
        const ProcessResult r = tool(args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(std::filesystem::exists(out("empty.png")));
        if (c.says.empty())
            EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
        else
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        std::filesystem::remove(out("empty.png"));
    }
}

TEST_F(RenderTool, HelpSaysTheDefaultsThatHold) {
    const ProcessResult r = tool({"--help"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("usage: zarnic_render [options] COMPOSITION.json OUTPUT.png"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(default 8)"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("composition's)"), std::string::npos) << r.out;
    for (const char* option : {"--time", "--frame", "--frames", "--bit-depth", "--input", "--module", "--list-params",
                               "--quiet", "--help"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

// The reference of the parameters is the tool's output, checked in.
TEST_F(RenderTool, TheParameterReferenceIsTheToolsListing) {
    const ProcessResult r = tool({"--list-params"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::ifstream file(kSource + "/docs/parameters.md", std::ios::binary);
    std::stringstream checked_in;
    checked_in << file.rdbuf();
    EXPECT_EQ(r.out, checked_in.str()) << "docs/parameters.md differs from zarnic_render --list-params: update it";
    // Rows worked by hand from the effect's table: popup numbers count the separators.
    for (const char* row : {
             "| 19 | Width Control Mode | popup | 1 to 6 | 1 (None (Constant Width)) | 1 None (Constant Width); 2 "
             "separator; 3 Start & End; 4 Start Middle End; 5 separator; 6 Curve Graph |",
             "| 34 | Flat Pen/Line Cap | popup | 1 to 3 | 1 (Round Cap) | 1 Round Cap; 2 Projecting Cap; 3 Butt Cap |",
             "| 35 | Round Pen/Line Cap | popup | 1 to 2 | 1 (Round Cap) | 1 Round Cap; 2 Projecting Cap |",
             "| 105 | Repeater/Hue Shift | angle | -32767 to 32767 degrees | 0 |  |",
             "| 16 | Stroke Width | number | 0 to 3000 | 100 |  |",
             "| 83 | Trim Time Offset (sec) | number | -1000 to 1000 | -0.04 |  |",
             "| 69 | Solid Color | colour | each channel 0 to 1 | [1, 0.502, 0.502, 0.502] |  |",
         })
        EXPECT_NE(r.out.find(row), std::string::npos) << row;
    EXPECT_NE(r.out.find("[alpha, red, green, blue]"), std::string::npos);
}

// Twins named by the case they serve or by their group render as their indices do; the
// bare shared name is refused with the names that tell the twins apart.
TEST_F(RenderTool, TwinParametersAreNamedApart) {
    const std::string data = kSource + "/tests/data/render/";
    ASSERT_EQ(tool({"--quiet", data + "twin-names.json", out("names.png")}).exit_code, 0);
    ASSERT_EQ(tool({"--quiet", data + "twin-indices.json", out("indices.png")}).exit_code, 0);
    EXPECT_EQ(read(out("names.png")).samples, read(out("indices.png")).samples);

    std::ofstream(out("bare.json")) << R"({"version": 1, "width": 8, "height": 8, "layers": [{"type": "solid"}],
        "effect": {"params": {"Line Cap": 2}}})";
    const ProcessResult r = tool({"--quiet", out("bare.json"), out("bare.png")});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("\"Line Cap\" names several parameters: \"Flat Pen/Line Cap\" (34), "
                         "\"Round Pen/Line Cap\" (35)"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(out("bare.png")));
}

}  // namespace

namespace {

// A composition of one open straight path across a 160 x 90 frame at y = 45, from x0 to x1,
// dashed, in one solid colour. The handles lie at thirds of the path, so that the curve runs
// at one speed and a length along it is a distance in x: the dashes of two such paths lie
// alike where the pattern's phase is the same at the same x.
std::string straight_dashed_path(double x0, double x1, double dash, double gap, double offset, int pen) {
    const double third = (x1 - x0) / 3.0;
    std::ostringstream json;
    json.precision(17);
    json << R"({"version": 1, "width": 160, "height": 90, "frame_rate": 12, "duration": 1,)"
         << R"( "layers": [{"name": "Strokes", "type": "solid", "masks": [{"closed": false, "vertices": [)"
         << "[" << x0 << ", 45, 0, 0, " << third << ", 0], [" << x1 << ", 45, " << -third << ", 0, 0, 0]]}]}],"
         << R"( "effect": {"layer": 0, "params": {"Pen Shape": )" << pen
         << R"(, "34": 3, "Stroke Width": 10, "Color Mode": 1, "Solid Color": [1, 1, 0.5, 0.25],)"
         << R"( "Enable Dashes": true, "Dash": )" << dash << R"(, "Gap": )" << gap << R"(, "Dash Offset": )" << offset
         << "}}}";
    return json.str();
}

// A path from x = -1e9 to 1e9 draws in the frame exactly the dashes of the same path cut to
// just beyond the frame: the dashes it lays off the frame do not use up the frame's budget.
struct LongDashCase {
    const char* name;
    double dash, gap, offset;
    int pen;
    // The cut path from x = -437 to 600 with the pattern's phase moved to match: the long
    // path's dashes start at x = -1e9 + offset + k (dash + gap), the cut one's at -437 +
    // offset' + k (dash + gap).
    double cut_offset;
};

const LongDashCase kLongDashCases[] = {
    // Dashes start at x = 30 mod 100 (1e9 is a multiple of 100): -437 + 67 = -370 = 30 mod 100.
    {"Dash50Gap50RoundPen", 50, 50, 30, 1, 67},
    // Dashes start at x = 0.5 mod 2: -437 + 1.5 = -435.5 = 0.5 mod 2. Butt caps keep them apart.
    {"Dash1Gap1FlatPen", 1, 1, 0.5, 2, 1.5},
};

// One case a test, so that ctest runs them side by side.
class LongDashedPath : public RenderTool, public ::testing::WithParamInterface<LongDashCase> {};

}  // namespace

TEST_P(LongDashedPath, DrawsTheDashesThatCrossTheFrame) {
    const LongDashCase& c = GetParam();
    std::ofstream(out("long.json")) << straight_dashed_path(-1e9, 1e9, c.dash, c.gap, c.offset, c.pen);
    std::ofstream(out("cut.json")) << straight_dashed_path(-437, 600, c.dash, c.gap, c.cut_offset, c.pen);
    for (const char* depth : {"8", "32"}) {
        const std::string label = std::string(c.name) + ", " + depth + " bits";
        const ProcessResult long_run = tool({"--quiet", "--bit-depth", depth, out("long.json"), out("long.png")});
        const ProcessResult cut_run = tool({"--quiet", "--bit-depth", depth, out("cut.json"), out("cut.png")});
        ASSERT_EQ(long_run.exit_code, 0) << label << ": " << long_run.err;
        ASSERT_EQ(cut_run.exit_code, 0) << label << ": " << cut_run.err;
        const sim::RgbaImage long_image = read(out("long.png"));
        const sim::RgbaImage cut_image = read(out("cut.png"));
        uint64_t covered = 0;
        for (uint32_t y = 0; y < cut_image.height; ++y)
            for (uint32_t x = 0; x < cut_image.width; ++x) covered += cut_image.at(x, y, 3) > 0 ? 1 : 0;
        EXPECT_GT(covered, 160u * 5) << label;
        EXPECT_TRUE(long_image.samples == cut_image.samples) << label;
    }
}

INSTANTIATE_TEST_SUITE_P(RenderTool, LongDashedPath, ::testing::ValuesIn(kLongDashCases),
                         [](const testing::TestParamInfo<LongDashCase>& info) { return std::string(info.param.name); });
