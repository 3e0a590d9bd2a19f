#include "texture_limit.hpp"

namespace renderer {

std::optional<uint32_t> max_texture_side(WGPUContext& context) {
    const auto hold = context.hold_device();
    if (!context.ok || !context.device) return std::nullopt;
    WGPULimits limits{};
    if (wgpuDeviceGetLimits(context.device.get(), &limits) != WGPUStatus_Success) return std::nullopt;
    return limits.maxTextureDimension2D;
}

std::optional<std::string> texture_size_refusal(int64_t width, int64_t height, uint32_t limit) {
    if (width <= limit && height <= limit) return std::nullopt;
    const std::string side = std::to_string(limit);
    return "requested texture size " + std::to_string(width) + " x " + std::to_string(height) +
           " exceeds GPU limit of " + side + " x " + side;
}

}  // namespace renderer
