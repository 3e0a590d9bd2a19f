// The "PF AE App Suite": the host application's interface colours and its colour picker.
#pragma once

#include <cstdint>

#include "host_effect.h"

extern "C" {

constexpr const char* kPFAppSuite = "PF AE App Suite";
constexpr int32_t kPFAppSuiteVersion6 = 6;

// One colour of the host's interface, 16 bits a channel.
struct PF_App_Color {
    A_u_short red, green, blue;
};

// Interface colour types; the effect asks only for these by number.
using PF_App_ColorType = A_short;
enum : PF_App_ColorType {
    PF_App_Color_TEXT = 2,
    PF_App_Color_BUTTON_FRAME = 9,
    PF_App_Color_HOT_TEXT = 49,
    PF_App_Color_PANEL_BACKGROUND = 1000,
};

struct PF_AppSuite6 {
    PF_Err (*PF_AppGetBgColor)(PF_App_Color* color);
    PF_Err (*PF_AppGetColor)(PF_App_ColorType type, PF_App_Color* color);
    // Modal. PF_Interrupt_CANCEL (517) when the user cancels; `result` is then untouched.
    PF_Err (*PF_AppColorPickerDialog)(const A_char* title, const PF_PixelFloat* sample,
                                      PF_Boolean use_working_space_to_monitor, PF_PixelFloat* result);
};

}  // extern "C"
