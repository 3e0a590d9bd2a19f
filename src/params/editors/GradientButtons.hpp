// The six buttons under the gradient editor's stop markers and the palette they can paste:
// rotate the stop colours one stop either way, reverse them, cycle the interpolation
// colour space, replace the stops with a palette of color elements from the clipboard,
// and reset to the default gradient.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host_drawbot.h"
#include "host_params.h"
#include "records.hpp"

// The button under a point, 0 to 5 in reading order, or -1. `bar` is the gradient bar the
// grid hangs under; edges count as inside, the 5-pixel gaps do not.
int GradientButtonAt(const DRAWBOT_RectF32& bar, float x, float y);
// Button `index`'s rectangle.
DRAWBOT_RectF32 GradientButtonRect(const DRAWBOT_RectF32& bar, int index);

// Runs the button under `point` on `stops` (which it leaves sorted by position) and
// returns true; false, with nothing changed, when the point lies on no button. The
// colour-space button changes "Color Space" in `params`.
bool HandleButtonClick(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params, DRAWBOT_PointF32 point,
                       DRAWBOT_RectF32 bar, std::vector<ArbGradientPt>& stops);

// The value of attribute `name` of one element: after exactly one space, the name, "=" and
// an apostrophe (preferred) or a double quote, up to the same quote. Empty when absent or
// unclosed.
std::string ExtractAttribute(std::string_view element, std::string_view name);

// The stops of a palette of color elements: element k of N at k / (N - 1), alpha 1, its
// r, g and b attributes (decimal) or its 6-digit rgb attribute (hexadecimal) over 255.
// Channels are clamped to 0..255; an element without a readable colour makes no stop but
// keeps its place. Never throws; linear in the text's length. True when a stop was made.
bool ParseAdobeColorXML(std::string_view text, std::vector<ArbGradientPt>& stops);

// The message shown for a clipboard that holds no palette: the text cut to its first 200
// bytes (never inside a UTF-8 sequence) followed by "...".
std::string NoPaletteMessage(std::string_view clipboard);
