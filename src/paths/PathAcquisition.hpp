// Reading the paths to stroke from the host at one time: the masks of the effect's layer,
// the Bezier paths of a shape layer's contents (through its groups and their transforms),
// the outlines of a text layer, or, for the sphere pen, the motion paths of the comp's
// lights. Every host call returns an error code; after the first failure the remaining
// reads are skipped while streams, values, outlines and memory are still given back, and
// the first error is the result.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "host_aegp.h"
#include "host_smart_render.h"
#include "host_suite_handler.h"
#include "records.hpp"

// What path acquisition found that the user should hear about.
struct PathExtractionWarnings {
    bool parametric_shape = false;  // a rectangle, ellipse or star that has no vertices to read
};

// Nested shape groups deeper than this are refused; no comp a user builds comes near it.
constexpr int kMaxShapeGroupDepth = 256;

PF_Err get_paths(PF_InData* in_data, PF_PreRenderExtra* extra, AEGP_SuiteHandler& suites, AEGP_PluginID plugin_id,
                 A_Time time, std::optional<PF_PathID> mask_path_id, bool sphere_pen, bool light_paths,
                 const std::string& light_name_prefix, std::vector<renderer::PF_Path>& paths_2d,
                 std::vector<renderer::Path3>& paths_3d, PathExtractionWarnings* warnings);

PF_Err get_paths_2d(PF_InData* in_data, AEGP_SuiteHandler& suites, AEGP_PluginID plugin_id, A_Time time,
                    std::optional<PF_PathID> mask_path_id, std::vector<renderer::PF_Path>& paths,
                    PathExtractionWarnings* warnings);

// Walks one level of shape contents; `matrix` (column vectors, homogeneous 2D) maps the
// group's coordinates to output pixels.
PF_Err get_shape_group_contents(AEGP_SuiteHandler& suites, AEGP_PluginID plugin_id, AEGP_StreamRefH group,
                                A_Time time, const glm::dmat3& matrix, std::vector<renderer::PF_Path>& paths,
                                PathExtractionWarnings* warnings);

PF_Err get_light_motion_paths(PF_InData* in_data, AEGP_SuiteHandler& suites, AEGP_PluginID plugin_id,
                              A_Time comp_time, const std::string& prefix, std::vector<renderer::Path3>& paths);

PF_Err get_position_keyframe_path(AEGP_SuiteHandler& suites, AEGP_PluginID plugin_id, AEGP_LayerH light,
                                  A_Time comp_time, std::vector<renderer::PathVertex3>& vertices);

// a.value / a.scale < b.value / b.scale, cross-multiplied in 64 bits (never overflows:
// |value| < 2^31 and scale < 2^32).
bool ae_time_less(A_Time a, A_Time b);

// The group matrix of a shape group: T(position) · R(rotation) · K(skew, axis) ·
// diag(scale) · T(−anchor), angles in radians, scale as factors.
glm::dmat3 shape_group_matrix(glm::dvec2 anchor, glm::dvec2 position, glm::dvec2 scale, double skew,
                              double skew_axis, double rotation);
