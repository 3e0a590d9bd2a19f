/*
 * Builds the repeater's per-copy gradients. The copy count, master-opacity scaling and the
 * per-copy list share one cap of 1000. Copy 0 is always the base unchanged. Each later copy either
 * re-finishes the cycle data's stops with its own cycle or starts from the base, then fades and
 * hue-shifts by its index.
 */
#include "CopyGradients.hpp"

#include <algorithm>
#include <cmath>

#include "GradientProcess.hpp"

namespace {

// "Total Copies" never exceeds this; it bounds the gradients one frame can build.
constexpr int32_t kMaxCopies = 1000;

void scale_alpha(std::vector<ArbGradientPt>& stops, float factor) {
    for (ArbGradientPt& stop : stops) stop.alpha *= factor;
}

}  // namespace

// Below 3 the count is 2, so 1 gives 2; 5000 gives 1000.
int32_t gradient_copy_count(int32_t total_copies) { return total_copies >= 3 ? std::min(total_copies, kMaxCopies) : 2; }

void apply_master_opacity(std::vector<ArbGradientPt>& stops, double master_opacity_percent) {
    // For example, 50 percent gives 0.5; at 100 or above the stops are left untouched.
    const float o = static_cast<float>(master_opacity_percent / 100.0);
    if (o < 1.0f) scale_alpha(stops, o);
}

std::vector<std::vector<ArbGradientPt>> build_copy_gradients(const std::vector<ArbGradientPt>& base,
                                                             const GradientCycleData* cycle_data,
                                                             const CopyGradientSettings& settings) {
    std::vector<std::vector<ArbGradientPt>> gradients;
    const int32_t copies = std::clamp(settings.copies, 0, kMaxCopies);
    gradients.reserve(static_cast<size_t>(copies));
    for (int32_t j = 0; j < copies; ++j) {
        std::vector<ArbGradientPt> copy;
        if (cycle_data && j > 0) {
            copy = cycle_data->stops;
            // For example, 90 degrees per copy, j = 2 and a base cycle of 0.1 give 0.6. When
            // tiled, 1.3 keeps only 0.3.
            double c = settings.cycle / 360.0 * j + cycle_data->cycle;
            if (cycle_data->tiled) c -= std::trunc(c);
            FinalizeGradient(copy, c, cycle_data->repeat, cycle_data->wrap, cycle_data->hard_blend,
                             static_cast<renderer::ColorSpace>(cycle_data->color_space), cycle_data->gamma);
        } else {
            copy = base;
        }
        if (j > 0) {
            // Opacity % lies in 0..100, so the power stays in [0, 1]; the clamp keeps an
            // out-of-range value from brightening copies.
            const double fade = std::clamp(std::pow(settings.opacity_factor, j), 0.0, 1.0);
            // A factor of 0.5 gives copy 3 an alpha scale of 0.125. A NaN, which the clamp passes
            // through, hides the copy.
            scale_alpha(copy, std::isnan(fade) ? 0.0f : static_cast<float>(fade));
            // The shift grows with the index: copy 3 with 10 degrees per copy shifts by 30.
            apply_hue_shift_to_gradient(copy, static_cast<float>(j) * settings.hue_shift);
        }
        gradients.push_back(std::move(copy));
    }
    return gradients;
}
