// The two primitives every panel rule is built from: a parameter's hidden state (the
// dynamic flag of its effect stream) and its disabled state (a UI flag re-sent to the
// host), and the checked reading of the values the rules look at.
#pragma once

#include "host_aegp.h"
#include "host_params.h"

class AEGP_SuiteHandler;

// Hides or shows parameter `index`. Nothing is sent when the stream's hidden flag already
// has the wanted state; otherwise the flag is changed (not undoable) and the definition
// re-sent. The stream is disposed of whenever it was obtained. 0 at once for a null
// `effect`.
PF_Err HideParam(PF_InData* in_data, AEGP_SuiteHandler* suites, AEGP_EffectRefH* effect, PF_ParamDef** params,
                 int index, unsigned char hide);

// Re-sends parameter `index` with PF_PUI_DISABLED set (disable non-zero) or cleared, every
// time, whatever the bit was.
PF_Err DisableParam(PF_InData* in_data, AEGP_SuiteHandler* suites, PF_ParamDef** params, int index,
                    unsigned char disable);

// The choice of popup `index`, limited to the choices it is declared with: a project can
// carry any number, and no rule or copy may act on a choice the popup does not have.
A_long PopupChoice(PF_ParamDef** params, int index);
