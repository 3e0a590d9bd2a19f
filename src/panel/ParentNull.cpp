// "Create Null": a 3D null at the effect layer's position becomes the sphere pen's parent
// layer, all as one undo step. Each host call runs only while nothing has failed; the
// streams taken are given back and the undo group ended on every path.
#include <algorithm>
#include <cmath>
#include <string>

#include "LayerName.hpp"
#include "ParamChanges.hpp"
#include "ParamIndex.hpp"
#include "UndoGroup.hpp"
#include "host_suite_handler.h"

namespace {

constexpr const char* kNullName = "Zarnic Pro Parent Null";

// Keeps the first error.
void keep_first(PF_Err& err, PF_Err next) {
    if (!err) err = next;
}

// The effect layer's position now, or (0, 0) when it cannot be read; written to the null.
PF_Err place_null(PF_InData* in_data, AEGP_SuiteHandler& suites, AEGP_LayerH layer, AEGP_LayerH null_layer,
                  A_FloatPoint& position) {
    const AEGP_StreamSuite9* streams = suites.StreamSuite9();
    AEGP_StreamRefH from = nullptr;
    PF_Err err = streams->AEGP_GetNewLayerStream(0, layer, AEGP_LayerStream_POSITION, &from);
    AEGP_StreamValue2 value{};
    bool have_value = false;
    if (!err && from) {
        const A_Time now{in_data->current_time, in_data->time_scale};
        err = streams->AEGP_GetNewStreamValue(0, from, AEGP_LTimeMode_LayerTime, &now, 0, &value);
        have_value = !err;
    }
    if (have_value) position = A_FloatPoint{value.val.three_d.x, value.val.three_d.y};
    AEGP_StreamRefH to = nullptr;
    if (!err) err = streams->AEGP_GetNewLayerStream(0, null_layer, AEGP_LayerStream_POSITION, &to);
    if (!err && to) {
        AEGP_StreamValue2 placed{};
        placed.streamH = to;
        placed.val.three_d = A_FloatPoint3{position.x, position.y, 0.0};
        err = streams->AEGP_SetStreamValue(0, to, &placed);
    }
    if (have_value) keep_first(err, streams->AEGP_DisposeStreamValue(&value));
    if (to) keep_first(err, streams->AEGP_DisposeStream(to));
    if (from) keep_first(err, streams->AEGP_DisposeStream(from));
    return err;
}

// "Parent Layer" is set through its effect stream, so that the host records the layer.
PF_Err point_parent_at(AEGP_SuiteHandler& suites, AEGP_EffectRefH effect, AEGP_LayerH null_layer) {
    AEGP_LayerIDVal id = 0;
    PF_Err err = suites.LayerSuite14()->AEGP_GetLayerID(null_layer, &id);
    const AEGP_StreamSuite9* streams = suites.StreamSuite9();
    AEGP_StreamRefH stream = nullptr;
    if (!err) err = streams->AEGP_GetNewEffectStreamByIndex(0, effect, PARAM_PARENT_LAYER, &stream);
    if (!err && stream) {
        AEGP_StreamValue2 value{};
        value.streamH = stream;
        value.val.layer_id = id;
        err = streams->AEGP_SetStreamValue(0, stream, &value);
    }
    if (stream) keep_first(err, streams->AEGP_DisposeStream(stream));
    return err;
}

}  // namespace

PF_Fixed ToFixedClamped(double value) {
    if (std::isnan(value)) return 0;
    const double scaled = std::round(value * 65536.0);
    return static_cast<PF_Fixed>(std::clamp(scaled, -2147483648.0, 2147483647.0));
}

PF_Err CreateParentNull(PF_InData* in_data, AEGP_SuiteHandler& suites, AEGP_EffectRefH effect, PF_ParamDef** params) {
    // Every suite first: a missing one (thrown) must not leave a group open or a stream held.
    const AEGP_PFInterfaceSuite1* pf_interface = suites.PFInterfaceSuite1();
    const AEGP_LayerSuite13* layers = suites.LayerSuite13();
    const AEGP_CompSuite11* comps = suites.CompSuite11();
    const PF_ParamUtilsSuite3* param_utils = suites.ParamUtilsSuite3();
    suites.LayerSuite14();
    suites.StreamSuite9();
    suites.MemorySuite1();

    UndoGroup group(suites.UtilitySuite11(), "ZarnicPro Create Parent Null");
    if (group.start_error()) {
        MarkChanged(params[PARAM_PARENT_LAYER]);
        return group.start_error();
    }
    AEGP_LayerH layer = nullptr;
    PF_Err err = pf_interface->AEGP_GetEffectLayer(in_data->effect_ref, &layer);
    if (!err && !layer) err = PF_Err_INTERNAL_STRUCT_DAMAGED;
    if (!err) err = layers->AEGP_SetLayerFlag(layer, AEGP_LayerFlag_COLLAPSE, 1);
    AEGP_CompH comp = nullptr;
    if (!err) err = layers->AEGP_GetLayerParentComp(layer, &comp);
    if (!err && !comp) err = PF_Err_INTERNAL_STRUCT_DAMAGED;

    std::string name = kNullName;
    if (!err) {
        std::string layer_name;
        err = read_layer_name(suites, 0, layer, layer_name);
        if (!err && !layer_name.empty()) name += " - " + layer_name;
    }
    AEGP_LayerH null_layer = nullptr;
    if (!err) err = comps->AEGP_CreateNullInComp(name.c_str(), comp, nullptr, &null_layer);
    if (!err && null_layer) err = layers->AEGP_SetLayerFlag(null_layer, AEGP_LayerFlag_LAYER_IS_3D, 1);

    if (null_layer) {
        A_FloatPoint position{0.0, 0.0};
        if (!err) err = place_null(in_data, suites, layer, null_layer, position);
        // The anchor follows the null even when the position could not be read (0, 0).
        PF_ParamDef* anchor = params[PARAM_ANCHOR_POINT];
        anchor->u.td.x_value = ToFixedClamped(position.x);
        anchor->u.td.y_value = ToFixedClamped(position.y);
        MarkChanged(anchor);
        if (!err) err = param_utils->PF_UpdateParamUI(in_data->effect_ref, PARAM_ANCHOR_POINT, anchor);
        if (!err) err = point_parent_at(suites, effect, null_layer);
    }
    MarkChanged(params[PARAM_PARENT_LAYER]);
    const PF_Err end_err = group.end();
    return err ? err : end_err;
}
