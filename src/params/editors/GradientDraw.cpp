/*
 * Draws the gradient editor for one draw event. It reads the stored stops and the hue, blending,
 * repeat-mode, colour-space and gamma parameters, then builds the stops the effect would render in
 * that mode. It renders them into one or two images through CreateGradientImageBuffer and
 * composites them over the bar. It then draws a marker per stop, skipping the selected one and
 * drawing it last so it lies on top. Last come the six labelled buttons, lit by the mouse point
 * read once at the start; DrawPathUsingDrawBot paints each marker.
 */
#include "GradientDraw.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <type_traits>

#include "ArbGradient.hpp"
#include "DrawbotSession.hpp"
#include "EditorMouse.hpp"
#include "GradientButtons.hpp"
#include "GradientDrawUtils.hpp"
#include "GradientLayout.hpp"
#include "GradientProcess.hpp"
#include "GraphDraw.hpp"
#include "ParamIndex.hpp"
#include "host_suite_handler.h"
#include "platform.hpp"

// The label buffers below are passed straight to DrawLabelledButton, so this only compiles while
// the two unit types are one type.
static_assert(std::is_same_v<DRAWBOT_UTF16Char, LabelUnit>, "labels are host label buffers");

namespace {

// Repeat-mode values that preview_stops reshapes; any other value shows the stops as stored.
constexpr int kMirrorMode = 4;
constexpr int kWrapCyclesMode = 3;
// When every stop's alpha is at least this, the preview is drawn opaque and without the
// checkerboard.
constexpr float kOpaqueAlpha = 0.999f;
// Raised on marker colours so they get the same display encoding as the preview image.
constexpr float kDisplayEncoding = 0.45454544f;
// Images are drawn at twice the panel's resolution.
constexpr float kImageScale = 2.0f;

// The same band CreateGradientImageBuffer uses, so stops are linearized exactly when the image
// raises channels back by 1 / gamma.
bool outside_unit_gamma(float gamma) { return gamma < 0.99f || gamma > 1.01f; }

// The stops as the effect renders them in this repeat mode.
std::vector<ArbGradientPt> preview_stops(std::vector<ArbGradientPt> s, float hue, double blending, int mode,
                                         renderer::ColorSpace space, float gamma) {
    // Hue shift and a sort come first, so every later step sees the stops in position order.
    apply_hue_shift_to_gradient(s, hue);
    sort_gradient(s);
    // Mirror: edge stops are interpolated at 0 and 1 before mirroring, then sorted again because
    // the new edge stops may land out of order.
    if (mode == kMirrorMode) {
        interpolate_edge_stops(s, 0.0, space, gamma);
        interpolate_edge_stops(s, 1.0, space, gamma);
        sort_gradient(s);
        apply_mirror_to_gradient(s);
    } else if (mode == kWrapCyclesMode) {
        // Wrap: the stops are copied at shifts of -1, 0 and +1, so a stop at 0.9 also appears at
        // -0.1 and 1.9 and the 0..1 span sees its neighbours across both ends.
        std::vector<ArbGradientPt> cycles;
        for (double shift : {-1.0, 0.0, 1.0})
            for (ArbGradientPt stop : s) {
                stop.position += shift;
                cycles.push_back(stop);
            }
        s = std::move(cycles);
    }
    // In wrap mode blending runs on all three copies, so it also acts across the seam.
    apply_gradient_blending(s, blending);
    // After blending, edge stops are interpolated at 0 and 1, the copies are culled and sorted,
    // and trailing stops closer than 1e-10 are popped.
    if (mode == kWrapCyclesMode) {
        sort_gradient(s);
        interpolate_edge_stops(s, 0.0, space, gamma);
        interpolate_edge_stops(s, 1.0, space, gamma);
        cull_gradient(s);
        sort_gradient(s);
        while (s.size() >= 2 && std::fabs(s[s.size() - 1].position - s[s.size() - 2].position) < 1e-10) s.pop_back();
    }
    // Linearizing comes last, after every stop has its final position and colour.
    if (outside_unit_gamma(gamma)) linearize_gradient(s, gamma);
    return s;
}

// The stored stops blended and corrected but not mirrored: the lower strip in mirror mode.
std::vector<ArbGradientPt> plain_stops(std::vector<ArbGradientPt> s, float hue, double blending, float gamma) {
    apply_hue_shift_to_gradient(s, hue);
    sort_gradient(s);
    apply_gradient_blending(s, blending);
    if (outside_unit_gamma(gamma)) linearize_gradient(s, gamma);
    return s;
}

}  // namespace

PF_Err DrawGradientEditor(const GradientDrawEvent& e) {
    // The mouse point stays locked for the whole draw.
    const EditorMouse mouse(e.in_data);
    const std::optional<PF_Point> point = mouse.point();
    // Without a point no button is under the mouse (a NaN lies in no rectangle).
    const float mouse_x = point ? static_cast<float>(point->h) : NAN;
    const float mouse_y = point ? static_cast<float>(point->v) : NAN;

    AEGP_SuiteHandler suites(e.in_data->pica_basicP);
    const std::vector<ArbGradientPt> stops =
        CreateGradientStdVecFromArb(suites.HandleSuite1(), e.params[e.index]->u.arb_d.value);
    // Only starting values: GetGammaForPreview writes both outputs in every case.
    float gamma = 2.2f, scene_gamma = 0.0f;
    GetGammaForPreview(e.in_data, e.params, gamma, &scene_gamma);
    const double blending = static_cast<float>(e.params[PARAM_GRADIENT_BLENDING]->u.fs_d.value / 100.0);
    // The angle's 16.16 fixed value divided by 65536 gives degrees as a float.
    const float hue = static_cast<float>(e.params[PARAM_HUE_SHIFT]->u.ad.value / 65536.0);
    const int mode = e.params[PARAM_GRADIENT_REPEAT_MODE]->u.pd.value;
    const A_long space_value = e.params[PARAM_COLOR_SPACE]->u.pd.value;
    // Popup values start at 1, so value 1 maps to the first ColorSpace.
    const auto space = static_cast<renderer::ColorSpace>(space_value - 1);

    const GradientLayout layout(GetContextArea(e.event));
    const bool opaque =
        std::all_of(stops.begin(), stops.end(), [](const ArbGradientPt& s) { return s.alpha >= kOpaqueAlpha; });

    PF_Err err = PF_Err_NONE;
    // A control too narrow for a bar draws no preview.
    if (layout.width >= 1.0f && !stops.empty()) {
        // Images are twice the panel width: a 300-pixel bar gives a 600-column image, composited
        // back at scale 2.
        const unsigned w = static_cast<unsigned>(layout.width * kImageScale);
        // Each strip is rendered h image pixels tall and placed h / 2 panel pixels tall at `top`.
        auto draw_image = [&](const std::vector<ArbGradientPt>& s, unsigned h, float top) -> PF_Err {
            auto image = CreateGradientImageBuffer(w, h, static_cast<unsigned>(s.size()), s, gamma, opaque, space,
                                                   scene_gamma);
            if (!image) return PF_Err_OUT_OF_MEMORY;
            return CompositeImage(e.in_data, e.out_data, e.event, {layout.x0, top, layout.width, h / kImageScale},
                                  image.get(), w, h, w * 4, kImageScale, 1.0f);
        };
        const std::vector<ArbGradientPt> shown = preview_stops(stops, hue, blending, mode, space, gamma);
        // Mirror draws two 28-pixel strips (14 panel pixels each), the mirrored one on top and the
        // plain one 18 pixels lower; other modes draw one 64-pixel strip.
        if (mode == kMirrorMode) {
            err = draw_image(shown, 28, layout.area.top);
            err = draw_image(plain_stops(stops, hue, blending, gamma), 28, layout.area.top + 18.0f);
        } else {
            err = draw_image(shown, 64, layout.area.top);
        }
    }

    const int selected = e.params[e.select_index]->u.sd.value;
    // Markers get the preview's display encoding only when the composition's gamma lies in (0.01,
    // 1.6).
    const bool encode = scene_gamma > 0.01f && scene_gamma < 1.6f;
    auto marker_color = [&](const ArbGradientPt& s) {
        // Markers are always opaque, whatever the stop's alpha.
        DRAWBOT_ColorRGBA c{s.red, s.green, s.blue, 1.0f};
        if (encode) {
            c.red = std::pow(c.red, kDisplayEncoding);
            c.green = std::pow(c.green, kDisplayEncoding);
            c.blue = std::pow(c.blue, kDisplayEncoding);
        }
        return c;
    };
    // Unselected markers go first, in stored order, so a later stop lies over an earlier one.
    for (std::size_t i = 0; i < stops.size(); ++i) {
        if (static_cast<int>(i) == selected) continue;
        const DRAWBOT_ColorRGBA c = marker_color(stops[i]);
        DrawPathUsingDrawBot(e.in_data, e.out_data, e.event, layout.marker_outline(layout.marker_x(stops[i].position)),
                             &c, false);
    }
    // A selection outside the stops, such as -1, draws no selected marker.
    if (selected >= 0 && selected < static_cast<int>(stops.size())) {
        const ArbGradientPt& s = stops[static_cast<std::size_t>(selected)];
        const DRAWBOT_ColorRGBA c = marker_color(s);
        DrawPathUsingDrawBot(e.in_data, e.out_data, e.event, layout.marker_outline(layout.marker_x(s.position)), &c, true);
    }

    DRAWBOT_UTF16Char labels[6][LABEL_BUFFER_UNITS];
    WideStringToWideCharArr(L"\u2190 Shift", labels[0]);
    WideStringToWideCharArr(L"Shift \u2192", labels[1]);
    StringToWideCharArr("Reverse", labels[2]);
    // Value 3 shows Oklab, 2 HSL, and any other value RGB.
    StringToWideCharArr(space_value == 2 ? "HSL" : space_value == 3 ? "Oklab" : "RGB", labels[3]);
    StringToWideCharArr("Paste XML", labels[4]);
    StringToWideCharArr("Reset", labels[5]);
    for (int i = 0; i < 6; ++i) {
        const DRAWBOT_RectF32 r = GradientButtonRect(layout.bar(), i);
        // A lit button swaps its fill and ink colours.
        const bool lit = RectContains(r, mouse_x, mouse_y);
        DrawLabelledButton(e.in_data, e.out_data, e.event, r, lit ? e.text : e.background, lit ? e.background : e.text,
                           labels[i]);
    }

    return err;
}

void DrawPathUsingDrawBot(PF_InData* in_data, PF_OutData* out_data, PF_EventExtra* event,
                          const std::vector<DRAWBOT_PointF32>& outline, const DRAWBOT_ColorRGBA* fill, bool selected) {
    // The body uses all six outline points and the tip uses points 0, 1, 4 and 5, so shorter
    // outlines draw nothing.
    if (outline.size() < 6 || !fill) return;
    const DRAWBOT_ColorRGBA accent = selected ? AcquireAppColor(in_data, out_data, kAccentColor) : DRAWBOT_ColorRGBA{};
    DrawbotSession s(in_data, out_data, DrawbotSession::kWithPath);
    s.open(event);
    // Without an open surface nothing is drawn.
    if (!s.ready()) return;
    DrawbotObject fill_brush = s.new_brush(*fill);
    DrawbotObject grey = s.new_brush({0.7f, 0.7f, 0.7f, 1.0f});
    DrawbotObject pen = s.new_pen(selected ? accent : DRAWBOT_ColorRGBA{0, 0, 0, 1}, 1.0f);
    DrawbotObject body = s.new_path();
    DrawbotObject tip = s.new_path();
    const DRAWBOT_PathSuite1* p = s.path();
    // Each object is checked before use; one that failed to be created skips only its own path,
    // fill or stroke.
    if (body) {
        p->MoveTo(body.get(), outline[0].x, outline[0].y);
        for (std::size_t i = 1; i < 6; ++i) p->LineTo(body.get(), outline[i].x, outline[i].y);
        p->Close(body.get());
    }
    if (tip) {
        p->MoveTo(tip.get(), outline[0].x, outline[0].y);
        p->LineTo(tip.get(), outline[1].x, outline[1].y);
        p->LineTo(tip.get(), outline[4].x, outline[4].y);
        p->LineTo(tip.get(), outline[5].x, outline[5].y);
        p->Close(tip.get());
    }
    const DRAWBOT_SurfaceSuite1* surface = s.surface();
    // Both fills come before both strokes, so the outlines stay visible over the body and the grey
    // tip.
    if (fill_brush && body) surface->FillPath(s.surface_ref(), fill_brush.get(), body.get(), 0);
    if (grey && tip) surface->FillPath(s.surface_ref(), grey.get(), tip.get(), 0);
    if (pen && body) surface->StrokePath(s.surface_ref(), pen.get(), body.get());
    if (pen && tip) surface->StrokePath(s.surface_ref(), pen.get(), tip.get());
}
