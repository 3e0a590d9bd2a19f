// Custom-UI events: the extra block of the event command (the event type, the control it
// concerns, the mouse or drawing data) and the "PF Effect Custom UI Suite", which turns an
// event's context into a drawing reference of the drawing suites (host_drawbot.h).
// Written for this project from what the effect relies on.
#pragma once

#include <cstdint>

#include "host_drawbot.h"
#include "host_effect.h"
#include "host_params.h"

extern "C" {

using PF_EventType = A_long;
enum : PF_EventType {
    PF_Event_NEW_CONTEXT = 0,
    PF_Event_ACTIVATE = 1,
    PF_Event_DO_CLICK = 2,
    PF_Event_DRAG = 3,
    PF_Event_DRAW = 4,
    PF_Event_DEACTIVATE = 5,
    PF_Event_CLOSE_CONTEXT = 6,
    PF_Event_IDLE = 7,
    PF_Event_ADJUST_CURSOR = 9,
    PF_Event_KEYDOWN = 10,
    PF_Event_MOUSE_EXITED = 11,
};

using PF_WindowType = A_long;
enum : PF_WindowType { PF_Window_COMP = 0, PF_Window_LAYER = 1, PF_Window_EFFECT = 2 };

// Which part of an Effect Controls row the event lies in.
using PF_EffectArea = A_long;
enum : PF_EffectArea { PF_EA_NONE = 0, PF_EA_PARAM_TITLE = 1, PF_EA_CONTROL = 2 };

using PF_Modifiers = A_long;
enum : PF_Modifiers {
    PF_Mod_NONE = 0,
    PF_Mod_CMD_CTRL_KEY = 1 << 8,
    PF_Mod_SHIFT_KEY = 1 << 9,
    PF_Mod_CAPS_LOCK_KEY = 1 << 10,
    PF_Mod_OPT_ALT_KEY = 1 << 11,
    PF_Mod_MAC_CONTROL_KEY = 1 << 12,
};

// The cursor an adjust-cursor event asks for; 0 leaves the host's own.
using PF_CursorType = A_long;
constexpr PF_CursorType PF_Cursor_NONE = 0;

using PF_EventOutFlags = A_long;
enum : PF_EventOutFlags {
    PF_EO_NONE = 0,
    PF_EO_HANDLED_EVENT = 1 << 0,
    PF_EO_ALWAYS_UPDATE = 1 << 1,
    PF_EO_NEVER_UPDATE = 1 << 2,
    PF_EO_UPDATE_NOW = 1 << 3,
};

struct PF_Context {
    A_u_long magic;
    PF_WindowType w_type;
    A_long reserved;
};
using PF_ContextH = PF_Context**;

// Clicks and drags. The four continuation words are the effect's: whatever a click event
// leaves in them comes back unchanged with each drag event of the same gesture.
struct PF_DoClickEventInfo {
    A_u_long when;
    PF_Point screen_point;  // panel pixels
    A_long num_clicks;
    PF_Modifiers modifiers;
    intptr_t continue_refcon[4];
    PF_Boolean send_drag;  // set by the effect: send drag events while the button is held
    PF_Boolean last_time;  // the drag event of the button's release
};

struct PF_DrawEventInfo {
    PF_LRect update_rect;
    A_long depth;
};

struct PF_KeyDownEvent {
    A_u_long when;
    PF_Point screen_point;
    A_long char_code;
    A_long key_code;
    PF_Modifiers modifiers;
};

struct PF_AdjustCursorEventInfo {
    PF_Point screen_point;
    PF_Modifiers modifiers;
    PF_CursorType set_cursor;  // set by the effect
};

union PF_EventUnion {
    PF_DoClickEventInfo do_click;
    PF_DrawEventInfo draw;
    PF_KeyDownEvent key_down;
    PF_AdjustCursorEventInfo adjust_cursor;
};

// The Effect Controls row of the event: the parameter, the part of the row, and the
// frames of the control and of the parameter's title, in panel pixels.
struct PF_EffectWindowInfo {
    PF_ParamIndex index;
    PF_EffectArea area;
    PF_LRect current_frame;
    PF_LRect param_title_frame;
    A_long horiz_offset;
};

struct PF_EventExtra {
    PF_ContextH contextH;
    PF_EventType e_type;
    PF_EventUnion u;
    PF_EffectWindowInfo effect_win;
    PF_EventOutFlags evt_out_flags;  // set by the effect
};

constexpr const char* kPFEffectCustomUISuite = "PF Effect Custom UI Suite";
constexpr int32_t kPFEffectCustomUISuiteVersion1 = 1;

struct PF_EffectCustomUISuite1 {
    // The drawing reference of an event's context; valid for the event being handled.
    PF_Err (*PF_GetDrawingReference)(const PF_ContextH context, DRAWBOT_DrawRef* reference);
};

}  // extern "C"
