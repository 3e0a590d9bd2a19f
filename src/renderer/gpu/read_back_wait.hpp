// The wait for a frame's read-back: how long it lasts, how often a wait that ended without
// the answer is tried again, and how it ended.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "wgpu_context.hpp"

namespace renderer {

// One wait for the read-back lasts at most this long; while the device is still drawing the
// frame it is waited for again, up to READ_BACK_WAIT_LIMIT_NS in all. A frame within the
// frame's budgets takes a few seconds to some tens of seconds on a CPU rasteriser.
inline constexpr uint64_t READ_BACK_WAIT_NS = 5'000'000'000ull;
inline constexpr uint64_t READ_BACK_WAIT_LIMIT_NS = 300'000'000'000ull;
// Waits that end without the answer (the device idle, the callback not run) are retried this
// many times, each logged, sleeping j × 10 ms before retry j.
inline constexpr int READ_BACK_RETRIES = 10;

// How the wait for the read-back ended.
enum class ReadBackWait {
    Arrived,      // the map callback ran
    NeverCalled,  // every retry ended without it
    TooLong,      // the device was still drawing after READ_BACK_WAIT_LIMIT_NS
    DeviceLost,   // `device_lost` said so between waits
};
// Calls `wait` (one wait of READ_BACK_WAIT_NS) until the answer arrives: a wait whose time
// ran out is only a slow frame and is waited again (up to the limit), a wait that ended
// without the answer is retried and logged with `prefix`.
ReadBackWait wait_for_read_back(const std::function<WaitOutcome()>& wait, const std::function<bool()>& device_lost,
                                const std::string& prefix);

}  // namespace renderer
