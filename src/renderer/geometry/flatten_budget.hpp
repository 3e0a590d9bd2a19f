// Keeps the flatteners' output bounded whatever the control points are.
#pragma once

#include <cstddef>
#include <vector>

#include "records.hpp"

namespace renderer {

// Upper bound on the points that renderer::flatten makes of the path at this tolerance.
// Halving a cubic quarters its second differences, and a piece whose largest second
// difference M satisfies 0.75·M ≤ tolerance lies within the tolerance of its chord, so a
// segment needs at most 2·sqrt(0.75·M/tolerance) pieces, rounded up to a power of two, twice
// over when a cusp splits it first. A segment whose control points lie on its chord's line
// is accepted whole.
double flatten_point_bound(const std::vector<PathVertex2>& vertices, double tolerance);

// The tolerance itself when flattening with it stays within `max_points`, otherwise the
// smallest tolerance for which the bound above does. A control point far off (a handle at
// 1e20, say) would else make billions of chords out of one segment.
double tolerance_within_budget(const std::vector<PathVertex2>& vertices, double tolerance, std::size_t max_points);

}  // namespace renderer
