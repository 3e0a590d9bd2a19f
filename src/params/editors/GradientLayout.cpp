/*
 * Places the gradient editor's parts within its control area: the bar's left and width, the marker
 * line along the bar's bottom, and each marker's position, hit box and outline.
 */
#include "GradientLayout.hpp"

#include <algorithm>

#include "GradientDrawUtils.hpp"

namespace {

constexpr int kMarkerHalfWidth = 6;

}  // namespace

GradientLayout::GradientLayout(const DRAWBOT_RectF32& a) : area(a) {
    const DRAWBOT_RectF32 inner = ReduceRect({a.left, a.top, std::max(a.width - 12.0f, 0.0f), 50.0f}, 12.0f, 18.0f);
    x0 = inner.left;
    width = inner.width;
    marker_y = a.top + kBarHeight;
}

// Positions outside 0 to 1 are clamped: with x0 20 and width 200, 0.25 gives 70 and 1.5 gives 220.
float GradientLayout::marker_x(double position) const {
    return static_cast<float>(x0 + width * std::clamp(position, 0.0, 1.0));
}

DRAWBOT_RectF32 GradientLayout::marker_hit(float x) const {
    return ExpandRect({x - kMarkerHalfWidth, marker_y, 2.0f * kMarkerHalfWidth, kMarkerHeight}, 1.0f, 1.0f);
}

std::vector<DRAWBOT_PointF32> GradientLayout::marker_outline(float x) const {
    const float ty = marker_y;
    return {{x, ty}, {x + 6, ty + 6}, {x + 6, ty + 18}, {x - 6, ty + 18}, {x - 6, ty + 6}, {x, ty}};
}
