// Composition files: a comp, its layers and the effect's parameter values described in
// JSON (the format is written down in docs/composition-format.md). A file is outside
// input: any bytes give either a comp or an error naming the file, the place in the
// document (as a path such as $.layers[2].transform.position) and the problem.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim_comp.hpp"

namespace sim {

// A value for one of the effect's parameters, as the file gives it; applying it to an
// effect instance is the reader's caller's business.
struct GraphPoint {
    double x = 0.0, y = 0.0;          // y = 1 − width factor, as the width graph keeps it
    double in_x = 0.0, in_y = 0.0;    // handles relative to the point
    double out_x = 0.0, out_y = 0.0;
    bool linear = false;              // the segment to the next point is straight
};
struct GradientStop {
    double position = 0.0;
    double alpha = 1.0, red = 0.0, green = 0.0, blue = 0.0;
};
struct ParamValue {
    enum class Kind { Numbers, Text, Layer, Graph, Gradient };
    Kind kind = Kind::Numbers;
    std::vector<double> numbers;  // a number, a checkbox (0 or 1), a point, a colour (a, r, g, b)
    std::string text;
    AEGP_LayerIDVal layer_id = 0;  // the id in the comp read with it
    std::vector<GraphPoint> graph;
    std::vector<GradientStop> gradient;
};
struct ParamKey {
    double time = 0.0;  // seconds of the effect's layer
    ParamValue value;
};
struct EffectParam {
    std::string name;  // as written: a parameter's name, or its index in decimal
    int index = 0;     // the index when the name is one (1 to 160), else 0
    std::string where; // the place in the file, for the caller's own error messages
    ParamValue value;  // without keyframes
    std::vector<ParamKey> keys;  // in time order
};

struct CompositionFile {
    std::unique_ptr<Comp> comp;
    size_t effect_layer = 0;  // index of the layer the effect sits on
    std::vector<EffectParam> params;
    // Each layer's name as the file gives it, for messages; empty for one given as UTF-16
    // units (`name_utf16`) or not at all.
    std::vector<std::string> layer_names;
};

// Limits that keep any file cheap to read.
constexpr size_t kMaxCompositionBytes = size_t{64} << 20;
constexpr int kMaxCompositionDepth = 64;
constexpr size_t kMaxLayers = 10000;
constexpr size_t kMaxVertices = 100000;
constexpr size_t kMaxKeys = 100000;

// false with `error` set when the text is not a valid composition; `name` starts the message.
bool parse_composition(std::string_view text, const std::string& name, CompositionFile& out, std::string& error);
bool read_composition_file(const std::string& path, CompositionFile& out, std::string& error);

}  // namespace sim
