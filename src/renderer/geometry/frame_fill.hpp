// How many pixels a frame's triangles cover on the rasteriser, summed over every triangle:
// the work of each of the sixteen samples that flattening more coarsely does not lower. A
// path dashed at the shortest period stacks a thousand discs over each pixel it crosses, and
// a CPU rasteriser pays for every one of them in every sample.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <glm/glm.hpp>

#include "records.hpp"
#include "stroke_geometry.hpp"

namespace renderer {

// The output's pixels in screen coordinates: [x, x + width) × [y, y + height).
struct ScreenArea {
    double x = 0, y = 0, width = 0, height = 0;
};

// Covered pixels one sample of a frame may draw: 160 Mi, or the output's pixels four times
// over where that is more (a large frame pays for its size, not for stacked strokes). Drawn
// one sample per pass, a frame at the bound takes this machine's CPU rasteriser about twenty
// seconds under load; the busiest ordinary frames cover a few percent of it.
inline constexpr double kFrameFillBudget = 160.0 * (1 << 20);
inline constexpr double kFrameFillPerPixel = 4.0;

// What a frame of this output may cover.
double frame_fill_budget(const ScreenArea& output);

// The summed area, in output pixels, of the geometry's triangles within `output`, stacked
// triangles each counted. The sphere pen's points are projected with `path_to_screen`, the
// part of a triangle behind the viewer cut off; a triangle with a position that is not
// finite counts the whole output.
double frame_fill(const StrokeGeometry& geometry, PenShape pen_shape, const glm::dmat4& path_to_screen,
                  const ScreenArea& output);

// The user's message when `fill` passes `budget`; nothing when it fits.
std::optional<std::string> fill_refusal(double fill, const ScreenArea& output, double budget);

}  // namespace renderer
