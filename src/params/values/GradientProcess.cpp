#include "GradientProcess.hpp"

#include <algorithm>
#include <cmath>

#include "ColorSpace.hpp"
#include "GradientSort.hpp"

namespace {

// A transition narrower than this is already a hard step and is left alone; a
// hardened transition is never made narrower than this.
constexpr double kMinTransition = 0.0002;
// A stop this close to an edge position already marks that edge.
constexpr double kEdgeStopTolerance = 1e-10;

// A gamma is usable as an exponent only when finite and positive: zero, negative or
// NaN exponents would turn black into infinity or every channel into NaN.
bool usable_gamma(float gamma) { return std::isfinite(gamma) && gamma > 0.0f; }

// Negative (or NaN) channels have no power with a fractional exponent; they count as
// no light at all.
float raise_channel(float channel, float exponent) { return channel > 0.0f ? std::pow(channel, exponent) : 0.0f; }

// Red, green and blue; alpha is never raised.
void raise_color(GradientArgb& color, float exponent) {
    for (size_t channel = 1; channel < color.size(); ++channel) color[channel] = raise_channel(color[channel], exponent);
}

void raise_stops(std::vector<ArbGradientPt>& stops, float exponent) {
    for (ArbGradientPt& stop : stops) {
        GradientArgb color = argb_of(stop);
        raise_color(color, exponent);
        set_argb(stop, color);
    }
}

// NaN fails the first test and becomes 0.
float unit_channel(float v) { return v >= 0.0f ? std::min(v, 1.0f) : 0.0f; }

bool is_finite(const GradientArgb& c) {
    return std::all_of(c.begin(), c.end(), [](float v) { return std::isfinite(v); });
}

ArbGradientPt stop_at(double position, const ArbGradientPt& colour_source) {
    ArbGradientPt stop = colour_source;
    stop.position = position;
    return stop;
}

}  // namespace

void clamp_gradient_colors(std::vector<ArbGradientPt>& stops) {
    for (ArbGradientPt& stop : stops) {
        GradientArgb color = argb_of(stop);
        for (float& channel : color) channel = unit_channel(channel);
        set_argb(stop, color);
    }
}

void linearize_gradient(std::vector<ArbGradientPt>& stops, float gamma) {
    if (usable_gamma(gamma)) raise_stops(stops, gamma);
}

void delinearize_gradient(std::vector<ArbGradientPt>& stops, float gamma) {
    if (usable_gamma(gamma)) raise_stops(stops, 1.0f / gamma);
}

void cull_gradient(std::vector<ArbGradientPt>& stops) {
    // Written as "not inside" so that a stop without a position (NaN) goes too.
    std::erase_if(stops, [](const ArbGradientPt& s) { return !(s.position >= 0.0 && s.position <= 1.0); });
}

void apply_gradient_blending(std::vector<ArbGradientPt>& stops, double blending) {
    // Full blending is the gradient as it is; no blending value (NaN) changes nothing either.
    if (!(blending < 1.0) || stops.size() < 2) return;
    const double d = 1.0 - blending;
    std::vector<ArbGradientPt> result;
    result.reserve(stops.size() * 3);
    for (size_t i = 0; i < stops.size(); ++i) {
        result.push_back(stops[i]);
        if (i + 1 == stops.size()) break;
        const double p0 = stops[i].position;
        const double p1 = stops[i + 1].position;
        const double m = (p0 + p1) / 2.0;
        // Non-finite positions (or a midpoint that overflows) have no transition to harden.
        if (!(p1 - p0 >= kMinTransition) || !std::isfinite(m)) continue;
        double a = p0 + (m - p0) * d;
        double b = p1 - (p1 - m) * d;
        if (!(b - a >= kMinTransition)) {
            a = m - kMinTransition / 2.0;
            b = m + kMinTransition / 2.0;
        }
        result.push_back(stop_at(a, stops[i]));
        result.push_back(stop_at(b, stops[i + 1]));
    }
    stops = std::move(result);
}

void apply_mirror_to_gradient(std::vector<ArbGradientPt>& stops) {
    const size_t n = stops.size();
    if (n < 2) return;
    std::vector<ArbGradientPt> result;
    result.reserve(2 * n - 1);
    for (const ArbGradientPt& stop : stops) result.push_back(stop_at(stop.position / 2.0, stop));
    // The last stop is the fold itself and appears once.
    for (size_t i = n - 1; i-- > 0;) result.push_back(stop_at(1.0 - stops[i].position / 2.0, stops[i]));
    stops = std::move(result);
}

void apply_hue_shift_to_gradient(std::vector<ArbGradientPt>& stops, float degrees) {
    if (degrees == 0.0f || !std::isfinite(degrees)) return;
    for (ArbGradientPt& stop : stops) {
        const GradientArgb color = argb_of(stop);
        if (!is_finite(color)) continue;
        const Rgb rgb = rgb_of(color);
        const float delta = std::max({rgb.red, rgb.green, rgb.blue}) - std::min({rgb.red, rgb.green, rgb.blue});
        if (delta < kGreyDelta) continue;
        const Hsl hsl = rgb_to_hsl(rgb);
        // Double remainder keeps the hue in [0, 360) for shifts of either sign.
        const float hue = std::fmod(std::fmod(hsl.hue + degrees, 360.0f) + 360.0f, 360.0f);
        const GradientArgb shifted = with_alpha(color[0], hsl_to_rgb({hue, hsl.saturation, hsl.lightness}));
        // Channels above 1 (float projects) can leave HSL without an answer; such a
        // stop keeps its colour rather than turning NaN.
        if (is_finite(shifted)) set_argb(stop, shifted);
    }
}

void interpolate_edge_stops(std::vector<ArbGradientPt>& stops, double position, renderer::ColorSpace space,
                            float gamma) {
    if (stops.empty() || !std::isfinite(position)) return;
    const bool occupied = std::any_of(stops.begin(), stops.end(), [&](const ArbGradientPt& s) {
        return std::abs(s.position - position) <= kEdgeStopTolerance;
    });
    if (occupied) return;

    GradientArgb color;
    if (usable_gamma(gamma) && (gamma < 0.99f || gamma > 1.01f)) {
        std::vector<ArbGradientPt> raised = stops;
        raise_stops(raised, gamma);
        color = Get_Gradient_Color_At_Position_CS(static_cast<unsigned>(raised.size()), raised.data(), position, space);
        raise_color(color, 1.0f / gamma);
    } else {
        color = Get_Gradient_Color_At_Position_CS(static_cast<unsigned>(stops.size()), stops.data(), position, space);
    }
    // A stop whose colour cannot be drawn is worse than no stop: the gradient's own
    // end colour then reaches the edge.
    if (!is_finite(color)) return;
    ArbGradientPt stop{};
    stop.position = position;
    set_argb(stop, color);
    stops.push_back(stop);
}
