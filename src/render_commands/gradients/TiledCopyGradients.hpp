// Every repeater copy's gradient as a part of one tiled list: a copy's finished gradient is
// the period's tiled, blended stops shifted by its cycle and squeezed by the repeat, of which
// only the few stops at its two ends differ from the list itself. The GPU holds the list's
// positions once, the period's colours once for each way copies colour them, and each copy
// its shift, its run of the list and its end stops, instead of every copy's whole list.
#pragma once

#include <cstdint>

#include "CopyGradients.hpp"
#include "GradientFinish.hpp"
#include "records.hpp"

// The copies' gradients as parts of one tiled list, or why there are none: the period may
// not tile into one sorted list that the GPU can place exactly (stops spread wider than one
// tile, positions or settings out of its reach), or the gradients need more GPU stops than
// `stop_budget`, counted before any of them is built.
struct TiledCopies {
    renderer::TiledGradients gradients;
    bool tileable = false;
    uint64_t stops = 0;
};

// Copy j's gradient holds the stops of list_copy_gradients' gradient j: the same float
// positions and colours. With `cycle_per_copy`, copies after the first are
// shifted by their own cycle; "Master Opacity" (percent) scales every alpha.
TiledCopies tile_copy_gradients(const GradientPeriod& period, double master_opacity_percent,
                                const CopyGradientSettings& settings, bool cycle_per_copy, uint64_t stop_budget);
