/*
 * Renders the graph editor into an ARGB image of the control frame at up to twice the panel
 * resolution. The layers are, in order: background, gradient fill, grid, curve, border, point
 * markers and tangent buttons, each drawn over the last. The host composites the image into the
 * panel, and the utility buttons are then drawn over it with the host's own drawing calls.
 * cairoContext owns the surface, the context and one pattern for one draw. The icon helpers draw
 * in a 101-unit design box centred in a button.
 */
#include "GraphEditorDraw.hpp"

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
#include "host_suite_scoper.h"

using namespace graph_layout;

namespace {

constexpr double kPi = 3.14159265358979323846;
// The image never holds more pixels than this; very large panels get a scale below 2.
constexpr double kMaxImagePixels = 16777216.0;

// The colour's own alpha is ignored in favour of the alpha argument.
void set_rgba(cairo_t* cr, const DRAWBOT_ColorRGBA& c, double alpha) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, alpha); }

}  // namespace

// ok_ is true only when both objects exist and neither reports an error.
cairoContext::cairoContext(int width, int height, PF_InData* in_data) : in_data_(in_data) {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (surface_) cr_ = cairo_create(surface_);
    ok_ = surface_ && cr_ && cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS &&
          cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
}

// Each object is released only if it is held: the pattern first, and only when owned, then the
// context and then the surface.
cairoContext::~cairoContext() {
    if (owns_pattern_ && pattern_) cairo_pattern_destroy(pattern_);
    if (cr_) cairo_destroy(cr_);
    if (surface_) cairo_surface_destroy(surface_);
}

// This returns no-memory when an object is missing, otherwise the surface's error, and otherwise
// the context's status, which is 0 on success.
int cairoContext::status() const {
    if (!surface_ || !cr_) return CAIRO_STATUS_NO_MEMORY;
    if (const cairo_status_t s = cairo_surface_status(surface_)) return s;
    return cairo_status(cr_);
}

// A newly owned pattern releases the one held before it. Passing null drops ownership.
void cairoContext::own_pattern(cairo_pattern_t* pattern) {
    if (owns_pattern_ && pattern_) cairo_pattern_destroy(pattern_);
    pattern_ = pattern;
    owns_pattern_ = pattern != nullptr;
}

ButtonManager::ButtonManager() {
    initializeLabels();
    // The pointers are taken after the labels are filled, and they point into this object's own
    // arrays.
    for (size_t i = 0; i < labels.size(); ++i) pointers[i] = labels[i].wide.data();
}

void ButtonManager::initializeLabels() {
    static constexpr const char* kTexts[kUtilityButtons] = {"Reset", "Add N", "Flip X", "Flip Y", "Distr X", "Distr Y"};
    for (size_t i = 0; i < labels.size(); ++i) {
        labels[i].text = kTexts[i];
        const std::u16string wide = utf8::utf8to16(labels[i].text);
        // The copy is cut to leave room for the terminator. For example, "Distr X" takes seven
        // UTF-16 units plus the zero.
        const size_t n = std::min(wide.size(), labels[i].wide.size() - 1);
        std::copy_n(wide.begin(), n, labels[i].wide.begin());
        labels[i].wide[n] = 0;
    }
}

GraphImageSize GraphImageSizeOf(const DRAWBOT_RectF32& frame) {
    const double area_pixels = std::max(1.0f, frame.width) * static_cast<double>(std::max(1.0f, frame.height));
    // For example, a 400 x 300 frame needs 480000 pixels at scale 2, which is under the cap, so
    // the image is 800 x 600. A 4000 x 3000 frame would exceed it, so the scale becomes
    // sqrt(16777216 / 12000000), about 1.182, and the image is 4730 x 3548.
    const float scale =
        4.0 * area_pixels <= kMaxImagePixels ? 2.0f : std::sqrt(static_cast<float>(kMaxImagePixels / area_pixels));
    const double width = std::ceil(static_cast<double>(scale) * frame.width);
    const double height = std::ceil(static_cast<double>(scale) * frame.height);
    constexpr double kMaxSide = 2147483647.0;
    // The ceilings use the raw frame size, so a zero or non-finite side makes the size not ok.
    const bool ok = std::isfinite(width) && std::isfinite(height) && width >= 1 && height >= 1 && width <= kMaxSide &&
                    height <= kMaxSide;
    return {scale, width, height, ok};
}

// This only builds the path; the caller fills or strokes it. Tangents are offsets, so each cubic
// runs from a to b with control points a + out and b + in. A single point gives just a move.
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
        // For example, a button width of 20 with k 0.8 gives d of about 0.158 and a 16-pixel icon
        // inset 2 on each side. Both offsets come from the width, so a tall button places the icon
        // as far from its top as from its left.
        const double d = r.width / 101.0 * k;
        const double inset = (r.width - 101.0 * d) / 2.0;
        cairo_save(cr_);
        cairo_new_path(cr_);
        cairo_translate(cr_, r.left + inset, r.top + inset);
        cairo_scale(cr_, d, d);
        cairo_set_line_width(cr_, d > 0 ? 1.0 / d : 1.0);
        // A zero, negative or infinite scale makes the box unusable, and the drawing functions
        // return at once.
        usable_ = d > 0 && std::isfinite(d);
    }
    // The restore pairs with the save even when the box is unusable.
    ~IconBox() { cairo_restore(cr_); }
    bool usable() const { return usable_; }

private:
    cairo_t* cr_;
    bool usable_ = false;
};

}  // namespace

// The stroke uses whatever source colour the caller set.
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
    // When curved, the connector is an arc; otherwise it is a straight line between the two
    // squares.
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
    // The outer outline and the inner counter are two closed subpaths, both stroked and not
    // filled.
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
    // Relative steps from the start corner trace the outline. The inner lines are separate
    // subpaths stroked with it.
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

void DrawGraphPoints(cairo_t* cr, const std::vector<ArbGraphPt>& points, int selected, const DRAWBOT_ColorRGBA colors[3],
                     double size) {
    // The handle lines are drawn first, then the tips, then the marker square, so the marker
    // covers where the handles start. On the selected point both handles are lit when it mirrors;
    // otherwise only the last-dragged one is.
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
    // Unselected points go first, so the selected one is drawn on top. An out-of-range selection
    // draws every point in the first pass and skips the second.
    for (size_t i = 0; i < points.size(); ++i)
        if (static_cast<int>(i) != selected) one(i);
    if (selected >= 0 && static_cast<size_t>(selected) < points.size()) one(static_cast<size_t>(selected));
}


namespace {

// The graph area's rectangle, the image's origin: what each piece below draws in or clips to.
struct GraphBox {
    double width, height;
};

// The background is a half-transparent black, whatever the editor's colours.
void draw_background(cairo_t* cr, GraphBox box) {
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, box.width, box.height);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
    cairo_fill(cr);
    cairo_restore(cr);
}

// A gradient of the accent colour under the curve, down to the area's bottom.
void draw_fill_under_curve(cairoContext& context, GraphBox box, const std::vector<PF_PathVertex>& line,
                           const DRAWBOT_ColorRGBA& accent) {
    cairo_t* cr = context.cr();
    cairo_save(cr);
    // The clip keeps the fill inside the area. The path follows the curve, drops to the
    // bottom-right and bottom-left corners, and closes back to the first vertex.
    cairo_rectangle(cr, 0, 0, box.width, box.height);
    cairo_clip(cr);
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, 0, box.height);
    // The context releases the pattern when it is destroyed.
    context.own_pattern(fill);
    cairo_pattern_add_color_stop_rgba(fill, 0, accent.red, accent.green, accent.blue, 0.6);
    cairo_pattern_add_color_stop_rgba(fill, 1, accent.red, accent.green, accent.blue, 0.05);
    cairo_set_source(cr, fill);
    DrawGraphLine(cr, line);
    cairo_line_to(cr, box.width, box.height);
    cairo_line_to(cr, 0, box.height);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_restore(cr);
}

// Lines at a quarter, a half and three quarters of each side.
void draw_grid(cairo_t* cr, const DRAWBOT_RectF32& area, GraphBox box, const DRAWBOT_ColorRGBA& text) {
    cairo_save(cr);
    cairo_set_source_rgba(cr, text.red, text.green, text.blue, 0.25);
    cairo_set_line_width(cr, 1.0);
    for (float f : {0.25f, 0.5f, 0.75f}) {
        // For example, an area height of 200 puts the horizontal lines at 50, 100 and 150.
        const float y = area.height * f;
        cairo_move_to(cr, 0, y);
        cairo_line_to(cr, box.width, y);
        cairo_stroke(cr);
    }
    for (float f : {0.25f, 0.5f, 0.75f}) {
        const float x = area.width * f;
        cairo_move_to(cr, x, 0);
        cairo_line_to(cr, x, box.height);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

// The curve, then its segments dashed each from its own start.
void draw_curve(cairo_t* cr, GraphBox box, const std::vector<ArbGraphPt>& on_screen, const DRAWBOT_ColorRGBA colors[3]) {
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, box.width, box.height);
    cairo_clip(cr);
    cairo_set_line_width(cr, 2.0);
    // A solid two-pixel line in the background colour goes first. The dashed accent line, at three
    // quarters brightness, is stroked over it.
    cairo_set_dash(cr, nullptr, 0, 0);
    set_rgba(cr, colors[0], 1.0);
    cairo_new_path(cr);
    DrawGraphLine(cr, on_screen);
    cairo_stroke(cr);
    cairo_set_source_rgba(cr, colors[2].red * 0.75, colors[2].green * 0.75, colors[2].blue * 0.75, 1.0);
    static constexpr double kDash[] = {5.0, 5.0};
    for (size_t i = 0; i + 1 < on_screen.size(); ++i) {
        cairo_new_path(cr);
        // The dash is set again for each segment, so every segment starts at the beginning of its
        // dash pattern.
        cairo_set_dash(cr, kDash, 2, 0);
        const PF_PathVertex& a = on_screen[i].vertex;
        const PF_PathVertex& b = on_screen[i + 1].vertex;
        cairo_move_to(cr, a.x, a.y);
        cairo_curve_to(cr, a.x + a.tan_out_x, a.y + a.tan_out_y, b.x + b.tan_in_x, b.y + b.tan_in_y, b.x, b.y);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

void draw_border(cairo_t* cr, GraphBox box) {
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, box.width, box.height);
    // The border uses the one-pixel line width set in DrawGraphEditor.
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void draw_points(cairo_t* cr, const std::vector<ArbGraphPt>& on_screen, int selected, const DRAWBOT_ColorRGBA colors[3]) {
    // Save and restore keep DrawGraphPoints' line widths and colours from leaking into the later
    // layers.
    cairo_save(cr);
    DrawGraphPoints(cr, on_screen, selected, colors, kMarkerSize);
    cairo_restore(cr);
}

// The tangent button Option/Alt would press at the mouse: delete over an inner point,
// mirror over a handle; -1 for none.
int hinted_tangent_button(const GraphDrawing& d, const std::vector<ArbGraphPt>& points, int selected) {
    if (!d.alt_only) return -1;
    // This uses the same hit test on the panel mouse as CalcMouseClick, so the hint matches what
    // an Alt click would do. An end point gives no hint.
    const GraphHit hit = CalculateHandleHitTest(points, selected, d.area, {d.mouse_x, d.mouse_y});
    const bool inner = hit.index > 0 && static_cast<size_t>(hit.index) + 1 < points.size();
    if (hit.target == DRAG_POINT && inner) return TANGENT_DELETE;
    if (hit.target == DRAG_IN_HANDLE || hit.target == DRAG_OUT_HANDLE) return TANGENT_MIRROR;
    return -1;
}

// The four tangent buttons, each outlined (filled when hinted or under the mouse while
// active) with its icon; mirror and delete are not active on an end point.
void draw_tangent_buttons(cairo_t* cr, const GraphDrawing& d, const std::vector<ArbGraphPt>& points, int selected) {
    cairo_save(cr);
    const DRAWBOT_ColorRGBA* c = d.colors.data();
    const int hinted = hinted_tangent_button(d, points, selected);
    // The selection arrives already checked against the points, as either -1 or a valid index.
    const bool any = selected >= 0;
    const bool end = any && (selected == 0 || static_cast<size_t>(selected) + 1 == points.size());
    const auto buttons = GenerateTangentButtonRects(d.frame, d.area);
    for (int i = 0; i < kTangentButtons; ++i) {
        const DRAWBOT_RectF32& r = buttons[i];
        const bool active = any && !((i == TANGENT_MIRROR || i == TANGENT_DELETE) && end);
        const bool hint = i == hinted;
        // Inactive buttons are drawn at half alpha unless they are hinted.
        const double alpha = active || hint ? c[1].alpha : 0.5;
        const bool filled =
            hint || (active && RectContains(r, static_cast<float>(d.rel_x), static_cast<float>(d.rel_y)));
        cairo_new_path(cr);
        cairo_rectangle(cr, r.left, r.top, r.width, r.height);
        set_rgba(cr, c[1], alpha);
        if (filled) cairo_fill_preserve(cr);
        cairo_stroke(cr);
        // A filled button shows its icon in the background colour so that it stands out against
        // the fill.
        if (filled) {
            set_rgba(cr, c[0], 1.0);
        } else {
            set_rgba(cr, c[1], alpha);
        }
        switch (i) {
            case TANGENT_MIRROR: draw_vertex_icon(cr, r); break;
            case TANGENT_STRAIGHT:
                // The icon takes its curved form only when the selected point's linear flag is
                // set.
                draw_handle_connection(cr, r, active && points[static_cast<size_t>(selected)].linear != 0);
                break;
            case TANGENT_AUTO: draw_letter_a(cr, r, 0.9); break;
            case TANGENT_DELETE: draw_trash_can_icon(cr, r, 0.8); break;
        }
    }
    cairo_restore(cr);
}

// The image's pixels into the panel over the control frame, dimmed when the control is disabled.
PF_Err composite(const GraphDrawing& d, const unsigned char* data, int stride, const GraphImageSize& size) {
    // cairo's ARGB32 is premultiplied and native-endian, so it reads as BGRA bytes on
    // little-endian machines. A disabled control is composited at a quarter opacity.
    return CompositeImage(d.in_data, d.out_data, d.event, {d.frame.left, d.frame.top, d.frame.width, d.frame.height},
                          data, kDRAWBOT_PixelLayout_32BGRA_Premul, static_cast<unsigned>(size.width),
                          static_cast<unsigned>(size.height), static_cast<unsigned>(stride), size.scale,
                          d.enabled ? 1.0f : 0.25f);
}

// The utility buttons with the host's drawing suites; their errors are not reported.
void draw_utility_buttons(const GraphDrawing& d) {
    // The labels are built anew for each draw. The highlight uses the panel mouse, as the click
    // test does.
    const ButtonManager labels;
    const auto utility = GenUtilityBtnRects(d.frame, d.area);
    for (int i = 0; i < kUtilityButtons; ++i) {
        const bool lit = RectContains(utility[i], static_cast<float>(d.mouse_x), static_cast<float>(d.mouse_y));
        DrawGraphButton(d.in_data, d.out_data, d.event, utility[i], lit, labels.pointers[i], d.colors.data());
    }
}

}  // namespace

PF_Err DrawGraphButton(PF_InData* in_data, PF_OutData* out_data, PF_EventExtra* event, const DRAWBOT_RectF32& rect,
                       bool highlighted, const DRAWBOT_UTF16Char* label, const DRAWBOT_ColorRGBA colors[3]) {
    // When highlighted, the background and text colours swap.
    return DrawLabelledButton(in_data, out_data, event, rect, highlighted ? colors[1] : colors[0],
                              highlighted ? colors[0] : colors[1], label);
}

PF_Err DrawGraphEditor(const GraphDrawing& d) {
    const DRAWBOT_RectF32& frame = d.frame;
    // A zero, negative or NaN frame draws nothing and reports no error.
    if (!(frame.width > 0) || !(frame.height > 0)) return PF_Err_NONE;
    const GraphImageSize size = GraphImageSizeOf(frame);
    if (!size.ok) return PF_Err_OUT_OF_MEMORY;
    cairoContext context(static_cast<int>(size.width), static_cast<int>(size.height), d.in_data);
    if (!context.ok()) {
        const int status = context.status();
        return status == 0 ? PF_Err_NONE : status == CAIRO_STATUS_NO_MEMORY ? PF_Err_OUT_OF_MEMORY
                                                                              : PF_Err_BAD_CALLBACK_PARAM;
    }
    cairo_t* cr = context.cr();
    // After this, one unit is one panel pixel, and the origin is kInset panel pixels from the
    // frame's corner, where every layer below puts the graph area.
    cairo_translate(cr, kInset * size.scale, kInset * size.scale);
    cairo_scale(cr, size.scale, size.scale);
    cairo_set_line_width(cr, 1.0);

    std::vector<ArbGraphPt> points;
    if (d.graph) {
        AEFX_SuiteScoper<PF_HandleSuite1> handles(d.in_data, kPFHandleSuite, kPFHandleSuiteVersion, d.out_data);
        // Without a graph, the point list stays empty and only the points, curve and fill are
        // missing.
        points = CreateReadOnlyGraphStdVecFromArb(handles.get(), d.graph->u.arb_d.value);
    }
    // The screen copy is scaled to the area's size, in the same units as GraphBox.
    const std::vector<ArbGraphPt> on_screen = CopyArbVectorRelativeToScreenspace(points, d.area.width, d.area.height);
    const GraphBox box{d.area.width, d.area.height};
    const int selected =
        d.stored_selection >= 0 && static_cast<size_t>(d.stored_selection) < points.size() ? d.stored_selection : -1;

    draw_background(cr, box);
    draw_fill_under_curve(context, box, ArbToStraightLine(on_screen), d.colors[2]);
    draw_grid(cr, d.area, box, d.colors[1]);
    draw_curve(cr, box, on_screen, d.colors.data());
    draw_border(cr, box);
    draw_points(cr, on_screen, selected, d.colors.data());
    draw_tangent_buttons(cr, d, points, selected);

    // cairo requires a flush before the pixel data is read directly.
    cairo_surface_flush(context.surface());
    PF_Err err = PF_Err_NONE;
    if (const int status = context.status()) {
        err = status == CAIRO_STATUS_NO_MEMORY ? PF_Err_OUT_OF_MEMORY : PF_Err_BAD_CALLBACK_PARAM;
    } else {
        const unsigned char* data = cairo_image_surface_get_data(context.surface());
        const int stride = cairo_image_surface_get_stride(context.surface());
        // Missing pixel data returns here, before the utility buttons are drawn.
        if (!data || stride <= 0) return PF_Err_OUT_OF_MEMORY;
        err = composite(d, data, stride, size);
    }
    // The utility buttons go on after the composite so that they sit above the image. They are
    // drawn even when cairo failed, and their errors never change err.
    draw_utility_buttons(d);
    return err;
}
