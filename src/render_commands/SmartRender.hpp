// The SmartFX render command: the frame's gradients, gamma and colour space, and the
// prepared strokes drawn into the output (or the input copied through when there are none).
#pragma once

#include <vector>

#include "GradientFinish.hpp"
#include "host_effect.h"
#include "host_params.h"
#include "host_smart_render.h"
#include "records.hpp"

// The gradient of "Color Gradient" prepared for the copies' gradients (hue shift, sort,
// mirror) into `period`, with the settings that finish it. `params` is the frame's array of
// 161 checked-out definitions; slot 56 is used for the gradient's own checkout. Returns the
// checkout's error, else the check-in's; the gradient is prepared either way (an unread one
// is empty).
PF_Err InitGradVector(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra, PF_ParamDef* params,
                      GradientPeriod& period);
