// The editor of "Color Gradient" in the Effect Controls panel: a preview bar, one marker
// per stop under it and two rows of three buttons. A click selects a stop (a double click
// recolours it with the host's colour picker) or adds one in the strip under the bar; a
// drag moves the stop sideways or, far enough above or below the markers, deletes it.
//
// Built on the stack for one custom-UI event and dropped after it. What lasts lives in the
// gradient value, in "Gradient Pt Select", "Point Location" and "Point Opacity", in the
// sequence data's mouse point, and, during one gesture, in the click's four continuation
// words: [0] and [1] the last mouse point, [2] the stop being dragged (-1 none), [3] 0.
#pragma once

#include <vector>

#include "GradientDraw.hpp"
#include "GradientLayout.hpp"
#include "ParamIndex.hpp"
#include "host_custom_ui.h"
#include "host_drawbot.h"
#include "records.hpp"

// Cursors of the adjust-cursor event: over the add strip, over a marker.
inline constexpr PF_CursorType kAddStopCursor = 16;
inline constexpr PF_CursorType kMoveStopCursor = 23;
// A drag this far above or below the marker line deletes the stop (with 3 stops or more).
inline constexpr float kDeleteDistance = 35.0f;

class JuceGradientParameter {
public:
    JuceGradientParameter(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params, PF_EventExtra* event,
                          int index);
    virtual ~JuceGradientParameter() = default;

    virtual void Init();
    virtual PF_Err MouseClick(bool drag);
    virtual PF_Err MouseHover();
    virtual PF_Err Draw();

    PF_Err HandleEvent();
    DRAWBOT_RectF32 GetButtonRect() const;
    // One button: border, fill and centred label; highlighted buttons swap fill and text.
    PF_Err DrawRectUsingDrawBot(PF_InData* in_data, PF_OutData* out_data, PF_EventExtra* event,
                                const DRAWBOT_RectF32& rect, unsigned char highlighted, const DRAWBOT_UTF16Char* label,
                                int unused);

private:
    PF_Err apply_tail(bool drag, float x, float y, int selected, int next_x, std::vector<ArbGradientPt>& stops,
                      const std::vector<ArbGradientPt>& before);
    void pick_color(ArbGradientPt& stop);
    void add_stop(std::vector<ArbGradientPt>& stops, float x, const GradientLayout& layout);

    PF_InData* in_data_;
    PF_OutData* out_data_;
    PF_ParamDef** params_;
    PF_EventExtra* event_;
    int index_;
    DRAWBOT_ColorRGBA background_{}, text_{}, accent_{};
    PF_CursorType hover_cursor_ = 0;
    int select_index_ = PARAM_GRADIENT_PT_SELECT, location_index_ = PARAM_GRADIENT_POINT_LOCATION,
        opacity_index_ = PARAM_GRADIENT_POINT_OPACITY;
};

// True when the lists differ in length or any pair of stops in position, alpha, red, green
// or blue (a NaN counts as a difference).
bool VectorChanged(const std::vector<ArbGradientPt>& a, const std::vector<ArbGradientPt>& b);

// A 16.16 fixed-point value, rounded half away from zero; values that are not numbers
// give 0 and values beyond the range its ends.
PF_Fixed FixedFromDouble(double v);
