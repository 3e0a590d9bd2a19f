/*
 * Builds the width profile, a path of vertices with in and out handles over x from 0 to 1, and
 * appends it to the pre-render input's thickness graph. The profile comes from the start, middle,
 * end and easing sliders, or from the width graph parameter, which is checked out from the host
 * under a shared mutex. Either way, width_profile_fault validates it before it is appended. A
 * rejected profile is logged, its reason goes to `message`, PF_Err_BAD_CALLBACK_PARAM is returned
 * and the input is left unchanged.
 */
#include "WidthProfile.hpp"

#include <cmath>
#include <mutex>

#include "ParamCheckoutMutex.hpp"
#include "ParamIndex.hpp"
#include "ParamTable.hpp"
#include "ZarnicPro_Err.hpp"
#include "host_suite_handler.h"

namespace {

renderer::PathVertex2 vertex(double x, double y, double in_x, double out_x) {
    // Handles have y 0, so each segment leaves and arrives horizontally.
    return renderer::PathVertex2{{x, y}, {in_x, 0.0}, {out_x, 0.0}};
}

bool finite(const glm::dvec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

}  // namespace

std::vector<renderer::PathVertex2> slider_width_profile(int32_t mode, const WidthSliders& sliders) {
    // Sliders are percents, and y is 1 minus the fraction: 100 gives y 0 and 25 gives 0.75.
    const double a = sliders.start / 100.0, m = sliders.middle / 100.0, b = sliders.end / 100.0;
    const double e = sliders.easing / 100.0;
    switch (mode) {
        case ZARNICNESS_MODE_CONSTANT:
            // Constant ignores every slider and puts both ends at y 0.
            return {vertex(0, 0, 0, 0), vertex(1, 0, 0, 0)};
        case ZARNICNESS_MODE_START_END:
            // Handles a third of the way make the easing a smooth step between the two ends.
            return {vertex(0, 1 - a, 0, e / 3), vertex(1, 1 - b, -e / 3, 0)};
        case ZARNICNESS_MODE_START_MIDDLE_END:
            // Easing 60 puts each handle 0.15 in x from its vertex.
            return {vertex(0, 1 - a, 0, e / 4), vertex(0.5, 1 - m, -e / 4, e / 4), vertex(1, 1 - b, -e / 4, 0)};
        default:
            // Any other mode gives an empty profile, which width_profile_fault refuses.
            return {};
    }
}

std::vector<renderer::PathVertex2> graph_width_profile(const std::vector<ArbGraphPt>& points) {
    std::vector<renderer::PathVertex2> profile;
    profile.reserve(points.size());
    for (const ArbGraphPt& p : points) {
        const PF_PathVertex& v = p.vertex;
        // Tangents are taken over as given, without rescaling.
        profile.push_back({{v.x, v.y}, {v.tan_in_x, v.tan_in_y}, {v.tan_out_x, v.tan_out_y}});
    }
    return profile;
}

std::optional<std::string> width_profile_fault(const std::vector<renderer::PathVertex2>& profile) {
    if (profile.size() < 2) {
        return std::string(profile.empty() ? "it has no points" : "it has only one point") +
               ", at least two are needed";
    }
    for (const renderer::PathVertex2& v : profile) {
        if (!finite(v.point) || !finite(v.in) || !finite(v.out)) return "it holds a value that is not finite";
    }
    // The comparisons are exact: an end at 0.9999 is refused.
    if (profile.front().point.x != 0.0 || profile.back().point.x != 1.0) {
        return "it does not run from x 0 to x 1";
    }
    for (size_t k = 0; k + 1 < profile.size(); ++k) {
        // Equal x in neighbouring points is allowed; only a decrease is refused.
        if (profile[k + 1].point.x < profile[k].point.x) return "its points are not in ascending x";
    }
    return std::nullopt;
}

namespace {

// The width graph's points at the in data's current time. The checkout's and check-in's
// results are not used: a value that cannot be read reads as an empty graph.
std::vector<ArbGraphPt> read_width_graph(PF_InData* in_data, PF_ParamDef* params) {
    // The lock serialises parameter checkouts and is held until after check-in.
    std::lock_guard<std::mutex> lock(param_checkout_mutex);
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    const PF_HandleSuite1* handle_suite = suites.HandleSuite1();
    PF_ParamDef& graph = params[PARAM_ZARNICNESS_GRAPH];
    // Cleared first, so a missing or failed checkout leaves no stale handle for the read or the
    // check-in.
    graph = PF_ParamDef{};
    std::vector<ArbGraphPt> points;
    if (in_data->inter.checkout_param) {
        const PF_Err err = in_data->inter.checkout_param(in_data->effect_ref, PARAM_ZARNICNESS_GRAPH,
                                                         in_data->current_time, in_data->time_step,
                                                         in_data->time_scale, &graph);
        // The points are copied into the vector while the parameter is still checked out.
        if (!err && graph.u.arb_d.value) points = CreateReadOnlyGraphStdVecFromArb(handle_suite, graph.u.arb_d.value);
    }
    // Check-in runs even after a failed checkout, on the cleared definition.
    if (in_data->inter.checkin_param) in_data->inter.checkin_param(in_data->effect_ref, &graph);
    return points;
}

// The parameter's name as the user sees it in the panel.
std::string quoted_name(int index) { return std::string("\"") + param_row(index).name + "\""; }

PF_Err refuse(PF_InData* in_data, const std::string& why, std::string* message) {
    log_error("Width profile: " + why, in_data);
    // The caller's message gets the bare reason, without the log's prefix.
    if (message) *message = why;
    return PF_Err_BAD_CALLBACK_PARAM;
}

}  // namespace

PF_Err CreateArbGraphFromParam(PF_InData* in_data, renderer::PreRenderInput& input, ZARNICNESS_MODE_E mode,
                               PF_ParamDef* params, std::string* message) {
    // Missing in_data or params are refused with no log entry and no message.
    if (!in_data || !params) return PF_Err_BAD_CALLBACK_PARAM;
    std::vector<renderer::PathVertex2> profile;
    switch (mode) {
        case ZARNICNESS_MODE_CONSTANT:
        case ZARNICNESS_MODE_START_END:
        case ZARNICNESS_MODE_START_MIDDLE_END: {
            // All three slider modes read the sliders, though Constant then ignores them.
            const WidthSliders sliders{params[PARAM_MULTIPLIER_START].u.fs_d.value,
                                       params[PARAM_MULTIPLIER_MIDDLE].u.fs_d.value,
                                       params[PARAM_MULTIPLIER_END].u.fs_d.value,
                                       params[PARAM_WIDTH_EASING].u.fs_d.value};
            profile = slider_width_profile(mode, sliders);
            break;
        }
        case ZARNICNESS_MODE_CURVE_GRAPH:
            // An unreadable graph arrives here empty and is refused below as having no points.
            profile = graph_width_profile(read_width_graph(in_data, params));
            break;
        default:
            // The separators (2, 5) cannot be picked, and no other value is a mode: a
            // profile made of nothing would break the renderer's rules.
            return refuse(in_data,
                          quoted_name(PARAM_WIDTH_CONTROL_MODE) + " " + std::to_string(static_cast<int32_t>(mode)) +
                              " is not a mode",
                          message);
    }
    if (auto fault = width_profile_fault(profile)) {
        // Only a value from a project file can be damaged so: the user is told which one.
        const std::string what = mode == ZARNICNESS_MODE_CURVE_GRAPH
                                     ? "the width graph " + quoted_name(PARAM_ZARNICNESS_GRAPH) + " is damaged"
                                     : "the width profile cannot be drawn";
        return refuse(in_data, what + ": " + *fault, message);
    }
    // Appended rather than replaced: anything thickness_graph already held stays ahead of the
    // profile.
    input.thickness_graph.insert(input.thickness_graph.end(), profile.begin(), profile.end());
    return PF_Err_NONE;
}
