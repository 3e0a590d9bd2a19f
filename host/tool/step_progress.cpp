/*
 * A background thread started by the constructor wakes every `tick` and redraws the active frame's
 * line, while `step()` draws at once when the step changes. Every field but `rows_` is read and
 * written under `mutex_`, so `step()`, `begin_frame()` and `end_frame()` may come from other
 * threads. `rows_` is atomic so that row counts can be added without the lock. A frame runs
 * `begin_frame()`, then steps and rows, then `end_frame()`, which clears any line drawn on a
 * terminal.
 */
#include "step_progress.hpp"

#include <cmath>

#include "render_progress.hpp"

namespace render_tool {

namespace {

// Erases the terminal's current line and returns to its start.
constexpr const char* kClearLine = "\r\033[K";

bool counts_rows(FrameStep step) { return step == FrameStep::ReadBack || step == FrameStep::Encoding; }

}  // namespace

const char* step_name(FrameStep step) {
    switch (step) {
        case FrameStep::PreRender: return "pre-render";
        case FrameStep::Render: return "render command";
        case FrameStep::Drawing: return "geometry and GPU passes";
        case FrameStep::ReadBack: return "read-back";
        case FrameStep::Encoding: return "encoding";
    }
    return "";
}

StepProgress::StepProgress(std::ostream& out, Settings settings) : out_(out), settings_(settings) {
    thread_ = std::thread([this] { run(); });
}

// The line is cleared first; `stopping_` is then set under the lock and the thread woken, so
// `run()` stops without waiting out a tick before the join.
StepProgress::~StepProgress() {
    end_frame();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void StepProgress::begin_frame(const std::string& label, uint32_t rows, Clock::time_point start) {
    std::lock_guard<std::mutex> lock(mutex_);
    active_ = true;
    label_ = label;
    total_rows_ = rows;
    start_ = start;
    step_shown_ = false;
    // With `fresh_` set, the frame's first step is drawn even when it equals the step left in
    // `step_` by the previous frame.
    fresh_ = true;
    last_plain_ = start;
}

void StepProgress::step(FrameStep step) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The read-back starts an iteration for each band of rows: one step all the same.
    if (!active_ || (step == step_ && !fresh_)) return;
    fresh_ = false;
    step_ = step;
    // The previous step's row count must not show under the new step.
    rows_ = 0;
    step_shown_ = false;
    show(Clock::now(), true);
}

void StepProgress::add_row() { rows_.fetch_add(1, std::memory_order_relaxed); }

void StepProgress::set_rows(uint32_t rows) { rows_.store(rows, std::memory_order_relaxed); }

void StepProgress::end_frame() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!drawn_.empty()) out_ << kClearLine << std::flush;
    drawn_.clear();
    active_ = false;
}

FrameWatch StepProgress::watch() {
    return {[this](FrameStep s) { step(s); }, [this] { add_row(); }};
}

void StepProgress::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        wake_.wait_for(lock, settings_.tick);
        if (!stopping_ && active_) show(Clock::now(), false);
    }
}

void StepProgress::show(Clock::time_point now, bool step_changed) {
    // Until the delay has passed nothing is drawn and `step_shown_` stays false, so the first tick
    // after it prints a plain line even though the step has not changed.
    if (now - start_ < settings_.after) return;
    if (settings_.terminal) {
        const std::string text = line(now);
        // On a terminal a line whose text has not changed is not rewritten. Because the time is
        // shown in tenths, the text changes about every 100 ms.
        if (text == drawn_) return;
        out_ << kClearLine << text << std::flush;
        drawn_ = text;
    } else {
        // A step seen when the frame passes the delay counts as new.
        if (!step_changed && step_shown_ && now - last_plain_ < settings_.repeat) return;
        out_ << line(now) << std::endl;
        last_plain_ = now;
    }
    step_shown_ = true;
}

std::string StepProgress::line(Clock::time_point now) const {
    std::string text = label_ + ": " + step_name(step_);
    const uint32_t rows = rows_.load(std::memory_order_relaxed);
    // Rows appear only for read-back and encoding and only once one is counted. The count is
    // capped at `total_rows_`, so a count of 70 in a 64-row frame reads "64 of 64".
    if (counts_rows(step_) && rows > 0)
        text += " " + std::to_string(std::min(rows, total_rows_)) + " of " + std::to_string(total_rows_) + " rows";
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // Flooring to tenths passes 2.37 s on as 2.3, not 2.4.
    return text + ", " + format_seconds(std::floor(seconds * 10.0) / 10.0) + " s";
}

}  // namespace render_tool
