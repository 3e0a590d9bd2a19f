// The sixteen samples' stroke passes: per sample into a stroke texture and summed, or
// straight into one accumulation target, each pass drawing its share of a sample's
// triangles; the sphere pen's draws with the pipeline of each.
#pragma once

#include <glm/glm.hpp>

#include "frame_plan.hpp"
#include "frame_resources.hpp"
#include "gpu_geometry.hpp"
#include "records.hpp"
#include "webgpu.h"

namespace renderer {

// The sixteen samples' stroke passes, scissored to the strokes' bounds.
void record_stroke_passes(RenderWork& w, WGPUCommandEncoder encoder, const GpuGeometry& geometry,
                          const RenderInput& input, const glm::dmat4& path_to_screen, const FramePlan& plan);

}  // namespace renderer
