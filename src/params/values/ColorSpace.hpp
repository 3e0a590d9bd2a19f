// Colour-space conversions and the sampling of a gradient in RGB, HSL or Oklab.
#pragma once

#include "ArbGradient.hpp"
#include "records.hpp"

// The colour channels of a stop, without alpha.
struct Rgb {
    float red;
    float green;
    float blue;
};

GradientArgb argb_of(const ArbGradientPt& stop);
void set_argb(ArbGradientPt& stop, const GradientArgb& color);
Rgb rgb_of(const GradientArgb& color);
GradientArgb with_alpha(float alpha, const Rgb& rgb);

// Hue in degrees [0, 360), saturation and lightness 0..1.
struct Hsl {
    float hue;
    float saturation;
    float lightness;
};

// Below this spread between the largest and smallest channel a colour counts as grey
// (no hue, no saturation).
inline constexpr float kGreyDelta = 0.00001f;

Hsl rgb_to_hsl(const Rgb& rgb);
Rgb hsl_to_rgb(const Hsl& hsl);

struct Oklab {
    float L;
    float a;
    float b;
};
Oklab linear_srgb_to_oklab(const Rgb& rgb);
// Unclamped: colours outside the sRGB gamut come back with negative channels.
Rgb oklab_to_linear_srgb(const Oklab& lab);

// The colour a fraction u of the way from a to b in the given space. Alpha is always
// blended linearly; a space this build does not know keeps a's colour.
GradientArgb blend_colors(const GradientArgb& a, const GradientArgb& b, float u, renderer::ColorSpace space);

// The colour of the gradient at `position`, interpolated between the two neighbouring
// stops (in position order) in the given space. An empty gradient gives (0, 0, 0, 0).
GradientArgb Get_Gradient_Color_At_Position_CS(unsigned count, const ArbGradientPt* stops, double position,
                                               renderer::ColorSpace space);
