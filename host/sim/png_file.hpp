// PNG files through libpng: RGBA images of 8 or 16 bits per channel, written and read back.
#pragma once

#include <cstdint>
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

// Writes `image` as an RGBA PNG of its bit depth. False, with `error` saying why, when the
// image is inconsistent or the file cannot be written.
bool write_png(const std::string& path, const RgbaImage& image, std::string& error);

// Reads any PNG as RGBA at its own depth (8 or 16 bits per channel; smaller depths,
// palettes and greys are expanded). Empty, with `error` saying why, on failure.
std::optional<RgbaImage> read_png(const std::string& path, std::string& error);

}  // namespace sim
