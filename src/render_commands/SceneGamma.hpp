// The gamma stroke colours are computed with: chosen by "Gamma Mode", with the
// composition's working-space gamma for "Auto".
#pragma once

#include <cstdint>

#include "host_effect.h"

// "Gamma Mode" popup values.
enum GammaMode : int32_t { kGammaAuto = 1, kGammaCustom = 2, kGammaOff = 3 };

// Scene gammas below this are treated as linear: "Auto" applies no correction for them.
inline constexpr float kMinCorrectedSceneGamma = 1.6f;
// Whether "Auto" corrects colours for this scene gamma; the render and the panel's
// information both ask here.
inline bool scene_gamma_is_corrected(float scene_gamma) { return scene_gamma >= kMinCorrectedSceneGamma; }
// What a working space without a known gamma is taken to be.
inline constexpr float kDefaultSceneGamma = 2.2f;

// `scene_gamma` is called only in "Auto" mode.
template <typename SceneGamma>
float gamma_factor_for_mode(int32_t mode, double custom_factor, SceneGamma&& scene_gamma) {
    switch (mode) {
        case kGammaAuto: {
            const float s = scene_gamma();
            return scene_gamma_is_corrected(s) ? s : 1.0f;
        }
        case kGammaCustom: return static_cast<float>(custom_factor);
        case kGammaOff: return 1.0f;
        default: return kDefaultSceneGamma;
    }
}

// The approximate gamma of the composition's working colour space; 2.2 when it cannot be
// had. A suite the host does not give throws the suite handler's error.
float GetSceneGamma(PF_InData* in_data);
