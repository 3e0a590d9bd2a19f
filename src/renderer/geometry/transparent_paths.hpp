// Which of a frame's paths may be left out before their geometry is made because they draw
// nothing: their gradient is transparent at every stop, and their depth hides nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "records.hpp"

namespace renderer {

// Per gradient of the frame (the copies' lists, or the tiled list's copies), whether it adds
// no colour anywhere: every stop it can be drawn with, its run's colours too, transparent,
// with red, green and blue within 0 to 1 (so that blending them in any colour space gives
// finite values, which times an alpha of 0 leave the pixel as it was).
std::vector<bool> transparent_gradients(const RenderInput& input);

// Per path index (of `data.path_configs`), whether the round or flat pen's pieces of that path
// leave every pixel as it would be without them, given whether each gradient is transparent
// at every stop (by gradient index; a gradient past the list is not). Such a piece blends
// nothing in, but its fragments still write its drawing order as depth, which turns away the
// fragments of a lower order drawn after them at the same pixels: its path is left out only
// where no piece drawn after one of its pieces has a lower order. The sphere pen's pieces
// replace what lies below them, transparent or not: none of them is left out. Empty where
// no path is left out.
std::vector<bool> paths_drawing_nothing(const PreRenderData& data, const std::vector<bool>& transparent_gradients);

}  // namespace renderer
