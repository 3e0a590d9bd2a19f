// The sum and divide passes: a full-target pass of either pipeline, and the divide pass of
// each read-back band with the copy of its rows into a read-back buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "frame_resources.hpp"
#include "pixel_bounds.hpp"
#include "webgpu.h"
#include "wgpu_context.hpp"

namespace renderer {

// A full-target pass of the sum or divide pipeline reading `bind_group`'s texture; with a
// `clear_pipeline`, the scissored part of the loaded target is cleared first.
void accumulation_pass(WGPUCommandEncoder encoder, const char* label, WGPUTextureView target, WGPULoadOp load,
                       const PixelRect& scissor, WGPURenderPipeline pipeline, WGPUBindGroup empty_bind_group,
                       WGPUBindGroup bind_group, WGPURenderPipeline clear_pipeline = nullptr);

// Rows [y0, y1) of the output, divided into the band texture and copied into one of the
// read-back buffers by their own command buffer.
struct ReadBackBand {
    uint32_t y0 = 0, y1 = 0;
    size_t buffer = 0;  // which of the frame's read-back buffers
    CommandBuffer commands;
};

// The bands of the rows the strokes reach, each averaged by the divide pass reading the
// uniforms at its own offset of `au_buffer` (whose first row is the band's).
std::vector<ReadBackBand> record_read_back_bands(WGPUDevice device, const WGPUContext& context, FrameResources& r,
                                                 const PixelRect& bounds, uint64_t row_stride,
                                                 uint64_t uniform_alignment);

}  // namespace renderer
