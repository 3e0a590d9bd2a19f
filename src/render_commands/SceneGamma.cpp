/*
 * Asks the host for the working space's approximate gamma by going from the effect's layer to its
 * parent composition, and falls back to the default wherever a step fails.
 */
#include "SceneGamma.hpp"

#include "host_color_settings.h"
#include "host_suite_handler.h"

float GetSceneGamma(PF_InData* in_data) {
    float gamma = kDefaultSceneGamma;
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    AEGP_LayerH layer = nullptr;
    if (suites.PFInterfaceSuite1()->AEGP_GetEffectLayer(in_data->effect_ref, &layer) != 0 || !layer) return gamma;
    AEGP_CompH comp = nullptr;
    if (suites.LayerSuite11()->AEGP_GetLayerParentComp(layer, &comp) != 0 || !comp) return gamma;
    const PF_ColorSettingsSuite3* colors = suites.ColorSettingsSuite3();
    AEGP_ColorProfileP profile = nullptr;
    const A_Err err = colors->AEGP_GetNewWorkingSpaceColorProfile(0, comp, &profile);
    // A profile returned along with an error is still disposed, but its gamma is read only when
    // there was no error.
    if (!profile) return gamma;
    PF_FpShort approximate = kDefaultSceneGamma;
    if (!err && colors->AEGP_GetColorProfileApproximateGamma(profile, &approximate) == 0) gamma = approximate;
    colors->AEGP_DisposeColorProfile(profile);
    return gamma;
}
