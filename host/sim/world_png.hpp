// The pixels of a world as a PNG image: 8-bit worlds as 8-bit images, 16-bit (0..32768)
// and 32-bit float worlds as 16-bit images.
#pragma once

#include "host_effect.h"
#include "png_file.hpp"

namespace sim {

// Straight alpha is kept as it is: the effect's output is not premultiplied. Float
// channels are clamped to 0..1 (NaN reads as 0).
RgbaImage image_of_world(const PF_LayerDef& world);

// The PNG depth a world is written at: 8 for 8-bit worlds, else 16.
int png_depth_of_world(const PF_LayerDef& world);

// Row `y` of the world in PNG order and range, as `image_of_world` holds it: width x 4
// samples.
void png_row_of_world(const PF_LayerDef& world, uint32_t y, uint16_t* samples);

}  // namespace sim
