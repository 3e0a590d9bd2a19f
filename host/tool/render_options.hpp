// The command line of the render tool, read with CLI11.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace render_tool {

struct FrameRange {
    int64_t first = 0;
    int64_t last = 0;  // inclusive
};

struct Options {
    std::string composition;  // the composition file
    std::string output;       // .png or .exr path; for a range, a pattern the frame number goes into
    std::string module;       // the plug-in module; empty: the default next to the tool
    std::string input;        // PNG of the effect layer's own pixels; empty: transparent
    std::optional<double> time;       // seconds
    std::optional<int64_t> frame;     // frame number at the composition's frame rate
    std::optional<FrameRange> frames;
    std::optional<int> bit_depth;     // 8, 16 or 32; empty: 8
    bool exr_half = false;            // OpenEXR channels of half floats rather than floats
    bool exr_type_given = false;      // --exr-type was given (it suits only an .exr output)
    bool quiet = false;
    bool help = false;
    bool list_params = false;  // print the parameter reference instead of rendering
};

struct ParsedOptions {
    std::optional<Options> options;  // empty on a usage error
    std::string error;
};

// The arguments after the program's name. A usage error leaves `options` empty and says
// what is wrong in `error`.
ParsedOptions parse_options(const std::vector<std::string>& arguments);

// The help text: the usage line and every option with what it does.
std::string usage(const std::string& program);

// The one line that follows a usage error: the usage, and where the options are told.
std::string usage_line(const std::string& program);

// The file of one frame of a range: a run of '#' in the pattern's file name becomes the
// frame number padded to the run's length; without one, "_" and the number padded to four
// digits go before the extension ("out.png" gives "out_0012.png"). Where the range's last
// frame, `last_frame`, has more digits, every number is padded to its digits, so that the
// files of one range sort in their order ("out_00012.png" in a range to 10000); the names
// of shorter ranges stay as they were.
std::string numbered_path(const std::string& pattern, int64_t frame, int64_t last_frame = 0);

}  // namespace render_tool
