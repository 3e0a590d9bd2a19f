// One frame on the GPU: prepared strokes become triangles, are drawn sixteen times with
// sub-pixel jitter, averaged, and read back into the frame's output.
#pragma once

#include <optional>
#include <string>

#include <glm/glm.hpp>

#include "frame_output.hpp"
#include "frame_plan.hpp"
#include "gpu_geometry.hpp"
#include "records.hpp"
#include "timer.hpp"
#include "wgpu_context.hpp"

namespace renderer {

// Draws one frame of prepared strokes into `out`. Returns 0, the output's clear's or the row
// copy's result; 512 with `message` set when a GPU limit would be exceeded, the strokes do
// not fit the frame's geometry budget even coarsened, they cover more pixels than a frame may
// draw (frame_fill.hpp), the read-back failed, or the device was still drawing the frame at
// the read-back's wait limit; 4 when WebGPU rejected the frame, gave no answer whether it
// did, or the read-back never completed. A frame drawn coarser to fit its geometry budget
// sets `message` to say so, whatever it returns. Memory the frame cannot get, on the CPU or
// the GPU, is 512 with `message` saying so; the GPU's is asked for before WebGPU allocates
// it. What else the output's row copy throws passes through. `context` must be ok.
Err render(WGPUContext& context, const PreRenderData& data, const RenderInput& input, const FrameOutput& out,
           std::optional<std::string>& message, Timer& timer, SamplePasses passes = SamplePasses::Fastest);

// The GPU half of a frame: its resources, the sixteen passes, the read-back.
Err draw_stroke_geometry(WGPUContext& context, const GpuGeometry& geometry, const glm::dmat4& path_to_screen,
                         const RenderInput& input, const FrameOutput& out, std::optional<std::string>& message,
                         Timer& timer, SamplePasses passes = SamplePasses::Fastest);

}  // namespace renderer
