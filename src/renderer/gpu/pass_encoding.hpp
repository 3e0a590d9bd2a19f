// What every pass of a frame is recorded with: bind groups of its buffers and textures, a
// pass's colour target and scissor, and the clear of the scissored part of its targets.
#pragma once

#include <cstdint>
#include <vector>

#include "pixel_bounds.hpp"
#include "webgpu.h"
#include "wgpu_context.hpp"

namespace renderer {

// Bind group entries of a buffer (or a range of it) and of a texture view, and a bind group of them.
WGPUBindGroupEntry buffer_binding(uint32_t binding, WGPUBuffer buffer, uint64_t offset = 0,
                                  uint64_t size = WGPU_WHOLE_SIZE);
WGPUBindGroupEntry texture_binding(uint32_t binding, WGPUTextureView view);
BindGroup create_bind_group(WGPUDevice device, const char* label, WGPUBindGroupLayout layout,
                            const std::vector<WGPUBindGroupEntry>& entries);

// A render pass into one colour target, and a depth target where one is given, scissored.
WGPURenderPassColorAttachment color_attachment(WGPUTextureView view, WGPULoadOp load);
RenderPassEncoder begin_pass(WGPUCommandEncoder encoder, const char* label,
                             const WGPURenderPassColorAttachment& color,
                             const WGPURenderPassDepthStencilAttachment* depth);
void set_scissor(WGPURenderPassEncoder pass, const PixelRect& r);

// Clears the scissored part of the pass's targets with `clear_pipeline`, the depth to `far`
// (0 or 1); the pass's targets were loaded.
void clear_scissor(WGPURenderPassEncoder pass, WGPURenderPipeline clear_pipeline, uint32_t far = 0);

}  // namespace renderer
