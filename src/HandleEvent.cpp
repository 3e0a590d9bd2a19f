// The panel's custom-UI events reach the control that owns the event's parameter. Each
// editor is built on the stack for the one event and keeps nothing.
#include "EffectCommands.hpp"
#include "GraphEditor.hpp"
#include "ParamIndex.hpp"
#include "host_custom_ui.h"

PF_Err HandleEvent(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params, PF_LayerDef* /*output*/,
                   PF_EventExtra* extra) {
    if (!in_data || !out_data || !extra) return PF_Err_BAD_CALLBACK_PARAM;
    switch (extra->effect_win.index) {
        case PARAM_ZARNICNESS_GRAPH: {
            JuceGraphParameter editor(in_data, out_data, params, extra, PARAM_ZARNICNESS_GRAPH);
            return editor.HandleEvent();
        }
        default: return PF_Err_NONE;
    }
}
