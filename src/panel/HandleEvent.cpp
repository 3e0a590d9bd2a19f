// Custom-UI events of the Effect Controls panel, routed by parameter index to the control
// that owns the parameter. Each control has one route below and one row in the table.
#include "ArbStringUI.hpp"
#include "EffectCommands.hpp"
#include "GradientEditor.hpp"
#include "GradientPresets.hpp"
#include "GraphEditor.hpp"
#include "ParamIndex.hpp"
#include "TitleLogo.hpp"
#include "host_custom_ui.h"

namespace {

using EventRoute = PF_Err (*)(PF_InData*, PF_OutData*, PF_ParamDef**, PF_EventExtra*);

// The logo is drawn in the control area only; the title row above it is the host's.
PF_Err route_title_logo(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** /*params*/, PF_EventExtra* event) {
    if (event->e_type != PF_Event_DRAW || event->effect_win.area != PF_EA_CONTROL) return PF_Err_NONE;
    return DrawTitleLogo(in_data, out_data, event);
}

PF_Err route_width_graph(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params, PF_EventExtra* event) {
    JuceGraphParameter editor(in_data, out_data, params, event, PARAM_ZARNICNESS_GRAPH);
    return editor.HandleEvent();
}

PF_Err route_light_name(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params, PF_EventExtra* event) {
    if (event->e_type != PF_Event_DRAW) return PF_Err_NONE;
    return StringArb_DrawEvent(in_data, out_data, params, event, PARAM_LIGHT_NAME_PREFIX);
}

PF_Err route_gradient_editor(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params, PF_EventExtra* event) {
    JuceGradientParameter editor(in_data, out_data, params, event, PARAM_COLOR_GRADIENT);
    return editor.HandleEvent();
}

PF_Err route_gradient_presets(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params, PF_EventExtra* event) {
    PF_Err err = PF_Err_NONE;
    switch (event->e_type) {
        case PF_Event_DO_CLICK: return MouseClickPreset(in_data, out_data, params, event);
        case PF_Event_ADJUST_CURSOR: err = MouseHoverPreset(in_data, out_data, params, event); break;
        case PF_Event_DRAW: err = DrawGradPresetsEvent(in_data, out_data, params, event); break;
        default: return PF_Err_NONE;
    }
    event->evt_out_flags = PF_EO_HANDLED_EVENT;
    return err;
}

struct Route {
    int index;
    EventRoute handle;
};

// Every index without a row is the host's.
constexpr Route kRoutes[] = {
    {PARAM_TITLE, route_title_logo},
    {PARAM_ZARNICNESS_GRAPH, route_width_graph},
    {PARAM_LIGHT_NAME_PREFIX, route_light_name},
    {PARAM_COLOR_GRADIENT, route_gradient_editor},
    {PARAM_GRADIENT_PRESETS, route_gradient_presets},
};

}  // namespace

PF_Err HandleEvent(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params, PF_LayerDef* /*output*/,
                   PF_EventExtra* event) {
    if (!in_data || !out_data || !params || !event) return PF_Err_BAD_CALLBACK_PARAM;
    for (const Route& route : kRoutes)
        if (route.index == event->effect_win.index) return route.handle(in_data, out_data, params, event);
    return PF_Err_NONE;
}
