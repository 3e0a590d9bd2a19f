#include "ColorSpace.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "GradientSort.hpp"

GradientArgb argb_of(const ArbGradientPt& stop) { return {stop.alpha, stop.red, stop.green, stop.blue}; }

void set_argb(ArbGradientPt& stop, const GradientArgb& color) {
    stop.alpha = color[0];
    stop.red = color[1];
    stop.green = color[2];
    stop.blue = color[3];
}

Rgb rgb_of(const GradientArgb& color) { return {color[1], color[2], color[3]}; }

GradientArgb with_alpha(float alpha, const Rgb& rgb) { return {alpha, rgb.red, rgb.green, rgb.blue}; }

Hsl rgb_to_hsl(const Rgb& c) {
    const float max = std::max({c.red, c.green, c.blue});
    const float min = std::min({c.red, c.green, c.blue});
    const float delta = max - min;
    const float lightness = (max + min) / 2.0f;
    if (delta < kGreyDelta) return {0.0f, 0.0f, lightness};
    const float saturation = lightness > 0.5f ? delta / (2.0f - max - min) : delta / (max + min);
    // The sixth of the wheel that the largest channel selects; fmod truncates toward zero.
    float sixths;
    if (max == c.red) {
        sixths = std::fmod((c.green - c.blue) / delta + 6.0f, 6.0f);
    } else if (max == c.green) {
        sixths = (c.blue - c.red) / delta + 2.0f;
    } else {
        sixths = (c.red - c.green) / delta + 4.0f;
    }
    return {sixths * 60.0f, saturation, lightness};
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

Rgb hsl_to_rgb(const Hsl& hsl) {
    const float l = hsl.lightness;
    const float s = hsl.saturation;
    const float q = l < 0.5f ? l * (1.0f + s) : l + s - l * s;
    const float p = 2.0f * l - q;
    const float h = hsl.hue / 360.0f;
    return {hsl_channel(p, q, h + 1.0f / 3.0f), hsl_channel(p, q, h), hsl_channel(p, q, h - 1.0f / 3.0f)};
}

// The published Oklab matrices (linear sRGB -> LMS -> Oklab and back). The real cube
// root keeps colours outside the sRGB gamut (negative LMS) invertible.
Oklab linear_srgb_to_oklab(const Rgb& c) {
    const float l = 0.4122214708f * c.red + 0.5363325363f * c.green + 0.0514459929f * c.blue;
    const float m = 0.2119034982f * c.red + 0.6806995451f * c.green + 0.1073969566f * c.blue;
    const float s = 0.0883024619f * c.red + 0.2817188376f * c.green + 0.6299787005f * c.blue;
    const float l_ = std::cbrt(l);
    const float m_ = std::cbrt(m);
    const float s_ = std::cbrt(s);
    return {0.2104542553f * l_ + 0.7936177850f * m_ - 0.0040720468f * s_,
            1.9779984951f * l_ - 2.4285922050f * m_ + 0.4505937099f * s_,
            0.0259040371f * l_ + 0.7827717662f * m_ - 0.8086757660f * s_};
}

Rgb oklab_to_linear_srgb(const Oklab& lab) {
    const float l_ = lab.L + 0.3963377774f * lab.a + 0.2158037573f * lab.b;
    const float m_ = lab.L - 0.1055613458f * lab.a - 0.0638541728f * lab.b;
    const float s_ = lab.L - 0.0894841775f * lab.a - 1.2914855480f * lab.b;
    const float l = l_ * l_ * l_;
    const float m = m_ * m_ * m_;
    const float s = s_ * s_ * s_;
    return {4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s,
            -1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s,
            -0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s};
}

namespace {

float lerp(float a, float b, float u) { return a + (b - a) * u; }

Rgb blend_rgb(const Rgb& a, const Rgb& b, float u) {
    return {lerp(a.red, b.red, u), lerp(a.green, b.green, u), lerp(a.blue, b.blue, u)};
}

bool finite(const Rgb& c) { return std::isfinite(c.red) && std::isfinite(c.green) && std::isfinite(c.blue); }

Rgb blend_hsl(const Rgb& a, const Rgb& b, float u) {
    const Hsl ha = rgb_to_hsl(a);
    const Hsl hb = rgb_to_hsl(b);
    const float s = lerp(ha.saturation, hb.saturation, u);
    const float l = lerp(ha.lightness, hb.lightness, u);
    if (s < kGreyDelta) return {l, l, l};
    // The shorter way round the wheel.
    float d = hb.hue - ha.hue;
    if (d > 180.0f) d -= 360.0f;
    if (d < -180.0f) d += 360.0f;
    float h = ha.hue + d * u;
    if (h < 0.0f) h += 360.0f;
    if (h >= 360.0f) h -= 360.0f;
    const Rgb out = hsl_to_rgb({h, s, l});
    // Channels above 1 (float projects) can make the saturation's divisor zero; HSL has
    // no answer there, so such a pair blends channel by channel instead of becoming NaN.
    if (!finite(out) && finite(a) && finite(b)) return blend_rgb(a, b, u);
    return out;
}

Rgb blend_oklab(const Rgb& a, const Rgb& b, float u) {
    const Oklab la = linear_srgb_to_oklab(a);
    const Oklab lb = linear_srgb_to_oklab(b);
    const Rgb out = oklab_to_linear_srgb({lerp(la.L, lb.L, u), lerp(la.a, lb.a, u), lerp(la.b, lb.b, u)});
    // The blend can leave the gamut below zero; negative light cannot be drawn.
    return {std::max(0.0f, out.red), std::max(0.0f, out.green), std::max(0.0f, out.blue)};
}

}  // namespace

GradientArgb blend_colors(const GradientArgb& a, const GradientArgb& b, float u, renderer::ColorSpace space) {
    const float alpha = lerp(a[0], b[0], u);
    switch (space) {
    case renderer::ColorSpace::RGB: return with_alpha(alpha, blend_rgb(rgb_of(a), rgb_of(b), u));
    case renderer::ColorSpace::HSL: return with_alpha(alpha, blend_hsl(rgb_of(a), rgb_of(b), u));
    case renderer::ColorSpace::Oklab: return with_alpha(alpha, blend_oklab(rgb_of(a), rgb_of(b), u));
    }
    return with_alpha(alpha, rgb_of(a));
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

GradientArgb Get_Gradient_Color_At_Position_CS(unsigned count, const ArbGradientPt* stops, double position,
                                               renderer::ColorSpace space) {
    // RGB is the plain smooth sampling of the stored gradient.
    if (space == renderer::ColorSpace::RGB) return Get_Gradient_Color_At_Position(count, stops, position, 1);

    if (stops == nullptr || count == 0) return {0.0f, 0.0f, 0.0f, 0.0f};
    std::vector<ArbGradientPt> sorted(stops, stops + count);
    // A stop without a finite position has no place on the gradient and is not sampled.
    std::erase_if(sorted, [](const ArbGradientPt& s) { return !std::isfinite(s.position); });
    if (sorted.empty()) return {0.0f, 0.0f, 0.0f, 0.0f};
    sort_gradient(sorted);

    // Before the first stop (or at no position at all) the first stop's colour holds.
    // Blending the first stop with itself gives the same colour, except that a first
    // stop at 0 would divide by zero there and turn the colour into NaN.
    if (!(position >= sorted.front().position)) return argb_of(sorted.front());

    GradientArgb color = argb_of(sorted.front());
    double previous = sorted.front().position;
    for (const ArbGradientPt& stop : sorted) {
        if (stop.position <= position) {
            color = argb_of(stop);
            previous = stop.position;
            continue;
        }
        return blend_colors(color, argb_of(stop), segment_fraction(position, previous, stop.position), space);
    }
    return color;
}
