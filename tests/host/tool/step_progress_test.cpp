#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "step_progress.hpp"

namespace {

using render_tool::FrameStep;
using render_tool::StepProgress;
using namespace std::chrono_literals;

// A stream the progress thread writes into while the test reads it. A write may overflow
// within itself: the lock is taken again then.
class SharedText : public std::stringbuf {
public:
    std::string text() {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        return str();
    }

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        return std::stringbuf::xsputn(s, n);
    }
    int_type overflow(int_type c) override {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        return std::stringbuf::overflow(c);
    }

private:
    std::recursive_mutex mutex_;
};

StepProgress::Settings settings(bool terminal, StepProgress::Clock::duration after) {
    StepProgress::Settings s;
    s.terminal = terminal;
    s.after = after;
    s.tick = 1ms;
    return s;
}

const FrameStep kAllSteps[] = {FrameStep::PreRender, FrameStep::Render, FrameStep::Drawing, FrameStep::ReadBack,
                               FrameStep::Encoding};

// Off a terminal: a line for each step as it begins (the read-back's bands are one step).
TEST(StepProgress, PlainLinesNameEachStepOnce) {
    SharedText text;
    std::ostream out(&text);
    {
        StepProgress progress(out, settings(false, 0s));
        progress.begin_frame("frame 7", 100, StepProgress::Clock::now());
        for (FrameStep step : kAllSteps) {
            progress.step(step);
            if (step == FrameStep::ReadBack) progress.step(FrameStep::ReadBack);
        }
        progress.end_frame();
    }
    const std::regex expected(
        "frame 7: pre-render, [0-9.]+ s\n"
        "frame 7: render command, [0-9.]+ s\n"
        "frame 7: geometry and GPU passes, [0-9.]+ s\n"
        "frame 7: read-back, [0-9.]+ s\n"
        "frame 7: encoding, [0-9.]+ s\n");
    EXPECT_TRUE(std::regex_match(text.text(), expected)) << text.text();
}

// A frame shorter than the delay shows nothing; one that runs past it shows the step it is
// in then, with the time since the frame began.
TEST(StepProgress, OnlyAFrameThatRunsPastTheDelayShowsItsSteps) {
    SharedText quick_text;
    std::ostream quick_out(&quick_text);
    {
        StepProgress quick(quick_out, settings(false, 1h));
        quick.begin_frame("frame 1", 10, StepProgress::Clock::now());
        for (FrameStep step : kAllSteps) quick.step(step);
        quick.end_frame();
    }
    EXPECT_EQ(quick_text.text(), "");

    SharedText long_text;
    std::ostream long_out(&long_text);
    {
        StepProgress slow(long_out, settings(false, 2s));
        slow.begin_frame("frame 2", 10, StepProgress::Clock::now() - 3s);
        slow.step(FrameStep::Drawing);
        slow.end_frame();
    }
    EXPECT_TRUE(std::regex_match(long_text.text(), std::regex("frame 2: geometry and GPU passes, 3(\\.[0-9])? s\n")))
        << long_text.text();
}

// On a terminal: the line is rewritten in place, shows the rows done of a counted step, and
// is cleared when the frame's steps end.
TEST(StepProgress, ATerminalLineIsRewrittenInPlaceAndCleared) {
    SharedText text;
    std::ostream out(&text);
    StepProgress progress(out, settings(true, 0s));
    progress.begin_frame("frame 3", 480, StepProgress::Clock::now());
    progress.step(FrameStep::Drawing);
    progress.step(FrameStep::ReadBack);
    for (int i = 0; i < 120; ++i) progress.add_row();
    const std::string rows = "\r\033[Kframe 3: read-back 120 of 480 rows, ";
    for (int wait = 0; wait < 500 && text.text().find(rows) == std::string::npos; ++wait) std::this_thread::sleep_for(10ms);
    progress.end_frame();
    const std::string shown = text.text();
    EXPECT_NE(shown.find("\r\033[Kframe 3: geometry and GPU passes, "), std::string::npos) << shown;
    EXPECT_NE(shown.find(rows), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\n'), std::string::npos) << shown;
    EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K");
}

}  // namespace
