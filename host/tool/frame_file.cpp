/*
 * Writes a rendered world to a PNG or OpenEXR file through a ReplacingFile, which is committed
 * only after the whole image has been written, and names that format for messages. For PNG,
 * write_png_of_world builds the layout from the world's size and depth and feeds the writer one
 * row at a time, passing progress on to the caller's callback.
 */
#include "frame_file.hpp"

#include "png_file.hpp"
#include "replacing_file.hpp"
#include "world_png.hpp"

namespace render_tool {

namespace {

// How often the PNG writer reports its rows: often enough for a progress line, rarely
// enough to cost nothing.
constexpr uint32_t kRowsPerReport = 64;

bool write_png_of_world(std::FILE* file, const PF_LayerDef& world, const RowsWritten& rows_written,
                        std::string& error) {
    // A negative width or height becomes 0 before the cast, so it cannot wrap to a huge unsigned
    // size.
    const sim::PngLayout layout{static_cast<uint32_t>(world.width > 0 ? world.width : 0),
                                static_cast<uint32_t>(world.height > 0 ? world.height : 0),
                                sim::png_depth_of_world(world)};
    const auto rows = [&](uint32_t y, uint16_t* samples) {
        sim::png_row_of_world(world, y, samples);
        // Reports a count of finished rows, every 64 rows and at the last one: a 100-row world
        // reports 1, 65 and 100.
        if (rows_written && (y % kRowsPerReport == 0 || y + 1 == layout.height)) rows_written(y + 1);
    };
    return sim::write_png(file, layout, rows, error);
}

}  // namespace

bool write_frame_file(const std::string& path, const FrameFileFormat& format, const PF_LayerDef& world,
                      const RowsWritten& rows_written, std::string& error) {
    // Writes happen in the temporary beside the target, so a failure before commit leaves the
    // target file as it was.
    ReplacingFile file(path);
    if (!file.ok()) {
        error = file.error();
        return false;
    }
    const bool written = format.type == FileType::Exr
                             ? write_world_exr(file.file(), world, format.exr_channels, rows_written, error)
                             : write_png_of_world(file.file(), world, rows_written, error);
    if (!written) return false;
    if (!file.commit()) {
        error = file.error();
        return false;
    }
    return true;
}

std::string describe_frame_file(const FrameFileFormat& format, int bit_depth) {
    if (format.type == FileType::Exr)
        return format.exr_channels == ExrChannels::Half ? "half-float OpenEXR" : "float OpenEXR";
    // Any depth but 8 is described as 16-bit, since 16- and 32-bit worlds are both written as
    // 16-bit PNGs.
    return bit_depth == 8 ? "8-bit PNG" : "16-bit PNG";
}

}  // namespace render_tool
