// The pixels of a world as an OpenEXR file: red, green, blue and alpha channels of half or
// full floats, colour premultiplied by alpha as OpenEXR files hold it. A 32-bit world keeps
// what a PNG cannot: values above 1 and the float's precision. 8- and 16-bit worlds are
// written on the same scale (255 and 32768 are 1).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host_effect.h"

namespace render_tool {

enum class ExrChannels { Half, Float };

// Told the number of rows written so far, now and then during a write.
using RowsWritten = std::function<void(uint32_t rows)>;

// Writes the world as a scan-line file into `file`, which stays open with everything
// flushed to the system. False, with `error` saying why (the system's reason for a failed
// write), on failure.
bool write_world_exr(std::FILE* file, const PF_LayerDef& world, ExrChannels channels, const RowsWritten& rows_written,
                     std::string& error);

struct ExrImage {
    uint32_t width = 0;
    uint32_t height = 0;
    ExrChannels channels = ExrChannels::Float;  // of the red channel
    std::vector<float> rgba;                    // row after row, as stored (premultiplied)
};

// Reads the R, G, B and A channels of an OpenEXR file (missing ones read as 0, alpha as 1).
std::optional<ExrImage> read_exr(const std::string& path, std::string& error);

}  // namespace render_tool
