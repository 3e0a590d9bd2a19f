/*
 * Turns the width settings into Bézier profiles over x from 0 to 1, and reports in words why a
 * profile cannot be used. The slider modes build two or three vertices whose handles have no y
 * component. An unknown mode gives an empty list, which width_profile_fault would report as having
 * 0 points. Graph points are copied vertex for vertex, tangents included.
 */
#include "WidthProfile.hpp"

#include <cmath>

namespace {

renderer::PathVertex2 vertex(double x, double y, double in_x, double out_x) {
    return renderer::PathVertex2{{x, y}, {in_x, 0.0}, {out_x, 0.0}};
}

bool finite(const glm::dvec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

}  // namespace

std::vector<renderer::PathVertex2> slider_width_profile(int32_t mode, const WidthSliders& sliders) {
    // Sliders are percentages and y stores one minus the fraction: Start 100 puts y 0 at x 0, and
    // End 0 puts y 1 at x 1.
    const double a = sliders.start / 100.0, m = sliders.middle / 100.0, b = sliders.end / 100.0;
    const double e = sliders.easing / 100.0;
    switch (mode) {
        case ZARNICNESS_MODE_CONSTANT:
            return {vertex(0, 0, 0, 0), vertex(1, 0, 0, 0)};
        case ZARNICNESS_MODE_START_END:
            // Handles a third of the way make the easing a smooth step between the two ends.
            return {vertex(0, 1 - a, 0, e / 3), vertex(1, 1 - b, -e / 3, 0)};
        case ZARNICNESS_MODE_START_MIDDLE_END:
            return {vertex(0, 1 - a, 0, e / 4), vertex(0.5, 1 - m, -e / 4, e / 4), vertex(1, 1 - b, -e / 4, 0)};
        default:
            return {};
    }
}

std::vector<renderer::PathVertex2> graph_width_profile(const std::vector<ArbGraphPt>& points) {
    std::vector<renderer::PathVertex2> profile;
    profile.reserve(points.size());
    for (const ArbGraphPt& p : points) {
        const PF_PathVertex& v = p.vertex;
        profile.push_back({{v.x, v.y}, {v.tan_in_x, v.tan_in_y}, {v.tan_out_x, v.tan_out_y}});
    }
    return profile;
}

std::optional<std::string> width_profile_fault(const std::vector<renderer::PathVertex2>& profile) {
    if (profile.size() < 2) {
        return "it has " + std::to_string(profile.size()) + " points, at least two are needed";
    }
    for (const renderer::PathVertex2& v : profile) {
        if (!finite(v.point) || !finite(v.in) || !finite(v.out)) return "it holds a value that is not finite";
    }
    if (profile.front().point.x != 0.0 || profile.back().point.x != 1.0) {
        return "it does not run from x 0 to x 1";
    }
    for (size_t k = 0; k + 1 < profile.size(); ++k) {
        // Equal neighbouring x passes, so a profile may step straight up or down at one x.
        if (profile[k + 1].point.x < profile[k].point.x) return "its points are not in ascending x";
    }
    return std::nullopt;
}
