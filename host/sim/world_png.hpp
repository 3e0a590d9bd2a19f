// The pixels of a world as a PNG image: 8-bit worlds as 8-bit images, 16-bit (0..32768)
// and 32-bit float worlds as 16-bit images.
#pragma once

#include "host_effect.h"
#include "png_file.hpp"

namespace sim {

// Straight alpha is kept as it is: the effect's output is not premultiplied. Float
// channels are clamped to 0..1 (NaN reads as 0).
RgbaImage image_of_world(const PF_LayerDef& world);

}  // namespace sim
