// Drawing pieces the width-graph editor shares with the other controls: the control area
// of an event and the drawing of a pixel buffer of any layout (the graph's cairo image,
// premultiplied BGRA; the title logo, straight BGRA).
#pragma once

#include "host_custom_ui.h"
#include "host_drawbot.h"

// The event's control frame as {left, top, width, height}. The float is not used.
DRAWBOT_RectF32 GetContextArea(const PF_EventExtra* event, float unused = 0.0f);

// Draws a width x height image of the given pixel layout with its top-left corner at the
// rect's corner, `scale` image pixels to a panel pixel, at opacity `alpha`. The surface's
// state is restored whenever it was saved. 0 without touching anything for an empty
// image; 516 for a scale that is not a positive number or missing pixels.
PF_Err CompositeImage(PF_InData* in_data, PF_OutData* out_data, PF_EventExtra* event, const DRAWBOT_RectF32& rect,
                      const void* pixels, DRAWBOT_PixelLayout layout, unsigned width, unsigned height,
                      unsigned row_bytes, float scale, float alpha);
