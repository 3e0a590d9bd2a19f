// A conservative rectangle around everything the pens will draw for a frame's pieces.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "records.hpp"

namespace renderer {

// The extent of points and boxes added so far, in output pixels. Components that are NaN
// add nothing; infinite ones stretch the extent (the rectangle then saturates).
class BoundsAccumulator {
public:
    void add_point(const glm::dvec2& p);
    // The box [lo, hi] grown by `grow` on every side; a box that a negative growth turns
    // inside out, or a NaN growth, adds nothing.
    void add_box(const glm::dvec2& lo, const glm::dvec2& hi, double grow);

    // True when nothing was added (or nothing with an extent of at least -2 pixels).
    bool empty() const;
    // floor(min - 1), ceil(max + 1), each saturated to the int32 range.
    IntRect to_rect() const;

private:
    glm::dvec2 min_{HUGE_VAL, HUGE_VAL};
    glm::dvec2 max_{-HUGE_VAL, -HUGE_VAL};
};

// How far a 2D pen's joins and its caps at free ends may reach beyond the half-width K.
struct PenGrowth {
    std::optional<double> join;
    std::optional<double> cap;
};
PenGrowth pen_growth(PenShape pen, LineCap cap, double cap_limit, LineJoin join, double join_limit, double half_width);

// Settings of the bounds that the pieces alone do not carry.
struct BoundsStyle {
    PenShape pen = PenShape::Round;
    LineCap cap = LineCap::Round;
    double cap_limit = 1.0;
    LineJoin join = LineJoin::Round;
    double join_limit = 1.0;
    double max_width_factor = 1.0;  // the largest width factor of the profile
};

// Adds the 2D pieces, each grown by its largest half-width and by its pen's joins and caps.
void add_pieces_2d(BoundsAccumulator& bounds, const std::vector<TrimmedPath2>& pieces,
                   const std::vector<PathConfig>& configs, const BoundsStyle& style);

// How far a 2D pen's strokes of path `path_index` may reach from it by these rules: the
// largest half-width, or its join or cap growth where larger.
double stroke_reach_2d(const std::vector<PathConfig>& configs, uint64_t path_index, const BoundsStyle& style);

// Adds parts of 2D paths that draw nothing in the output but still belong to the frame's
// extent: each box grown by its path's reach, since dashes may end anywhere along it.
void add_unseen_2d(BoundsAccumulator& bounds, const std::vector<TrimmedPath2>& parts,
                   const std::vector<PathConfig>& configs, const BoundsStyle& style);

// Half of the widest stroke path `path_index` can have; 0 when that is not a number.
double largest_half_width(const std::vector<PathConfig>& configs, uint64_t path_index, double max_width_factor);

// Adds the 3D pieces as projected through `path_to_screen`, each box grown by the
// largest half-width and clipped where its projection passes behind the camera.
void add_pieces_3d(BoundsAccumulator& bounds, const std::vector<TrimmedPath3>& pieces,
                   const std::vector<PathConfig>& configs, double max_width_factor, const glm::dmat4& path_to_screen);

// x rounded towards zero into the int32 range; NaN gives 0.
int32_t saturate_to_int32(double x);

}  // namespace renderer
