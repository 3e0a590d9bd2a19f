// The wait for a frame's read-back: a slow frame is waited for, a wait that ends without the
// answer is retried and logged, and the device drawing past the limit is given up.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "frame_messages.hpp"
#include "platform.hpp"
#include "read_back_wait.hpp"
#include "test_env.hpp"

namespace renderer {
namespace {

// Answers the waits from a script; past its end, every wait answers `rest`.
struct ScriptedWaits {
    std::vector<WaitOutcome> script;
    WaitOutcome rest;
    size_t calls = 0;
    WaitOutcome operator()() {
        const size_t i = calls++;
        return i < script.size() ? script[i] : rest;
    }
};

constexpr WaitOutcome T = WaitOutcome::TimedOut, E = WaitOutcome::Ended, A = WaitOutcome::Arrived;
constexpr size_t kWaitsToLimit = READ_BACK_WAIT_LIMIT_NS / READ_BACK_WAIT_NS;

TEST(ReadBackWait, OutcomesOfScriptedWaits) {
    static_assert(kWaitsToLimit >= 10);
    struct Case {
        const char* name;
        std::vector<WaitOutcome> script;
        WaitOutcome rest;
        ReadBackWait result;
        size_t waits;
        size_t retry_lines;
    };
    const Case cases[] = {
        {"at once", {}, A, ReadBackWait::Arrived, 1, 0},
        // A frame that keeps the device busy for eleven waits is not a failure, and no
        // retry is logged for it.
        {"slow frame", {T, T, T, T, T, T, T, T, T, T, T}, A, ReadBackWait::Arrived, 12, 0},
        {"slow frame past eleven waits", std::vector<WaitOutcome>(kWaitsToLimit - 1, T), A, ReadBackWait::Arrived,
         kWaitsToLimit, 0},
        {"ended twice", {E, E}, A, ReadBackWait::Arrived, 3, 2},
        {"never called", {}, E, ReadBackWait::NeverCalled, 11, 10},
        {"still drawing at the limit", {}, T, ReadBackWait::TooLong, kWaitsToLimit, 0},
        {"busy, then idle without the answer", {T, T, T}, E, ReadBackWait::NeverCalled, 14, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedTempHome home;
        ScriptedWaits waits{c.script, c.rest};
        const ReadBackWait result = wait_for_read_back(std::ref(waits), [] { return false; }, "frame: ");
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(waits.calls, c.waits);
        const std::string log = read_error_log();
        EXPECT_EQ(count_of(log, "frame: device.poll() failed to invoke out_buffer.mapAsync() callback, retrying ("),
                  c.retry_lines)
            << log;
        if (c.retry_lines == 10) {
            EXPECT_NE(log.find("retrying (1/10)"), std::string::npos);
            EXPECT_NE(log.find("retrying (10/10)"), std::string::npos);
        }
    }
}

// A device lost while the frame is drawn ends the wait at once.
TEST(ReadBackWait, ADeviceLostEndsTheWait) {
    ScopedTempHome home;
    ScriptedWaits waits{{}, T};
    bool lost = false;
    const ReadBackWait result = wait_for_read_back(
        [&] {
            if (waits.calls == 3) lost = true;
            return waits();
        },
        [&] { return lost; }, "frame: ");
    EXPECT_EQ(result, ReadBackWait::DeviceLost);
    EXPECT_EQ(waits.calls, 4u);
}

TEST(ReadBackWait, TooLongMessageSaysWhatToChange) {
    EXPECT_EQ(read_back_too_long_message(),
              "the GPU was still drawing this frame after 300 seconds and it was given up; make the frame smaller, "
              "or draw fewer, narrower or shorter strokes");
}

}  // namespace
}  // namespace renderer
