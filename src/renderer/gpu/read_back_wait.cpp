/*
 * Repeats single waits until the callback arrives, the device is lost, timed-out waits add up to
 * the limit, or failed waits use up their retries; timeouts and failures are counted apart.
 */
#include "read_back_wait.hpp"

#include <chrono>
#include <thread>

#include "log_sink.hpp"

namespace renderer {

ReadBackWait wait_for_read_back(const std::function<WaitOutcome()>& wait, const std::function<bool()>& device_lost,
                                const std::string& prefix) {
    int retries = 0;
    uint64_t waited_ns = 0;
    for (;;) {
        const WaitOutcome outcome = wait();
        if (outcome == WaitOutcome::Arrived) return ReadBackWait::Arrived;
        if (device_lost()) return ReadBackWait::DeviceLost;
        // The device is still drawing: a slow frame, not a failure, until the limit.
        if (outcome == WaitOutcome::TimedOut) {
            waited_ns += READ_BACK_WAIT_NS;
            // With 5 s waits, the 60th timeout reaches 300 s.
            if (waited_ns >= READ_BACK_WAIT_LIMIT_NS) return ReadBackWait::TooLong;
            continue;
        }
        // Sleeps total 550 ms; the eleventh failure returns NeverCalled.
        if (retries == READ_BACK_RETRIES) return ReadBackWait::NeverCalled;
        ++retries;
        log_error(prefix + "device.poll() failed to invoke out_buffer.mapAsync() callback, retrying (" +
                  std::to_string(retries) + "/" + std::to_string(READ_BACK_RETRIES) + ")");
        std::this_thread::sleep_for(std::chrono::milliseconds(10 * retries));
    }
}

}  // namespace renderer
