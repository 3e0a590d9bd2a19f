/*
 * Sets or clears the 3D-camera flag, whenever the host asks for dynamic flags, from the current
 * "Pen Shape" choice.
 */
#include "EffectCommands.hpp"
#include "ParamIndex.hpp"
#include "host_params.h"

namespace {
// "Pen Shape"'s choice for the sphere pen, the one pen drawn through the camera.
constexpr A_long kSpherePen = 3;
}  // namespace

PF_Err QueryDynamicFlags(PF_InData* in_data, PF_OutData* out_data) {
    if (!in_data || !out_data) return PF_Err_BAD_CALLBACK_PARAM;
    if (!in_data->inter.checkout_param || !in_data->inter.checkin_param) return PF_Err_INVALID_CALLBACK;
    PF_ParamDef pen_shape{};
    const PF_Err err = in_data->inter.checkout_param(in_data->effect_ref, PARAM_PEN_SHAPE, in_data->current_time,
                                                     in_data->time_step, in_data->time_scale, &pen_shape);
    // If the checkout fails, the flags are left as they were.
    if (!err) {
        if (pen_shape.u.pd.value == kSpherePen) {
            out_data->out_flags2 |= PF_OutFlag2_I_USE_3D_CAMERA;
        } else {
            out_data->out_flags2 &= ~PF_OutFlag2_I_USE_3D_CAMERA;
        }
    }
    // The check-in runs even after a failed checkout; the checkout's error takes precedence.
    const PF_Err checkin_err = in_data->inter.checkin_param(in_data->effect_ref, &pen_shape);
    return err ? err : checkin_err;
}
