// Progress lines of a render: which frame, the how-manieth of how many, the time since the
// start and, in a range, the time the rest will take. A frame is named by its number, as
// its file is.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace render_tool {

class Progress {
public:
    using Clock = std::chrono::steady_clock;

    Progress(std::ostream& out, int64_t total, bool quiet, Clock::time_point start = Clock::now())
        : out_(out), total_(total), quiet_(quiet), start_(start) {}

    // "frame 14 (3 of 24, t = 0.583 s), 2 done, elapsed 1.2 s, about 13 s left"; without a
    // frame number (a render at a time) "t = 0.5 s (1 of 1), elapsed 0 s". `index` counts
    // from 0; the frames done and the time left are said from the second frame on.
    void starting(std::optional<int64_t> frame, int64_t index, double seconds, Clock::time_point now = Clock::now());

    double elapsed(Clock::time_point now = Clock::now()) const {
        return std::chrono::duration<double>(now - start_).count();
    }

private:
    std::ostream& out_;
    int64_t total_;
    bool quiet_;
    Clock::time_point start_;
};

// A time left, in whole seconds: "13 s", "3 min 20 s", "2 h 5 min".
std::string format_duration(double seconds);

// Seconds with at most three decimals, trailing zeros dropped ("0.5", "12", "0.083"); from a
// billion seconds on in four digits ("1e+300").
std::string format_seconds(double seconds);

}  // namespace render_tool
