/*
 * Checks render requests against a composition's length and its clock. last_frame finds the last
 * frame index whose time is before the duration. range_problem turns that into a message for a
 * --frames range that runs too far. time_problem checks a time against the largest 32-bit tick
 * count at a time scale.
 */
#include "composition_frames.hpp"

#include <cmath>
#include <limits>

#include "render_progress.hpp"

namespace render_tool {

namespace {

bool inside(int64_t frame, double duration, double rate) { return static_cast<double>(frame) / rate < duration; }

}  // namespace

int64_t last_frame(double duration, double rate) {
    // Written as !(x > 0), so a NaN duration or rate is refused along with zero and negative ones.
    if (!(duration > 0.0) || !(rate > 0.0)) return -1;
    // The product is close; the frame's own time, as the render takes it, decides.
    auto last = static_cast<int64_t>(std::ceil(duration * rate)) - 1;
    while (last >= 0 && !inside(last, duration, rate)) --last;
    while (inside(last + 1, duration, rate)) ++last;
    return last;
}

std::string range_problem(const FrameRange& range, double duration, double rate) {
    const int64_t last = last_frame(duration, rate);
    const std::string frames = "--frames " + std::to_string(range.first) + "-" + std::to_string(range.last);
    if (last < 0) return frames + ": the composition has no frames (its duration is 0 s)";
    // Only the end of the range is checked here; a range ending at or before the last frame
    // passes.
    if (range.last <= last) return "";
    const std::string ends = "the composition ends after frame " + std::to_string(last) + " (" +
                             format_seconds(duration) + " s at " + format_seconds(rate) + " frames a second)";
    if (range.first > last) return frames + " starts past the composition's end: " + ends;
    // With last frame 59, --frames 50-70 is told that --frames 50-59 renders the frames the
    // composition has.
    return frames + " runs past the composition's end: " + ends + "; --frames " + std::to_string(range.first) +
           "-" + std::to_string(last) + " renders the frames it has";
}

std::string time_problem(double seconds, uint32_t time_scale) {
    // At 30000 units a second the reach is 2147483647 / 30000, about 71582.8 s, in either
    // direction.
    const double reach = static_cast<double>(std::numeric_limits<int32_t>::max()) / time_scale;
    if (std::abs(seconds) <= reach) return "";
    return "beyond the times the composition can give: at its time scale of " + std::to_string(time_scale) +
           " units a second they reach " + format_seconds(reach) + " s";
}

}  // namespace render_tool
