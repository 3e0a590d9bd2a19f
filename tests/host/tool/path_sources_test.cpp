// What the render tool says of the paths a composition offers the effect, read from files:
// what the effect's layer lacks, which paths have no length, and the parametric shapes.
#include <gtest/gtest.h>

#include "composition_file.hpp"
#include "path_sources.hpp"

namespace {

using render_tool::PathChoice;

// Builds the text of a composition 64 by 40 pixels and 2 s long, with the given layers spliced
// into its array and the effect on layer 0 unless told otherwise, then parses it. A parse failure
// is recorded by EXPECT_TRUE, but the file is returned anyway, so the caller's own check still
// runs.
sim::CompositionFile read(const std::string& layers, const std::string& effect = R"({"layer": 0})") {
    const std::string text =
        R"({"version": 1, "width": 64, "height": 40, "duration": 2, "layers": [)" + layers + R"(], "effect": )" + effect + "}";
    sim::CompositionFile file;
    std::string error;
    EXPECT_TRUE(sim::parse_composition(text, "c.json", file, error)) << error;
    return file;
}

// An open path of two vertices ten units apart, so it has length a stroke can follow. kMask is the
// same outline written as a mask, which needs no "type" since masks sit in their own list.
const std::string kPath = R"({"type": "path", "closed": false, "vertices": [[0, 0], [10, 0]]})";
const std::string kMask = R"({"closed": false, "vertices": [[0, 0], [10, 0]]})";

// Turns "Use Light Motion Paths" on. With the default empty prefix the messages below say nothing
// of filtering lights by name; a prefix such as "Fill" brings in the "Filter Lights by Name"
// wording.
PathChoice lights(const std::string& prefix = "") {
    PathChoice c;
    c.light_paths = true;
    c.light_prefix = prefix;
    return c;
}

// Switches "Use All Masks" off and picks one mask by its number. Masks without an "id" are
// numbered from 1 by position ("mask 1 of layer 0"), so 0 names none of them, as the "mask 0" case
// shows.
PathChoice one_mask(uint32_t id) {
    PathChoice c;
    c.all_masks = false;
    c.mask = id;
    return c;
}

// missing_paths gives an empty string when the choice finds something to stroke; otherwise it
// gives one sentence saying what is lacking. Where another layer could serve, it names that layer
// and the "effect" entry that would move the effect there.
TEST(PathSources, WhatTheLayerLacksIsNamed) {
    struct Case {
        const char* name;
        std::string layers;
        PathChoice choice;
        std::string lacks;
    };
    // Its position is keyed at t 0 and t 1, so at t = 0.5 the light is on and active, and its
    // motion path has length.
    const std::string key_light = R"({"type": "light", "name": "Key", "transform": {"position": {"keys": [)"
                                  R"({"t": 0, "v": [0, 0, 0]}, {"t": 1, "v": [10, 0, 0]}]}}})";
    // A bare {} is the default PathChoice, which reads every mask: one_mask has to switch that
    // off. In "lights off" one light is disabled and the other starts at t = 1, so neither is
    // active at t = 0.5.
    const Case cases[] = {
        {"no masks", R"({"type": "solid", "name": "Plain"})", {}, "layer 0 \"Plain\" has no masks"},
        {"empty masks, unnamed", R"({"type": "solid", "masks": []})", {}, "layer 0 has no masks"},
        {"masks elsewhere", R"({"type": "solid", "name": "Plain"}, {"type": "solid", "name": "Art", "masks": [)" + kMask + "]}",
         {}, "layer 0 \"Plain\" has no masks; layer 1 \"Art\" has masks (\"effect\": {\"layer\": 1} puts the effect on it)"},
        {"paths elsewhere", R"({"type": "solid"}, {"type": "text"}, {"type": "shape", "name": "S", "contents": [)" + kPath + "]}",
         {}, "layer 0 has no masks; layer 2 \"S\" has path items (\"effect\": {\"layer\": 2} puts the effect on it)"},
        {"mask 0", R"({"type": "solid", "name": "Plain", "masks": [)" + kMask + "]}", one_mask(0),
         "\"Mask\" is 0, which names none of the masks of layer 0 \"Plain\": with \"Use All Masks\" off only the mask "
         "\"Mask\" names is stroked"},
        {"mask present", R"({"type": "solid", "masks": [)" + kMask + "]}", one_mask(1), ""},
        {"all masks", R"({"type": "solid", "masks": [)" + kMask + "]}", {}, ""},
        {"shape without paths", R"({"type": "shape", "name": "S", "contents": [{"type": "other", "match_name": "F"}]})",
         {}, "shape layer 0 \"S\" has no path items"},
        {"shape paths off", R"({"type": "shape", "name": "S", "contents": [{"type": "group", "enabled": false,)"
                            R"( "contents": [)" + kPath + "]}]}",
         {}, "shape layer 0 \"S\" has no path items switched on"},
        {"shape of parametric shapes", R"({"type": "shape", "name": "S", "contents": [{"type": "star"}]})", {},
         "shape layer 0 \"S\" has no path items (its parametric shapes cannot be read as paths)"},
        {"shape with paths", R"({"type": "shape", "contents": [{"type": "group", "contents": [)" + kPath + "]}]}", {}, ""},
        {"text without outlines", R"({"type": "text", "name": "Title"})", {}, "text layer 0 \"Title\" has no outlines"},
        // The masks of the layer are not the lights' paths.
        {"no lights", R"({"type": "solid", "masks": [)" + kMask + "]}", lights(),
         "\"Use Light Motion Paths\" is on, and the composition has no lights whose motion paths it could follow"},
        {"lights off", R"({"type": "solid"}, {"type": "light", "enabled": false}, {"type": "light", "in": 1})", lights(),
         "\"Use Light Motion Paths\" is on, and none of the composition's lights is switched on and active at t = 0.5 s"},
        {"no light of the prefix", R"({"type": "solid"}, )" + key_light + R"(, {"type": "light", "name": "Rim"})",
         lights("Fill"),
         "no light's name starts with \"Fill\" (\"Filter Lights by Name\" is on; the lights are \"Key\" and \"Rim\")"},
        {"a light of the prefix", R"({"type": "solid"}, )" + key_light, lights("Ke"), ""},
    };
    // Each case parses a fresh file and asks about t = 0.5, halfway through the 2 s and between
    // key_light's two keys. Messages are compared whole.
    for (const Case& c : cases) {
        const sim::CompositionFile file = read(c.layers);
        EXPECT_EQ(render_tool::missing_paths(file, c.choice, 0.5), c.lacks) << c.name;
    }
}

// Only when no candidate path has length is anything said: one single-vertex mask beside kMask
// gives "", as "one of two has length" shows.
TEST(PathSources, PathsWithoutLengthAreNamedWhenNoneHasAny) {
    struct Case {
        const char* name;
        std::string layers;
        PathChoice choice;
        std::string says;
    };
    // A vertex is either a point [x, y] or a point followed by handles. A closed single vertex
    // with handles loops back on itself and has length; an open one stays a single vertex. A
    // mask's own "id" (4) replaces its position in the message. In "many", five masks give three
    // listed and "and 2 more". A light with no keyframes or with one keyframe has no motion to
    // follow.
    const Case cases[] = {
        {"one vertex", R"({"type": "solid", "name": "Strokes", "masks": [{"vertices": [[10, 20]]}]})", {},
         "mask 1 of layer 0 \"Strokes\" is a single vertex: a stroke needs a path of some length"},
        {"open, one vertex with handles", R"({"type": "solid", "masks": [{"closed": false, "vertices": [[1, 2, 5, 5, 5, 5]]}]})",
         {}, "mask 1 of layer 0 is a single vertex: a stroke needs a path of some length"},
        {"two equal points", R"({"type": "solid", "masks": [{"id": 4, "vertices": [[10, 20], [10, 20]]}]})", {},
         "mask 4 of layer 0 is a closed path whose 2 vertices all lie at (10, 20): a stroke needs a path of some "
         "length"},
        // A handle makes a loop of one closed vertex, which has length.
        {"closed loop of one vertex", R"({"type": "solid", "masks": [{"vertices": [[10, 20, -5, 5, 5, 5]]}]})", {}, ""},
        {"two apart", R"({"type": "solid", "masks": [{"vertices": [[10, 20], [10, 21]]}]})", {}, ""},
        {"one of two has length", R"({"type": "solid", "masks": [{"vertices": [[10, 20]]}, )" + kMask + "]}", {}, ""},
        // Only the mask "Mask" names is read.
        {"the mask named", R"({"type": "solid", "masks": [{"vertices": [[10, 20]]}, )" + kMask + "]}", one_mask(1),
         "mask 1 of layer 0 is a single vertex: a stroke needs a path of some length"},
        {"path items", R"({"type": "shape", "contents": [{"type": "group", "contents": [{"type": "path",)"
                       R"( "vertices": [[3, 4]]}]}, {"type": "path", "closed": false, "vertices": [[1, 1], [1, 1]]}]})",
         {},
         "the path item at $.layers[0].contents[0].contents[0] is a single vertex; the path item at "
         "$.layers[0].contents[1] is an open path whose 2 vertices all lie at (1, 1): a stroke needs a path of some "
         "length"},
        {"many", R"({"type": "solid", "masks": [{"vertices": [[0, 0]]}, {"vertices": [[0, 0]]}, {"vertices": [[0, 0]]},)"
                 R"( {"vertices": [[0, 0]]}, {"vertices": [[0, 0]]}]})",
         {},
         "mask 1 of layer 0 is a single vertex; mask 2 of layer 0 is a single vertex; mask 3 of layer 0 is a single "
         "vertex; and 2 more like them: a stroke needs a path of some length"},
        {"lights without keys", R"({"type": "solid"}, {"type": "light", "name": "Key"}, {"type": "light", "name": "Fill",)"
                                R"( "transform": {"position": {"keys": [{"t": 0, "v": [0, 0, 0]}]}}})",
         lights(),
         "the motion path of light layer 1 \"Key\" has no keyframes; the motion path of light layer 2 \"Fill\" has a "
         "single keyframe: a stroke needs a path of some length"},
        {"no paths at all", R"({"type": "solid"})", {}, ""},
    };
    // A layer with no paths at all gives "" here; the lack of paths is what missing_paths names.
    for (const Case& c : cases) {
        const sim::CompositionFile file = read(c.layers);
        EXPECT_EQ(render_tool::paths_without_length(file, c.choice, 0.5), c.says) << c.name;
    }
}

// Only switched-on parametric shapes are named, each by its JSON path and kind. The disabled
// ellipse and the rect inside a disabled group are left out. The star counts, at
// contents[2].contents[1], because kPath comes before it in that group.
TEST(PathSources, TheParametricShapesTheEffectMeetsAreNamedByTheirPlaces) {
    const sim::CompositionFile shapes =
        read(R"({"type": "shape", "name": "Shapes", "contents": [{"type": "rect"}, {"type": "ellipse", "enabled": false},)"
             R"( {"type": "group", "contents": [)" + kPath + R"(, {"type": "star"}]},)"
             R"( {"type": "group", "enabled": false, "contents": [{"type": "rect"}]}]})");
    EXPECT_EQ(render_tool::parametric_shapes(shapes),
              "layer 0 \"Shapes\" holds parametric shapes, which the effect cannot read as paths and does not stroke: "
              "$.layers[0].contents[0] (rect) and $.layers[0].contents[2].contents[1] (star); in a composition file, "
              "give each outline as a \"path\" item");
    // Five rects give three listed and "and 2 more", the same cap of three as masks. An unnamed
    // layer is called only "layer 0".
    const sim::CompositionFile many =
        read(R"({"type": "shape", "contents": [{"type": "rect"}, {"type": "rect"}, {"type": "rect"}, {"type": "rect"},)"
             R"( {"type": "rect"}]})");
    EXPECT_EQ(render_tool::parametric_shapes(many),
              "layer 0 holds parametric shapes, which the effect cannot read as paths and does not stroke: "
              "$.layers[0].contents[0] (rect), $.layers[0].contents[1] (rect), $.layers[0].contents[2] (rect) and 2 "
              "more; in a composition file, give each outline as a \"path\" item");
    // Only the effect's own layer is read.
    EXPECT_EQ(render_tool::parametric_shapes(read(R"({"type": "solid"}, {"type": "shape", "contents": [{"type": "rect"}]})")),
              "");
}

}  // namespace
