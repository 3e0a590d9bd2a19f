// Colour-space conversions and the sampling of a gradient in RGB, HSL or Oklab.
#pragma once

#include "records.hpp"

// A straight colour in the host's channel order, laid out like the colour part of
// ArbGradientPt so that it can be copied in and out of a stop.
struct GradientColor {
    float alpha;
    float red;
    float green;
    float blue;
    friend bool operator==(const GradientColor&, const GradientColor&) = default;
};
static_assert(sizeof(GradientColor) == 16);

GradientColor color_of(const ArbGradientPt& stop);
void set_color(ArbGradientPt& stop, const GradientColor& color);

// Hue in degrees [0, 360), saturation and lightness 0..1.
struct Hsl {
    float hue;
    float saturation;
    float lightness;
};

// Below this spread between the largest and smallest channel a colour counts as grey
// (no hue, no saturation).
inline constexpr float kGreyDelta = 0.00001f;

// Hue as the sixth of the colour wheel (0..6) that the largest channel selects; only
// meaningful when max - min is at least kGreyDelta.
float hue_sixths(float red, float green, float blue);
Hsl rgb_to_hsl(float red, float green, float blue);
// Writes red, green and blue of `color`; alpha is left alone.
void hsl_to_rgb(const Hsl& hsl, GradientColor& color);

struct Oklab {
    float L;
    float a;
    float b;
};
Oklab linear_srgb_to_oklab(float red, float green, float blue);
// Writes red, green and blue of `color`, unclamped; alpha is left alone.
void oklab_to_linear_srgb(const Oklab& lab, GradientColor& color);

// The colour a fraction u of the way from a to b in the given space. Alpha is always
// blended linearly; a space this build does not know keeps a's colour.
GradientColor blend_colors(const GradientColor& a, const GradientColor& b, float u, renderer::ColorSpace space);

// The colour of the gradient at `position`, interpolated between the two neighbouring
// stops (in position order) in the given space. An empty gradient gives (0, 0, 0, 0).
GradientColor Get_Gradient_Color_At_Position_CS(unsigned count, const ArbGradientPt* stops, double position,
                                                renderer::ColorSpace space);
