// In-place operations that turn the user's gradient stops into the gradient that is drawn.
// Each is a free function on a vector of stops; the caller chooses the order.
#pragma once

#include <vector>

#include "GradientSort.hpp"
#include "records.hpp"

// Limit every stop's alpha, red, green and blue to [0, 1], the range a stop holds and every
// output depth can represent; NaN becomes 0 and an infinity the nearer end. Stops read from
// stored bytes may hold anything.
void clamp_gradient_colors(std::vector<ArbGradientPt>& stops);

// Raise red, green and blue to the power gamma (linearize) or 1/gamma (delinearize);
// alpha is unchanged.
void linearize_gradient(std::vector<ArbGradientPt>& stops, float gamma);
void delinearize_gradient(std::vector<ArbGradientPt>& stops, float gamma);

// Remove every stop outside [0, 1], keeping the order of the rest.
void cull_gradient(std::vector<ArbGradientPt>& stops);

// Harden transitions of position-sorted stops: only the middle fraction `blending`
// (0..1) of each transition keeps blending, the rest becomes flat colour.
void apply_gradient_blending(std::vector<ArbGradientPt>& stops, double blending);

// Mirror position-sorted stops about 0.5: the gradient squeezed into [0, 0.5], then
// backwards into [0.5, 1].
void apply_mirror_to_gradient(std::vector<ArbGradientPt>& stops);

// Rotate the hue of every coloured stop by `degrees`; greys stay.
void apply_hue_shift_to_gradient(std::vector<ArbGradientPt>& stops, float degrees);

// Append a stop at `position` with the gradient's colour there (sampled in `space`
// after raising to `gamma`) unless a stop already sits there. Not re-sorted.
void interpolate_edge_stops(std::vector<ArbGradientPt>& stops, double position, renderer::ColorSpace space,
                            float gamma);
