// The light-name text in the panel: its control shows the text, and a prompt run by the
// host's script engine lets the user type a new one.
#pragma once

#include <string>
#include <string_view>

#include "host_custom_ui.h"

// Draws the value of parameter `index` ("(none)" when empty) on the panel background.
PF_Err StringArb_DrawEvent(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params, PF_EventExtra* event,
                           int index);

// Asks for a new text with the host's prompt (the current text as its default answer) and
// stores the answer, cut to 63 bytes. A cancelled prompt changes nothing.
PF_Err StringArb_OpenPrompt(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params, int index,
                            const char* label);

// A text as the inside of a double-quoted script string: tab, line feed, carriage return,
// double quote and backslash as their two-character escapes and every other byte outside
// printable ASCII as \xHH, so that no stored text can end the string or the script.
std::string EscapeForScript(std::string_view text);

// The prompt's script for a label and a current text.
std::string PromptScript(const char* label, std::string_view current);
