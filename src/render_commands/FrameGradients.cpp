#include "FrameGradients.hpp"

#include "TiledCopyGradients.hpp"

namespace {

std::string too_many_stops(uint64_t needed, uint64_t budget, const char* advice) {
    return "the gradient needs " + std::to_string(needed) + " stops on the GPU, over the limit of " +
           std::to_string(budget) + "; " + advice;
}

}  // namespace

FrameGradients build_frame_gradients(const GradientPeriod& period, double master_opacity_percent,
                                     const CopyGradientSettings& settings, bool cycle_per_copy,
                                     uint64_t stop_budget) {
    FrameGradients frame;
    TiledCopies tiled = tile_copy_gradients(period, master_opacity_percent, settings, cycle_per_copy, stop_budget);
    if (tiled.tileable) {
        // The list's positions grow with the stops and the repeat, its colours with the copies
        // whose colours differ.
        if (tiled.stops > stop_budget) {
            frame.refusal = too_many_stops(tiled.stops, stop_budget,
                                           "use fewer stops, a lower \"Gradient Repeat\", fewer copies, or the "
                                           "repeater's \"Hue Shift\" 0 and \"Opacity %\" 100");
        } else {
            frame.tiled = std::move(tiled.gradients);
        }
        return frame;
    }
    // Stops spread wider than one tile, or out of the GPU's reach: every copy gets its list.
    const uint64_t bound = listed_stop_bound(period, settings);
    if (bound > stop_budget) {
        frame.refusal =
            too_many_stops(bound, stop_budget, "use fewer stops, a lower \"Gradient Repeat\", fewer copies, or "
                                               "stop positions from 0 to 1");
        return frame;
    }
    frame.lists = list_copy_gradients(period, master_opacity_percent, settings, cycle_per_copy);
    return frame;
}
