// What the gradient editor draws: the preview bar as the effect will render the gradient,
// a marker per stop (the selected one on top) and the six buttons.
#pragma once

#include <vector>

#include "host_custom_ui.h"
#include "host_drawbot.h"

// What one draw event of the gradient editor reaches: the host's event, the effect's
// parameters with the gradient's and the selection's indices, and the buttons' colours.
struct GradientDrawEvent {
    PF_InData* in_data = nullptr;
    PF_OutData* out_data = nullptr;
    PF_EventExtra* event = nullptr;
    PF_ParamDef** params = nullptr;
    int index = 0;         // "Color Gradient"
    int select_index = 0;  // "Gradient Pt Select"
    DRAWBOT_ColorRGBA background{};
    DRAWBOT_ColorRGBA text{};
};

// Draws the editor for one draw event. The sequence data's mouse point stays locked for the
// whole draw; the button under it is highlighted.
PF_Err DrawGradientEditor(const GradientDrawEvent& e);

// One stop marker: filled with `fill`, its tip grey, outlined in the accent colour when
// selected and in black otherwise.
void DrawPathUsingDrawBot(PF_InData* in_data, PF_OutData* out_data, PF_EventExtra* event,
                          const std::vector<DRAWBOT_PointF32>& outline, const DRAWBOT_ColorRGBA* fill, bool selected);
