// A frame's output as the renderer sees it: pixels the caller owns, and the caller's ways of
// clearing them and of running the row copy on its threads. The effect core adapts the host's
// output world, fill callback and iterate suite to it, so the renderer knows no host.
#pragma once

#include <cstdint>
#include <functional>

#include "records.hpp"

namespace renderer {

// Runs `row`(i) once for each i in [0, count), in any order and on any threads; returns the
// first result that is not kErrNone, or kErrNone. May throw what the caller's threads throw.
using RowJob = std::function<Err(int32_t row)>;
using ParallelRows = std::function<Err(int32_t count, const RowJob& row)>;

struct FrameOutput {
    void* data = nullptr;  // the top row's first pixel
    int64_t rowbytes = 0;  // from one row to the next
    int32_t width = 0;
    int32_t height = 0;
    // Where the output's top-left pixel lies in the layer's coordinates.
    int32_t origin_x = 0;
    int32_t origin_y = 0;
    // Clears every pixel to transparent black.
    std::function<Err()> clear;
    ParallelRows for_each_row;
};

}  // namespace renderer
