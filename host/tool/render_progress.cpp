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

void Progress::starting(int64_t index, double seconds, Clock::time_point now) {
    if (quiet_) return;
    out_ << "frame " << index + 1 << " of " << total_ << " (t = " << format_seconds(seconds) << " s), elapsed "
         << format_seconds(std::round(elapsed(now) * 10.0) / 10.0) << " s" << std::endl;
}

}  // namespace render_tool
