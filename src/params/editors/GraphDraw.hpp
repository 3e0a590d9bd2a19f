// The control area of a custom-UI event, which the width-graph editor shares with the
// other controls.
#pragma once

#include "host_custom_ui.h"
#include "host_drawbot.h"

// The event's control frame as {left, top, width, height}. The float is not used.
DRAWBOT_RectF32 GetContextArea(const PF_EventExtra* event, float unused = 0.0f);
