// Parameter definitions as the effect declares them and the host hands them back: the
// parameter types, their flags, one value block per type, and the custom-UI record the
// effect registers. Written for this project from what the effect relies on; numeric
// values the effect does not depend on are this stand-in's own choice.
#pragma once

#include <cstdint>

#include "host_effect.h"

extern "C" {

// 16.16 fixed point, as the fixed sliders, angles and points hold their values.
using PF_Fixed = int32_t;
constexpr PF_Fixed PF_FIXED_ONE = 0x10000;

using PF_ParamIndex = A_long;
using PF_ParamType = A_long;
enum : PF_ParamType {
    PF_Param_LAYER = 0,
    PF_Param_SLIDER = 1,
    PF_Param_FIX_SLIDER = 2,
    PF_Param_ANGLE = 3,
    PF_Param_CHECKBOX = 4,
    PF_Param_COLOR = 5,
    PF_Param_POINT = 6,
    PF_Param_POPUP = 7,
    PF_Param_NO_DATA = 10,
    PF_Param_FLOAT_SLIDER = 11,
    PF_Param_ARBITRARY_DATA = 12,
    PF_Param_PATH = 13,
    PF_Param_GROUP_START = 14,
    PF_Param_GROUP_END = 15,
    PF_Param_BUTTON = 16,
};

// Behaviour of a parameter (the definition's `flags`).
using PF_ParamFlags = A_long;
enum : PF_ParamFlags {
    PF_ParamFlag_CANNOT_TIME_VARY = 1 << 1,       // no keyframes
    PF_ParamFlag_CANNOT_INTERP = 1 << 2,          // keyframes hold their value until the next
    PF_ParamFlag_COLLAPSE_TWIRLY = 1 << 5,        // shown collapsed
    PF_ParamFlag_SUPERVISE = 1 << 6,              // changes send PF_Cmd_USER_CHANGED_PARAM
    PF_ParamFlag_SKIP_REVEAL_WHEN_UNHIDDEN = 1 << 10,
};

// How the parameter's control is shown (the definition's `ui_flags`).
using PF_ParamUIFlags = A_long;
enum : PF_ParamUIFlags {
    PF_PUI_NONE = 0,
    PF_PUI_CONTROL = 1 << 0,             // a custom control area of ui_width x ui_height
    PF_PUI_STD_CONTROL_ONLY = 1 << 1,    // no custom control even with the effect's custom UI
    PF_PUI_DONT_ERASE_CONTROL = 1 << 3,
    PF_PUI_INVISIBLE = 1 << 5,
    PF_PUI_DISABLED = 1 << 7,
};

// Set in a definition's change flags by a command that wrote a new value into it.
using PF_ChangeFlags = A_long;
enum : PF_ChangeFlags {
    PF_ChangeFlag_NONE = 0,
    PF_ChangeFlag_CHANGED_VALUE = 1 << 0,
};

// Display flags of fixed and float sliders.
using PF_ValueDisplayFlags = A_short;
enum : PF_ValueDisplayFlags {
    PF_ValueDisplayFlag_NONE = 0,
    PF_ValueDisplayFlag_PERCENT = 1 << 0,
};

// A layer parameter's default (kept in the world record's `dephault`).
enum : A_long {
    PF_LayerDefault_MYSELF = -1,
    PF_LayerDefault_NONE = 0,
};

// The value blocks, one per type. `dephault` is the default the parameter starts with.
struct PF_SliderDef {
    A_long value;
    A_long valid_min, valid_max;
    A_long slider_min, slider_max;
    A_long dephault;
};

struct PF_FixedSliderDef {
    PF_Fixed value;
    PF_Fixed valid_min, valid_max;
    PF_Fixed slider_min, slider_max;
    PF_Fixed dephault;
    A_short precision;  // digits after the point
    PF_ValueDisplayFlags display_flags;
};

struct PF_FloatSliderDef {
    PF_FpLong value;
    PF_FpLong phase;
    PF_FpShort valid_min, valid_max;
    PF_FpShort slider_min, slider_max;
    PF_FpShort dephault;
    A_short precision;
    PF_ValueDisplayFlags display_flags;
    A_long fs_flags;
    PF_FpShort curve_tolerance;  // 0: the host's own choice
    PF_Boolean useExponent;
    PF_FpShort exponent;
};

struct PF_AngleDef {
    PF_Fixed value;  // degrees
    PF_Fixed dephault;
    PF_Fixed valid_min, valid_max;
};

struct PF_CheckBoxDef {
    PF_Boolean value;
    PF_Boolean dephault;
    A_char reserved[2];
    const A_char* nameptr;  // the label beside the box
};

struct PF_ColorDef {
    PF_Pixel8 value;
    PF_Pixel8 dephault;
};

struct PF_PointDef {
    PF_Fixed x_value, y_value;      // layer pixels once the host has the layer
    PF_Fixed x_dephault, y_dephault;  // percentages of the layer's width and height
    PF_Boolean restrict_bounds;
};

struct PF_PopupDef {
    A_long value;  // 1-based choice number
    A_short num_choices;
    A_short dephault;
    const A_char* namesptr;  // the choices, separated by "|"
};

struct PF_ButtonDef {
    A_long value;
    const A_char* namesptr;  // the text on the button
};

struct PF_ArbitraryDef {
    A_short id;  // the arbitrary id the host hands back to the callbacks
    A_short pad;
    PF_Handle dephault;
    PF_Handle value;
    void* refconPV;
};

struct PF_PathDef {
    A_u_long path_id;  // the chosen mask's id; 0 for none
    A_long reserved0;
    A_long dephault;   // the default mask, 1-based
};

union PF_ParamDefUnion {
    PF_LayerDef ld;  // the input layer (index 0) and layer parameters; `ld.dephault` for the latter
    PF_SliderDef sd;
    PF_FixedSliderDef fd;
    PF_AngleDef ad;
    PF_CheckBoxDef bd;
    PF_ColorDef cd;
    PF_PointDef td;
    PF_PopupDef pd;
    PF_FloatSliderDef fs_d;
    PF_ArbitraryDef arb_d;
    PF_PathDef path_d;
    PF_ButtonDef button_d;
};

struct PF_ParamDef {
    // At declaration the disk id; in every later command the change flags.
    union {
        A_long id;
        PF_ChangeFlags change_flags;
    } uu;
    PF_ParamUIFlags ui_flags;
    A_short ui_width, ui_height;
    PF_ParamType param_type;
    A_char name[32];  // at most 31 characters and a NUL
    PF_ParamFlags flags;
    A_long unused;
    PF_ParamDefUnion u;
};
using PF_ParamDefPtr = PF_ParamDef*;
using PF_ParamList = PF_ParamDef**;

// Which custom-UI contexts the effect draws in.
enum : A_long {
    PF_CustomEFlag_NONE = 0,
    PF_CustomEFlag_COMP = 1 << 0,
    PF_CustomEFlag_LAYER = 1 << 1,
    PF_CustomEFlag_EFFECT = 1 << 2,
    PF_CustomEFlag_PREVIEW = 1 << 3,
};

// The extra block of the user-changed-parameter command.
struct PF_UserChangedParamExtra {
    PF_ParamIndex param_index;
};

struct PF_CustomUIInfo {
    A_long reserved;
    A_long events;  // PF_CustomEFlag bits
    A_long comp_ui_width, comp_ui_height, comp_ui_alignment;
    A_long layer_ui_width, layer_ui_height, layer_ui_alignment;
    A_long preview_ui_width, preview_ui_height, preview_ui_alignment;
};

}  // extern "C"
