/*
 * Formats the progress line printed before each frame of a render, and the two time formats it
 * uses. `starting` writes the frame's position in the run, its comp time in seconds and the time
 * since `start_`, all measured against the clock value the caller passes. From the second frame
 * on, it adds the frames finished and a time-left estimate. Nothing is written when `quiet_` is
 * set.
 */
#include "render_progress.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace render_tool {

std::string format_seconds(double seconds) {
    char text[64];
    // Past a billion seconds (some 32 years) the thousandths mean nothing: a short form.
    if (!(std::abs(seconds) < 1e9)) {
        std::snprintf(text, sizeof text, "%.4g", seconds);
        return text;
    }
    std::snprintf(text, sizeof text, "%.3f", seconds);
    std::string s = text;
    // Trailing zeros and then a bare point go: "0.500" gives "0.5" and "12.000" gives "12". A tiny
    // negative such as -0.0001 prints "-0.000", which becomes "-0" and is then returned as "0".
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s == "-0" ? "0" : s;
}

void Progress::starting(std::optional<int64_t> frame, int64_t index, double seconds, Clock::time_point now) {
    if (quiet_) return;
    const std::string count = std::to_string(index + 1) + " of " + std::to_string(total_);
    const std::string time = "t = " + format_seconds(seconds) + " s";
    if (frame)
        out_ << "frame " << *frame << " (" << count << ", " << time << ")";
    else
        out_ << time << " (" << count << ")";
    const double spent = elapsed(now);
    if (index > 0) out_ << ", " << index << " done";
    // Rounded to tenths first, so 1.24 s reads "1.2" and not "1.24".
    out_ << ", elapsed " << format_seconds(std::round(spent * 10.0) / 10.0) << " s";
    // The frames done so far foretell the rest.
    if (index > 0) out_ << ", about " << format_duration(spent / static_cast<double>(index) * (total_ - index)) << " left";
    out_ << std::endl;
}

std::string format_duration(double seconds) {
    // A negative estimate is clamped to 0 before rounding: 200 gives "3 min 20 s", and 7500 gives
    // "2 h 5 min".
    const auto whole = static_cast<int64_t>(std::llround(std::max(seconds, 0.0)));
    if (whole < 60) return std::to_string(whole) + " s";
    if (whole < 3600) return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
    return std::to_string(whole / 3600) + " h " + std::to_string(whole / 60 % 60) + " min";
}

}  // namespace render_tool
