// Where along a path its strokes can reach the output. The rest of the path provably draws
// nothing there, so its dashes are passed over by arithmetic instead of laid one by one: a path
// a billion pixels long crossing a small frame costs the dashes that cross the frame.
#pragma once

#include <cstddef>
#include <vector>

#include <glm/glm.hpp>

#include "arc_lengths.hpp"
#include "dash.hpp"
#include "records.hpp"

namespace renderer {

// The output's pixels in screen coordinates, [min, max].
struct ScreenWindow {
    glm::dvec2 min{0.0};
    glm::dvec2 max{0.0};
};

// How far a stroke's geometry may lie from its path: twice the largest half-width, cap and
// join growth the bounds allow, since the pens' polygons straddle their circles and spheres
// (a 3-vertex ring reaches 4/3 of its radius out).
inline constexpr double kReachPerHalfWidth = 2.0;
// Pixels added to every test on top of the reach: the sub-pixel jitter of the samples and the
// rasteriser's snapping.
inline constexpr double kSightMarginPixels = 2.0;
// The GPU reads positions as 32-bit floats, which move a coordinate by up to 2^-24 of itself;
// this much of a box's largest coordinate is added to its reach.
inline constexpr double kSightRelativeSlack = 1e-6;

// Halvings of a segment's parameter range at most: a part this fine is finer than doubles
// resolve along the segment.
inline constexpr int kMaxSightDepth = 52;
// Halvings at most of a part still larger than a frame's geometry holds (a far path's): a
// parameter near a segment's end resolves down to 2^-1074.
inline constexpr int kMaxFarSightDepth = 1100;
// Boxes a frame's tests may look at in all; past it the rest of every path counts as seen.
inline constexpr std::size_t kMaxSightBoxesPerFrame = std::size_t{1} << 20;

// What the tests of one frame share: the output and the boxes left to look at.
struct SightBudget {
    ScreenWindow window;
    std::size_t boxes_left = kMaxSightBoxesPerFrame;
};

// The stretches of a 2D path (output pixels) whose strokes, reaching `reach` pixels from it,
// may meet the window; sorted, disjoint, as lengths of `lengths` (the path's arc-length table,
// kSamplesPerSegment samples a segment). Every part of the path outside them lies, with its
// strokes, wholly outside the window.
std::vector<Stretch> seen_stretches(const std::vector<PathVertex2>& path, const ArcLengths& lengths, double reach,
                                    SightBudget& sight);

// The same for a 3D path drawn through `path_to_screen`, its strokes reaching `reach` path
// units from it. Only a box wholly in front of the viewer (w > 0 at every corner, where the
// projection maps it into the hull of its projected corners) whose projection misses the
// window, or one wholly behind the viewer (w < 0, where nothing is drawn), counts as unseen:
// a box across the viewer's plane has no bounded projection and counts as seen.
std::vector<Stretch> seen_stretches(const std::vector<PathVertex3>& path, const ArcLengths& lengths, double reach,
                                    const glm::dmat4& path_to_screen, SightBudget& sight);

}  // namespace renderer
