// The width profile: from the graph editor's form to the form the pens cut and draw.
#pragma once

#include <cstddef>
#include <vector>

#include "records.hpp"

namespace renderer {

// Smallest width factor a profile point or handle may have: a profile that reaches 0
// would give the pens a stroke without width to offset.
inline constexpr double kMinWidthFactor = 0.0001;

// Turns the editor's form (y = 1 - width factor, handles relative to their point) into
// the drawing form (y = width factor of at least kMinWidthFactor, handles absolute) and
// pulls every handle back inside its segment's x range, so that x never decreases along
// a segment and the profile can be cut by x.
std::vector<PathVertex2> normalize_thickness_graph(std::vector<PathVertex2> graph);

// The highest y a profile reaches along its segments (0 for fewer than two points): of the
// normalised graph, its largest width factor; of a piece's cut profile, its largest half-width.
double max_profile_height(const std::vector<PathVertex2>& profile);

// Samples per width-profile segment of the attribute table the profile is cut by.
inline constexpr size_t kWidthSamplesPerSegment = 100;

// The profile's x sampled 100 times per segment after an initial 0; the last value is 1.
std::vector<double> width_attribute_table(const std::vector<PathVertex2>& thickness_graph);

// The part of the profile between x = width_start and x = width_end, with x rescaled to run
// from 0 to 1 over it and y (a width factor) turned into the half-width for `width`.
std::vector<PathVertex2> cut_width_profile(const std::vector<PathVertex2>& thickness_graph,
                                           const std::vector<double>& table, double width_start,
                                           double width_end, double width);

}  // namespace renderer
