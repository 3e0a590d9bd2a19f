#include "GraphDraw.hpp"

#include <cmath>

#include "DrawbotSession.hpp"

DRAWBOT_RectF32 GetContextArea(const PF_EventExtra* event, float /*unused*/) {
    if (!event) return {0, 0, 0, 0};
    const PF_LRect& f = event->effect_win.current_frame;
    return {static_cast<float>(f.left), static_cast<float>(f.top), static_cast<float>(f.right - f.left),
            static_cast<float>(f.bottom - f.top)};
}

PF_Err CompositeImage(PF_InData* in_data, PF_OutData* out_data, PF_EventExtra* event, const DRAWBOT_RectF32& rect,
                      const void* pixels, DRAWBOT_PixelLayout layout, unsigned width, unsigned height,
                      unsigned row_bytes, float scale, float alpha) {
    if (width == 0 || height == 0) return PF_Err_NONE;
    if (!pixels || !(scale > 0.0f) || !std::isfinite(scale)) return PF_Err_BAD_CALLBACK_PARAM;
    DrawbotSession s(in_data, out_data, DrawbotSession::kCustomUIMessage);
    PF_Err err = s.open(event);
    bool saved = false;
    if (s.ready()) {
        s.surface()->PushStateStack(s.surface_ref());
        saved = true;
        const DRAWBOT_MatrixF32 m{{{1.0f / scale, 0, 0}, {0, 1.0f / scale, 0}, {0, 0, 1}}};
        s.surface()->Transform(s.surface_ref(), &m);
    }
    DrawbotObject image;
    if (!err) {
        image = s.new_image(static_cast<int>(width), static_cast<int>(height), static_cast<int>(row_bytes), layout,
                            pixels, &err);
    }
    const DRAWBOT_PointF32 origin{rect.left * scale, rect.top * scale};
    if (!err) err = s.surface()->SetInterpolationPolicy(s.surface_ref(), kDRAWBOT_InterpolationPolicy_Med);
    if (!err) err = s.surface()->DrawImage(s.surface_ref(), image.get(), &origin, alpha);
    if (saved) s.surface()->PopStateStack(s.surface_ref());
    const SPAPI_Err released = image.release();
    return err ? err : released;
}
