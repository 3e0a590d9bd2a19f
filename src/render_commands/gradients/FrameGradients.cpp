#include "FrameGradients.hpp"

#include "TiledCopyGradients.hpp"
#include "frame_messages.hpp"

FrameGradients build_frame_gradients(const GradientPeriod& period, double master_opacity_percent,
                                     const CopyGradientSettings& settings, bool cycle_per_copy,
                                     uint64_t stop_budget) {
    FrameGradients frame;
    TiledCopies tiled = tile_copy_gradients(period, master_opacity_percent, settings, cycle_per_copy, stop_budget);
    if (tiled.tileable) {
        // The list's positions grow with the stops and the repeat, its colours with the copies
        // whose colours differ.
        if (tiled.stops > stop_budget) {
            frame.refusal =
                renderer::gradient_stops_message(tiled.stops, stop_budget, renderer::kFewerTiledGradientStops);
        } else {
            frame.tiled = std::move(tiled.gradients);
        }
        return frame;
    }
    // Stops spread wider than one tile, or out of the GPU's reach: every copy gets its list.
    const uint64_t bound = listed_stop_bound(period, settings);
    if (bound > stop_budget) {
        frame.refusal = renderer::gradient_stops_message(bound, stop_budget, renderer::kFewerListedGradientStops);
        return frame;
    }
    frame.lists = list_copy_gradients(period, master_opacity_percent, settings, cycle_per_copy);
    return frame;
}
