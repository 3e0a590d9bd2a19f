/*
 * Builds one gradient per repeater copy: copy j's alpha is scaled by the opacity factor to the
 * power j and its hue is turned by j steps, and with cycle data it is finished again with its own
 * cycle offset. listed_stop_bound sizes that result first, so a frame can be refused before
 * anything is built.
 */
#include "CopyGradients.hpp"

#include <algorithm>
#include <cmath>

#include "GradientProcess.hpp"
#include "ParamTable.hpp"

namespace {

void scale_alpha(std::vector<ArbGradientPt>& stops, float factor) {
    for (ArbGradientPt& stop : stops) stop.alpha *= factor;
}

}  // namespace

// Fewer than three copies still make two gradients; for example, 1 gives 2 and 5 gives 5, and
// counts above kMaxTotalCopies are capped.
int32_t gradient_copy_count(int32_t total_copies) { return total_copies >= 3 ? std::min(total_copies, kMaxTotalCopies) : 2; }

void apply_master_opacity(std::vector<ArbGradientPt>& stops, double master_opacity_percent) {
    const float o = static_cast<float>(master_opacity_percent / 100.0);
    // At 100 percent or more the stops are left as they are.
    if (o < 1.0f) scale_alpha(stops, o);
}

CopyColours copy_colours(const CopyGradientSettings& settings, int32_t j) {
    // Copy 0 and negative indices keep their colours.
    if (j <= 0) return {};
    // Opacity % lies in 0..100, so the power stays in [0, 1]; the clamp keeps an
    // out-of-range value from brightening copies.
    const double fade = std::clamp(std::pow(settings.opacity_factor, j), 0.0, 1.0);
    // A NaN fade becomes 0; for example, a factor of 0.5 gives copy 3 a fade of 0.125.
    return {std::isnan(fade) ? 0.0f : static_cast<float>(fade), static_cast<float>(j) * settings.hue_shift};
}

void recolour(std::vector<ArbGradientPt>& stops, const CopyColours& colours) {
    if (colours.changes_nothing()) return;
    scale_alpha(stops, colours.fade);
    apply_hue_shift_to_gradient(stops, colours.hue_shift);
}

std::vector<std::vector<ArbGradientPt>> build_copy_gradients(const std::vector<ArbGradientPt>& base,
                                                             const GradientCycleData* cycle_data,
                                                             const CopyGradientSettings& settings) {
    std::vector<std::vector<ArbGradientPt>> gradients;
    const int32_t copies = std::clamp(settings.copies, 0, kMaxTotalCopies);
    gradients.reserve(static_cast<size_t>(copies));
    for (int32_t j = 0; j < copies; ++j) {
        std::vector<ArbGradientPt> copy;
        if (cycle_data && j > 0) {
            copy = cycle_data->stops;
            // Per-copy degrees become turns; for example, 90 per copy with a base of 0.1 gives
            // copy 2 a cycle of 0.6, and a tiled gradient keeps only the fractional part.
            double c = settings.cycle / 360.0 * j + cycle_data->cycle;
            if (cycle_data->tiled) c -= std::trunc(c);
            FinalizeGradient(copy, c, cycle_data->repeat, cycle_data->wrap, cycle_data->hard_blend,
                             static_cast<renderer::ColorSpace>(cycle_data->color_space), cycle_data->gamma);
        } else {
            copy = base;
        }
        recolour(copy, copy_colours(settings, j));
        gradients.push_back(std::move(copy));
    }
    return gradients;
}

std::vector<std::vector<ArbGradientPt>> list_copy_gradients(const GradientPeriod& period,
                                                            double master_opacity_percent,
                                                            const CopyGradientSettings& settings, bool cycle_per_copy) {
    std::vector<ArbGradientPt> base;
    GradientCycleData cycle_data;
    // Cycle data is captured only when the copies cycle apart, and its stops then need master
    // opacity as well.
    finish_prepared_gradient(period, base, cycle_per_copy ? &cycle_data : nullptr);
    apply_master_opacity(base, master_opacity_percent);
    if (cycle_per_copy) apply_master_opacity(cycle_data.stops, master_opacity_percent);
    return build_copy_gradients(base, cycle_per_copy ? &cycle_data : nullptr, settings);
}

uint64_t listed_stop_bound(const GradientPeriod& period, const CopyGradientSettings& settings) {
    const GradientSettings& s = period.settings;
    const double tiles = repeat_mode_tiles(s.repeat_mode) ? tile_reach(s.cycle, s.repeat).tiles : 0.0;
    const uint64_t stops = period.stops.size();
    // Blending adds two stops for each transition; finishing adds at most two ends, and the
    // upload pads at most two more.
    const uint64_t listed = tiles >= 0.0 ? stops * (2 * static_cast<uint64_t>(tiles) + 1) : stops;
    const uint64_t per_copy = 3 * listed + 4;
    const auto copies = static_cast<uint64_t>(std::clamp(settings.copies, 0, kMaxTotalCopies));
    return per_copy * copies;
}
