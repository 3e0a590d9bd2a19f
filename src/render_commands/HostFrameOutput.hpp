// The host's output world, fill callback and iterate suite, adapted to the renderer's frame
// output, which knows no host.
#pragma once

#include <cstdint>

#include "frame_output.hpp"
#include "host_effect.h"

// A view of `world` whose clear fills it with transparent black through the host's fill
// callback and whose row jobs run through the host's iterate suite. `in_data`, `out_data` and
// `world` must outlive the view.
renderer::FrameOutput host_frame_output(PF_InData* in_data, PF_OutData* out_data, PF_LayerDef& world);

// Runs `row` once for each of `count` items through the host's iterate suite, on the host's
// worker threads, and returns the iteration's result. When the suite cannot be acquired it
// sets the display-error flag and the host's return message and throws the integer 13.
PF_Err iterate(PF_InData* in_data, PF_OutData* out_data, int32_t count, const renderer::RowJob& row);
