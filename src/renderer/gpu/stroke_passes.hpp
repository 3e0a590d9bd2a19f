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

// The pens' pipelines the frame draws with: those of the plain lists' search, or of the
// tiled lists' where the plan asks for it (built the first time); null where the device
// refused those.
const PenPipelines* frame_pens(WGPUContext& context, const GpuGeometry& geometry, const RenderInput& input,
                               const FramePlan& plan, int format_index);

// The sixteen samples' stroke passes with `pens`, scissored to the strokes' bounds.
void record_stroke_passes(RenderWork& w, WGPUCommandEncoder encoder, const GpuGeometry& geometry,
                          const PenPipelines& pens, const glm::dmat4& path_to_screen, const FramePlan& plan);

}  // namespace renderer
