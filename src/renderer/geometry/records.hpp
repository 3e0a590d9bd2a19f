// The records the effect core and the stroke renderer exchange for one frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

// One colour stop of a gradient: straight colour in the host's alpha, red, green, blue order.
struct ArbGradientPt {
    double position;
    float alpha;
    float red;
    float green;
    float blue;
};
static_assert(sizeof(ArbGradientPt) == 24);

// The "Pen Shape" popup value as it is; only 3 selects the 3D paths.
enum class PenShape : int32_t { Round = 1, Flat = 2, Sphere = 3 };

// One repeater-copy-aware stroke setting per path.
struct PathConfig {
    double width = 0.0;  // full stroke width in path units
    uint32_t gradient_index = 0;
};

namespace renderer {

// The longest message the renderer gives the user, a refusal or a notice of what a frame left
// out or drew coarser: the host's return message holds 255 bytes, and the effect puts its own
// name before the renderer's words.
inline constexpr std::size_t kMaxUserMessageBytes = 200;

// What a renderer call reports: kErrNone or one of the codes below. They are the host's own
// numbers, so the effect core hands them on as they are (it checks them against the host's
// declarations).
using Err = int32_t;
inline constexpr Err kErrNone = 0;
inline constexpr Err kErrOutOfMemory = 4;
inline constexpr Err kErrInternalStructDamaged = 512;
inline constexpr Err kErrBadCallbackParam = 516;

// A rectangle of output pixels, right and bottom exclusive, laid out as the host's.
struct IntRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// Bezier vertex with absolute control points.
struct PathVertex2 {
    glm::dvec2 point{0.0};
    glm::dvec2 in{0.0};
    glm::dvec2 out{0.0};
};
struct PathVertex3 {
    glm::dvec3 point{0.0};
    glm::dvec3 in{0.0};
    glm::dvec3 out{0.0};
};

// A closed path repeats its first vertex as its last.
struct Path2 {
    std::vector<PathVertex2> vertices;
    bool open = true;
};
struct Path3 {
    std::vector<PathVertex3> vertices;
    bool open = true;
};
// Paths from the host share the layout of Path2, so one type serves both.
using PF_Path = Path2;

struct Trim {
    double start = 0.0;
    double end = 1.0;
    double offset = 0.0;
};

struct Dash {
    double dash = 0.0;
    double gap = 0.0;
    double offset = 0.0;
};

enum class LineCap : int32_t { Round = 1, Projecting = 2, Butt = 3 };
enum class LineJoin : int32_t { Miter = 1, Round = 2, Bevel = 3 };
// How a 2D pen ends its pieces and fills their corners.
struct StrokeStyle {
    LineCap cap = LineCap::Round;
    double cap_limit = 1.0;
    LineJoin join = LineJoin::Miter;
    double join_limit = 1.0;
};

// How far flattened geometry may stray from the true curves: output pixels for the 2D pens,
// path units for the sphere pen.
struct Tolerances {
    double path = 0.1;   // the path and the edges or discs around it
    double width = 0.01; // the width profile
};

enum class TrimMultiplePaths : int32_t { Simultaneously = 1, Individually = 2 };
enum class Scope : int32_t { MultiplePaths = 0, IndividualPaths = 1, IndividualTrims = 2, IndividualDashes = 3 };
enum class ColorSpace : int32_t { RGB = 0, HSL = 1, Oklab = 2 };

// Maps a scope popup value ("Multiple Paths", "Individual Paths", separator,
// "Individual Trims", "Individual Dashes") to its scope.
constexpr Scope scope_from_popup(int32_t value) {
    constexpr Scope table[] = {Scope::IndividualPaths, Scope::MultiplePaths, Scope::IndividualTrims,
                               Scope::IndividualDashes};
    return (value >= 2 && value <= 5) ? table[value - 2] : Scope::MultiplePaths;
}

struct PreRenderInput {
    std::vector<Path2> paths;
    std::vector<Path3> paths_3d;
    std::vector<PathVertex2> thickness_graph;  // x along the stroke, y = 1 - width factor, relative handles
    glm::dmat4 path_to_screen{0.0};
    PenShape pen_shape = PenShape::Round;
    std::vector<PathConfig> path_configs;
    LineCap cap = LineCap::Round;
    double cap_limit = 1.0;
    LineJoin join = LineJoin::Miter;
    double join_limit = 1.0;
    std::vector<Trim> trims;
    TrimMultiplePaths trim_multiple_paths = TrimMultiplePaths::Simultaneously;
    std::vector<uint64_t> trim_order;
    std::vector<uint64_t> path_progression_order;
    std::optional<Dash> dash;
    Scope width_scope = Scope::MultiplePaths;
    Scope gradient_scope = Scope::MultiplePaths;
    bool reverse_draw_order = false;
    double path_tolerance = 0.0;
    double width_tolerance = 0.0;
    // The rectangle the host asked for, in output pixels. Dashes are laid only where their
    // strokes can reach it; without it every dash is laid.
    std::optional<IntRect> output_request;
    // The repeater parameters that make each copy larger than the one before ("\"Width %\"",
    // "\"Scale X\" and \"Scale Y\""), which a frame refused for its geometry names; empty: none.
    std::string compounding;
};

// One drawable piece of a path, cut out of its source by exact curve splits.
template <typename Vertex>
struct TrimmedPath {
    std::vector<Vertex> vertices;
    std::optional<Vertex> vertex_before_start;  // engaged: draw a seam join at the start
    bool joined_at_end = false;                 // true: no end cap, the seam join is drawn elsewhere
    double width_start = 0.0;
    double width_end = 0.0;
    double gradient_start = 0.0;
    double gradient_end = 0.0;
    uint64_t path_index = 0;
};
using TrimmedPath2 = TrimmedPath<PathVertex2>;
using TrimmedPath3 = TrimmedPath<PathVertex3>;

// A frame's geometry in the terms of its budget: what it may hold, or what it holds.
struct GeometryBudget {
    uint64_t vertices = 0;  // circle, line or sphere vertices
    uint64_t indices = 0;
    uint64_t patches = 0;
    uint64_t bytes = 0;  // all of the above as uploaded
};

struct PreRenderData {
    PenShape pen_shape = static_cast<PenShape>(0);
    std::vector<PathVertex2> thickness_graph;  // absolute handles, y = width factor
    std::vector<TrimmedPath2> trimmed_paths;
    std::vector<TrimmedPath3> trimmed_paths_3d;
    std::vector<PathConfig> path_configs;
    glm::dmat4 path_to_screen{0.0};
    LineCap cap = static_cast<LineCap>(0);
    double cap_limit = 0.0;
    LineJoin join = static_cast<LineJoin>(0);
    double join_limit = 0.0;
    double path_tolerance = 0.0;
    double width_tolerance = 0.0;
    // The least geometry of these pieces at any tolerance the frame may be drawn with, as a
    // frame with a cull window counts it, when pre_render counted it: the render's assembly
    // takes it rather than read every piece again. Empty for data made otherwise; whoever
    // changes the pieces, the configs, the graph or the tolerances empties it.
    std::optional<GeometryBudget> least_culled_geometry;
    std::string compounding;  // as in PreRenderInput
};

// The gradients of a frame's copies as parts of one tiled list, which holds the period's
// stops at every whole offset k from `first_tile` to `last_tile` (position + k), blended, in
// order. Copy j's gradient is its `head` stops, then the list's stops of indices
// [run_begin, run_end) (counted from the first tile's first stop), each at
// float(double(double(position + shift) × scale)) as finishing a list places it, then its
// `tail` stops: the whole list finished, only its ends kept apart.
struct TiledGradientCopy {
    double shift = 0.0;
    uint64_t run_begin = 0;
    uint64_t run_end = 0;
    std::vector<ArbGradientPt> head;
    std::vector<ArbGradientPt> tail;
    uint32_t palette = 0;  // the colours of the run's stops
};
// Each of position × scale (for the period's stops), tile × scale and shift × scale (for a
// copy with a run) lies within ± this, so that the GPU finds a run's stops quickly.
inline constexpr double kTiledReach = 8.0;
struct TiledGradients {
    // The period's stops, sorted by position, once for each set of colours the copies' runs
    // take (positions the same in all).
    std::vector<std::vector<ArbGradientPt>> palettes;
    int32_t first_tile = 0;
    int32_t last_tile = 0;
    double scale = 1.0;
    // The list's positions as tiling and blending made them, for the stops
    // [positions_first, positions_first + size) that the copies' runs hold.
    std::vector<double> positions;
    uint64_t positions_first = 0;
    std::vector<TiledGradientCopy> copies;
};

struct RenderInput {
    int16_t bit_depth = 8;
    // One list of stops per copy, used when `tiled` has no copies.
    std::vector<std::vector<ArbGradientPt>> gradients;
    TiledGradients tiled;
    float gamma_factor = 1.0f;
    ColorSpace color_space = ColorSpace::RGB;
};

}  // namespace renderer

struct PreRenderResult {
    renderer::IntRect rect;
    renderer::PreRenderData data;
    // Set when the input broke one of its consistency rules or its paths passed their budget:
    // nothing is drawn, `rect` and `data` are all zero, and `error` names the rule that failed
    // or the budget.
    renderer::Err err = renderer::kErrNone;
    std::string error;
    // For the user: what the budget left out of a frame drawn thinned, or why a frame past its
    // paths' budget was refused.
    std::optional<std::string> message;
};
