/*
 * Holds seventeen fixed gradients and runs the picker that offers them, one row each. Hover events
 * only store the mouse point through EditorMouse. Draw events read that point back, find the row
 * under it with GetHighlightedPresetButton and paint every row, that one highlighted. Click events
 * run the same hit test on the click point and write the hit row's stops into "Color Gradient".
 * Each drawn row is a label button beside a swatch rendered from a copy of the preset after the
 * current hue shift, sorting, blending and preview gamma are applied.
 */
#include "GradientPresets.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "ArbGradient.hpp"
#include "DrawbotSession.hpp"
#include "EditorMouse.hpp"
#include "GradientDrawUtils.hpp"
#include "GradientProcess.hpp"
#include "GraphDraw.hpp"
#include "ParamIndex.hpp"
#include "host_suite_handler.h"
#include "platform.hpp"

namespace {

// A channel given in 255ths: the float nearest k / 255.
constexpr float c255(int k) { return static_cast<float>(k / 255.0); }

// Each stop lists its position first and alpha second, then three channels. Every alpha here is 1,
// and positions rise from 0 to 1. The draw loop still sorts a copy before use.
constexpr ArbGradientPt black_and_white_2[] = {{0, 1, 0, 0, 0}, {1, 1, 1, 1, 1}};
constexpr ArbGradientPt black_and_white_loop_3[] = {{0, 1, 0, 0, 0}, {0.5, 1, 1, 1, 1}, {1, 1, 0, 0, 0}};
constexpr ArbGradientPt cmy_3[] = {{0, 1, 0, 1, 1}, {0.5, 1, 1, 1, 0}, {1, 1, 1, 0, 1}};
constexpr ArbGradientPt rainbow_4[] = {{0, 1, 1, 0, 0}, {0.33, 1, 1, 1, 0}, {0.66, 1, 0, 1, 0}, {1, 1, 0, 0, 1}};
constexpr ArbGradientPt iPhone_5c_4[] = {{0, 1, 0.251f, 0.6941f, 0.9216f},
                                         {0.33, 1, 0.651f, 0.9804f, 0.4314f},
                                         {0.66, 1, 0.9961f, 0.4235f, 0.4235f},
                                         {1, 1, 0.9961f, 0.9373f, 0.4314f}};
constexpr ArbGradientPt rainbow_5[] = {
    {0, 1, 1, 0, 0}, {0.25, 1, 1, 1, 0}, {0.5, 1, 0, 1, 0}, {0.75, 1, 0, 1, 1}, {1, 1, 0, 0, 1}};
constexpr ArbGradientPt neon_5[] = {{0, 1, 0, 1, 0},
                                    {0.25, 1, 0.8863f, 1, 0},
                                    {0.5, 1, 1, 0.4863f, 0},
                                    {0.75, 1, 1, 0, 0},
                                    {1, 1, 0, 0.8118f, 1}};
constexpr ArbGradientPt happy_kids_5[] = {{0, 1, c255(117), c255(255), c255(235)},
                                          {0.25, 1, c255(110), c255(74), c255(255)},
                                          {0.5, 1, c255(255), c255(69), c255(112)},
                                          {0.75, 1, c255(255), c255(194), c255(46)},
                                          {1, 1, c255(46), c255(209), c255(61)}};
constexpr ArbGradientPt my_color_theme_5[] = {{0, 1, c255(117), c255(250), c255(150)},
                                              {0.25, 1, c255(156), c255(181), c255(250)},
                                              {0.5, 1, c255(250), c255(117), c255(199)},
                                              {0.75, 1, c255(250), c255(151), c255(0)},
                                              {1, 1, c255(179), c255(250), c255(117)}};
constexpr ArbGradientPt happy_shuga_5[] = {{0, 1, c255(73), c255(10), c255(61)},
                                           {0.25, 1, c255(189), c255(21), c255(80)},
                                           {0.5, 1, c255(233), c255(127), c255(2)},
                                           {0.75, 1, c255(248), c255(202), c255(0)},
                                           {1, 1, c255(138), c255(155), c255(15)}};
constexpr ArbGradientPt be_happy_5[] = {{0, 1, c255(255), c255(128), c255(222)},
                                        {0.25, 1, c255(92), c255(184), c255(255)},
                                        {0.5, 1, c255(11), c255(184), c255(77)},
                                        {0.75, 1, c255(252), c255(204), c255(25)},
                                        {1, 1, c255(240), c255(43), c255(12)}};
constexpr ArbGradientPt copy_of_neon_highlighters_5[] = {{0, 1, 0.88627f, 1, 0},
                                                         {0.25, 1, 1, 0.48627f, 0},
                                                         {0.5, 1, 1, 0, 0.55686f},
                                                         {0.75, 1, 0, 1, 0},
                                                         {1, 1, 0, 0.81176f, 1}};
constexpr ArbGradientPt copy_of_vaporwave_5[] = {{0, 1, 1, 0.11765f, 0.71765f},
                                                 {0.25, 1, 0.00392f, 0.80392f, 0.99608f},
                                                 {0.5, 1, 0.01961f, 1, 0.63137f},
                                                 {0.75, 1, 0.65098f, 0.20784f, 1},
                                                 {1, 1, 1, 0.98431f, 0.52941f}};
constexpr ArbGradientPt vaporwave_5[] = {{0, 1, 0.22745f, 0.20784f, 0.43137f},
                                         {0.25, 1, 0.3098f, 0.50588f, 0.96863f},
                                         {0.5, 1, 0, 0.95686f, 0.8f},
                                         {0.75, 1, 0.93725f, 0.71765f, 1},
                                         {1, 1, 0.96078f, 0.96078f, 0.28627f}};
constexpr ArbGradientPt snapdragon_5[] = {{0, 1, 1, 0.9047f, 0.1599f},
                                          {0.25, 1, 1, 0, 0},
                                          {0.5, 1, 0.6502f, 0, 0.6502f},
                                          {0.75, 1, 1, 0, 0},
                                          {1, 1, 1, 0.9047f, 0.1599f}};
constexpr ArbGradientPt rainbow_6[] = {{0, 1, 1, 0, 0},   {0.2, 1, 1, 1, 0}, {0.4, 1, 0, 1, 0},
                                       {0.6, 1, 0, 1, 1}, {0.8, 1, 0, 0, 1}, {1, 1, 1, 0, 1}};
constexpr ArbGradientPt rainbow_loop_7[] = {{0, 1, 1, 0, 0},    {0.17, 1, 1, 1, 0}, {0.33, 1, 0, 1, 0},
                                            {0.5, 1, 0, 1, 1},  {0.67, 1, 0, 0, 1}, {0.83, 1, 1, 0, 1},
                                            {1, 1, 1, 0, 0}};

// N is taken from the array's own size, so each preset's count always matches its table. The
// preset keeps a pointer to the static array, not a copy of the stops.
template <std::size_t N>
GradientPreset preset(const ArbGradientPt (&stops)[N], const char* name) {
    return {stops, N, name};
}

// Rows sit 24 apart. Row i is hit in a 20-tall box from area.top + 24i and drawn 18 tall from one
// pixel lower, so row 2 is hit from top + 48 and drawn from top + 49 to top + 67. The strip of
// about 4 pixels between hit boxes selects nothing.
constexpr float kRowPitch = 24.0f;
constexpr float kRowHitHeight = 20.0f;
constexpr float kRowHeight = 18.0f;
constexpr float kSwatchGap = 6.0f;
constexpr float kImageScale = 2.0f;
constexpr unsigned kSwatchImageHeight = 36;

DRAWBOT_RectF32 row_rect(const DRAWBOT_RectF32& area, int i) {
    return {area.left + 1.0f, area.top + 1.0f + kRowPitch * static_cast<float>(i), std::max(area.width, 0.0f) - 2.0f,
            kRowHeight};
}

}  // namespace

const std::array<GradientPreset, kPresetCount> presets = {
    preset(black_and_white_2, "B&W (2)"),
    preset(black_and_white_loop_3, "B&W Loop (3)"),
    preset(cmy_3, "CMY (3)"),
    preset(rainbow_4, "Rainbow (4)"),
    preset(iPhone_5c_4, "iPhone 5c (4)"),
    preset(rainbow_5, "Rainbow (5)"),
    preset(neon_5, "Neon (5)"),
    preset(happy_kids_5, "Kids (5)"),
    preset(my_color_theme_5, "Miami (5)"),
    preset(happy_shuga_5, "Shuga (5)"),
    preset(be_happy_5, "Be Bright (5)"),
    preset(copy_of_neon_highlighters_5, "Highlighters (5)"),
    preset(copy_of_vaporwave_5, "Vaporwave (5)"),
    preset(vaporwave_5, "Tealwave (5)"),
    preset(snapdragon_5, "Snapdragon (5)"),
    preset(rainbow_6, "Rainbow (6)"),
    preset(rainbow_loop_7, "Rainbow Loop (7)"),
};

// The point must lie below the parameter's title frame; because the test is a negated comparison,
// a NaN y also fails it. Rows are tested top down and the first box containing the point wins.
// With area.top 100, a y of 130 lands in row 1, whose box spans 124 to 144.
int GetHighlightedPresetButton(const DRAWBOT_PointF32& point, PF_EventExtra* event) {
    if (!event) return -1;
    const DRAWBOT_RectF32 area = GetContextArea(event);
    if (!(point.y > static_cast<float>(event->effect_win.param_title_frame.bottom))) return -1;
    for (int i = 0; i < static_cast<int>(kPresetCount); ++i) {
        const float top = area.top + kRowPitch * static_cast<float>(i);
        if (RectContains({area.left, top, std::max(area.width, 0.0f), kRowHitHeight}, point.x, point.y)) return i;
    }
    return -1;
}

// Only records the point and leaves the cursor and event flags alone. The highlight appears when
// the next draw event reads the point back.
PF_Err MouseHoverPreset(PF_InData* in_data, PF_OutData*, PF_ParamDef**, PF_EventExtra* event) {
    EditorMouse(in_data).store(event->u.adjust_cursor.screen_point);
    return PF_Err_NONE;
}

// A miss (row -1) leaves the gradient untouched. On a hit, the preset's stops replace the
// arbitrary-data value through the host's handle suite, and the changed-value flag is raised only
// when that write succeeds.
PF_Err MouseClickPreset(PF_InData* in_data, PF_OutData*, PF_ParamDef** params, PF_EventExtra* event) {
    const PF_Point p = event->u.do_click.screen_point;
    const int row = GetHighlightedPresetButton({static_cast<float>(p.h), static_cast<float>(p.v)}, event);
    if (row >= 0) {
        const GradientPreset& preset = presets[static_cast<std::size_t>(row)];
        AEGP_SuiteHandler suites(in_data->pica_basicP);
        PF_ParamDef* gradient = params[PARAM_COLOR_GRADIENT];
        // The new value is made before the old one goes, so a failed write loses nothing.
        if (Replace_Arb_Gradient(suites.HandleSuite1(), &gradient->u.arb_d.value,
                                 static_cast<uint32_t>(preset.count), preset.stops) == PF_Err_NONE)
            gradient->uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
    }
    // Set on hit and miss alike, so a click between rows is consumed too.
    event->evt_out_flags = PF_EO_HANDLED_EVENT;
    return PF_Err_NONE;
}

namespace {

// The name is converted into a fixed buffer of LABEL_BUFFER_UNITS UTF-16 units. If the drawing
// session cannot be opened, the label is skipped without error. Each stroke, fill or string call
// is made only when its path, pen, brush or font was created.
void draw_label(PF_InData* in_data, PF_OutData* out_data, PF_EventExtra* event, const DRAWBOT_RectF32& label,
                const std::string& name, bool highlighted) {
    DRAWBOT_UTF16Char text[LABEL_BUFFER_UNITS];
    StringToWideCharArr(name, text);
    DrawbotSession s(in_data, out_data, DrawbotSession::kWithPath);
    s.open(event);
    if (!s.ready()) return;
    const DRAWBOT_ColorRGBA outline = AcquireAppColor(in_data, out_data, kButtonBorderColor);
    DRAWBOT_ColorRGBA fill = AcquireAppColor(in_data, out_data, kPanelBackgroundColor);
    DRAWBOT_ColorRGBA ink = AcquireAppColor(in_data, out_data, kTextColor);
    if (highlighted) std::swap(fill, ink);
    DrawbotObject path = s.new_path();
    DrawbotObject pen = s.new_pen(outline, 2.0f);
    DrawbotObject brush = s.new_brush(fill);
    DrawbotObject ink_brush = s.new_brush(ink);
    if (path) {
        s.path()->AddRect(path.get(), &label);
        if (pen) s.surface()->StrokePath(s.surface_ref(), pen.get(), path.get());
        if (brush) s.surface()->FillPath(s.surface_ref(), brush.get(), path.get(), 0);
    }
    DrawbotObject font = s.new_default_font();
    if (font && ink_brush) {
        // The origin is the label's horizontal centre, three quarters of the way down: a label at
        // top 10 and 18 tall puts it at y 23.5. Centred text wider than the label is truncated at
        // its end.
        const DRAWBOT_PointF32 origin{label.left + label.width * 0.5f, label.top + label.height * 0.75f};
        s.surface()->DrawString(s.surface_ref(), ink_brush.get(), font.get(), text, &origin,
                                kDRAWBOT_TextAlignment_Center, kDRAWBOT_TextTruncation_End, label.width);
    }
}

}  // namespace

// Both gammas keep 1 and 2.2 if the query does not overwrite them. Without a stored mouse point,
// the function returns before drawing any row.
PF_Err DrawGradPresetsEvent(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params, PF_EventExtra* event) {
    float gamma = 1.0f, scene_gamma = 2.2f;
    GetGammaForPreview(in_data, params, gamma, &scene_gamma);
    const DRAWBOT_RectF32 area = GetContextArea(event);

    std::optional<PF_Point> point = EditorMouse(in_data).point();
    if (!point) return PF_Err_NONE;
    const int highlighted =
        GetHighlightedPresetButton({static_cast<float>(point->h), static_cast<float>(point->v)}, event);

    // Blending goes from percent to fraction (50 gives 0.5). The hue-shift angle goes from 16.16
    // fixed point (5898240 gives 90). The 1-based colour-space popup becomes a 0-based enum
    // (choice 2 gives 1).
    const double blending = static_cast<float>(params[PARAM_GRADIENT_BLENDING]->u.fs_d.value / 100.0);
    const float hue = static_cast<float>(params[PARAM_HUE_SHIFT]->u.ad.value / 65536.0);
    const auto space = static_cast<renderer::ColorSpace>(params[PARAM_COLOR_SPACE]->u.pd.value - 1);

    PF_Err err = PF_Err_NONE;
    for (int i = 0; i < static_cast<int>(kPresetCount); ++i) {
        const GradientPreset& preset = presets[static_cast<std::size_t>(i)];
        // Each row works on its own copy, so the shared preset table is never altered by the hue
        // shift, sort, blending and linearization applied here in that order.
        std::vector<ArbGradientPt> stops(preset.stops, preset.stops + preset.count);
        apply_hue_shift_to_gradient(stops, hue);
        sort_gradient(stops);
        apply_gradient_blending(stops, blending);
        linearize_gradient(stops, gamma);

        // The swatch starts 6 pixels right of the label and takes the rest of the row. A 200-wide
        // row with an 80-wide label leaves 114 pixels, rendered as a 228 by 36 image.
        const DRAWBOT_RectF32 row = row_rect(area, i);
        const DRAWBOT_RectF32 label = GetPresetButtonRectFromGradRect(row);
        const DRAWBOT_RectF32 swatch{label.left + label.width + kSwatchGap, row.top,
                                     row.width - label.width - kSwatchGap, kRowHeight};
        const float image_width = swatch.width * kImageScale;
        // Too narrow a swatch (and a width that is not a number) draws no row.
        if (!(image_width > 1.0f)) continue;
        // The width is truncated to whole pixels. Image rows are n * 4 bytes, four bytes a pixel,
        // and the image is composited at scale 2 so that it fills the swatch.
        const auto n = static_cast<unsigned>(image_width);
        auto image = CreateGradientImageBuffer(n, kSwatchImageHeight, static_cast<unsigned>(stops.size()), stops,
                                               gamma, true, space, scene_gamma);
        // A buffer that could not be made skips only the swatch image; the border and label below
        // are still drawn.
        if (image) {
            err = CompositeImage(in_data, out_data, event, swatch, image.get(), n, kSwatchImageHeight, n * 4,
                                 kImageScale, 1.0f);
        }
        DrawRectBorder(in_data, out_data, event, swatch, i == highlighted ? 1 : 0);
        draw_label(in_data, out_data, event, label, preset.name, i == highlighted);
    }
    return err;
}
