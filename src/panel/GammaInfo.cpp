// "Gamma Info": an alert with the comp's scene gamma and what "Auto" does with it. The
// message takes its threshold from the render itself, so it never promises a correction
// the render leaves out.
#include <cstdio>
#include <string>

#include "ParamChanges.hpp"
#include "SceneGamma.hpp"
#include "host_suite_handler.h"

std::string GammaInfoScript(float scene_gamma) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(scene_gamma));
    const std::string g = std::string(text).substr(0, 4);
    if (scene_gamma_is_corrected(scene_gamma))
        return "alert(\"Scene Gamma: " + g + "\\nGamma correction will be applied (pow " + g + ")\");";
    return "alert(\"Scene Gamma: " + g + "\\nScene is linear - no correction needed\");";
}

PF_Err ShowGammaInfo(PF_InData* in_data, AEGP_SuiteHandler& suites) {
    const std::string script = GammaInfoScript(GetSceneGamma(in_data));
    return suites.UtilitySuite11()->AEGP_ExecuteScript(0, script.c_str(), 1, nullptr, nullptr);
}
