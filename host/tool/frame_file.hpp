// A rendered frame written to its file: PNG or OpenEXR by the file's name, through a
// temporary file renamed into place once it is whole.
#pragma once

#include <string>

#include "host_effect.h"
#include "output_path.hpp"
#include "world_exr.hpp"

namespace render_tool {

struct FrameFileFormat {
    FileType type = FileType::Png;
    ExrChannels exr_channels = ExrChannels::Float;
};

// PNG: 8-bit files for 8-bit worlds, 16-bit files for 16- and 32-bit ones (float channels
// clamped to 0..1). OpenEXR: any depth, as `write_world_exr` says. False, with `error`
// giving the system's reason, when the file cannot be written; the file at `path`, if
// there was one, is then as it was.
bool write_frame_file(const std::string& path, const FrameFileFormat& format, const PF_LayerDef& world,
                      const RowsWritten& rows_written, std::string& error);

// "8-bit PNG", "16-bit PNG", "half-float OpenEXR", "float OpenEXR".
std::string describe_frame_file(const FrameFileFormat& format, int bit_depth);

}  // namespace render_tool
