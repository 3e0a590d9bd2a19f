// The steps of a long frame shown while it renders. Once a frame has run for a while, the
// step it is in (as the host sees it), the rows done where the host counts them and the
// time since the frame began: on a terminal one line rewritten in place, elsewhere a plain
// line for each step, repeated now and then while a step lasts.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "render_frame.hpp"

namespace render_tool {

class StepProgress {
public:
    using Clock = std::chrono::steady_clock;

    struct Settings {
        bool terminal = false;
        // A frame shorter than this shows nothing.
        Clock::duration after = std::chrono::seconds(2);
        // How often the line is brought up to date.
        Clock::duration tick = std::chrono::milliseconds(200);
        // How often a plain line is repeated while its step lasts.
        Clock::duration repeat = std::chrono::seconds(30);
    };

    StepProgress(std::ostream& out, Settings settings);
    ~StepProgress();
    StepProgress(const StepProgress&) = delete;
    StepProgress& operator=(const StepProgress&) = delete;

    // The steps of the frame named `label` ("frame 14"), which began at `start` and whose
    // output has `rows` rows, are shown from now on.
    void begin_frame(const std::string& label, uint32_t rows, Clock::time_point start);
    // From any thread.
    void step(FrameStep step);
    void add_row();
    void set_rows(uint32_t rows);
    // Nothing more is shown of the frame; its line on a terminal is cleared.
    void end_frame();

    // What tells this the steps of a render.
    FrameWatch watch();

private:
    void run();
    // Draws the frame's line when it is due; the caller holds `mutex_`.
    void show(Clock::time_point now, bool step_changed);
    std::string line(Clock::time_point now) const;

    std::ostream& out_;
    const Settings settings_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool active_ = false;
    std::string label_;
    uint32_t total_rows_ = 0;
    Clock::time_point start_;
    FrameStep step_ = FrameStep::PreRender;
    std::atomic<uint32_t> rows_{0};
    bool step_shown_ = false;
    bool fresh_ = true;  // no step of this frame yet
    Clock::time_point last_plain_;
    std::string drawn_;  // the line now on the terminal
    std::thread thread_;
};

// "pre-render", "render command", "geometry and GPU passes", "read-back", "encoding".
const char* step_name(FrameStep step);

}  // namespace render_tool
