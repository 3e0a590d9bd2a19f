// The largest output the device can draw: a frame's textures have the output's size, so its
// width and height are each limited by the device's largest 2D texture. Asked before a frame
// is prepared, so that the host allocates nothing for an output the device cannot hold.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "wgpu_context.hpp"

namespace renderer {

// The device's largest 2D texture side; nothing when the context has no usable device.
std::optional<uint32_t> max_texture_side(WGPUContext& context);

// The user's message for an output of `width` x `height` pixels when a side exceeds `limit`;
// nothing when it fits.
std::optional<std::string> texture_size_refusal(int64_t width, int64_t height, uint32_t limit);

// The same for the part of a `frame_width` x `frame_height` frame that its strokes reach,
// `width` x `height` (a host's output is that part): said against the frame the user set.
std::optional<std::string> strokes_size_refusal(int64_t width, int64_t height, int64_t frame_width,
                                                int64_t frame_height, uint32_t limit);

}  // namespace renderer
