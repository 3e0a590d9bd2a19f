// "AEGP Layer Suite": layers of a comp, their type, names, parents, visibility, times and
// transforms. The effect asks for versions 5, 11, 13 and 14; each offers these functions.
#pragma once

#include "host_aegp.h"

extern "C" {

constexpr const char* kAEGPLayerSuite = "AEGP Layer Suite";
constexpr int32_t kAEGPLayerSuiteVersion5 = 5;
constexpr int32_t kAEGPLayerSuiteVersion11 = 11;
constexpr int32_t kAEGPLayerSuiteVersion13 = 13;
constexpr int32_t kAEGPLayerSuiteVersion14 = 14;

// Layer switches.
using AEGP_LayerFlags = A_long;
enum : AEGP_LayerFlags {
    AEGP_LayerFlag_NONE = 0,
    AEGP_LayerFlag_COLLAPSE = 1 << 8,  // collapse transformations
    AEGP_LayerFlag_LAYER_IS_3D = 1 << 13,
};

struct AEGP_LayerSuite {
    A_Err (*AEGP_GetCompNumLayers)(AEGP_CompH comp, A_long* num_layers);
    // Index 0 is the top layer.
    A_Err (*AEGP_GetCompLayerByIndex)(AEGP_CompH comp, A_long index, AEGP_LayerH* layer);
    // A new memory handle of NUL-terminated UTF-16 text, freed through the memory suite.
    A_Err (*AEGP_GetLayerName)(AEGP_PluginID plugin_id, AEGP_LayerH layer, AEGP_MemHandle* name);
    A_Err (*AEGP_GetLayerParentComp)(AEGP_LayerH layer, AEGP_CompH* comp);
    A_Err (*AEGP_GetLayerObjectType)(AEGP_LayerH layer, AEGP_ObjectType* type);
    A_Err (*AEGP_IsVideoActive)(AEGP_LayerH layer, AEGP_LTimeMode mode, const A_Time* time, A_Boolean* active);
    A_Err (*AEGP_IsLayerVideoReallyOn)(AEGP_LayerH layer, A_Boolean* on);
    A_Err (*AEGP_ConvertLayerToCompTime)(AEGP_LayerH layer, const A_Time* layer_time, A_Time* comp_time);
    A_Err (*AEGP_GetLayerToWorldXform)(AEGP_LayerH layer, const A_Time* comp_time, A_Matrix4* xform);
    A_Err (*AEGP_GetLayerFromLayerID)(AEGP_CompH comp, AEGP_LayerIDVal id, AEGP_LayerH* layer);
    A_Err (*AEGP_GetLayerID)(AEGP_LayerH layer, AEGP_LayerIDVal* id);
    // Null when the layer has no parent.
    A_Err (*AEGP_GetLayerParent)(AEGP_LayerH layer, AEGP_LayerH* parent);
    // Switches one flag on (`value` non-zero) or off.
    A_Err (*AEGP_SetLayerFlag)(AEGP_LayerH layer, AEGP_LayerFlags flag, A_Boolean value);
};
using AEGP_LayerSuite5 = AEGP_LayerSuite;
using AEGP_LayerSuite11 = AEGP_LayerSuite;
using AEGP_LayerSuite13 = AEGP_LayerSuite;
using AEGP_LayerSuite14 = AEGP_LayerSuite;

}  // extern "C"
