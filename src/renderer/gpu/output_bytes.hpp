// The bytes of an output pixel and of a read-back buffer's row, which the frame's buffers,
// its read-back and the render command's output all reckon with.
#pragma once

#include <cstdint>

#include "wgpu_context.hpp"

namespace renderer {

// Bytes of one output pixel: 4, 8 or 16 for the format index of the bit depth.
constexpr uint64_t output_pixel_bytes(int bit_depth) { return uint64_t{4} << format_index_of(bit_depth); }

// Bytes between rows of the read-back buffer: the image row rounded up to 256.
constexpr uint64_t read_back_row_stride(int bit_depth, int64_t width) {
    const uint64_t row = output_pixel_bytes(bit_depth) * static_cast<uint64_t>(width);
    return (row + 255) / 256 * 256;
}

}  // namespace renderer
