// "PF Color Settings Suite": the working colour space of a composition, as a profile whose
// approximate gamma the effect reads.
#pragma once

#include "host_aegp.h"

extern "C" {

constexpr const char* kPFColorSettingsSuite = "PF Color Settings Suite";
constexpr int32_t kPFColorSettingsSuiteVersion3 = 3;

struct AEGP_ColorProfileOpaque;
using AEGP_ColorProfileP = AEGP_ColorProfileOpaque*;

struct PF_ColorSettingsSuite3 {
    // A new profile of the comp's working space; given back with AEGP_DisposeColorProfile.
    A_Err (*AEGP_GetNewWorkingSpaceColorProfile)(AEGP_PluginID plugin_id, AEGP_CompH comp,
                                                 AEGP_ColorProfileP* profile);
    A_Err (*AEGP_GetColorProfileApproximateGamma)(AEGP_ColorProfileP profile, PF_FpShort* gamma);
    A_Err (*AEGP_DisposeColorProfile)(AEGP_ColorProfileP profile);
};

}  // extern "C"
