// The host's outlines: "AEGP Mask Outline Suite" (the outline inside a mask or shape-path
// stream value), "AEGP Text Layer Suite" (a text layer's character outlines), "PF Path
// Query Suite" (the masks of the effect's layer) and "PF Path Data Suite" (the vertices of
// a checked-out mask or of a text outline). A closed outline of n vertices has n segments
// and answers vertex n with vertex 0; an open one has n - 1.
#pragma once

#include "host_aegp.h"

extern "C" {

constexpr const char* kAEGPMaskOutlineSuite = "AEGP Mask Outline Suite";
constexpr int32_t kAEGPMaskOutlineSuiteVersion5 = 5;
constexpr const char* kAEGPTextLayerSuite = "AEGP Text Layer Suite";
constexpr int32_t kAEGPTextLayerSuiteVersion1 = 1;
constexpr const char* kPFPathQuerySuite = "PF Path Query Suite";
constexpr int32_t kPFPathQuerySuiteVersion1 = 1;
constexpr const char* kPFPathDataSuite = "PF Path Data Suite";
constexpr int32_t kPFPathDataSuiteVersion1 = 1;

struct AEGP_MaskOutlineSuite5 {
    A_Err (*AEGP_IsMaskOutlineOpen)(AEGP_MaskOutlineValH outline, A_Boolean* open);
    A_Err (*AEGP_GetMaskOutlineNumSegments)(AEGP_MaskOutlineValH outline, A_long* num_segments);
    A_Err (*AEGP_GetMaskOutlineVertexInfo)(AEGP_MaskOutlineValH outline, A_long which_point,
                                           AEGP_MaskVertex* vertex);
};

struct AEGP_TextLayerSuite1 {
    // Null outlines when the layer has none at that time.
    A_Err (*AEGP_GetNewTextOutlines)(AEGP_LayerH layer, const A_Time* layer_time, AEGP_TextOutlinesH* outlines);
    A_Err (*AEGP_DisposeTextOutlines)(AEGP_TextOutlinesH outlines);
    A_Err (*AEGP_GetNumTextOutlines)(AEGP_TextOutlinesH outlines, A_long* num_outlines);
    // Valid until the outlines are disposed of.
    A_Err (*AEGP_GetIndexedTextOutline)(AEGP_TextOutlinesH outlines, A_long index, PF_PathOutlinePtr* path);
};

struct PF_PathQuerySuite1 {
    PF_Err (*PF_NumPaths)(PF_ProgPtr effect_ref, A_long* num_paths);
    PF_Err (*PF_PathInfo)(PF_ProgPtr effect_ref, A_long index, PF_PathID* unique_id);
    // Null path (and no error) when no mask has that id. Every path checked out is
    // checked in again.
    PF_Err (*PF_CheckoutPath)(PF_ProgPtr effect_ref, PF_PathID unique_id, A_long what_time, A_long time_step,
                              A_u_long time_scale, PF_PathOutlinePtr* path);
    PF_Err (*PF_CheckinPath)(PF_ProgPtr effect_ref, PF_PathID unique_id, PF_Boolean changed,
                             PF_PathOutlinePtr path);
};

// Vertices come with absolute tangent points.
struct PF_PathDataSuite1 {
    PF_Err (*PF_PathIsOpen)(PF_ProgPtr effect_ref, PF_PathOutlinePtr path, PF_Boolean* open);
    PF_Err (*PF_PathNumSegments)(PF_ProgPtr effect_ref, PF_PathOutlinePtr path, A_long* num_segments);
    PF_Err (*PF_PathVertexInfo)(PF_ProgPtr effect_ref, PF_PathOutlinePtr path, A_long which,
                                PF_PathVertex* vertex);
};

}  // extern "C"
