// One gradient per repeater copy: the base gradient with the copy's opacity, hue shift and
// (when the repeater cycles it) its own gradient cycle.
#pragma once

#include <cstdint>
#include <vector>

#include "GradientFinish.hpp"
#include "records.hpp"

// Gradients 0 and 1 exist even for a repeater of one or two copies.
int32_t gradient_copy_count(int32_t total_copies);

// Scales every stop's alpha by "Master Opacity" (percent) when it is below 100.
void apply_master_opacity(std::vector<ArbGradientPt>& stops, double master_opacity_percent);

// The repeater's per-copy settings.
struct CopyGradientSettings {
    int32_t copies = 2;
    double opacity_factor = 1.0;  // "Opacity %" / 100; copy j's alpha is scaled by its j-th power
    float hue_shift = 0.0f;       // degrees per copy
    double cycle = 0.0;           // degrees per copy; used only with cycle data
};

// Gradient j for j = 0 .. copies - 1. With `cycle_data`, copies after the first are
// finished anew from its stops with their own cycle; otherwise each is the base gradient.
std::vector<std::vector<ArbGradientPt>> build_copy_gradients(const std::vector<ArbGradientPt>& base,
                                                             const GradientCycleData* cycle_data,
                                                             const CopyGradientSettings& settings);
