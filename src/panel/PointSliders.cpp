// The point sliders under the two editors: moving one edits the selected point of the
// width graph or the selected stop of the gradient. The value is replaced whole: read,
// changed, and stored as a new handle before the old one is disposed of.
#include <algorithm>
#include <vector>

#include "ArbGradient.hpp"
#include "ArbGraph.hpp"
#include "ParamChanges.hpp"
#include "ParamIndex.hpp"
#include "UndoGroup.hpp"
#include "host_suite_handler.h"

namespace {

// Inner points keep this gap from their neighbours, as the graph's constraints do.
constexpr double kMinPointGap = 0.001;

// The slider's 16.16 percentage as a fraction.
double slider_fraction(const PF_ParamDef* slider) { return slider->u.fd.value / 65536.0 * 0.01; }

}  // namespace

PF_Err ChangeGraphPoint(PF_InData* /*in_data*/, AEGP_SuiteHandler& suites, PF_ParamDef** params, int slider) {
    const PF_HandleSuite1* handles = suites.HandleSuite1();
    const AEGP_UtilitySuite7* utility = suites.UtilitySuite7();
    PF_ParamDef* graph = params[PARAM_ZARNICNESS_GRAPH];
    std::vector<ArbGraphPt> points = CreateGraphStdVecFromArb(handles, graph->u.arb_d.value);
    const A_long n = static_cast<A_long>(points.size());
    const A_long s = params[PARAM_GRAPH_PT_SELECT]->u.sd.value;
    const bool location = slider == PARAM_GRAPH_POINT_LOCATION;
    // The end points stay at 0 and 1: only inner points move along the stroke.
    if (location ? !(s > 0 && s < n - 1) : !(s >= 0 && s < n)) return PF_Err_NONE;

    UndoGroup group(utility, location ? "Set Graph Point Position" : "Set Graph Point Value");
    ArbGraphPt& point = points[static_cast<size_t>(s)];
    if (location) {
        double x = static_cast<float>(slider_fraction(params[slider]));
        x = std::max(x, points[static_cast<size_t>(s - 1)].vertex.x + kMinPointGap);
        x = std::min(x, points[static_cast<size_t>(s + 1)].vertex.x - kMinPointGap);
        point.vertex.x = point.copy_x = x;
    } else {
        // The graph keeps one minus the width factor.
        point.vertex.y = point.copy_y = 1.0 - slider_fraction(params[slider]);
    }
    ApplyConstraints(points);
    PF_Err err = Replace_Arb_Graph(handles, &graph->u.arb_d.value, static_cast<uint32_t>(n), points.data());
    MarkChanged(graph);
    if (!err) err = group.start_error();
    const PF_Err end_err = group.end();
    return err ? err : end_err;
}

PF_Err ChangeGradientStop(PF_InData* /*in_data*/, AEGP_SuiteHandler& suites, PF_ParamDef** params, int slider) {
    const PF_HandleSuite1* handles = suites.HandleSuite1();
    const AEGP_UtilitySuite7* utility = suites.UtilitySuite7();
    PF_ParamDef* gradient = params[PARAM_COLOR_GRADIENT];
    std::vector<ArbGradientPt> stops = CreateGradientStdVecFromArb(handles, gradient->u.arb_d.value);
    const A_long n = static_cast<A_long>(stops.size());
    const A_long s = params[PARAM_GRADIENT_PT_SELECT]->u.sd.value;
    if (!(s >= 0 && s < n)) return PF_Err_NONE;

    const bool position = slider == PARAM_GRADIENT_POINT_LOCATION;
    UndoGroup group(utility, position ? "Set Gradient Position" : "Set Gradient Opacity");
    ArbGradientPt& stop = stops[static_cast<size_t>(s)];
    const float fraction = static_cast<float>(params[slider]->u.fd.value / 65536.0 / 100.0);
    if (position) {
        stop.position = fraction;
    } else {
        stop.alpha = fraction;
    }
    PF_Err err = Replace_Arb_Gradient(handles, &gradient->u.arb_d.value, static_cast<uint32_t>(n), stops.data());
    MarkChanged(gradient);
    if (!err) err = group.start_error();
    const PF_Err end_err = group.end();
    return err ? err : end_err;
}
