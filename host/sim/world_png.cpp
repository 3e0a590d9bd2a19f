/*
 * Turns a world's pixels into PNG samples. Each row is read pixel by pixel, its channels are moved
 * from alpha-first to alpha-last order, and each value is scaled to the depth png_depth_of_world
 * picks. 8-bit values pass through unchanged. image_of_world sizes a buffer of width x height x 4
 * samples and fills it row by row through png_row_of_world.
 */
#include "world_png.hpp"

#include <cmath>
#include <cstring>

namespace sim {

namespace {

uint16_t from_16(uint16_t v) {
    // The host's 16-bit range ends at 32768, PNG's at 65535.
    const uint32_t clamped = v > PF_MAX_CHAN16 ? PF_MAX_CHAN16 : v;
    // Rounds to the nearest value: 16384 gives (16384 * 65535 + 16384) / 32768 = 32768. Values
    // above 32768 are first held at 32768, so they give 65535. The product fits in 32 bits.
    return static_cast<uint16_t>((clamped * 65535u + PF_MAX_CHAN16 / 2) / PF_MAX_CHAN16);
}

uint16_t from_float(float v) {
    // Written as !(v > 0), so NaN, which fails every comparison, gives 0 along with zero and
    // negative values.
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 65535;
    return static_cast<uint16_t>(std::lround(double(v) * 65535.0));
}

}  // namespace

int png_depth_of_world(const PF_LayerDef& world) { return world.bit_depth == 8 ? 8 : 16; }

void png_row_of_world(const PF_LayerDef& world, uint32_t y, uint16_t* out) {
    // A negative width reads as 0, so the loop runs no times.
    const auto width = static_cast<uint32_t>(world.width > 0 ? world.width : 0);
    const auto* row = static_cast<const unsigned char*>(world.data) + size_t{y} * world.rowbytes;
    // The world's alpha, red, green, blue become the PNG's red, green, blue, alpha.
    constexpr int kFromArgb[4] = {1, 2, 3, 0};
    for (uint32_t x = 0; x < width; ++x) {
        for (int c = 0; c < 4; ++c) {
            const int source = kFromArgb[c];
            uint16_t value = 0;
            if (world.bit_depth == 8) {
                value = row[size_t{x} * 4 + source];
            } else if (world.bit_depth == 16) {
                uint16_t v;
                std::memcpy(&v, row + size_t{x} * 8 + 2 * source, 2);
                value = from_16(v);
            } else {
                float v;
                std::memcpy(&v, row + size_t{x} * 16 + 4 * source, 4);
                value = from_float(v);
            }
            out[size_t{x} * 4 + c] = value;
        }
    }
}

RgbaImage image_of_world(const PF_LayerDef& world) {
    RgbaImage image;
    image.width = static_cast<uint32_t>(world.width > 0 ? world.width : 0);
    image.height = static_cast<uint32_t>(world.height > 0 ? world.height : 0);
    image.bit_depth = png_depth_of_world(world);
    // A world with no width or no height gives an empty sample buffer, and the row loop below does
    // not run.
    image.samples.assign(size_t{image.width} * image.height * 4, 0);
    for (uint32_t y = 0; y < image.height; ++y)
        png_row_of_world(world, y, image.samples.data() + size_t{y} * image.width * 4);
    return image;
}

}  // namespace sim
