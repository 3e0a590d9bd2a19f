// The width profile of a frame: from "Width Control Mode" and its sliders, or from the
// user-drawn width graph.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ArbGraph.hpp"
#include "host_params.h"
#include "records.hpp"

// "Width Control Mode" as the popup gives it; 2 and 5 are the popup's separators.
enum ZARNICNESS_MODE_E : int32_t {
    ZARNICNESS_MODE_CONSTANT = 1,
    ZARNICNESS_MODE_START_END = 3,
    ZARNICNESS_MODE_START_MIDDLE_END = 4,
    ZARNICNESS_MODE_CURVE_GRAPH = 6,
};

// "Multiplier Start", "Multiplier Middle", "Multiplier End" and "Width Easing", in percent.
struct WidthSliders {
    double start = 100.0;
    double middle = 50.0;
    double end = 0.0;
    double easing = 50.0;
};

// The profile of a slider mode (1, 3 or 4) in the editor's form: y = 1 - width factor,
// handles relative to their point. Any other mode gives nothing.
std::vector<renderer::PathVertex2> slider_width_profile(int32_t mode, const WidthSliders& sliders);

// The width graph's points as profile points: each point's vertex (x, y and the two
// handles), nothing else of the point.
std::vector<renderer::PathVertex2> graph_width_profile(const std::vector<ArbGraphPt>& points);

// What keeps a profile from being drawn, in words for the log; empty when it can be:
// at least two points, x from exactly 0 to exactly 1 and never decreasing, all values finite.
std::optional<std::string> width_profile_fault(const std::vector<renderer::PathVertex2>& profile);

// Appends the frame's width profile to the input's (empty) `thickness_graph`, reading the
// sliders (20 to 23) from the checked-out array of 161 definitions; "Curve Graph" checks
// the width graph (24) out itself into the array's slot, under param_checkout_mutex.
// Separator and unknown modes, and a profile the renderer could not draw (an empty or
// unreadable graph included), give 516 with a line in the error log and nothing appended;
// `message`, when given, then receives the reason in words for the user, naming the
// parameter at fault.
PF_Err CreateArbGraphFromParam(PF_InData* in_data, renderer::PreRenderInput& input, ZARNICNESS_MODE_E mode,
                               PF_ParamDef* params, std::string* message = nullptr);
