// "AEGP PF Interface Suite": from an effect reference to its layer, its comp's time and
// the comp's camera.
#pragma once

#include "host_aegp.h"

extern "C" {

constexpr const char* kAEGPPFInterfaceSuite = "AEGP PF Interface Suite";
constexpr int32_t kAEGPPFInterfaceSuiteVersion1 = 1;

struct AEGP_PFInterfaceSuite1 {
    A_Err (*AEGP_GetEffectLayer)(PF_ProgPtr effect_ref, AEGP_LayerH* layer);
    // The effect handle must be given back through the effect suite's AEGP_DisposeEffect.
    A_Err (*AEGP_GetNewEffectForEffect)(AEGP_PluginID plugin_id, PF_ProgPtr effect_ref, AEGP_EffectRefH* effect);
    // The effect's layer time what_time / time_scale as a comp time.
    A_Err (*AEGP_ConvertEffectToCompTime)(PF_ProgPtr effect_ref, A_long what_time, A_u_long time_scale,
                                          A_Time* comp_time);
    // The active camera's camera-to-world matrix, the distance from the camera to its image
    // plane and the image plane's size, at a comp time.
    A_Err (*AEGP_GetEffectCameraMatrix)(PF_ProgPtr effect_ref, const A_Time* comp_time, A_Matrix4* camera_matrix,
                                        A_FpLong* dist_to_image_plane, A_short* image_plane_width,
                                        A_short* image_plane_height);
};

}  // extern "C"
