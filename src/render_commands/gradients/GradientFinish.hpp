// From the user's gradient stops to the gradient a stroke is drawn with: hue shift,
// mirroring, tiling for the repeat modes, blending, and the final shift, scale and close.
#pragma once

#include <cstdint>
#include <vector>

#include "records.hpp"

// "Gradient Repeat Mode" popup values (2 is the separator line).
enum GradientRepeatMode : int32_t {
    kGradientRepeatNone = 1,
    kGradientRepeatWrapCycles = 3,
    kGradientRepeatMirror = 4,
};

// The base gradient before its cycle is applied, kept so that each repeater copy can be
// finished with a cycle of its own.
struct GradientCycleData {
    std::vector<ArbGradientPt> stops;
    double cycle = 0.0;  // turns; its fractional part (with sign) when the gradient was tiled
    double repeat = 1.0;
    bool tiled = false;
    bool wrap = false;
    bool hard_blend = false;
    int32_t color_space = 0;
    float gamma = 1.0f;
};

// The gradient settings of one frame, as read from the parameters.
struct GradientSettings {
    int32_t repeat_mode = kGradientRepeatWrapCycles;
    float cycle = 0.0f;  // turns
    float repeat = 1.0f;
    renderer::ColorSpace color_space = renderer::ColorSpace::Oklab;
    float blending = 1.0f;  // fraction of each transition that keeps blending
    float gamma = 1.0f;
    float hue_shift = 0.0f;  // degrees
};

// The user's stops after hue shift, sort and, for "Mirror", the mirrored gradient: one tile
// of what is drawn, before it is tiled and blended, with the settings that finish it.
struct GradientPeriod {
    std::vector<ArbGradientPt> stops;
    GradientSettings settings;
};

// Whether "Gradient Repeat Mode" repeats the gradient's tile ("Wrap Cycles" and "Mirror"),
// rather than drawing it once.
inline bool repeat_mode_tiles(int32_t repeat_mode) {
    return repeat_mode == kGradientRepeatWrapCycles || repeat_mode == kGradientRepeatMirror;
}

// How far a gradient is tiled: at the whole offsets -tiles .. tiles, every offset that can
// reach [0, 1] once it is shifted by `cycle` and squeezed `repeat` times, and the cycle's
// fractional part (with its sign), which is all of it that a tiled gradient needs. The
// repeat's share stops at 1000 (the most "Gradient Repeat" asks for), as an infinite one's does.
// `tiles` is NaN for a cycle that is not finite or a NaN repeat, and may be below 0 for a
// negative repeat (-infinity for -infinity): not at least 0, nothing is tiled.
struct TileReach {
    double tiles = 0.0;
    double cycle = 0.0;
};
TileReach tile_reach(double cycle, double repeat);

// Repeats the stops at every whole offset of `tile_reach` (none where its `tiles` is not at
// least 0); `cycle` keeps only its fractional part.
void tile_gradient(std::vector<ArbGradientPt>& stops, double& cycle, double repeat);

// Shifts the processed stops by `cycle` turns, squeezes `repeat` repetitions into [0, 1],
// closes hard steps that straddle the ends (wrapping, no blending) and adds end stops.
// A finished gradient that is not empty has stops at exactly 0 and 1 and none outside.
void FinalizeGradient(std::vector<ArbGradientPt>& stops, double cycle, double repeat, bool wrap, bool hard,
                      renderer::ColorSpace space, float gamma);

// Hue shift, sort and mirror: the user's stops made one tile of the gradient.
GradientPeriod prepare_gradient(std::vector<ArbGradientPt> stops, const GradientSettings& settings);

// The rest of the processing of a prepared gradient: tile, blend, then FinalizeGradient into
// `stops`. With `cycle_data` the gradient before finishing is kept there too.
void finish_prepared_gradient(const GradientPeriod& period, std::vector<ArbGradientPt>& stops,
                              GradientCycleData* cycle_data);

// The whole processing of the user's stops: prepare_gradient, then
// finish_prepared_gradient.
void finish_base_gradient(std::vector<ArbGradientPt>& stops, const GradientSettings& settings,
                          GradientCycleData* cycle_data);
