// The matrices that carry the sphere pen's paths to output pixels through the comp's
// camera: layer to screen, world to screen, layer to parent; and the small helpers the
// pre-render command shares (the layer a layer parameter names, the layer centre,
// rectangle intersection). Matrices are column-vector (a point p becomes M · p); the
// host's row-vector A_Matrix4 is taken over element for element in memory order, which is
// the same transform in that convention.
#pragma once

#include <glm/glm.hpp>

#include "host_aegp.h"
#include "host_params.h"
#include "host_suite_handler.h"

// The layer the layer parameter at `param_index` names, or null for none or on failure.
PF_Err get_param_layer(PF_InData* in_data, AEGP_SuiteHandler& suites, AEGP_PluginID plugin_id, A_long param_index,
                       AEGP_LayerH* layer);

// Reads "Parent Layer" (44) through the host and "Anchor Point" (45) from `params` (161
// definitions indexed by parameter index). With a failed host call the matrices are
// written but meaningless and the error is returned.
PF_Err get_to_screen_xforms(PF_InData* in_data, AEGP_SuiteHandler& suites, AEGP_PluginID plugin_id,
                            const PF_ParamDef* params, glm::dmat4& layer_to_screen, glm::dmat4& world_to_screen,
                            AEGP_LayerH* parent_layer, glm::dmat4& layer_to_parent);

// (ds · width / 2, ds · height / 2, 0).
void get_comp_center(const PF_InData* in_data, glm::dvec3& center);

// Larger left and top, smaller right and bottom; an empty result stays inverted.
PF_LRect intersect_rects(const PF_LRect& a, const PF_LRect& b);

// The host's matrix as the column-vector matrix of the same transform.
glm::dmat4 from_host_matrix(const A_Matrix4& m);

// Projection of the camera with image-plane distance d and size w × h: clip w is the
// camera-space depth, the near plane lies at 0.002 · d.
glm::dmat4 camera_projection(double d, double w, double h);
// Maps x and y from −1..1 to 0..w and 0..h.
glm::dmat4 camera_viewport(double w, double h);
