// What a frame may allocate, asked before it allocates anything: the device's limits on its
// sizes, the largest allocation the device makes reliably and the frame's bound on all of
// them, and the bytes the process is asked for before WebGPU allocates them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frame_plan.hpp"
#include "frame_resources.hpp"
#include "gpu_geometry.hpp"
#include "gpu_gradients.hpp"
#include "wgpu_context.hpp"

namespace renderer {

// The device's limits a frame is drawn within, as the frame reckons with them.
struct FrameLimits {
    uint64_t max_buffer = 0;
    uint64_t uniform_alignment = 256;  // between the divide passes' uniforms
    uint64_t max_patch_buffer = 0;
    uint32_t max_texture = 0;
    uint64_t max_allocation = 0;  // the smaller of max_buffer and MAX_ALLOCATION_BYTES
};

// The device's limits, or false where they cannot be read.
bool read_limits(WGPUDevice device, FrameLimits& limits);

// The device's limits on the frame's texture size and buffers.
std::optional<std::string> check_limits(const FrameLimits& limits, const GpuGeometry& geometry, uint32_t width,
                                        uint32_t height, uint64_t out_size);

// The gradients' storage buffers, each as the shader binds it whole.
std::optional<std::string> check_gradient_limits(const FrameLimits& limits, const GpuGradients& gradients,
                                                  const FrameResources& r);

// The buffers a frame holds, in the order it fills them; the flat pen's frame holds no index
// buffer. Where they are reserved, where the memory they take is asked for and where it is
// checked, the sizes are these.
std::vector<FrameBuffer> frame_buffers(const FrameLimits& limits, const FramePlan& plan, const FrameShape& shape,
                                       const GpuGeometry& geometry, const GpuGradients& gradients);

// Every allocation the frame makes, against the device's reliable size and the frame's bound.
std::optional<std::string> memory_refusal(const WGPUContext& context, const FramePlan& plan, const FrameShape& shape,
                                          const std::vector<FrameBuffer>& frame_buffers, const FrameResources& r);

// What the frame is about to allocate through WebGPU: the buffers and textures it does not
// keep from the last frame, the staging of its uploads and the working memory besides.
uint64_t frame_allocation_bytes(const RenderWork& w, const FramePlan& plan, const std::vector<FrameBuffer>& buffers);

}  // namespace renderer
