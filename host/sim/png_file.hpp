// PNG files through libpng: RGBA images of 8 or 16 bits per channel, written and read back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// Straight (not premultiplied) red, green, blue, alpha samples, row after row; each sample
// 0..255 for 8 bits or 0..65535 for 16 bits.
struct RgbaImage {
    uint32_t width = 0;
    uint32_t height = 0;
    int bit_depth = 8;
    std::vector<uint16_t> samples;

    uint16_t at(uint32_t x, uint32_t y, int channel) const {
        return samples[(size_t{y} * width + x) * 4 + static_cast<size_t>(channel)];
    }
    uint16_t max_sample() const { return bit_depth == 16 ? 65535 : 255; }
};

// Writes `image` as an RGBA PNG of its bit depth. False, with `error` saying why (the
// system's reason for a failed open or write), when the image is inconsistent or the file
// cannot be written.
bool write_png(const std::string& path, const RgbaImage& image, std::string& error);

// Fills `samples` (width x 4 values, red, green, blue, alpha) with row `y`; rows are asked
// for in order, each once.
using PngRowSource = std::function<void(uint32_t y, uint16_t* samples)>;

struct PngLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    int bit_depth = 8;  // 8 or 16
};

// Writes an RGBA PNG row by row into `file`, which stays open; everything is flushed to the
// system before a true return. No whole image is held: a frame far larger than memory
// would allow twice is written from its world directly.
bool write_png(std::FILE* file, const PngLayout& layout, const PngRowSource& row, std::string& error);

// Reads any PNG as RGBA at its own depth (8 or 16 bits per channel; smaller depths,
// palettes and greys are expanded). Empty, with `error` saying why, on failure.
std::optional<RgbaImage> read_png(const std::string& path, std::string& error);

}  // namespace sim
