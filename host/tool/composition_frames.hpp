// The frames and times a composition can be rendered at: a range of frames must lie inside
// it, and a time must be one the host's clock can say at the composition's time scale.
#pragma once

#include <cstdint>
#include <string>

#include "render_options.hpp"

namespace render_tool {

// The last frame whose time, frame / rate, lies before `duration`; -1 when none does (a
// composition of no length).
int64_t last_frame(double duration, double rate);

// Why the frames of `range` cannot all be rendered from a composition of `duration` seconds
// at `rate` frames a second: it runs past the composition's last frame (which it names), or
// the composition has none. Empty when every frame of the range lies inside it.
std::string range_problem(const FrameRange& range, double duration, double rate);

// Why comp time `seconds` cannot be rendered, said after the time: the host hands a time
// out as a 32-bit count of `time_scale` units a second, which does not reach it. Empty
// when it does.
std::string time_problem(double seconds, uint32_t time_scale);

}  // namespace render_tool
