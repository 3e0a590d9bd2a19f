// The width-graph editor's drawing: the graph, curve, points, handles and tangent buttons
// are drawn with cairo into an image at twice the panel resolution (less for very large
// panels), which is composited into the panel; the utility buttons are then drawn with the
// host's drawing suites.
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include <utf8.h>

#include "DrawbotSession.hpp"
#include "GradientDrawUtils.hpp"
#include "GraphDraw.hpp"
#include "GraphEditor.hpp"
#include "GraphEditorDraw.hpp"

using namespace graph_layout;

namespace {

constexpr double kPi = 3.14159265358979323846;
// The image never holds more pixels than this; very large panels get a scale below 2.
constexpr double kMaxImagePixels = 16777216.0;

void set_rgba(cairo_t* cr, const DRAWBOT_ColorRGBA& c, double alpha) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, alpha); }

}  // namespace

cairoContext::cairoContext(int width, int height, PF_InData* in_data) : in_data_(in_data) {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (surface_) cr_ = cairo_create(surface_);
    ok_ = surface_ && cr_ && cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS &&
          cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
}

cairoContext::~cairoContext() {
    if (owns_pattern_ && pattern_) cairo_pattern_destroy(pattern_);
    if (cr_) cairo_destroy(cr_);
    if (surface_) cairo_surface_destroy(surface_);
}

int cairoContext::status() const {
    if (!surface_ || !cr_) return CAIRO_STATUS_NO_MEMORY;
    if (const cairo_status_t s = cairo_surface_status(surface_)) return s;
    return cairo_status(cr_);
}

void cairoContext::own_pattern(cairo_pattern_t* pattern) {
    if (owns_pattern_ && pattern_) cairo_pattern_destroy(pattern_);
    pattern_ = pattern;
    owns_pattern_ = pattern != nullptr;
}

ButtonManager::ButtonManager() {
    initializeLabels();
    for (size_t i = 0; i < labels.size(); ++i) pointers[i] = labels[i].wide.data();
}

void ButtonManager::initializeLabels() {
    static constexpr const char* kTexts[kUtilityButtons] = {"Reset", "Add N", "Flip X", "Flip Y", "Distr X", "Distr Y"};
    for (size_t i = 0; i < labels.size(); ++i) {
        labels[i].text = kTexts[i];
        const std::u16string wide = utf8::utf8to16(labels[i].text);
        const size_t n = std::min(wide.size(), labels[i].wide.size() - 1);
        std::copy_n(wide.begin(), n, labels[i].wide.begin());
        labels[i].wide[n] = 0;
    }
}

GraphImageSize GraphImageSizeOf(const DRAWBOT_RectF32& frame) {
    const double area_pixels = std::max(1.0f, frame.width) * static_cast<double>(std::max(1.0f, frame.height));
    const float scale =
        4.0 * area_pixels <= kMaxImagePixels ? 2.0f : std::sqrt(static_cast<float>(kMaxImagePixels / area_pixels));
    const double width = std::ceil(static_cast<double>(scale) * frame.width);
    const double height = std::ceil(static_cast<double>(scale) * frame.height);
    constexpr double kMaxSide = 2147483647.0;
    const bool ok = std::isfinite(width) && std::isfinite(height) && width >= 1 && height >= 1 && width <= kMaxSide &&
                    height <= kMaxSide;
    return {scale, width, height, ok};
}

void DrawGraphLine(cairo_t* cr, const std::vector<ArbGraphPt>& points) {
    if (points.empty()) return;
    cairo_move_to(cr, points[0].vertex.x, points[0].vertex.y);
    for (size_t i = 1; i < points.size(); ++i) {
        const PF_PathVertex& a = points[i - 1].vertex;
        const PF_PathVertex& b = points[i].vertex;
        cairo_curve_to(cr, a.x + a.tan_out_x, a.y + a.tan_out_y, b.x + b.tan_in_x, b.y + b.tan_in_y, b.x, b.y);
    }
}

void DrawGraphLine(cairo_t* cr, const std::vector<PF_PathVertex>& points) {
    if (points.empty()) return;
    cairo_move_to(cr, points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i) {
        const PF_PathVertex& a = points[i - 1];
        const PF_PathVertex& b = points[i];
        cairo_curve_to(cr, a.x + a.tan_out_x, a.y + a.tan_out_y, b.x + b.tan_in_x, b.y + b.tan_in_y, b.x, b.y);
    }
}

namespace {

// Saves the state, puts a 101 x 101 design box centred in the button at scale k and a line
// of one panel pixel; the destructor restores.
class IconBox {
public:
    IconBox(cairo_t* cr, const DRAWBOT_RectF32& r, double k) : cr_(cr) {
        const double d = r.width / 101.0 * k;
        const double inset = (r.width - 101.0 * d) / 2.0;
        cairo_save(cr_);
        cairo_new_path(cr_);
        cairo_translate(cr_, r.left + inset, r.top + inset);
        cairo_scale(cr_, d, d);
        cairo_set_line_width(cr_, d > 0 ? 1.0 / d : 1.0);
        usable_ = d > 0 && std::isfinite(d);
    }
    ~IconBox() { cairo_restore(cr_); }
    bool usable() const { return usable_; }

private:
    cairo_t* cr_;
    bool usable_ = false;
};

}  // namespace

void draw_vertex_icon(cairo_t* cr, const DRAWBOT_RectF32& r) {
    IconBox box(cr, r, 1.0);
    if (!box.usable()) return;
    cairo_move_to(cr, 28.52, 87.3);
    cairo_line_to(cr, 28.52, 13.7);
    cairo_line_to(cr, 79.53, 64.71);
    cairo_stroke(cr);
}

void draw_handle_connection(cairo_t* cr, const DRAWBOT_RectF32& r, bool curved) {
    IconBox box(cr, r, 1.0);
    if (!box.usable()) return;
    cairo_rectangle(cr, 71.77, 12.24, 17.18, 17.18);
    cairo_rectangle(cr, 12.69, 71.13, 17.38, 17.38);
    cairo_stroke(cr);
    if (curved) {
        cairo_move_to(cr, 72.37, 20.83);
        cairo_arc_negative(cr, 80.37, 79.82, 58.99, -1.8107963267948965, 3.2615926535897932);
    } else {
        cairo_move_to(cr, 71.77, 29.42);
        cairo_line_to(cr, 30.07, 71.13);
    }
    cairo_stroke(cr);
}

void draw_letter_a(cairo_t* cr, const DRAWBOT_RectF32& r, double k) {
    IconBox box(cr, r, k);
    if (!box.usable()) return;
    static constexpr double kOutline[][2] = {{63.66, 73.25}, {37.34, 73.25}, {33.11, 85.56}, {13.46, 85.56},
                                             {40.44, 14.68}, {60.56, 14.68}, {87.54, 85.56}, {67.89, 85.56}};
    cairo_move_to(cr, kOutline[0][0], kOutline[0][1]);
    for (const auto& p : kOutline) cairo_line_to(cr, p[0], p[1]);
    cairo_close_path(cr);
    cairo_move_to(cr, 58.77, 59.24);
    cairo_line_to(cr, 50.5, 35.64);
    cairo_line_to(cr, 42.23, 59.24);
    cairo_close_path(cr);
    cairo_stroke(cr);
}

void draw_trash_can_icon(cairo_t* cr, const DRAWBOT_RectF32& r, double k) {
    IconBox box(cr, r, k);
    if (!box.usable()) return;
    static constexpr double kSteps[][2] = {{-28.43, 0}, {0, -12.16}, {-26.76, 0}, {0, 12.16},
                                           {-28.81, 0}, {0, 12.58},  {9.83, 0},   {0, 67.26},
                                           {64.73, 0},  {0, -67.26}, {9.44, 0},   {0, -12.58}};
    cairo_move_to(cr, 92.19, 16.48);
    for (const auto& s : kSteps) cairo_rel_line_to(cr, s[0], s[1]);
    cairo_close_path(cr);
    cairo_move_to(cr, 33, 39.36);
    cairo_line_to(cr, 33, 85.13);
    cairo_move_to(cr, 50.19, 39.3);
    cairo_line_to(cr, 50.19, 85.13);
    cairo_move_to(cr, 67.75, 39.36);
    cairo_line_to(cr, 67.75, 85.13);
    cairo_move_to(cr, 18.02, 29.06);
    cairo_line_to(cr, 82.75, 29.06);
    cairo_move_to(cr, 37, 16.48);
    cairo_line_to(cr, 63.76, 16.48);
    cairo_stroke(cr);
}

void JuceGraphParameter::DrawPoints(cairo_t* cr, const std::vector<ArbGraphPt>& points, int selected,
                                    const DRAWBOT_ColorRGBA colors[3], double size) {
    auto one = [&](size_t i) {
        const ArbGraphPt& p = points[i];
        const bool is_selected = static_cast<int>(i) == selected;
        const bool in_lit = is_selected && (p.mirror || p.in_dragged_last);
        const bool out_lit = is_selected && (p.mirror || !p.in_dragged_last);
        const double x = p.vertex.x, y = p.vertex.y;
        cairo_set_line_width(cr, 1.0);
        const struct {
            double dx, dy;
            bool lit;
        } handles[2] = {{p.vertex.tan_in_x, p.vertex.tan_in_y, in_lit}, {p.vertex.tan_out_x, p.vertex.tan_out_y, out_lit}};
        for (const auto& hd : handles) {
            cairo_new_path(cr);
            cairo_move_to(cr, x, y);
            cairo_rel_line_to(cr, hd.dx, hd.dy);
            set_rgba(cr, hd.lit ? colors[2] : colors[1], 1.0);
            cairo_stroke(cr);
        }
        const double radius = kHandleTipFactor * size;
        for (const auto& hd : handles) {
            cairo_new_path(cr);
            cairo_arc(cr, x + hd.dx, y + hd.dy, radius, 0, 2 * kPi);
            set_rgba(cr, colors[0], 1.0);
            cairo_fill_preserve(cr);
            set_rgba(cr, hd.lit ? colors[2] : colors[1], 1.0);
            cairo_stroke(cr);
        }
        cairo_new_path(cr);
        cairo_rectangle(cr, x - size / 2, y - size / 2, size, size);
        set_rgba(cr, colors[0], 1.0);
        cairo_fill_preserve(cr);
        set_rgba(cr, is_selected ? colors[2] : colors[1], 1.0);
        cairo_stroke(cr);
    };
    for (size_t i = 0; i < points.size(); ++i)
        if (static_cast<int>(i) != selected) one(i);
    if (selected >= 0 && static_cast<size_t>(selected) < points.size()) one(static_cast<size_t>(selected));
}

PF_Err JuceGraphParameter::DrawRectUsingDrawBot(PF_InData* in_data, PF_OutData* out_data, PF_EventExtra* event,
                                                const DRAWBOT_RectF32& rect, unsigned char highlighted,
                                                const DRAWBOT_UTF16Char* label, int /*unused*/) {
    return DrawLabelledButton(in_data, out_data, event, rect, highlighted ? colors_[1] : colors_[0],
                              highlighted ? colors_[0] : colors_[1], label);
}

PF_Err JuceGraphParameter::DrawCairo() {
    const PF_ParamDef* graph = params_ && graph_index_ > 0 && graph_index_ < in_data_->num_params ? params_[graph_index_]
                                                                                                : nullptr;
    const bool enabled = !graph || !(graph->ui_flags & PF_PUI_DISABLED);
    const DRAWBOT_RectF32 frame = Frame();
    const DRAWBOT_RectF32 area = ModifyRect(frame);
    InitMouseCoords(SELECTOR_DRAW);
    if (!(frame.width > 0) || !(frame.height > 0)) return PF_Err_NONE;

    const GraphImageSize size = GraphImageSizeOf(frame);
    if (!size.ok) return PF_Err_OUT_OF_MEMORY;
    const float scale = size.scale;
    const double image_w = size.width, image_h = size.height;

    cairoContext context(static_cast<int>(image_w), static_cast<int>(image_h), in_data_);
    if (!context.ok()) {
        const int status = context.status();
        return status == 0 ? PF_Err_NONE : status == CAIRO_STATUS_NO_MEMORY ? PF_Err_OUT_OF_MEMORY
                                                                              : PF_Err_BAD_CALLBACK_PARAM;
    }
    cairo_t* cr = context.cr();
    cairo_translate(cr, kInset * scale, kInset * scale);
    cairo_scale(cr, scale, scale);
    cairo_set_line_width(cr, 1.0);

    std::vector<ArbGraphPt> points;
    if (graph) {
        AEFX_SuiteScoper<PF_HandleSuite1> handles(in_data_, kPFHandleSuite, kPFHandleSuiteVersion, out_data_);
        points = CreateReadOnlyGraphStdVecFromArb(handles.get(), graph->u.arb_d.value);
    }
    const std::vector<ArbGraphPt> on_screen = CopyArbVectorRelativeToScreenspace(points, area.width, area.height);
    const std::vector<PF_PathVertex> line = ArbToStraightLine(on_screen);
    const DRAWBOT_ColorRGBA* c = colors_;
    const double gw = area.width, gh = area.height;

    // Background.
    cairo_rectangle(cr, 0, 0, gw, gh);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
    cairo_fill(cr);

    // Fill under the curve.
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, gw, gh);
    cairo_clip(cr);
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, 0, gh);
    context.own_pattern(fill);
    cairo_pattern_add_color_stop_rgba(fill, 0, c[2].red, c[2].green, c[2].blue, 0.6);
    cairo_pattern_add_color_stop_rgba(fill, 1, c[2].red, c[2].green, c[2].blue, 0.05);
    cairo_set_source(cr, fill);
    DrawGraphLine(cr, line);
    cairo_line_to(cr, gw, gh);
    cairo_line_to(cr, 0, gh);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_restore(cr);

    // Grid.
    cairo_set_source_rgba(cr, c[1].red, c[1].green, c[1].blue, 0.25);
    cairo_set_line_width(cr, 1.0);
    for (float f : {0.25f, 0.5f, 0.75f}) {
        const float y = area.height * f;
        cairo_move_to(cr, 0, y);
        cairo_line_to(cr, gw, y);
        cairo_stroke(cr);
    }
    for (float f : {0.25f, 0.5f, 0.75f}) {
        const float x = area.width * f;
        cairo_move_to(cr, x, 0);
        cairo_line_to(cr, x, gh);
        cairo_stroke(cr);
    }

    // The curve, then its segments dashed each from its own start.
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, gw, gh);
    cairo_clip(cr);
    cairo_set_line_width(cr, 2.0);
    cairo_set_dash(cr, nullptr, 0, 0);
    set_rgba(cr, c[0], 1.0);
    cairo_new_path(cr);
    DrawGraphLine(cr, on_screen);
    cairo_stroke(cr);
    cairo_set_source_rgba(cr, c[2].red * 0.75, c[2].green * 0.75, c[2].blue * 0.75, 1.0);
    static constexpr double kDash[] = {5.0, 5.0};
    for (size_t i = 0; i + 1 < on_screen.size(); ++i) {
        cairo_new_path(cr);
        cairo_set_dash(cr, kDash, 2, 0);
        const PF_PathVertex& a = on_screen[i].vertex;
        const PF_PathVertex& b = on_screen[i + 1].vertex;
        cairo_move_to(cr, a.x, a.y);
        cairo_curve_to(cr, a.x + a.tan_out_x, a.y + a.tan_out_y, b.x + b.tan_in_x, b.y + b.tan_in_y, b.x, b.y);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
    cairo_set_line_width(cr, 1.0);
    cairo_set_dash(cr, nullptr, 0, 0);

    // Border.
    cairo_rectangle(cr, 0, 0, gw, gh);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_stroke(cr);

    // Points.
    const PF_ParamDef* select = select_index_ < in_data_->num_params && params_ ? params_[select_index_] : nullptr;
    const A_long stored = select ? select->u.sd.value : -1;
    const int selected = stored >= 0 && static_cast<size_t>(stored) < points.size() ? static_cast<int>(stored) : -1;
    DrawPoints(cr, on_screen, selected, colors_, kMarkerSize);

    // Tangent buttons.
    int hinted = -1;
    if (mouse_.modifiers == kGraphAltOnly) {
        const GraphHit hit = CalculateHandleHitTest(points, selected, area, {mouse_.abs_x, mouse_.abs_y});
        const bool inner = hit.index > 0 && static_cast<size_t>(hit.index) + 1 < points.size();
        if (hit.target == DRAG_POINT && inner) hinted = TANGENT_DELETE;
        if (hit.target == DRAG_IN_HANDLE || hit.target == DRAG_OUT_HANDLE) hinted = TANGENT_MIRROR;
    }
    const bool any = selected >= 0;
    const bool end = any && (selected == 0 || static_cast<size_t>(selected) + 1 == points.size());
    const auto buttons = GenerateTangentButtonRects(frame, area);
    for (int i = 0; i < kTangentButtons; ++i) {
        const DRAWBOT_RectF32& r = buttons[i];
        const bool active = any && !((i == TANGENT_MIRROR || i == TANGENT_DELETE) && end);
        const bool hint = i == hinted;
        const double alpha = active || hint ? c[1].alpha : 0.5;
        const bool filled =
            hint || (active && RectContains(r, static_cast<float>(mouse_.rel_x), static_cast<float>(mouse_.rel_y)));
        cairo_new_path(cr);
        cairo_rectangle(cr, r.left, r.top, r.width, r.height);
        set_rgba(cr, c[1], alpha);
        if (filled) cairo_fill_preserve(cr);
        cairo_stroke(cr);
        if (filled) {
            set_rgba(cr, c[0], 1.0);
        } else {
            set_rgba(cr, c[1], alpha);
        }
        switch (i) {
            case TANGENT_MIRROR: draw_vertex_icon(cr, r); break;
            case TANGENT_STRAIGHT:
                draw_handle_connection(cr, r, active && points[static_cast<size_t>(selected)].linear != 0);
                break;
            case TANGENT_AUTO: draw_letter_a(cr, r, 0.9); break;
            case TANGENT_DELETE: draw_trash_can_icon(cr, r, 0.8); break;
        }
    }

    cairo_surface_flush(context.surface());
    PF_Err err = PF_Err_NONE;
    if (const int status = context.status()) {
        err = status == CAIRO_STATUS_NO_MEMORY ? PF_Err_OUT_OF_MEMORY : PF_Err_BAD_CALLBACK_PARAM;
    } else {
        const unsigned char* data = cairo_image_surface_get_data(context.surface());
        const int stride = cairo_image_surface_get_stride(context.surface());
        if (!data || stride <= 0) return PF_Err_OUT_OF_MEMORY;
        err = CompositeImage(in_data_, out_data_, event_, {frame.left, frame.top, frame.width, frame.height}, data,
                             kDRAWBOT_PixelLayout_32BGRA_Premul, static_cast<unsigned>(image_w),
                             static_cast<unsigned>(image_h), static_cast<unsigned>(stride), scale,
                             enabled ? 1.0f : 0.25f);
    }

    // Utility buttons; their errors are not reported.
    const ButtonManager labels;
    const auto utility = GenUtilityBtnRects(frame, area);
    for (int i = 0; i < kUtilityButtons; ++i) {
        const bool lit = RectContains(utility[i], static_cast<float>(mouse_.abs_x), static_cast<float>(mouse_.abs_y));
        DrawRectUsingDrawBot(in_data_, out_data_, event_, utility[i], lit ? 1 : 0, labels.pointers[i], 0);
    }
    return err;
}
