// The paths a composition offers the effect, told in words for a user who sees nothing
// drawn: what the effect's layer lacks when the effect finds no paths at all, which paths
// have no length to stroke, and the parametric shapes the effect meets but cannot read. The
// effect reads its paths as a host hands them out; this reads the same composition file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "composition_file.hpp"

namespace render_tool {

// Where the effect takes its paths from at one time, as its values then choose.
struct PathChoice {
    bool light_paths = false;   // "Pen Shape" Sphere (3D) with "Use Light Motion Paths" on
    bool all_masks = true;      // "Use All Masks"
    uint32_t mask = 0;          // "Mask", the one mask stroked with "Use All Masks" off; 0 none
    std::string light_prefix;   // "Light Name Prefix" with "Filter Lights by Name" on, else empty
};

// "layer 0 \"Strokes\"", or "layer 2" for a layer the file names by UTF-16 units or not at all.
std::string layer_words(const sim::CompositionFile& file, size_t layer);

// What the effect's layer lacks, for a frame at comp time `seconds` where the effect found
// no path: "layer 0 \"Plain\" has no masks", "\"Mask\" is 0, ...", "shape layer 0 \"S\" has no
// path items", "text layer 0 has no outlines", "the composition has no lights", "no light
// is switched on ...", "no light's name starts with \"Key\" ...". Where another layer has
// paths, it is named with the way to put the effect there. Empty when the layer has paths.
std::string missing_paths(const sim::CompositionFile& file, const PathChoice& choice, double seconds);

// When every path the effect reads has no length (a single vertex, vertices and handles all
// at one point, a light with fewer than two position keyframes), which paths and why:
// "mask 1 of layer 0 \"Strokes\" is a single vertex". Empty when some path may have length.
std::string paths_without_length(const sim::CompositionFile& file, const PathChoice& choice, double seconds);

// The parametric shape items (rect, ellipse, star) of the effect's layer that the effect
// meets (switched on, in groups switched on) and cannot read as paths, named by their
// places in the file with their types ("$.layers[0].contents[1] (rect)"), and what to
// write instead: a warning's words. Empty when the effect meets none.
std::string parametric_shapes(const sim::CompositionFile& file);

}  // namespace render_tool
