// The output pixels a frame's strokes can touch: every pass is scissored to them, and the
// rows outside them are cleared on the CPU instead of read back.
#pragma once

#include <cstdint>

#include <glm/glm.hpp>

#include "frame_output.hpp"
#include "gpu_geometry.hpp"

namespace renderer {

// Output pixels a frame's strokes can touch: [x0, x1) × [y0, y1), empty when x0 == x1 or y0 == y1.
struct PixelRect {
    uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};
// The union of the geometry's screen bounds, widened by the jitter, within the output;
// the whole output where a position is not finite (or behind the sphere pen's viewer).
PixelRect stroke_pixel_bounds(const GpuGeometry& geometry, const glm::dmat4& path_to_screen, const FrameOutput& out);

}  // namespace renderer
