// Composition files: a worked example read into the comp model, errors that name the
// file, the place and the problem, and the fuzz corpus replayed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../../fuzz/composition_fuzz.cpp"

namespace {

// Root of the source tree, taken from the ZARNIC_SOURCE_DIR macro at build time; the example file
// and the fuzz corpus are found from it, not from the working directory.
const std::filesystem::path kSource(ZARNIC_SOURCE_DIR);

// Reads the example file and checks the comp it builds. It then runs the effect's path extraction
// against that comp, and finally checks the effect parameters the file gives by name and by index.
TEST(CompositionFile, ReadsTheWorkedExample) {
    sim::CompositionFile file;
    std::string error;
    const std::string path = (kSource / "tests/data/compositions/shapes_and_lights.json").string();
    // On failure the reader fills error, and streaming it into the assertion shows why the file
    // was refused.
    ASSERT_TRUE(sim::read_composition_file(path, file, error)) << error;
    // comp is reached through a pointer that is set only on success; the error test checks that it
    // stays null when parsing fails.
    sim::Comp& comp = *file.comp;
    EXPECT_EQ(comp.width, 1920);
    EXPECT_EQ(comp.time_scale, 600u);
    ASSERT_EQ(comp.num_layers(), 6u);
    // The file puts the effect on layer 0, the vector layer checked next, so add_effect below uses
    // the same layer.
    EXPECT_EQ(file.effect_layer, 0u);
    EXPECT_EQ(comp.layer(0).type, AEGP_ObjectType_VECTOR);
    // A parent is held as a pointer into the comp's own layers, so the check compares addresses,
    // not names.
    EXPECT_EQ(comp.layer(1).parent, &comp.layer(3));
    EXPECT_TRUE(comp.layer(2).transform("ADBE Position").separated);
    // Stretch is a percentage, so 50.0 means the layer runs at half its length.
    EXPECT_EQ(comp.layer(5).stretch, 50.0);

    // Shapes read by the effect: the outer path, then the group's path turned around.
    sim::Effect& effect = comp.add_effect(comp.layer(0));
    // Zero-initialised, then given the effect, a time scale of 24 and a downsample of 1/1, so
    // extracted coordinates come back unscaled.
    PF_InData in{};
    in.effect_ref = effect.ref();
    in.time_scale = 24;
    in.downsample_x = {1, 1};
    // Built on the simulator's basic suite, so every AEGP call made by get_paths_2d is answered by
    // this comp.
    AEGP_SuiteHandler suites(sim::Suites::instance().basic());
    std::vector<renderer::PF_Path> paths;
    PathExtractionWarnings warnings;
    // The time range {0, 24} starts at 0 on a scale of 24; both the outer path and the group's
    // path come back.
    ASSERT_EQ(get_paths_2d(&in, suites, 0, {0, 24}, std::nullopt, paths, &warnings), PF_Err_NONE);
    ASSERT_EQ(paths.size(), 2u);
    // Besides the paths, the extraction reports the parametric_shape warning for this file's
    // contents.
    EXPECT_TRUE(warnings.parametric_shape);
    // Group: anchor (10, 0) at (0, 200), so contents (0, 0) lands at (0, 180) in the layer,
    // (960, 720) in the comp; reversed, the first vertex read is the path's last, (0, 50).
    EXPECT_NEAR(paths[0].vertices.back().point.x, 960, 1e-9);
    EXPECT_NEAR(paths[0].vertices.back().point.y, 720, 1e-9);
    EXPECT_EQ(paths[1].vertices[0].point, glm::dvec2(660, 540));

    // Nine parameters in all; they are searched by name below, whatever order the file lists them
    // in.
    ASSERT_EQ(file.params.size(), 9u);
    const sim::EffectParam* graph = nullptr;
    const sim::EffectParam* pen = nullptr;
    const sim::EffectParam* gradient = nullptr;
    const sim::EffectParam* parent = nullptr;
    for (const auto& p : file.params) {
        if (p.name == "Zarnicness Graph") graph = &p;
        // A parameter given by its index keeps the index text "33" as its name and the number in
        // index.
        if (p.name == "33") pen = &p;
        if (p.name == "Color Gradient") gradient = &p;
        if (p.name == "Parent Layer") parent = &p;
    }
    ASSERT_TRUE(graph && pen && gradient && parent);
    EXPECT_EQ(pen->index, 33);
    // A single number is held as a one-element numbers vector, the same field a colour's several
    // numbers use.
    EXPECT_EQ(pen->value.numbers, std::vector<double>{3});
    // A graph value holds its points in order: point 2 is marked linear and point 1 keeps its in
    // handle x of -0.1.
    EXPECT_EQ(graph->value.kind, sim::ParamValue::Kind::Graph);
    ASSERT_EQ(graph->value.graph.size(), 3u);
    EXPECT_TRUE(graph->value.graph[2].linear);
    EXPECT_EQ(graph->value.graph[1].in_x, -0.1);
    // The gradient is animated: key 1 sits at 1.0, and each key's value holds its own list of
    // stops.
    ASSERT_EQ(gradient->keys.size(), 2u);
    EXPECT_EQ(gradient->keys[1].time, 1.0);
    EXPECT_EQ(gradient->keys[0].value.gradient[1].blue, 1.0);
    // A layer parameter is resolved to the id of the named layer, not kept as the name.
    EXPECT_EQ(parent->value.layer_id, comp.layer(3).id);
    // where keeps the JSON path for later messages; a name with a space is written in the
    // bracket-and-quotes form.
    EXPECT_EQ(parent->where, "$.effect.params[\"Parent Layer\"]");
}

// Each malformed text must fail with a message that begins as expected. Only the prefix is
// compared, because a JSON library's own text or an overflowing number's wording follows it.
TEST(CompositionFile, ErrorsNameTheFileThePlaceAndTheProblem) {
    // A valid document opened up to the layers array, so each layer case appends only its own
    // layer and the closing brackets.
    const std::string head = R"({"version": 1, "width": 100, "height": 100, "layers": [)";
    struct Case {
        std::string text;
        std::string error;
    };
    // The cases run from the whole text (empty, cut off, nested past 64 levels, wrong root) to
    // document members, layers, shape contents, masks and effect parameters. A name with spaces or
    // digits is quoted in brackets in the path, and a plain name like W uses a dot.
    const Case cases[] = {
        {"", "c.json: $: not valid JSON: "},
        {"{\"version\": 1,", "c.json: $: not valid JSON: "},
        {std::string(100, '['), "c.json: $: nested deeper than 64 levels"},
        {"[]", "c.json: $: expected an object, found an array"},
        {R"({"version": 2, "width": 1, "height": 1, "layers": []})", "c.json: $.version: out of range: 2 is not in [1, 1]"},
        {R"({"version": 1, "height": 1, "layers": []})", "c.json: $: missing member \"width\""},
        {R"({"version": 1, "width": 0, "height": 1, "layers": []})", "c.json: $.width: out of range: 0 is not in [1, 30000]"},
        {R"({"version": 1, "width": 1.5, "height": 1, "layers": []})", "c.json: $.width: expected a whole number"},
        {R"({"version": 1, "width": 1e999, "height": 1, "layers": []})", "c.json: $"},
        {R"({"version": 1, "width": 10, "height": 1, "layers": [], "extra": 1})", "c.json: $.extra: unknown member"},
        {R"({"version": 1, "width": 10, "height": 1, "layers": []})", "c.json: $.layers: expected 1 to 10000 elements, found 0"},
        {head + R"({"type": "sphere"}]})", "c.json: $.layers[0].type: unknown layer type \"sphere\""},
        {head + R"({"type": "solid", "transform": {"position": [1, "x"]}}]})",
         "c.json: $.layers[0].transform.position[1]: expected a number, found a string"},
        {head + R"({"type": "solid", "transform": {"position": [1, 2, 3, 4]}}]})",
         "c.json: $.layers[0].transform.position: expected 2 to 3 elements, found 4"},
        {head + R"({"type": "solid", "transform": {"position": {"keys": [{"t": 1, "v": [0, 0]}, {"t": 1, "v": [1, 1]}]}}}]})",
         "c.json: $.layers[0].transform.position.keys[1]: keyframe times must rise"},
        {head + R"({"type": "solid", "stretch": 0}]})", "c.json: $.layers[0].stretch: out of range: a stretch needs at least 0.01 %"},
        {head + R"({"name": "A", "type": "solid", "parent": "B"}]})", "c.json: $.layers[0].parent: no layer is named \"B\""},
        {head + R"({"name": "A", "type": "solid", "parent": 1}, {"name": "B", "type": "solid", "parent": 0}]})",
         "c.json: $.layers[0].parent: the parent chain loops"},
        {head + R"({"type": "solid", "parent": 0}]})", "c.json: $.layers[0].parent: a layer cannot be its own parent"},
        {head + R"({"type": "solid", "contents": []}]})", "c.json: $.layers[0].contents: only shape layers have contents"},
        {head + R"({"type": "shape", "contents": [{"type": "path", "vertices": [[0, 0, 1]]}]}]})",
         "c.json: $.layers[0].contents[0].vertices[0]: a vertex is [x, y] or [x, y, in x, in y, out x, out y]"},
        {head + R"({"type": "shape", "contents": [{"type": "path", "vertices": []}]}]})",
         "c.json: $.layers[0].contents[0].vertices: expected 1 to 100000 elements, found 0"},
        {head + R"({"type": "shape", "contents": [{"type": "group", "transform": {"skew": 90}}]}]})",
         "c.json: $.layers[0].contents[0].transform.skew: out of range: 90 is not in [-85, 85]"},
        {head + R"({"type": "solid", "masks": [{"id": 2, "vertices": [[0, 0]]}, {"id": 2, "vertices": [[0, 0]]}]}]})",
         "c.json: $.layers[0].masks[1].id: another mask of this layer has id 2"},
        {head + R"({"type": "solid"}], "effect": {"layer": 3}})", "c.json: $.effect.layer: out of range: 3 is not in [0, 0]"},
        {head + R"({"type": "solid"}], "effect": {"params": {"161": 1}}})",
         "c.json: $.effect.params[\"161\"]: out of range: parameter indices run from 1 to 160"},
        {head + R"({"type": "solid"}], "effect": {"params": {"Color Gradient": {"gradient": [{"position": 0, "color": [1, 2, 0, 0]}]}}}})",
         "c.json: $.effect.params[\"Color Gradient\"].gradient[0].color[1]: out of range: 2 is not in [0, 1]"},
        {head + R"({"type": "solid"}], "effect": {"params": {"W": {"graph": [{"x": 0, "y": 0}]}}}})",
         "c.json: $.effect.params.W.graph: expected 2 to 1000 elements, found 1"},
        {head + R"({"type": "solid"}], "effect": {"params": {"W": {"keys": [{"t": 0, "v": 1}, {"t": 1, "v": "a"}]}}}})",
         "c.json: $.effect.params.W.keys[1].v: every keyframe of a parameter holds the same kind of value"},
        {head + R"({"type": "solid", "name": "\ud800"}]})", "c.json: $: not valid JSON: "},
    };
    for (const Case& c : cases) {
        sim::CompositionFile file;
        std::string error;
        // The second argument is the name the message starts with, so text parsed from memory is
        // reported like a file.
        EXPECT_FALSE(sim::parse_composition(c.text, "c.json", file, error)) << c.text;
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.text;
        // A refused file leaves no comp behind, not even a partly built one.
        EXPECT_EQ(file.comp, nullptr);
    }
    sim::CompositionFile file;
    std::string error;
    // A path that cannot be opened fails before any parsing, and the message names that path.
    EXPECT_FALSE(sim::read_composition_file((kSource / "no/such/file.json").string(), file, error));
    EXPECT_NE(error.find("no/such/file.json: cannot be opened"), std::string::npos);
}

// What a reader would take that the writer did not mean is refused with the place: a member
// given twice (a JSON parser keeps one of the two in silence) and text that is not UTF-8.
// The parser's own words come without its library's prefix, the file's bytes that are not
// UTF-8 shown as \xNN.
TEST(CompositionFile, TextAReaderWouldMisreadIsRefused) {
    // The same opening as the error test; ascii completes it into a valid one-layer document.
    const std::string head = R"({"version": 1, "width": 100, "height": 100, "layers": [)";
    const std::string ascii = head + R"({"type": "solid"}]})";
    // Encodes the ASCII document as UTF-16 by pairing each byte with a zero byte, high byte first
    // for big-endian. The FE FF or FF FE byte-order mark is optional, so detection must also work
    // without one.
    const auto utf16 = [&](bool big_endian, bool mark) {
        std::string out = mark ? (big_endian ? "\xFE\xFF" : "\xFF\xFE") : "";
        for (char c : ascii) out += big_endian ? std::string{'\0', c} : std::string{c, '\0'};
        return out;
    };
    struct Case {
        std::string text;
        std::string error;  // the whole message
    };
    // Each expected message is compared whole, so the wording of the duplicate, UTF-16, UTF-32 and
    // parser messages is fixed here.
    const Case cases[] = {
        {head + R"({"type": "solid"}], "effect": {"params": {"Stroke Width": 3, "Stroke Width": 40}}})",
         "c.json: $.effect.params[\"Stroke Width\"]: given twice: give each member once, as one of the two values "
         "would be lost"},
        {R"({"version": 1, "width": 10, "width": 20, "height": 1, "layers": [{"type": "solid"}]})",
         "c.json: $.width: given twice: give each member once, as one of the two values would be lost"},
        {head + R"({"type": "solid"}, {"type": "solid", "name": "A", "name": "B"}]})",
         "c.json: $.layers[1].name: given twice: give each member once, as one of the two values would be lost"},
        {head + R"({"type": "shape", "contents": [{"type": "path", "vertices": [[0, 0], [1, 1]]},)"
                R"( {"type": "group", "contents": [{"type": "rect", "type": "ellipse"}]}]}]})",
         "c.json: $.layers[0].contents[1].contents[0].type: given twice: give each member once, as one of the two "
         "values would be lost"},
        {utf16(false, true), "c.json: $: the file is UTF-16 text: a composition file is UTF-8 (save it as UTF-8)"},
        {utf16(true, true), "c.json: $: the file is UTF-16 text: a composition file is UTF-8 (save it as UTF-8)"},
        {utf16(false, false), "c.json: $: the file is UTF-16 text: a composition file is UTF-8 (save it as UTF-8)"},
        {std::string("\xFF\xFE\0\0", 4) + "{", "c.json: $: the file is UTF-32 text: a composition file is UTF-8 (save it as UTF-8)"},
        {"{\"version\": 1,", "c.json: $: not valid JSON: parse error at line 1, column 15: syntax error while "
                            "parsing object key - unexpected end of input; expected string literal"},
        {"\xFF{}", "c.json: $: not valid JSON: parse error at line 1, column 1: syntax error while parsing value - "
                   "invalid literal; last read: '\\xFF'"},
        // Members of one name in different objects are not twice.
    };
    // Unlike the error test, the whole message must match, including the parser's text after its
    // library prefix is removed.
    for (const Case& c : cases) {
        sim::CompositionFile file;
        std::string error;
        EXPECT_FALSE(sim::parse_composition(c.text, "c.json", file, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
    sim::CompositionFile file;
    std::string error;
    // Two layers may share a name: the check for a doubled member looks within one object, and the
    // layer name is not required to be unique.
    EXPECT_TRUE(sim::parse_composition(head + R"({"type": "solid", "name": "A"}, {"type": "solid", "name": "A"}]})",
                                       "c.json", file, error))
        << error;
    // A UTF-8 byte-order mark is UTF-8 still.
    EXPECT_TRUE(sim::parse_composition("\xEF\xBB\xBF" + ascii, "c.json", file, error)) << error;
}

// A layer named by a name no layer has is answered with the nearest names, as a parameter's
// name is.
TEST(CompositionFile, AMisspeltLayerNameIsAnsweredWithTheNearestNames) {
    // Four layers, chosen so that "Rig" and "Big" are both one letter from "Xig" and "Rig 2" is
    // one letter from "Rig 3".
    const std::string layers = R"({"version": 1, "width": 10, "height": 10, "layers": [{"type": "solid", "name": )"
                               R"("Strokes"}, {"type": "null", "name": "Rig"}, {"type": "null", "name": "Rig 2"},)"
                               R"( {"type": "null", "name": "Big"}], )";
    struct Case {
        std::string rest;
        std::string error;
    };
    // "rig" gets only "Rig" although "Big" is also one letter away, so a difference of case alone
    // ranks nearer. "Camera" is near no name and gets no suggestion.
    const Case cases[] = {
        {R"("effect": {"layer": "Strokez"}})", "c.json: $.effect.layer: no layer is named \"Strokez\"; did you mean \"Strokes\"?"},
        {R"("effect": {"layer": "rig"}})", "c.json: $.effect.layer: no layer is named \"rig\"; did you mean \"Rig\"?"},
        {R"("effect": {"layer": "Xig"}})", "c.json: $.effect.layer: no layer is named \"Xig\"; did you mean \"Rig\" or \"Big\"?"},
        {R"("effect": {"params": {"Parent Layer": {"layer": "Rig 3"}}}})",
         "c.json: $.effect.params[\"Parent Layer\"].layer: no layer is named \"Rig 3\"; did you mean \"Rig 2\"?"},
        {R"("effect": {"layer": "Camera"}})", "c.json: $.effect.layer: no layer is named \"Camera\""},
    };
    for (const Case& c : cases) {
        sim::CompositionFile file;
        std::string error;
        // The layer list is shared and only the effect part changes; the same lookup serves the
        // effect's layer and a layer parameter.
        EXPECT_FALSE(sim::parse_composition(layers + c.rest, "c.json", file, error));
        EXPECT_EQ(error, c.error);
    }
}

// A value's numbers are read however many there are, for the render tool to say what the
// parameter takes: a colour of five numbers is a colour's mistake, not an array's.
TEST(CompositionFile, AValuesNumbersAreReadForTheToolToJudge) {
    // A colour parameter given five numbers is still a valid file.
    const std::string text = R"({"version": 1, "width": 10, "height": 10, "layers": [{"type": "solid"}],)"
                             R"( "effect": {"params": {"Solid Color": [1, 1, 1, 1, 1]}}})";
    sim::CompositionFile file;
    std::string error;
    ASSERT_TRUE(sim::parse_composition(text, "c.json", file, error)) << error;
    ASSERT_EQ(file.params.size(), 1u);
    // All five numbers are kept, so the render tool can reject the colour with a message about
    // colours.
    EXPECT_EQ(file.params[0].value.numbers.size(), 5u);
}

// Replays every corpus file through the fuzz entry point, so a crash found once stays covered.
TEST(CompositionFile, CorpusRunsCleanly) {
    const std::filesystem::path dir = kSource / "tests" / "fuzz" / "composition_corpus";
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        // Binary mode, so each file's bytes reach the parser exactly as stored.
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Names the corpus file in any failure raised while it runs.
        SCOPED_TRACE(entry.path().filename().string());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());  // aborts on any fault
        ++count;
    }
    // Requires at least eight files, so an emptied or thinned corpus does not pass with almost
    // nothing replayed.
    EXPECT_GE(count, 8u);
}

}  // namespace
