// Where the gradient editor's parts lie in its control area: the preview bar, the stop
// markers under it and the strip where a click adds a stop.
#pragma once

#include <vector>

#include "host_drawbot.h"

// Positions of the editor's parts for a control area A, in panel pixels.
struct GradientLayout {
    explicit GradientLayout(const DRAWBOT_RectF32& area);

    DRAWBOT_RectF32 area;
    float x0;        // bar left
    float width;     // bar width W; not positive when the control is narrower than 24
    float marker_y;  // the marker line under the bar

    DRAWBOT_RectF32 bar() const { return {x0, area.top, width, kBarHeight}; }
    DRAWBOT_RectF32 add_strip() const { return {x0, marker_y, width, kMarkerHeight}; }
    float marker_x(double position) const;
    DRAWBOT_RectF32 marker_hit(float x) const;
    // The marker's outline: tip, right shoulder, bottom right, bottom left, left shoulder, tip.
    std::vector<DRAWBOT_PointF32> marker_outline(float x) const;

    static constexpr float kBarHeight = 32.0f;
    static constexpr float kMarkerHeight = 18.0f;
};
