/*
 * Reads the device's largest 2D texture side and words the user's refusal when an output, or the
 * part of a frame its strokes reach, is wider or taller than that. Both refusals end with the same
 * advice.
 */
#include "texture_limit.hpp"

namespace renderer {

std::optional<uint32_t> max_texture_side(WGPUContext& context) {
    const auto hold = context.hold_device();
    if (!context.ok || !context.device) return std::nullopt;
    WGPULimits limits{};
    if (wgpuDeviceGetLimits(context.device.get(), &limits) != WGPUStatus_Success) return std::nullopt;
    return limits.maxTextureDimension2D;
}

namespace {

std::string size_text(int64_t width, int64_t height) { return std::to_string(width) + " x " + std::to_string(height); }

// What the user changes: the frame's size in pixels, which a lower resolution lowers too.
std::string past_the_limit(uint32_t limit) {
    return ", more than the " + std::to_string(limit) +
           " pixels a side the GPU draws; render a smaller frame or at a lower resolution";
}

}  // namespace

std::optional<std::string> texture_size_refusal(int64_t width, int64_t height, uint32_t limit) {
    // A side equal to the limit fits: with a limit of 8192, 8192 × 8192 passes and 8193 × 1 does
    // not.
    if (width <= limit && height <= limit) return std::nullopt;
    return "this frame's output is " + size_text(width, height) + " pixels" + past_the_limit(limit);
}

std::optional<std::string> strokes_size_refusal(int64_t width, int64_t height, int64_t frame_width,
                                                int64_t frame_height, uint32_t limit) {
    if (width <= limit && height <= limit) return std::nullopt;
    // When the strokes cover the whole frame, the message names the output size once instead of
    // the part and the frame.
    if (width == frame_width && height == frame_height) return texture_size_refusal(width, height, limit);
    return "the strokes reach across " + size_text(width, height) + " pixels of this " +
           size_text(frame_width, frame_height) + " frame" + past_the_limit(limit);
}

}  // namespace renderer
