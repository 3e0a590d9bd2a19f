#include "render_progress.hpp"

#include <cmath>
#include <cstdio>

namespace render_tool {

std::string format_seconds(double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    std::string s = text;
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
    out_ << ", elapsed " << format_seconds(std::round(elapsed(now) * 10.0) / 10.0) << " s" << std::endl;
}

}  // namespace render_tool
