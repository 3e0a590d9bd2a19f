// The words a frame drawn on the GPU gives the user when it cannot be drawn as asked. Each
// is at most kMaxUserMessageBytes long, whatever the numbers in it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform.hpp"

namespace renderer {

// A buffer the device cannot hold: "vertex buffer size N bytes exceeds GPU limit of M bytes
// (too much path geometry)". `what` names the buffer and ends with a space.
std::string limit_message(std::string_view what, uint64_t size, uint64_t limit, std::string_view why);

// One texture or buffer past the largest allocation the device makes reliably.
std::string allocation_limit_message(std::string_view what, uint64_t size, uint64_t limit, std::string_view why);

// All of the frame's GPU memory past what one frame may hold.
std::string frame_gpu_memory_message(uint64_t total, uint64_t limit);

// What to change when a frame's gradients need more stops than it may hold. The render
// command counts them before it builds them and knows what made them many: copies whose
// colours differ (tiled), or stops spread wider than one tile (every copy a list of its
// own). The renderer counts again what it was given and can only ask for fewer.
inline constexpr std::string_view kFewerGradientStops = "use fewer gradient stops or copies";
inline constexpr std::string_view kFewerTiledGradientStops =
    "use fewer stops or copies, a lower \"Gradient Repeat\", or repeater \"Hue Shift\" 0 and \"Opacity %\" 100";
inline constexpr std::string_view kFewerListedGradientStops =
    "use fewer stops or copies, a lower \"Gradient Repeat\", or stop positions from 0 to 1";

// More gradient stops than a frame's buffers may hold, and `advice`, one of the above.
std::string gradient_stops_message(uint64_t stops, uint64_t limit, std::string_view advice = kFewerGradientStops);

// The process cannot map the memory the frame is about to allocate through WebGPU: refused by its
// address-space cap, where that leaves less than `bytes`, with the limit to raise; else by the
// machine's memory.
std::string not_enough_memory_message(uint64_t bytes, const std::optional<AddressSpaceCap>& cap = std::nullopt);

// The device could not make the frame's buffers or textures.
std::string gpu_out_of_memory_message();

// A frame that could not get the memory it needs on the CPU. Fixed words, which a handler of
// the failure gives without allocating.
inline constexpr std::string_view kOutOfMemoryMessage =
    "there was not enough memory to draw this frame; draw fewer or shorter paths, fewer repeater copies or a smaller "
    "frame";
std::string out_of_memory_message();

// The read-back map answered with a failure: its status and the WebGPU implementation's text,
// which is left out where the whole would not fit (the log keeps it).
std::string map_failed_message(std::string_view status_name, std::string_view text);

// The device was lost while the frame was drawn; it is rebuilt for the next one.
std::string device_lost_message();
// The device was lost and could not be rebuilt.
std::string device_not_rebuilt_message();
// The device's limits could not be read.
std::string limits_unreadable_message();

// The device was still drawing at the read-back's wait limit.
std::string read_back_too_long_message();

}  // namespace renderer
