// One gradient per repeater copy: the base gradient with the copy's opacity, hue shift and
// (when the repeater cycles it) its own gradient cycle.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "GradientFinish.hpp"
#include "records.hpp"

// Gradients 0 and 1 exist even for a repeater of one or two copies; no more than
// "Total Copies" can ask for.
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

// What copy j does to the colours of its gradient: its alpha scaled by the per-copy opacity
// to the power j, then its hue turned by j times the per-copy hue shift.
struct CopyColours {
    float fade = 1.0f;
    float hue_shift = 0.0f;  // degrees

    bool changes_nothing() const { return fade == 1.0f && (hue_shift == 0.0f || !std::isfinite(hue_shift)); }
};
CopyColours copy_colours(const CopyGradientSettings& settings, int32_t j);
void recolour(std::vector<ArbGradientPt>& stops, const CopyColours& colours);

// Gradient j for j = 0 .. copies - 1. With `cycle_data`, copies after the first are
// finished anew from its stops with their own cycle; otherwise each is the base gradient.
std::vector<std::vector<ArbGradientPt>> build_copy_gradients(const std::vector<ArbGradientPt>& base,
                                                             const GradientCycleData* cycle_data,
                                                             const CopyGradientSettings& settings);

// The copies' gradients as lists of their own, built the way build_copy_gradients builds
// them from the period's finished gradient: `cycle_per_copy` finishes every copy after the
// first with its own cycle. "Master Opacity" (percent) scales every alpha.
std::vector<std::vector<ArbGradientPt>> list_copy_gradients(const GradientPeriod& period,
                                                            double master_opacity_percent,
                                                            const CopyGradientSettings& settings, bool cycle_per_copy);
// At least the GPU stops that list_copy_gradients makes, counted before it builds anything.
uint64_t listed_stop_bound(const GradientPeriod& period, const CopyGradientSettings& settings);
