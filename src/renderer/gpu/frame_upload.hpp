// What a frame writes into its buffers through the queue: the pen's lists (in their top-first
// order where the samples accumulate), the gradients, and the stroke and accumulation uniforms.
#pragma once

#include <cstdint>

#include <glm/glm.hpp>

#include "frame_plan.hpp"
#include "frame_resources.hpp"
#include "gpu_geometry.hpp"
#include "gpu_gradients.hpp"
#include "gpu_records.hpp"
#include "pixel_bounds.hpp"
#include "records.hpp"

namespace renderer {

// Output pixels to clip space for an output of the given size and origin, column-major.
StrokeUniforms make_stroke_uniforms(int32_t width, int32_t height, int32_t origin_x, int32_t origin_y,
                                    const glm::dmat4& path_to_screen, float gamma_factor, ColorSpace color_space);

// The pen's lists; where the frame gathers, the triangles in their top-first order (the round
// pen's indices, the flat pen's vertices), so that each accumulated sample is one draw.
void upload_geometry(RenderWork& w, const GpuGeometry& geometry, const FramePlan& plan);

// The gradients' records, stops, positions and colours, each into its storage buffer.
void upload_gradients(RenderWork& w, const GpuGradients& gradients);

// The stroke uniforms, and the accumulation uniforms: the sum passes read the first, the
// divide pass of band k those at k + 1, whose first row is the band's.
void upload_uniforms(RenderWork& w, const StrokeUniforms& su, int bit_depth, const PixelRect& bounds);

}  // namespace renderer
