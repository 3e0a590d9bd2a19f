// A user's mistakes in a composition file or on the command line, caught by the render tool
// where they are made: refused when the file is read (before any frame, naming what would
// be right), or, for a frame that comes out empty, a warning that says why.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "param_reference.hpp"
#include "render_tool_fixture.hpp"
#include "sim_effect.hpp"

namespace {

namespace fs = std::filesystem;

// A short open path across the middle of the frame.
const std::string kOneMask = R"({"closed": false, "vertices": [[10, 20], [50, 22]]})";

// A file refused when it is read needs no GPU: without a driver the tool starts at once.
const std::vector<std::string> kNoGpu = {"VK_ICD_FILENAMES=/nonexistent/icd.json",
                                         "VK_DRIVER_FILES=/nonexistent/icd.json"};

class CompositionMistakes : public RenderTool {
protected:
    // The tool on a composition written from `json`, into `name`.png.
    ProcessResult render(const std::string& json, const std::string& name, std::vector<std::string> args = {},
                         const std::vector<std::string>& env = {}) {
        std::ofstream(out(name + ".json")) << json;
        args.insert(args.begin(), "--quiet");
        args.insert(args.end(), {out(name + ".json"), out(name + ".png")});
        return tool(args, env);
    }
    // The same without a GPU, for a file the tool is to refuse when it reads it: a file it
    // accepts fails at its first frame instead, as `accepted` says.
    ProcessResult refuse(const std::string& json, const std::string& name, const std::vector<std::string>& args = {}) {
        return render(json, name, args, kNoGpu);
    }
    std::string accepted(const std::string& name) const { return name + ".json: t = 0 s: no usable GPU"; }
    // `render` of each {json, name} at once, the results in the same order: a render's time
    // is mostly its GPU start, and the starts then run side by side.
    std::vector<ProcessResult> render_at_once(const std::vector<std::pair<std::string, std::string>>& files) {
        std::vector<std::future<ProcessResult>> running;
        for (const auto& file : files)
            running.push_back(std::async(std::launch::async, [this, &file] { return render(file.first, file.second); }));
        std::vector<ProcessResult> results;
        for (std::future<ProcessResult>& r : running) results.push_back(r.get());
        return results;
    }
};

// With "Use All Masks" off the effect strokes the one mask "Mask" names; a mask the layer
// lacks used to leave every frame empty without a word.
TEST_F(CompositionMistakes, AMaskTheLayerLacksIsRefusedNamingTheLayersMasks) {
    const std::string two_masks = kOneMask + R"(, {"id": 5, "closed": false, "vertices": [[10, 30], [50, 30]]})";
    struct Case {
        const char* name;
        std::string masks;
        std::string params;
        std::string says;  // empty: accepted
    };
    const Case cases[] = {
        {"missing", two_masks, R"("Use All Masks": false, "Mask": 7)",
         R"($.effect.params.Mask: "Mask" 7 names no mask of the effect's layer, whose masks are 1 and 5; with )"
         R"("Use All Masks" off only the mask named is stroked)"},
        {"on_a_layer_without_masks", "", R"("Use All Masks": false, "Mask": 1)",
         R"($.effect.params.Mask: "Mask" 1 names no mask of the effect's layer, which has none)"},
        // Off only from 1 s on: the frames after that would be empty.
        {"keyed_off", kOneMask, R"("Use All Masks": {"keys": [{"t": 0, "v": true}, {"t": 1, "v": false}]}, "Mask": 2)",
         "\"Mask\" 2 names no mask of the effect's layer, whose masks are 1;"},
        {"present", two_masks, R"("Use All Masks": false, "Mask": 5)", ""},
        {"none_on_purpose", kOneMask, R"("Use All Masks": false, "Mask": 0)", ""},
        // "Mask" is not used while every mask is stroked, nor by the sphere pen's light paths.
        {"all_masks_on", kOneMask, R"("Mask": 7)", ""},
        {"light_paths", kOneMask,
         R"("Use All Masks": false, "Mask": 7, "Pen Shape": 3, "Use Light Motion Paths": true)", ""},
        // Every id a mask may have can be named; "Mask" used to stop at 1e9 and to take 1.7 as 1.
        {"largest_id", R"({"id": 4294967295, "closed": false, "vertices": [[10, 20], [50, 22]]})",
         R"("Use All Masks": false, "Mask": 4294967295)", ""},
        {"fractional", kOneMask, R"("Mask": 1.7)",
         "$.effect.params.Mask: 1.7 is not a mask id: ids are whole numbers from 1 to 4294967295, and 0 names none"},
        {"negative", kOneMask, R"("Mask": -1)", "$.effect.params.Mask: -1 is not a mask id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult r = refuse(solid(64, 40, c.masks, c.params), c.name);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_FALSE(fs::exists(out(std::string(c.name) + ".png")));
        EXPECT_NE(r.err.find(c.says.empty() ? accepted(c.name) : c.says), std::string::npos) << r.err;
    }
    // A shape layer strokes its own paths: its "Mask" is not looked at.
    const ProcessResult shape = refuse(
        R"({"version": 1, "width": 64, "height": 40, "layers": [{"type": "shape", "contents": [{"type": "path",)"
        R"( "closed": false, "vertices": [[10, 20], [50, 22]]}]}], "effect": {"params": {"Use All Masks": false,)"
        R"( "Mask": 7}}})",
        "shape");
    EXPECT_NE(shape.err.find(accepted("shape")), std::string::npos) << shape.err;
}

// A host gives "Mask" the layer's first mask by default, whatever its id; the tool used to
// leave it at none, so that "Use All Masks" off drew nothing.
TEST_F(CompositionMistakes, TheMaskDefaultIsTheLayersFirstMask) {
    const std::string masks = R"({"id": 3, "closed": false, "vertices": [[10, 10], [50, 10]]},)"
                              R"( {"id": 9, "closed": false, "vertices": [[10, 30], [50, 30]]})";
    std::vector<std::pair<std::string, std::string>> files;
    for (const char* name : {"default", "first", "second"}) {
        const std::string mask = name == std::string("first") ? ", \"Mask\": 3"
                                 : name == std::string("second") ? ", \"Mask\": 9" : "";
        files.push_back({solid(64, 40, masks, R"("Use All Masks": false, "Stroke Width": 4)" + mask), name});
    }
    for (const ProcessResult& r : render_at_once(files)) ASSERT_EQ(r.exit_code, 0) << r.err;
    const sim::RgbaImage by_default = read(out("default.png"));
    EXPECT_EQ(by_default.samples, read(out("first.png")).samples);
    EXPECT_NE(by_default.samples, read(out("second.png")).samples);
    // The first mask's stroke, 4 wide along y = 10, and nothing at y = 30.
    EXPECT_GT(by_default.at(30, 10, 3), 0);
    EXPECT_EQ(by_default.at(30, 30, 3), 0);
}

// A point's default is in percent of the layer's size, as a host applies it: "Anchor Point"
// (50 %, 50 %) is the layer's centre, which the sphere pen makes the origin of the paths in
// the parent layer's plane. The tool used to leave it at (50, 50) pixels.
TEST_F(CompositionMistakes, ThePointDefaultIsInPercentOfTheLayersSize) {
    const auto with_anchor = [](const std::string& anchor) {
        return R"({"version": 1, "width": 64, "height": 40, "layers": [{"name": "Strokes", "type": "solid",)"
               R"( "masks": [)" + kOneMask + R"(]}, {"name": "Rig", "type": "null", "3d": true,)"
               R"( "transform": {"position": [32, 20, 0]}}], "effect": {"params": {"Pen Shape": 3,)"
               R"( "Stroke Width": 6, "Parent Layer": {"layer": "Rig"})" + anchor + "}}}";
    };
    for (const ProcessResult& r :
         render_at_once({{with_anchor(""), "default"}, {with_anchor(R"(, "Anchor Point": [32, 20])"), "centre"}}))
        ASSERT_EQ(r.exit_code, 0);
    const sim::RgbaImage by_default = read(out("default.png"));
    EXPECT_EQ(by_default.samples, read(out("centre.png")).samples);
    // The stroke runs through the frame's middle, as the mask does.
    EXPECT_GT(by_default.at(30, 21, 3), 0);
}

// A separator line of a popup used to be read without complaint and to fail only when its
// frame rendered ("5 is not a mode"), after the range's earlier frames were written.
TEST_F(CompositionMistakes, ASeparatorChoiceIsRefusedBeforeAnyFrameWithTheChoices) {
    const std::string choices = ": choose 1 None (Constant Width), 3 Start & End, 4 Start Middle End or 6 Curve Graph";
    struct Case {
        std::string params;
        std::string says;
        // Rendered with the GPU, so that a refusal that came only at its frame would leave
        // the frames before it written; without one the tool writes no frame at all.
        bool with_gpu = false;
    };
    const Case cases[] = {
        {R"("Width Control Mode": 2)", "$.effect.params[\"Width Control Mode\"]: 2 is a separator line, which "
                                       "cannot be chosen" + choices},
        // Frames 0 to 4 come before the key at 0.5 s.
        {R"("Width Control Mode": {"keys": [{"t": 0, "v": 1}, {"t": 0.5, "v": 5}]})",
         "5 is a separator line, which cannot be chosen" + choices, true},
        {R"("Width Control Mode": 7)", "7 is not one of the choices" + choices},
        {R"("Gradient Repeat Mode": 2)", "2 is a separator line, which cannot be chosen: choose 1 None, 3 Wrap Cycles "
                                         "or 4 Mirror"},
        {R"("With Dashes/Width Scope": 3)", "3 is a separator line, which cannot be chosen: choose 1 Multiple Paths, "
                                            "2 Individual Paths, 4 Individual Trims or 5 Individual Dashes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        const std::string json = solid(64, 40, kOneMask, c.params);
        const ProcessResult r = c.with_gpu ? render(json, "separator", {"--frames", "0-9"})
                                           : refuse(json, "separator", {"--frames", "0-9"});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        for (const auto& entry : fs::directory_iterator(home.path()))
            EXPECT_NE(entry.path().extension(), ".png") << entry.path() << " was written";
    }
}

TEST_F(CompositionMistakes, AMisspeltNameIsAnsweredWithTheNearestNames) {
    struct Case {
        std::string name;
        std::string says;
    };
    const Case cases[] = {
        {"Stroke Widht", R"(no parameter is named "Stroke Widht"; did you mean "Stroke Width"?)"},
        {"stroke width", R"(did you mean "Stroke Width"?)"},
        // A name two parameters share is offered as the names that tell them apart.
        {"Line Cp", R"(did you mean "Flat Pen/Line Cap" or "Round Pen/Line Cap"?)"},
        {"Zebra Stripes", R"(no parameter is named "Zebra Stripes")"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = refuse(solid(64, 40, kOneMask, "\"" + c.name + "\": 3"), "misspelt");
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        if (c.name == "Zebra Stripes") {
            EXPECT_EQ(r.err.find("did you mean"), std::string::npos) << r.err;
        }
    }
}

// "--exr-type" changes nothing in a PNG file; given with one, it was accepted in silence.
TEST_F(CompositionMistakes, AnExrTypeForAPngOutputIsAUsageError) {
    std::ofstream(out("c.json")) << solid(64, 40, kOneMask, "");
    const ProcessResult r = tool({"--exr-type", "half", out("c.json"), out("c.png")}, kNoGpu);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("--exr-type sets the channels of an .exr output; " + out("c.png") + " is not one"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("usage:"), std::string::npos);
    EXPECT_FALSE(fs::exists(out("c.png")));
    EXPECT_EQ(tool({"--quiet", "--exr-type", "half", out("c.json"), out("c.exr")}).exit_code, 0);
}

// A frame that comes out empty while the layer has paths: the warning says why, from what
// pre-render reported or from the values that explain it.
struct EmptyFrame {
    const char* name;
    std::string params;
    std::string says;  // after "t = 0 s: warning: nothing was drawn: "
};

const EmptyFrame kEmptyFrames[] = {
    {"StrokeWidth0", R"("Stroke Width": 0)", R"("Stroke Width" is 0)"},
    {"MasterOpacity0", R"("Master Opacity": 0)", R"("Master Opacity" is 0 %)"},
    {"BothOfThem", R"("Stroke Width": 0, "Master Opacity": 0)", R"("Stroke Width" is 0 and "Master Opacity" is 0 %)"},
    {"TransparentSolidColor", R"("Color Mode": 1, "Solid Color": [0, 1, 1, 1])",
     R"(the "Solid Color" is transparent (its alpha is 0))"},
    {"TransparentGradient", R"("Color Gradient": {"gradient": [{"position": 0, "color": [0, 1, 0, 0]}]})",
     R"(every stop of the "Color Gradient" is transparent (alpha 0))"},
    // Scaled 100 times about the frame's centre, the stroke of width 1 (100 after the
    // scale) runs from (-2168, 20) to (1832, 220), some 100 pixels below the frame, while
    // its bounds reach into it.
    {"SceneScale10000", R"("Scene Scale": 10000, "Stroke Width": 1)",
     "the strokes pass beside the frame, or are too thin or too faint to show (their bounds, ("},
    {"DashesOfNoLength", R"("Enable Dashes": true, "Dash": 0)", R"(the dashes have no length ("Dash" is 0))"},
    {"TrimmedAway", R"("Trim Start": 40, "Trim End": 40)", "the strokes are trimmed away"},
    // Drawn: no warning. A stroke of width 0 still has repeater copies "Width +/-" wide.
    {"WidenedCopies", R"("Stroke Width": 0, "Enable Repeater": true, "Width +/-": 4)", ""},
    {"Drawn", R"("Stroke Width": 4)", ""},
};

class EmptyFrameWarning : public CompositionMistakes, public ::testing::WithParamInterface<EmptyFrame> {};

TEST_P(EmptyFrameWarning, SaysWhyNothingWasDrawn) {
    const EmptyFrame& c = GetParam();
    const ProcessResult r = render(solid(64, 40, kOneMask, c.params), "empty");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(fs::exists(out("empty.png")));
    if (c.says.empty()) {
        EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    } else {
        EXPECT_NE(r.err.find("empty.json: t = 0 s: warning: nothing was drawn: " + c.says), std::string::npos)
            << r.err;
    }
    // Only an empty picture is warned of.
    const sim::RgbaImage image = read(out("empty.png"));
    bool drawn = false;
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x) drawn = drawn || image.at(x, y, 3) > 0;
    EXPECT_EQ(drawn, c.says.empty());
}

INSTANTIATE_TEST_SUITE_P(RenderTool, EmptyFrameWarning, ::testing::ValuesIn(kEmptyFrames),
                         [](const ::testing::TestParamInfo<EmptyFrame>& info) { return std::string(info.param.name); });

// What readers of the reference had to guess, said in it: units, what some settings do, the
// sphere pen's look, and what the checkbox with the name nobody guesses switches.
TEST_F(CompositionMistakes, TheReferenceSaysWhatReadersHadToGuess) {
    const ProcessResult r = tool({"--list-params"}, kNoGpu);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string text = r.out;
    // The notes are wrapped; compare their words.
    for (char& c : text)
        if (c == '\n') c = ' ';
    std::string words;
    for (char c : text)
        if (c != ' ' || words.empty() || words.back() != ' ') words += c;
    for (const char* phrase : {
             "| 42 | Mask | mask | a mask id, 0 for none | the layer's first mask |",
             "**Stroke Width**: the stroke's full width across the path, in layer pixels",
             "**Dash**: the length of each dash along the path, in layer pixels",
             "**Dash Offset**: moves the dash pattern along the path by this length",
             "so 50 %, 50 % is the composition's centre",
             "with \"Mirror\" one repeat is a there-and-back pair",
             "Individually: the paths are joined end to end",
             "the default -0.04 has each path follow 0.04 s behind the one before it",
             "copy k's opacity is multiplied by \"Opacity %\" to the power k",
             "**Repeater/Hue Shift**: copy k's colours are turned round the colour wheel by k times this angle",
             "an offset in layer pixels from the layer's centre",
             "With \"Use All Masks\" on \"Mask\" is not used",
             "Sphere (3D) draws each stroke as a tube in 3D",
             "without lighting or shading",
             "the nearer surface hides the farther one",
             "**Pen Shape Sphere (3D)**: the panel shows this row as \"Pen Shape Sphere (3D)\" with the box labelled "
             "\"Use Light Motion Paths\", and a file may use either name. On, with \"Pen Shape\" 3",
             "a file that chooses one is refused when it is read, with the choices listed",
             // What a file writes and what it gets.
             "take a choice by its name as the table lists it (`\"Pen Shape\": \"Flat (2D)\"`)",
             "*alpha first*, so `[1, 0, 0, 0.5]` is an opaque dark blue",
             "(a whole number's before it is rounded: \"Total Copies\" 0.5 is refused)",
             "popups, checkboxes and masks keep a key's value until the next key",
             "| 100 | Total Copies | whole number | 1 to 1000 | 3 | 1: copy 1 alone, one interval later and one "
             "step on; N of 2 or more: copies 0 to N - 1 |",
             "**Trim Offset**: moves the part that \"Trim Start\" and \"Trim End\" keep along the path, towards its "
             "end: one turn (360 degrees) moves it by the path's whole length",
             "**Color & Opacity/Gradient Cycle**: moves the gradient along the stroke, towards its end: one turn (360 "
             "degrees) moves it by one whole repeat",
             "So a keyed trim of several paths (a signature written on) is not finished at its last key",
             "choose \"Trim Multiple Paths\" Individually",
             "**Anchor Point**: with the sphere pen and a \"Parent Layer\"",
             "in layer pixels from the layer's top-left corner",
             "unlike \"Anchor Point\", which is in layer pixels from the layer's top-left corner",
             "**Cap Limit**: how far a cap may spread",
             "**Join Limit**: how far a corner's join may reach from the corner, in half-widths",
             "**Graph Pt Select**, **Width Mode/Point Location** and **Point Value**: the panel's editing",
             "**Sentinel Init**: the panel's record that it has set the effect up once; in a file it changes nothing",
             "the layout and behaviour of the width graph's editor in the panel; in a file they change nothing",
         })
        EXPECT_NE(words.find(phrase), std::string::npos) << phrase;
}

// One value of a parameter as a file writes it, with the text that prints it.
std::string number(double value, int digits) {
    char text[40];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return text;
}

struct Bounds {
    int index;
    std::string low, high;          // as the reference prints them
    std::string below, above;       // the nearest values the parameter stores outside them
    std::string documented;         // the reference's range cell, which holds the bounds
};

// The bounds of every parameter that a number sets, from the definitions the effect
// declares, written as the reference writes them; outside them the next value the
// parameter can store (a whole number, a 16.16 fixed-point step, a float).
std::vector<Bounds> every_bound(const std::vector<PF_ParamDef>& defs) {
    using render_tool::number_text;
    constexpr double kFixedOne = 65536.0;
    const auto fixed_bounds = [](int index, double low, double high, const std::string& unit) {
        return Bounds{index,
                      number_text(low / kFixedOne),
                      number_text(high / kFixedOne),
                      number((low - 1) / kFixedOne, 17),
                      number((high + 1) / kFixedOne, 17),
                      number_text(low / kFixedOne) + " to " + number_text(high / kFixedOne) + unit};
    };
    std::vector<Bounds> out;
    for (size_t i = 1; i < defs.size(); ++i) {
        const PF_ParamDef& d = defs[i];
        const int index = static_cast<int>(i);
        switch (d.param_type) {
            case PF_Param_SLIDER:
                out.push_back({index, number_text(d.u.sd.valid_min), number_text(d.u.sd.valid_max),
                               number(d.u.sd.valid_min - 1.0, 17), number(d.u.sd.valid_max + 1.0, 17),
                               number_text(d.u.sd.valid_min) + " to " + number_text(d.u.sd.valid_max)});
                break;
            case PF_Param_FIX_SLIDER:
                out.push_back(fixed_bounds(index, d.u.fd.valid_min, d.u.fd.valid_max, ""));
                break;
            case PF_Param_FLOAT_SLIDER: {
                const float low = d.u.fs_d.valid_min, high = d.u.fs_d.valid_max;
                out.push_back({index, number_text(low), number_text(high),
                               number(std::nextafter(low, -INFINITY), 9), number(std::nextafter(high, INFINITY), 9),
                               number_text(low) + " to " + number_text(high)});
                break;
            }
            case PF_Param_ANGLE:
                out.push_back(fixed_bounds(index, -32767 * kFixedOne, 32767 * kFixedOne, " degrees"));
                break;
            case PF_Param_POINT: {
                Bounds b = fixed_bounds(index, -32767 * kFixedOne, 32767 * kFixedOne, "");
                for (std::string* v : {&b.low, &b.high, &b.below, &b.above}) *v = "[" + *v + ", 0]";
                b.documented = "x and y " + b.documented;
                out.push_back(b);
                break;
            }
            case PF_Param_POPUP:
                out.push_back({index, "1", std::to_string(d.u.pd.num_choices), "0",
                               std::to_string(d.u.pd.num_choices + 1), "1 to " + std::to_string(d.u.pd.num_choices)});
                break;
            case PF_Param_CHECKBOX: out.push_back({index, "false", "true", "-1", "2", "true or false"}); break;
            case PF_Param_COLOR:
                out.push_back({index, "[0, 0, 0, 0]", "[1, 1, 1, 1]", "[0, 0, 0, -1e-9]", "[1, 1, 1.000000001, 1]",
                               "each channel 0 to 1"});
                break;
            default: break;
        }
    }
    return out;
}

// Every parameter at its documented lower bound in one file and at its upper bound in
// another (on a layer without paths, so that the frames cost nothing), and each bound
// passed by the smallest step the parameter stores, each in a file of its own. "Gamma
// Factor" 0.1 used to be refused: the file's double 0.1 lies below the slider's float
// bound 0.1f.
TEST_F(CompositionMistakes, EveryDocumentedBoundIsAcceptedAndJustOutsideRefused) {
    // The definitions come from parameter setup alone: global setup would start the GPU,
    // which they do not need.
    sim::EffectHost host(ZARNIC_PLUGIN_PATH);
    ASSERT_EQ(host.register_effect(), PF_Err_NONE);
    ASSERT_EQ(host.params_setup(), PF_Err_NONE);
    const std::vector<Bounds> bounds = every_bound(host.definitions());
    ASSERT_GE(bounds.size(), 90u);

    const ProcessResult listing = tool({"--list-params"}, kNoGpu);
    ASSERT_EQ(listing.exit_code, 0) << listing.err;
    for (const Bounds& b : bounds) {
        const size_t row = listing.out.find("\n| " + std::to_string(b.index) + " | ");
        if (row == std::string::npos) {
            ADD_FAILURE() << "parameter " << b.index << " is not in the reference";
            continue;
        }
        const std::string line = listing.out.substr(row + 1, listing.out.find('\n', row + 1) - row - 1);
        EXPECT_NE(line.find(" | " + b.documented + " | "), std::string::npos) << line;
    }

    // "Mask" 0 (none): with "Use All Masks" at its lower bound, off, the default mask 1
    // would name a mask the layer lacks.
    const auto composition = [](const std::string& params) {
        return R"({"version": 1, "width": 16, "height": 16, "layers": [{"type": "solid"}],)"
               R"( "effect": {"params": {"Mask": 0)" +
               params + "}}}";
    };
    std::vector<std::pair<std::string, std::string>> at_bounds;
    for (const bool upper : {false, true}) {
        std::string params;
        for (const Bounds& b : bounds) params += ", \"" + std::to_string(b.index) + "\": " + (upper ? b.high : b.low);
        at_bounds.push_back({composition(params), upper ? "upper" : "lower"});
    }
    const std::vector<ProcessResult> drawn = render_at_once(at_bounds);
    for (size_t i = 0; i < drawn.size(); ++i)
        EXPECT_EQ(drawn[i].exit_code, 0) << at_bounds[i].second << " bounds: " << drawn[i].err;

    struct Outside {
        std::string where;  // the place the refusal names
        std::string file;
    };
    std::vector<Outside> outside;
    for (const Bounds& b : bounds) {
        for (const std::string& value : {b.below, b.above}) {
            const std::string file = out("outside-" + std::to_string(outside.size()) + ".json");
            std::ofstream(file) << composition(", \"" + std::to_string(b.index) + "\": " + value);
            outside.push_back({"$.effect.params[\"" + std::to_string(b.index) + "\"]: ", file});
        }
    }
    constexpr size_t kAtOnce = 4;
    for (size_t first = 0; first < outside.size(); first += kAtOnce) {
        std::vector<std::future<ProcessResult>> running;
        for (size_t i = first; i < std::min(outside.size(), first + kAtOnce); ++i)
            running.push_back(std::async(std::launch::async, [this, &outside, i] {
                return tool({"--quiet", outside[i].file, out("outside.png")}, kNoGpu);
            }));
        for (size_t i = first; i < first + running.size(); ++i) {
            const ProcessResult r = running[i - first].get();
            EXPECT_EQ(r.exit_code, 1) << outside[i].file;
            const bool refused = r.err.find(outside[i].where) != std::string::npos &&
                                 (r.err.find("is outside the valid range") != std::string::npos ||
                                  r.err.find("is not one of the choices") != std::string::npos);
            std::ifstream text(outside[i].file);
            std::stringstream json;
            json << text.rdbuf();
            EXPECT_TRUE(refused) << json.str() << "\n" << r.err;
        }
    }
}

}  // namespace
