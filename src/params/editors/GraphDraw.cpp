/*
 * Turns a custom-UI event's current frame from edge coordinates into a float rectangle of origin
 * and size, or all zeros without an event.
 */
#include "GraphDraw.hpp"

DRAWBOT_RectF32 GetContextArea(const PF_EventExtra* event, float /*unused*/) {
    if (!event) return {0, 0, 0, 0};
    const PF_LRect& f = event->effect_win.current_frame;
    return {static_cast<float>(f.left), static_cast<float>(f.top), static_cast<float>(f.right - f.left),
            static_cast<float>(f.bottom - f.top)};
}
