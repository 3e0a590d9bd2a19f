#include "GradientFinish.hpp"

#include <algorithm>
#include <cmath>

#include "GradientProcess.hpp"

namespace {

// A stop this close to an end already marks it.
constexpr double kEndTolerance = 1e-10;
// Half the width of the hard step that blending 0 makes (0.0002), with room for rounding.
constexpr double kHardStepHalfWidth = 0.000101;
// Tiling never repeats the gradient more often than "Gradient Repeat" can ask for.
constexpr double kMaxTiles = 1000.0;

bool stop_near(const std::vector<ArbGradientPt>& stops, double position) {
    return std::any_of(stops.begin(), stops.end(),
                       [&](const ArbGradientPt& s) { return std::abs(s.position - position) < kEndTolerance; });
}

// Index of the first stop whose position is above `position`, or the size when none is.
size_t first_above(const std::vector<ArbGradientPt>& stops, double position) {
    size_t i = 0;
    while (i < stops.size() && !(stops[i].position > position)) ++i;
    return i;
}

ArbGradientPt stop_at(double position, const ArbGradientPt& colour_source) {
    ArbGradientPt stop = colour_source;
    stop.position = position;
    return stop;
}

// A hard step centred on an end, whose two stops fall either side of it, would leave the
// end with the half-way mix of its colours; a stop exactly at the end takes the colour of
// the side that lies inside [0, 1].
void close_hard_steps_at_ends(std::vector<ArbGradientPt>& stops) {
    const std::vector<ArbGradientPt> sorted = stops;
    if (!stop_near(sorted, 0.0)) {
        const size_t i = first_above(sorted, 0.0);
        if (i != 0 && i != sorted.size()) {
            const double f = sorted[i - 1].position, g = sorted[i].position;
            if (-f <= kHardStepHalfWidth && g <= kHardStepHalfWidth && std::abs((f + g) / 2.0) < kEndTolerance)
                stops.push_back(stop_at(0.0, sorted[i]));
        }
    }
    if (!stop_near(sorted, 1.0)) {
        const size_t i = first_above(sorted, 1.0);
        if (i != 0 && i != sorted.size()) {
            const double f = sorted[i - 1].position, g = sorted[i].position;
            if (1.0 - f <= kHardStepHalfWidth && g - 1.0 <= kHardStepHalfWidth &&
                std::abs((f + g) / 2.0 - 1.0) < kEndTolerance)
                stops.push_back(stop_at(1.0, sorted[i - 1]));
        }
    }
    sort_gradient(stops);
}

void snap_to_ends(std::vector<ArbGradientPt>& stops) {
    for (ArbGradientPt& stop : stops) {
        if (std::abs(stop.position) < kEndTolerance) stop.position = 0.0;
        if (std::abs(stop.position - 1.0) < kEndTolerance) stop.position = 1.0;
    }
}

}  // namespace

TileReach tile_reach(double cycle, double repeat) {
    const double f = cycle - std::trunc(cycle);
    return {std::min(std::ceil(repeat), kMaxTiles) + std::ceil(std::abs(f)), f};
}

void tile_gradient(std::vector<ArbGradientPt>& stops, double& cycle, double repeat) {
    const TileReach reach = tile_reach(cycle, repeat);
    // Nothing is tiled where the reach is not at least 0 (NaN fails the test as well).
    if (reach.tiles >= 0.0 && !stops.empty()) {
        const auto tiles = static_cast<long>(reach.tiles);
        std::vector<ArbGradientPt> tiled;
        tiled.reserve(stops.size() * static_cast<size_t>(2 * tiles + 1));
        for (long k = -tiles; k <= tiles; ++k)
            for (const ArbGradientPt& stop : stops) tiled.push_back(stop_at(stop.position + double(k), stop));
        stops = std::move(tiled);
    }
    cycle = reach.cycle;
}

void FinalizeGradient(std::vector<ArbGradientPt>& stops, double cycle, double repeat, bool wrap, bool hard,
                      renderer::ColorSpace space, float gamma) {
    for (ArbGradientPt& stop : stops) stop.position += cycle;
    if (repeat != 1.0) {
        const double scale = 1.0 / repeat;
        for (ArbGradientPt& stop : stops) stop.position *= scale;
    }
    sort_gradient(stops);
    if (wrap && hard) close_hard_steps_at_ends(stops);
    interpolate_edge_stops(stops, 0.0, space, gamma);
    interpolate_edge_stops(stops, 1.0, space, gamma);
    // A stop within the tolerance of an end marks it, so no end stop was added for it; one a
    // rounding error outside would be culled below and leave the end unmarked.
    snap_to_ends(stops);
    cull_gradient(stops);
    sort_gradient(stops);
}

GradientPeriod prepare_gradient(std::vector<ArbGradientPt> stops, const GradientSettings& settings) {
    apply_hue_shift_to_gradient(stops, settings.hue_shift);
    sort_gradient(stops);
    if (settings.repeat_mode == kGradientRepeatMirror) {
        interpolate_edge_stops(stops, 0.0, settings.color_space, settings.gamma);
        interpolate_edge_stops(stops, 1.0, settings.color_space, settings.gamma);
        sort_gradient(stops);
        apply_mirror_to_gradient(stops);
    }
    return {std::move(stops), settings};
}

void finish_prepared_gradient(const GradientPeriod& period, std::vector<ArbGradientPt>& stops,
                              GradientCycleData* cycle_data) {
    const GradientSettings& settings = period.settings;
    stops = period.stops;
    double cycle = settings.cycle;
    const double repeat = settings.repeat;
    const bool tiled = repeat_mode_tiles(settings.repeat_mode);
    const bool wrap = settings.repeat_mode == kGradientRepeatWrapCycles;
    if (tiled) tile_gradient(stops, cycle, repeat);
    apply_gradient_blending(stops, settings.blending);
    const bool hard = settings.blending <= 0.0f;
    if (cycle_data) {
        cycle_data->stops = stops;
        cycle_data->cycle = cycle;
        cycle_data->repeat = repeat;
        cycle_data->tiled = tiled;
        cycle_data->wrap = wrap;
        cycle_data->hard_blend = hard;
        cycle_data->color_space = static_cast<int32_t>(settings.color_space);
        cycle_data->gamma = settings.gamma;
    }
    FinalizeGradient(stops, cycle, repeat, wrap, hard, settings.color_space, settings.gamma);
}

void finish_base_gradient(std::vector<ArbGradientPt>& stops, const GradientSettings& settings,
                          GradientCycleData* cycle_data) {
    finish_prepared_gradient(prepare_gradient(std::move(stops), settings), stops, cycle_data);
}
