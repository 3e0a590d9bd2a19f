/*
 * Builds the drawing context for one custom-UI event. The constructor acquires the custom-UI and
 * drawing suites in the order the options ask for. open then turns the event's context into a
 * drawing reference, a supplier and a surface. The factory methods ask the supplier for pens,
 * brushes, paths, fonts and images, each wrapped in a DrawbotObject that releases it. Callers call
 * open, and check its result or ready, before making objects.
 */
#include "DrawbotSession.hpp"

DrawbotSession::DrawbotSession(PF_InData* in_data, PF_OutData* out_data, unsigned options) {
    // With kQuietDrawbot the drawing suites get no out_data, so a missing one is not reported in
    // the return message.
    PF_OutData* drawbot_out = (options & kQuietDrawbot) ? nullptr : out_data;
    PF_OutData* custom_out = (options & kCustomUIMessage) ? out_data : nullptr;
    // The custom-UI suite is taken here or, without kCustomUIFirst, after the drawing suites
    // below; either way it is always held.
    if (options & kCustomUIFirst) custom_ui_.emplace(in_data, kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion1, custom_out);
    draw_.emplace(in_data, kDRAWBOT_DrawSuite, kDRAWBOT_SuiteVersion1, drawbot_out);
    supplier_.emplace(in_data, kDRAWBOT_SupplierSuite, kDRAWBOT_SuiteVersion1, drawbot_out);
    surface_.emplace(in_data, kDRAWBOT_SurfaceSuite, kDRAWBOT_SuiteVersion1, drawbot_out);
    if (options & kWithPath) path_.emplace(in_data, kDRAWBOT_PathSuite, kDRAWBOT_SuiteVersion1, drawbot_out);
    if (!(options & kCustomUIFirst))
        custom_ui_.emplace(in_data, kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion1, custom_out);
}

PF_Err DrawbotSession::open(const PF_EventExtra* event) {
    if (!event) return PF_Err_BAD_CALLBACK_PARAM;
    PF_Err err = (*custom_ui_)->PF_GetDrawingReference(event->contextH, &draw_ref_);
    if (!err) err = (*draw_)->GetSupplier(draw_ref_, &supplier_ref_);
    if (!err) err = (*draw_)->GetSurface(draw_ref_, &surface_ref_);
    // Clearing both references on failure keeps ready() false, even when the supplier was already
    // obtained.
    if (err) supplier_ref_ = surface_ref_ = nullptr;
    return err;
}

DrawbotObject DrawbotSession::new_pen(const DRAWBOT_ColorRGBA& color, float width) const {
    DRAWBOT_PenRef ref = nullptr;
    // Any supplier error leaves the owner empty rather than holding a reference the host may not
    // have set.
    if (supplier()->NewPen(supplier_ref_, &color, width, &ref)) ref = nullptr;
    return DrawbotObject(supplier(), ref);
}

DrawbotObject DrawbotSession::new_brush(const DRAWBOT_ColorRGBA& color) const {
    DRAWBOT_BrushRef ref = nullptr;
    if (supplier()->NewBrush(supplier_ref_, &color, &ref)) ref = nullptr;
    return DrawbotObject(supplier(), ref);
}

DrawbotObject DrawbotSession::new_path() const {
    DRAWBOT_PathRef ref = nullptr;
    if (supplier()->NewPath(supplier_ref_, &ref)) ref = nullptr;
    return DrawbotObject(supplier(), ref);
}

DrawbotObject DrawbotSession::new_default_font(float* size) const {
    float font_size = 0.0f;
    // The size call's error is ignored; font_size then stays 0 and the font is still requested at
    // that size.
    supplier()->GetDefaultFontSize(supplier_ref_, &font_size);
    if (size) *size = font_size;
    DRAWBOT_FontRef ref = nullptr;
    if (supplier()->NewDefaultFont(supplier_ref_, font_size, &ref)) ref = nullptr;
    return DrawbotObject(supplier(), ref);
}

DrawbotObject DrawbotSession::new_image(int width, int height, int row_bytes, DRAWBOT_PixelLayout layout,
                                        const void* pixels, PF_Err* err) const {
    DRAWBOT_ImageRef ref = nullptr;
    const PF_Err e = supplier()->NewImageFromBuffer(supplier_ref_, width, height, row_bytes, layout, pixels, &ref);
    if (err) *err = e;
    // The error goes to the caller through err, and the owner stays empty.
    if (e) ref = nullptr;
    return DrawbotObject(supplier(), ref);
}
