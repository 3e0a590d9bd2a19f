// The width-graph editor of the Effect Controls panel. It is built on the stack for one
// custom-UI event of the graph parameter and keeps nothing between events: the points
// live in the parameter's value, the selection in "Graph Pt Select", the mouse in the
// sequence data, and a click-and-drag gesture's reference point and target in the event's
// continuation words.
#pragma once

#include <vector>

#include "ArbGraph.hpp"
#include "GraphEditorLayout.hpp"
#include "ParamIndex.hpp"
#include "host_custom_ui.h"
#include "host_drawbot.h"

typedef struct _cairo cairo_t;

// Where InitMouseCoords takes the mouse from.
enum WHICH_SELECTOR_E { SELECTOR_CLICK = 1, SELECTOR_CURSOR = 2, SELECTOR_DRAW = 3 };

// The modifier flags of Option/Alt alone.
inline constexpr PF_Modifiers kGraphAltOnly = PF_Mod_OPT_ALT_KEY;

// The host's cursor types the editor asks for.
enum GraphCursor : PF_CursorType {
    GRAPH_CURSOR_HOST = 0,
    GRAPH_CURSOR_ARROW = 8,
    GRAPH_CURSOR_ADD = 16,
    GRAPH_CURSOR_DELETE = 17,
    GRAPH_CURSOR_MOVE = 19,
    GRAPH_CURSOR_MIRROR = 20,
};

// "Fixed" 16.16 slider value of a percentage, rounded half away from zero. A value that is
// not a number gives `fallback`; one beyond the 32-bit range stops at its end.
PF_Fixed GraphPercentToFixed(double percent, PF_Fixed fallback);

// The "Add N" prompt's answer as a count of points to add: a decimal integer after leading
// white space and one sign, clamped to 0 .. 9 and to the room left below 128 points. Text
// without leading digits, or a number beyond 32 bits, adds nothing.
int GraphAddCountFromAnswer(const char* text, size_t length, size_t current_points);

class JuceGraphParameter {
public:
    JuceGraphParameter(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params, PF_EventExtra* event,
                       PF_ParamIndex index);
    virtual ~JuceGraphParameter() = default;
    JuceGraphParameter(const JuceGraphParameter&) = delete;
    JuceGraphParameter& operator=(const JuceGraphParameter&) = delete;

    virtual void Init();
    virtual PF_Err KeydownEvent();
    virtual PF_Err MouseClick(bool drag);
    virtual PF_Err MouseHover();
    virtual PF_Err DrawCairo();
    // The graph area of the control frame.
    virtual DRAWBOT_RectF32 ModifyRect(const DRAWBOT_RectF32& frame);

    PF_Err HandleEvent();

    // The buttons, on every keyframe of the parameter and then on the current value.
    PF_Err ProcTangentButton(std::vector<ArbGraphPt>& points, int id, int& selected, const DRAWBOT_RectF32& area);
    PF_Err ProcUtilityButton(std::vector<ArbGraphPt>& points, int id, int& selected, bool& changed);
    void DelegateUtilityFunction(std::vector<ArbGraphPt>& points, int id, int& selected);
    void UtilityCreateN(std::vector<ArbGraphPt>& points);
    // The point inserted into the current value at `new_index`, split at t, on every key.
    PF_Err InsertOnKeyframes(int new_index, double t);

    // Every point's handles, tips and marker, the selected one last (on top).
    void DrawPoints(cairo_t* cr, const std::vector<ArbGraphPt>& points, int selected, const DRAWBOT_ColorRGBA colors[3],
                    double size);
    // One utility button with its label, in the editor's colours (swapped when highlighted).
    PF_Err DrawRectUsingDrawBot(PF_InData* in_data, PF_OutData* out_data, PF_EventExtra* event,
                                const DRAWBOT_RectF32& rect, unsigned char highlighted, const DRAWBOT_UTF16Char* label,
                                int unused);

private:
    struct MouseState {
        double rel_x = 0, rel_y = 0;  // relative to the graph area
        double abs_x = 0, abs_y = 0;  // panel pixels
        PF_Modifiers modifiers = 0;
    };

    void InitMouseCoords(WHICH_SELECTOR_E which);
    void StoreMouseState();
    void LoadMouseState();
    PF_Err CalcMouseClick(std::vector<ArbGraphPt>& points, int& selected, bool& changed, const DRAWBOT_RectF32& area);
    void CalcMouseDrag(std::vector<ArbGraphPt>& points, int selected, bool& changed, const DRAWBOT_RectF32& area);
    PF_Err UpdatePointSliders(const std::vector<ArbGraphPt>& points, int selected);
    DRAWBOT_RectF32 Frame() const;

    PF_InData* in_data_;
    PF_OutData* out_data_;
    PF_ParamDef** params_;
    PF_EventExtra* event_;
    PF_ParamIndex graph_index_;
    PF_ParamIndex select_index_ = PARAM_GRAPH_PT_SELECT;
    PF_ParamIndex location_index_ = PARAM_GRAPH_POINT_LOCATION;
    PF_ParamIndex value_index_ = PARAM_GRAPH_POINT_VALUE;
    DRAWBOT_ColorRGBA colors_[3]{};  // host colours 1000, 2, 49
    MouseState mouse_;
    bool constrain_points_ = false;
};
