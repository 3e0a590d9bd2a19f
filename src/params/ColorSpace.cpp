#include "ColorSpace.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "GradientProcess.hpp"

GradientColor color_of(const ArbGradientPt& stop) { return {stop.alpha, stop.red, stop.green, stop.blue}; }

void set_color(ArbGradientPt& stop, const GradientColor& color) {
    stop.alpha = color.alpha;
    stop.red = color.red;
    stop.green = color.green;
    stop.blue = color.blue;
}

float hue_sixths(float red, float green, float blue) {
    const float max = std::max({red, green, blue});
    const float min = std::min({red, green, blue});
    const float delta = max - min;
    if (max == red) return std::fmod((green - blue) / delta + 6.0f, 6.0f);
    if (max == green) return (blue - red) / delta + 2.0f;
    return (red - green) / delta + 4.0f;
}

Hsl rgb_to_hsl(float red, float green, float blue) {
    const float max = std::max({red, green, blue});
    const float min = std::min({red, green, blue});
    const float delta = max - min;
    const float lightness = (max + min) / 2.0f;
    if (delta < kGreyDelta) return {0.0f, 0.0f, lightness};
    const float saturation = lightness > 0.5f ? delta / (2.0f - max - min) : delta / (max + min);
    return {hue_sixths(red, green, blue) * 60.0f, saturation, lightness};
}

namespace {

// One channel of the classic HSL-to-RGB construction; x is the hue as a fraction of
// the wheel, shifted by a third for red and blue.
float hsl_channel(float p, float q, float x) {
    if (x < 0.0f) x += 1.0f;
    if (x > 1.0f) x -= 1.0f;
    if (x < 1.0f / 6.0f) return p + (q - p) * 6.0f * x;
    if (x < 0.5f) return q;
    if (x < 2.0f / 3.0f) return p + (q - p) * (2.0f / 3.0f - x) * 6.0f;
    return p;
}

}  // namespace

void hsl_to_rgb(const Hsl& hsl, GradientColor& color) {
    const float l = hsl.lightness;
    const float s = hsl.saturation;
    const float q = l < 0.5f ? l * (1.0f + s) : l + s - l * s;
    const float p = 2.0f * l - q;
    const float h = hsl.hue / 360.0f;
    color.red = hsl_channel(p, q, h + 1.0f / 3.0f);
    color.green = hsl_channel(p, q, h);
    color.blue = hsl_channel(p, q, h - 1.0f / 3.0f);
}

// The published Oklab matrices (linear sRGB -> LMS -> Oklab and back). The real cube
// root keeps colours outside the sRGB gamut (negative LMS) invertible.
Oklab linear_srgb_to_oklab(float red, float green, float blue) {
    const float l = 0.4122214708f * red + 0.5363325363f * green + 0.0514459929f * blue;
    const float m = 0.2119034982f * red + 0.6806995451f * green + 0.1073969566f * blue;
    const float s = 0.0883024619f * red + 0.2817188376f * green + 0.6299787005f * blue;
    const float l_ = std::cbrt(l);
    const float m_ = std::cbrt(m);
    const float s_ = std::cbrt(s);
    return {0.2104542553f * l_ + 0.7936177850f * m_ - 0.0040720468f * s_,
            1.9779984951f * l_ - 2.4285922050f * m_ + 0.4505937099f * s_,
            0.0259040371f * l_ + 0.7827717662f * m_ - 0.8086757660f * s_};
}

void oklab_to_linear_srgb(const Oklab& lab, GradientColor& color) {
    const float l_ = lab.L + 0.3963377774f * lab.a + 0.2158037573f * lab.b;
    const float m_ = lab.L - 0.1055613458f * lab.a - 0.0638541728f * lab.b;
    const float s_ = lab.L - 0.0894841775f * lab.a - 1.2914855480f * lab.b;
    const float l = l_ * l_ * l_;
    const float m = m_ * m_ * m_;
    const float s = s_ * s_ * s_;
    color.red = 4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s;
    color.green = -1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s;
    color.blue = -0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s;
}

namespace {

float lerp(float a, float b, float u) { return a + (b - a) * u; }

void blend_rgb(const GradientColor& a, const GradientColor& b, float u, GradientColor& out) {
    out.red = lerp(a.red, b.red, u);
    out.green = lerp(a.green, b.green, u);
    out.blue = lerp(a.blue, b.blue, u);
}

bool rgb_finite(const GradientColor& c) {
    return std::isfinite(c.red) && std::isfinite(c.green) && std::isfinite(c.blue);
}

void blend_hsl(const GradientColor& a, const GradientColor& b, float u, GradientColor& out) {
    const Hsl ha = rgb_to_hsl(a.red, a.green, a.blue);
    const Hsl hb = rgb_to_hsl(b.red, b.green, b.blue);
    const float s = lerp(ha.saturation, hb.saturation, u);
    const float l = lerp(ha.lightness, hb.lightness, u);
    if (s < kGreyDelta) {
        out.red = out.green = out.blue = l;
        return;
    }
    // The shorter way round the wheel.
    float d = hb.hue - ha.hue;
    if (d > 180.0f) d -= 360.0f;
    if (d < -180.0f) d += 360.0f;
    float h = ha.hue + d * u;
    if (h < 0.0f) h += 360.0f;
    if (h >= 360.0f) h -= 360.0f;
    hsl_to_rgb({h, s, l}, out);
    // Channels above 1 (float projects) can make the saturation's divisor zero; HSL has
    // no answer there, so such a pair blends channel by channel instead of becoming NaN.
    if (!rgb_finite(out) && rgb_finite(a) && rgb_finite(b)) blend_rgb(a, b, u, out);
}

void blend_oklab(const GradientColor& a, const GradientColor& b, float u, GradientColor& out) {
    const Oklab la = linear_srgb_to_oklab(a.red, a.green, a.blue);
    const Oklab lb = linear_srgb_to_oklab(b.red, b.green, b.blue);
    oklab_to_linear_srgb({lerp(la.L, lb.L, u), lerp(la.a, lb.a, u), lerp(la.b, lb.b, u)}, out);
    // The blend can leave the gamut below zero; negative light cannot be drawn.
    out.red = std::max(0.0f, out.red);
    out.green = std::max(0.0f, out.green);
    out.blue = std::max(0.0f, out.blue);
}

}  // namespace

GradientColor blend_colors(const GradientColor& a, const GradientColor& b, float u, renderer::ColorSpace space) {
    GradientColor out = a;
    out.alpha = lerp(a.alpha, b.alpha, u);
    switch (space) {
    case renderer::ColorSpace::RGB: blend_rgb(a, b, u, out); break;
    case renderer::ColorSpace::HSL: blend_hsl(a, b, u, out); break;
    case renderer::ColorSpace::Oklab: blend_oklab(a, b, u, out); break;
    }
    return out;
}

namespace {

// The fraction of the way from `previous` to `next` at which `position` lies, in
// single precision. Mathematically in [0, 1); positions so far apart that the
// differences overflow would give inf / inf, so anything outside falls back to 0.
float segment_fraction(double position, double previous, double next) {
    const float u = static_cast<float>((position - previous) / (next - previous));
    return (u >= 0.0f && u <= 1.0f) ? u : 0.0f;
}

}  // namespace

GradientColor Get_Gradient_Color_At_Position_CS(unsigned count, const ArbGradientPt* stops, double position,
                                                renderer::ColorSpace space) {
    if (stops == nullptr || count == 0) return {0.0f, 0.0f, 0.0f, 0.0f};
    std::vector<ArbGradientPt> sorted(stops, stops + count);
    // A stop without a finite position has no place on the gradient and is not sampled.
    std::erase_if(sorted, [](const ArbGradientPt& s) { return !std::isfinite(s.position); });
    if (sorted.empty()) return {0.0f, 0.0f, 0.0f, 0.0f};
    sort_gradient(sorted);

    // Before the first stop (or at no position at all) the first stop's colour holds.
    // Blending the first stop with itself gives the same colour, except that a first
    // stop at 0 would divide by zero there and turn the colour into NaN.
    if (!(position >= sorted.front().position)) return color_of(sorted.front());

    GradientColor color = color_of(sorted.front());
    double previous = sorted.front().position;
    for (const ArbGradientPt& stop : sorted) {
        if (stop.position <= position) {
            color = color_of(stop);
            previous = stop.position;
            continue;
        }
        return blend_colors(color, color_of(stop), segment_fraction(position, previous, stop.position), space);
    }
    return color;
}
