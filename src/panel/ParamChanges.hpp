// The actions of the user-changed-parameter command that change values for the user:
// the point sliders, the reset buttons, the scene-gamma information and the parent null.
// Each writes the new values into the parameter array it is handed and marks them changed.
#pragma once

#include <string>

#include "host_aegp.h"
#include "host_params.h"

class AEGP_SuiteHandler;

inline void MarkChanged(PF_ParamDef* def) { def->uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE; }

// A value in 16.16 fixed point, rounded to the nearest with halves away from zero and
// limited to the format's range (a NaN is 0): a position far off the comp must not wrap
// round to the other side.
PF_Fixed ToFixedClamped(double value);

// "Point Location" (26) or "Point Value" (27) of the width graph, "Point Location" (58)
// or "Point Opacity" (59) of the gradient: the slider's value becomes the selected point's.
PF_Err ChangeGraphPoint(PF_InData* in_data, AEGP_SuiteHandler& suites, PF_ParamDef** params, int slider);
PF_Err ChangeGradientStop(PF_InData* in_data, AEGP_SuiteHandler& suites, PF_ParamDef** params, int slider);

// True for the ten reset buttons.
bool IsResetButton(int index);
// Restores the button's range of parameters to their defaults.
PF_Err ResetParams(PF_InData* in_data, AEGP_SuiteHandler& suites, PF_ParamDef** params, int button);

// The alert script for a scene gamma; it says what the render does with that gamma.
std::string GammaInfoScript(float scene_gamma);
PF_Err ShowGammaInfo(PF_InData* in_data, AEGP_SuiteHandler& suites);

// A 3D null at the effect layer's position, made the sphere pen's "Parent Layer".
PF_Err CreateParentNull(PF_InData* in_data, AEGP_SuiteHandler& suites, AEGP_EffectRefH effect, PF_ParamDef** params);

// "Set Light Name Prefix": the prompt for the light-name text, labelled "Enter light name
// prefix".
PF_Err OpenLightNamePrompt(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params);
