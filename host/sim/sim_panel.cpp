/*
 * Emulates the Drawbot drawing suites and the custom UI suite on a cairo image surface, and drives
 * an effect's control events through Panel so that its drawing can be read back as pixels.
 * Panel::send hands the effect a context handle; get_drawing_reference maps that context through
 * g_panels to the panel's State, whose address serves as the draw reference. Supplier calls create
 * heap Object instances whose addresses are the references, tracked in State::live until released.
 * Every suite call checks its references and records misuse in State::faults. Surface calls draw
 * through the panel's single cairo context.
 */
#include "sim_panel.hpp"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sim_effect.hpp"
#include "sim_suites.hpp"
#include "sim_ui.hpp"

namespace sim {

namespace {

constexpr A_u_long kContextMagic = 0x50414E4C;  // "PANL"
constexpr SPAPI_Err kDrawOk = 0;
constexpr SPAPI_Err kDrawBadParam = 516;
constexpr double kPi = 3.14159265358979323846;

// What an Object stands for; checked() compares it against the kind each call expects, so a pen
// passed as a brush is caught.
enum class Kind { Supplier, Surface, Pen, Brush, Font, Path, Image };

// One drawing object. Suppliers and surfaces belong to the drawing reference; everything
// else is made by the supplier and must be released by the effect.
struct Object {
    Object(Kind k, Panel::State* p) : kind(k), panel(p) {}
    Kind kind;
    // The panel that made the object, reached from any reference to find its live set and fault
    // list.
    Panel::State* panel;
    DRAWBOT_ColorRGBA color{};
    // Line width for pens, point size for fonts; brushes use only color.
    float size = 0;
    // Paths: the segments, replayed into cairo when the path is used.
    struct Segment {
        enum { Move, Line, Curve, Close, Arc } op;
        // Move and Line use v[0..1]; Curve uses three points in v[0..5]; Arc holds centre x,
        // centre y, radius, start and sweep, the last two in degrees.
        double v[6];
    };
    std::vector<Segment> segments;
    // Owned cairo surface of an Image object, destroyed with it.
    cairo_surface_t* image = nullptr;
    ~Object() {
        if (image) cairo_surface_destroy(image);
    }
};

}  // namespace

struct Panel::State {
    // Checked by get_drawing_reference, so a context not made here is refused.
    PF_Context context{kContextMagic, PF_Window_EFFECT, 0};
    // The effect receives a pointer to this field, a handle to the context.
    PF_Context* context_ptr = &context;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    DRAWBOT_InterpolationPolicy policy = kDRAWBOT_InterpolationPolicy_Med;
    int depth = 0;  // saved states, so that a forgotten restore is caught and undone
    SPAPI_Err push_state_error = 0;  // the next save's, once
    // The supplier and the surface are members rather than heap objects: they are never in live,
    // cannot be released, and do not count as live objects.
    Object supplier{Kind::Supplier, this};
    Object surface_object{Kind::Surface, this};
    // Objects the effect created and has not yet released; the Panel destructor deletes any that
    // remain.
    std::set<Object*> live;
    std::vector<std::string> faults;
};

namespace {

// Held for each whole event delivery, so that only one panel's event runs at a time.
std::mutex g_mutex;
// The panel whose event is being delivered, reached from its context.
std::map<const PF_Context*, Panel::State*> g_panels;

Panel::State* state_of(DRAWBOT_DrawRef ref) { return reinterpret_cast<Panel::State*>(ref); }
Object* object_of(DRAWBOT_ObjectRef ref) { return reinterpret_cast<Object*>(ref); }
DRAWBOT_ObjectRef ref_of(Object* o) { return reinterpret_cast<DRAWBOT_ObjectRef>(o); }

// The object behind a reference when it is one of this panel's live objects of the kind.
Object* checked(DRAWBOT_ObjectRef ref, Kind kind, const char* call) {
    Object* o = object_of(ref);
    if (!o) return nullptr;
    Panel::State* s = o->panel;
    const bool live = o == &s->supplier || o == &s->surface_object || s->live.count(o);
    if (!live || o->kind != kind) {
        s->faults.push_back(std::string(call) + ": wrong or released object");
        return nullptr;
    }
    return o;
}

Object* make(Panel::State* s, Kind kind) {
    auto* o = new Object(kind, s);
    s->live.insert(o);
    return o;
}

void set_color(cairo_t* cr, const DRAWBOT_ColorRGBA& c) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha); }

void replay(cairo_t* cr, const Object& path) {
    // The path is rebuilt from its segments on each use, so one path object can be filled, stroked
    // or clipped any number of times.
    cairo_new_path(cr);
    for (const Object::Segment& g : path.segments) {
        switch (g.op) {
            case Object::Segment::Move: cairo_move_to(cr, g.v[0], g.v[1]); break;
            case Object::Segment::Line: cairo_line_to(cr, g.v[0], g.v[1]); break;
            case Object::Segment::Curve: cairo_curve_to(cr, g.v[0], g.v[1], g.v[2], g.v[3], g.v[4], g.v[5]); break;
            case Object::Segment::Close: cairo_close_path(cr); break;
            case Object::Segment::Arc: {
                // Angles arrive in degrees: start 90 with sweep -180 gives a0 = pi/2 and a1 =
                // -pi/2. A negative sweep takes cairo_arc_negative, which runs towards decreasing
                // angles.
                const double a0 = g.v[3] * kPi / 180.0, a1 = (g.v[3] + g.v[4]) * kPi / 180.0;
                if (g.v[4] >= 0) {
                    cairo_arc(cr, g.v[0], g.v[1], g.v[2], a0, a1);
                } else {
                    cairo_arc_negative(cr, g.v[0], g.v[1], g.v[2], a0, a1);
                }
                break;
            }
        }
    }
}

// UTF-16 units up to their NUL as UTF-8; unpaired surrogates become U+FFFD.
std::string utf8_of(const DRAWBOT_UTF16Char* text) {
    std::string out;
    for (size_t i = 0; text[i]; ++i) {
        uint32_t c = text[i];
        // A high surrogate followed by a low one joins into one code point. For example, D83D then
        // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is written as four bytes. A
        // lone surrogate, including a high one just before the NUL, becomes U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Drops whole characters from the end of a UTF-8 text.
void drop_last_character(std::string& text) {
    while (!text.empty()) {
        const unsigned char c = static_cast<unsigned char>(text.back());
        text.pop_back();
        // Bytes of the 10xxxxxx form continue a character, so popping stops only after a lead or
        // ASCII byte. For "a" followed by C3 A9, both bytes go and "a" remains.
        if ((c & 0xC0) != 0x80) return;
    }
}

// ---- Draw suite
SPAPI_Err get_supplier(DRAWBOT_DrawRef draw, DRAWBOT_SupplierRef* supplier) {
    if (!draw || !supplier) return kDrawBadParam;
    *supplier = ref_of(&state_of(draw)->supplier);
    return kDrawOk;
}
SPAPI_Err get_surface(DRAWBOT_DrawRef draw, DRAWBOT_SurfaceRef* surface) {
    if (!draw || !surface) return kDrawBadParam;
    *surface = ref_of(&state_of(draw)->surface_object);
    return kDrawOk;
}

// ---- Supplier suite
SPAPI_Err new_pen(DRAWBOT_SupplierRef supplier, const DRAWBOT_ColorRGBA* color, float size, DRAWBOT_PenRef* pen) {
    Object* s = checked(supplier, Kind::Supplier, "NewPen");
    if (!s || !color || !pen) return kDrawBadParam;
    Object* o = make(s->panel, Kind::Pen);
    o->color = *color;
    o->size = size;
    *pen = ref_of(o);
    return kDrawOk;
}
SPAPI_Err new_brush(DRAWBOT_SupplierRef supplier, const DRAWBOT_ColorRGBA* color, DRAWBOT_BrushRef* brush) {
    Object* s = checked(supplier, Kind::Supplier, "NewBrush");
    if (!s || !color || !brush) return kDrawBadParam;
    Object* o = make(s->panel, Kind::Brush);
    o->color = *color;
    *brush = ref_of(o);
    return kDrawOk;
}
SPAPI_Err supports_text(DRAWBOT_SupplierRef supplier, DRAWBOT_Boolean* supports) {
    if (!checked(supplier, Kind::Supplier, "SupportsText") || !supports) return kDrawBadParam;
    *supports = 1;
    return kDrawOk;
}
SPAPI_Err default_font_size(DRAWBOT_SupplierRef supplier, float* size) {
    if (!checked(supplier, Kind::Supplier, "GetDefaultFontSize") || !size) return kDrawBadParam;
    *size = Panel::kDefaultFontSize;
    return kDrawOk;
}
SPAPI_Err new_default_font(DRAWBOT_SupplierRef supplier, float size, DRAWBOT_FontRef* font) {
    Object* s = checked(supplier, Kind::Supplier, "NewDefaultFont");
    if (!s || !font) return kDrawBadParam;
    Object* o = make(s->panel, Kind::Font);
    o->size = size;
    *font = ref_of(o);
    return kDrawOk;
}

// One pixel in the layout's byte order as cairo's premultiplied native-endian ARGB word.
uint32_t argb_word(const uint8_t* p, DRAWBOT_PixelLayout layout) {
    uint32_t a = 255, r = 0, g = 0, b = 0;
    bool premultiplied = false;
    switch (layout) {
        case kDRAWBOT_PixelLayout_24RGB: r = p[0], g = p[1], b = p[2]; break;
        case kDRAWBOT_PixelLayout_24BGR: b = p[0], g = p[1], r = p[2]; break;
        case kDRAWBOT_PixelLayout_32RGB: r = p[0], g = p[1], b = p[2]; break;
        case kDRAWBOT_PixelLayout_32BGR: b = p[0], g = p[1], r = p[2]; break;
        case kDRAWBOT_PixelLayout_32ARGB_Straight: a = p[0], r = p[1], g = p[2], b = p[3]; break;
        case kDRAWBOT_PixelLayout_32ARGB_Premul: a = p[0], r = p[1], g = p[2], b = p[3], premultiplied = true; break;
        case kDRAWBOT_PixelLayout_32BGRA_Straight: b = p[0], g = p[1], r = p[2], a = p[3]; break;
        case kDRAWBOT_PixelLayout_32BGRA_Premul: b = p[0], g = p[1], r = p[2], a = p[3], premultiplied = true; break;
        default: break;
    }
    // Straight alpha is premultiplied with rounding: r = 200 with a = 128 gives (25600 + 127) /
    // 255 = 100. Opaque layouts keep their values, because a is 255.
    if (!premultiplied) {
        r = (r * a + 127) / 255;
        g = (g * a + 127) / 255;
        b = (b * a + 127) / 255;
    } else {
        // Premultiplied input is clamped so that no channel exceeds alpha, as cairo's format
        // needs.
        r = std::min(r, a), g = std::min(g, a), b = std::min(b, a);
    }
    return (a << 24) | (r << 16) | (g << 8) | b;
}

int bytes_per_pixel(DRAWBOT_PixelLayout layout) {
    return layout == kDRAWBOT_PixelLayout_24RGB || layout == kDRAWBOT_PixelLayout_24BGR ? 3 : 4;
}

SPAPI_Err new_image(DRAWBOT_SupplierRef supplier, int width, int height, int row_bytes, DRAWBOT_PixelLayout layout,
                    const void* pixels, DRAWBOT_ImageRef* image) {
    Object* s = checked(supplier, Kind::Supplier, "NewImageFromBuffer");
    if (!s || !image) return kDrawBadParam;
    // Computed in 64 bits because it runs before width is checked. For example, width 10 in a
    // 24-bit layout needs row_bytes of at least 30.
    const int64_t min_row = int64_t{width} * bytes_per_pixel(layout);
    // Layouts outside 0..7 are refused here, so argb_word's default case is not reached from this
    // call.
    if (!pixels || width <= 0 || height <= 0 || layout < 0 || layout > 7 || row_bytes < min_row ||
        width > 32767 || height > 32767) {
        s->panel->faults.push_back("NewImageFromBuffer: refused " + std::to_string(width) + " x " +
                                   std::to_string(height) + ", row bytes " + std::to_string(row_bytes));
        return kDrawBadParam;
    }
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(img);
        // A surface cairo could not create is reported as out of memory, without a fault.
        return PF_Err_OUT_OF_MEMORY;
    }
    // Flushing before writing pixels directly and marking the surface dirty afterwards is the
    // order cairo requires for direct access to image data.
    cairo_surface_flush(img);
    uint8_t* dst = cairo_image_surface_get_data(img);
    const int stride = cairo_image_surface_get_stride(img);
    const auto* src = static_cast<const uint8_t*>(pixels);
    const int bpp = bytes_per_pixel(layout);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * stride);
        // Source rows are read at the caller's row_bytes and written at cairo's own stride; the
        // two may differ.
        const uint8_t* in = src + static_cast<size_t>(y) * static_cast<size_t>(row_bytes);
        for (int x = 0; x < width; ++x) row[x] = argb_word(in + static_cast<size_t>(x) * bpp, layout);
    }
    cairo_surface_mark_dirty(img);
    Object* o = make(s->panel, Kind::Image);
    o->image = img;
    *image = ref_of(o);
    return kDrawOk;
}
SPAPI_Err new_path(DRAWBOT_SupplierRef supplier, DRAWBOT_PathRef* path) {
    Object* s = checked(supplier, Kind::Supplier, "NewPath");
    if (!s || !path) return kDrawBadParam;
    *path = ref_of(make(s->panel, Kind::Path));
    return kDrawOk;
}
SPAPI_Err release_object(DRAWBOT_ObjectRef ref) {
    Object* o = object_of(ref);
    if (!o) return kDrawBadParam;
    Panel::State* s = o->panel;
    // The supplier and surface are never in live, so releasing them, or releasing an object twice,
    // records a fault.
    if (!s->live.erase(o)) {
        s->faults.push_back("ReleaseObject: not a live object");
        return kDrawBadParam;
    }
    delete o;
    return kDrawOk;
}

// ---- Surface suite
cairo_t* cairo_of(DRAWBOT_SurfaceRef surface, const char* call) {
    Object* o = checked(surface, Kind::Surface, call);
    return o ? o->panel->cr : nullptr;
}
SPAPI_Err push_state(DRAWBOT_SurfaceRef surface) {
    cairo_t* cr = cairo_of(surface, "PushStateStack");
    if (!cr) return kDrawBadParam;
    // An error set by fail_next_push_state is returned once and reset to zero by the exchange;
    // that call saves nothing and leaves depth unchanged. The surface is checked first, so a wrong
    // surface is still reported as such.
    if (const SPAPI_Err err = std::exchange(object_of(surface)->panel->push_state_error, 0)) return err;
    cairo_save(cr);
    ++object_of(surface)->panel->depth;
    return kDrawOk;
}
SPAPI_Err pop_state(DRAWBOT_SurfaceRef surface) {
    cairo_t* cr = cairo_of(surface, "PopStateStack");
    if (!cr) return kDrawBadParam;
    Panel::State* s = object_of(surface)->panel;
    // Only saves made through this suite are counted, so an unmatched pop is refused rather than
    // passed to cairo_restore, which would put the context into an error state.
    if (s->depth == 0) {
        s->faults.push_back("PopStateStack: nothing saved");
        return kDrawBadParam;
    }
    cairo_restore(cr);
    --s->depth;
    return kDrawOk;
}
SPAPI_Err paint_rect(DRAWBOT_SurfaceRef surface, const DRAWBOT_ColorRGBA* color, const DRAWBOT_RectF32* r) {
    cairo_t* cr = cairo_of(surface, "PaintRect");
    if (!cr || !color || !r) return kDrawBadParam;
    // The save and restore keep the rectangle's path and colour from leaking into later calls;
    // fill_path and stroke_path wrap their drawing the same way.
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, r->left, r->top, r->width, r->height);
    set_color(cr, *color);
    cairo_fill(cr);
    cairo_restore(cr);
    return kDrawOk;
}
SPAPI_Err fill_path(DRAWBOT_SurfaceRef surface, DRAWBOT_BrushRef brush, DRAWBOT_PathRef path,
                    DRAWBOT_FillType fill_type) {
    cairo_t* cr = cairo_of(surface, "FillPath");
    Object* b = checked(brush, Kind::Brush, "FillPath");
    Object* p = checked(path, Kind::Path, "FillPath");
    if (!cr || !b || !p) return kDrawBadParam;
    cairo_save(cr);
    replay(cr, *p);
    cairo_set_fill_rule(cr, fill_type == kDRAWBOT_FillType_Winding ? CAIRO_FILL_RULE_WINDING
                                                                    : CAIRO_FILL_RULE_EVEN_ODD);
    set_color(cr, b->color);
    cairo_fill(cr);
    cairo_restore(cr);
    return kDrawOk;
}
SPAPI_Err stroke_path(DRAWBOT_SurfaceRef surface, DRAWBOT_PenRef pen, DRAWBOT_PathRef path) {
    cairo_t* cr = cairo_of(surface, "StrokePath");
    Object* q = checked(pen, Kind::Pen, "StrokePath");
    Object* p = checked(path, Kind::Path, "StrokePath");
    if (!cr || !q || !p) return kDrawBadParam;
    cairo_save(cr);
    replay(cr, *p);
    cairo_set_line_width(cr, q->size);
    set_color(cr, q->color);
    cairo_stroke(cr);
    cairo_restore(cr);
    return kDrawOk;
}
SPAPI_Err clip(DRAWBOT_SurfaceRef surface, DRAWBOT_SupplierRef supplier, DRAWBOT_PathRef path,
               DRAWBOT_FillType fill_type) {
    cairo_t* cr = cairo_of(surface, "Clip");
    Object* p = checked(path, Kind::Path, "Clip");
    if (!cr || !p || !checked(supplier, Kind::Supplier, "Clip")) return kDrawBadParam;
    // Unlike fill and stroke, the clip is not wrapped in a save, so it stays in force until a
    // PopStateStack restores an earlier save.
    replay(cr, *p);
    cairo_set_fill_rule(cr, fill_type == kDRAWBOT_FillType_Winding ? CAIRO_FILL_RULE_WINDING
                                                                    : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);
    return kDrawOk;
}
SPAPI_Err transform(DRAWBOT_SurfaceRef surface, const DRAWBOT_MatrixF32* m) {
    cairo_t* cr = cairo_of(surface, "Transform");
    if (!cr || !m) return kDrawBadParam;
    cairo_matrix_t t;
    // The rows of mat hold the image of the x axis, the image of the y axis and the translation,
    // in cairo's xx, yx, xy, yy, x0, y0 order.
    cairo_matrix_init(&t, m->mat[0][0], m->mat[0][1], m->mat[1][0], m->mat[1][1], m->mat[2][0], m->mat[2][1]);
    cairo_status_t ok = CAIRO_STATUS_SUCCESS;
    cairo_matrix_t probe = t;
    // Inverted on a copy only to test it: a singular matrix, such as a zero scale, would put the
    // context into an error state, so it is refused before it reaches cairo.
    ok = cairo_matrix_invert(&probe);
    if (ok != CAIRO_STATUS_SUCCESS) {
        object_of(surface)->panel->faults.push_back("Transform: matrix cannot be inverted");
        return kDrawBadParam;
    }
    cairo_transform(cr, &t);
    return kDrawOk;
}
SPAPI_Err draw_string(DRAWBOT_SurfaceRef surface, DRAWBOT_BrushRef brush, DRAWBOT_FontRef font,
                      const DRAWBOT_UTF16Char* text, const DRAWBOT_PointF32* origin, DRAWBOT_TextAlignment alignment,
                      DRAWBOT_TextTruncation truncation, float truncation_width) {
    cairo_t* cr = cairo_of(surface, "DrawString");
    Object* b = checked(brush, Kind::Brush, "DrawString");
    Object* f = checked(font, Kind::Font, "DrawString");
    if (!cr || !b || !f || !text || !origin) return kDrawBadParam;
    std::string utf8 = utf8_of(text);
    cairo_save(cr);
    // Font objects carry only a size; the face is always DejaVu Sans.
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, f->size);
    cairo_font_options_t* options = cairo_font_options_create();
    // Grey antialiasing without hinting: the same pixels on every machine with the font.
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, utf8.c_str(), &ext);
    if (truncation != kDRAWBOT_TextTruncation_None) {
        const std::string ellipsis = truncation == kDRAWBOT_TextTruncation_EndEllipsis ? "\xE2\x80\xA6" : "";
        bool cut = false;
        // Drops one character at a time until the remaining text plus the ellipsis fits the width.
        // A negative width counts as zero, which can empty the text so that only the ellipsis is
        // drawn. Truncation kinds other than EndEllipsis cut with no marker.
        while (!utf8.empty() && ext.x_advance > std::max(truncation_width, 0.0f)) {
            drop_last_character(utf8);
            cut = true;
            const std::string shown = utf8 + ellipsis;
            cairo_text_extents(cr, shown.c_str(), &ext);
        }
        if (cut) utf8 += ellipsis;
    }
    double x = origin->x;
    // ext is the extent of the text as it will be drawn: an advance of 40 centred at x 100 starts
    // at 80. Origin y is the baseline.
    if (alignment == kDRAWBOT_TextAlignment_Center) x -= ext.x_advance / 2;
    if (alignment == kDRAWBOT_TextAlignment_Right) x -= ext.x_advance;
    set_color(cr, b->color);
    cairo_move_to(cr, x, origin->y);
    cairo_show_text(cr, utf8.c_str());
    cairo_restore(cr);
    return kDrawOk;
}
SPAPI_Err draw_image(DRAWBOT_SurfaceRef surface, DRAWBOT_ImageRef image, const DRAWBOT_PointF32* origin,
                     float alpha) {
    cairo_t* cr = cairo_of(surface, "DrawImage");
    Object* i = checked(image, Kind::Image, "DrawImage");
    if (!cr || !i || !origin) return kDrawBadParam;
    cairo_save(cr);
    // The image's top-left corner is placed at the origin.
    cairo_set_source_surface(cr, i->image, origin->x, origin->y);
    // The policy set with SetInterpolationPolicy is read only here: None gives nearest-neighbour
    // sampling, every other policy cairo's good filter.
    cairo_pattern_set_filter(cairo_get_source(cr), i->panel->policy == kDRAWBOT_InterpolationPolicy_None
                                                       ? CAIRO_FILTER_NEAREST
                                                       : CAIRO_FILTER_GOOD);
    cairo_paint_with_alpha(cr, std::clamp(alpha, 0.0f, 1.0f));
    cairo_restore(cr);
    return kDrawOk;
}
SPAPI_Err set_interpolation(DRAWBOT_SurfaceRef surface, DRAWBOT_InterpolationPolicy policy) {
    cairo_t* cr = cairo_of(surface, "SetInterpolationPolicy");
    if (!cr) return kDrawBadParam;
    // Stored on the panel rather than on the cairo context, so PopStateStack does not undo it.
    object_of(surface)->panel->policy = policy;
    return kDrawOk;
}

// ---- Path suite
SPAPI_Err add_segment(DRAWBOT_PathRef path, Object::Segment segment, const char* call) {
    Object* p = checked(path, Kind::Path, call);
    if (!p) return kDrawBadParam;
    p->segments.push_back(segment);
    return kDrawOk;
}
SPAPI_Err move_to(DRAWBOT_PathRef path, float x, float y) {
    // The remaining values of v are zero.
    return add_segment(path, {Object::Segment::Move, {x, y}}, "MoveTo");
}
SPAPI_Err line_to(DRAWBOT_PathRef path, float x, float y) {
    return add_segment(path, {Object::Segment::Line, {x, y}}, "LineTo");
}
SPAPI_Err bezier_to(DRAWBOT_PathRef path, const DRAWBOT_PointF32* p1, const DRAWBOT_PointF32* p2,
                    const DRAWBOT_PointF32* p3) {
    if (!p1 || !p2 || !p3) return kDrawBadParam;
    return add_segment(path, {Object::Segment::Curve, {p1->x, p1->y, p2->x, p2->y, p3->x, p3->y}}, "BezierTo");
}
SPAPI_Err add_rect(DRAWBOT_PathRef path, const DRAWBOT_RectF32* r) {
    if (!r) return kDrawBadParam;
    // Left 10, top 20, width 30 and height 5 give corners (10,20), (40,20), (40,25) and (10,25),
    // then a close.
    const float l = r->left, t = r->top, rr = r->left + r->width, b = r->top + r->height;
    for (const Object::Segment& s : {Object::Segment{Object::Segment::Move, {l, t}},
                                     Object::Segment{Object::Segment::Line, {rr, t}},
                                     Object::Segment{Object::Segment::Line, {rr, b}},
                                     Object::Segment{Object::Segment::Line, {l, b}},
                                     Object::Segment{Object::Segment::Close, {}}})
        if (SPAPI_Err err = add_segment(path, s, "AddRect")) return err;
    return kDrawOk;
}
SPAPI_Err add_arc(DRAWBOT_PathRef path, const DRAWBOT_PointF32* center, float radius, float start, float sweep) {
    if (!center) return kDrawBadParam;
    return add_segment(path, {Object::Segment::Arc, {center->x, center->y, radius, start, sweep}}, "AddArc");
}
SPAPI_Err close_path(DRAWBOT_PathRef path) { return add_segment(path, {Object::Segment::Close, {}}, "Close"); }

// ---- Custom UI suite
PF_Err get_drawing_reference(const PF_ContextH context, DRAWBOT_DrawRef* reference) {
    // The draw reference handed back is the State pointer itself, which state_of casts back.
    if (!context || !*context || !reference || (*context)->magic != kContextMagic) return PF_Err_BAD_CALLBACK_PARAM;
    auto it = g_panels.find(*context);
    if (it == g_panels.end()) return PF_Err_BAD_CALLBACK_PARAM;
    *reference = reinterpret_cast<DRAWBOT_DrawRef>(it->second);
    return PF_Err_NONE;
}

// Positional initialisers: each table's entries must stay in the order of its suite struct's
// members.
const DRAWBOT_DrawbotSuite1 kDrawSuite{&get_supplier, &get_surface};
const DRAWBOT_SupplierSuite1 kSupplierSuite{&new_pen,  &new_brush,    &supports_text, &default_font_size,
                                            &new_default_font, &new_image, &new_path, &release_object};
const DRAWBOT_SurfaceSuite1 kSurfaceSuite{&push_state, &pop_state,   &paint_rect, &fill_path,  &stroke_path,
                                          &clip,       &transform,   &draw_string, &draw_image, &set_interpolation};
const DRAWBOT_PathSuite1 kPathSuite{&move_to, &line_to, &bezier_to, &add_rect, &add_arc, &close_path};
const PF_EffectCustomUISuite1 kCustomUISuite{&get_drawing_reference};

}  // namespace

void register_panel_suites() {
    Suites& s = Suites::instance();
    s.add(kDRAWBOT_DrawSuite, kDRAWBOT_SuiteVersion1, &kDrawSuite);
    s.add(kDRAWBOT_SupplierSuite, kDRAWBOT_SuiteVersion1, &kSupplierSuite);
    s.add(kDRAWBOT_SurfaceSuite, kDRAWBOT_SuiteVersion1, &kSurfaceSuite);
    s.add(kDRAWBOT_PathSuite, kDRAWBOT_SuiteVersion1, &kPathSuite);
    s.add(kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion1, &kCustomUISuite);
}

Panel::Panel(int width, int height) : state_(std::make_unique<State>()) {
    register_panel_suites();
    // Again, over a memory suite registered since (the composition's).
    register_ui_suites();
    // Text drawn with cairo's font API fills process-wide font caches; they are emptied at
    // exit so that a leak check sees only what the effect itself left.
    static std::once_flag once;
    std::call_once(once, [] {
        std::atexit([] {
            cairo_debug_reset_static_data();
            FcFini();
        });
    });
    // The key is the address of the context inside the heap-allocated State, which the effect
    // reaches through contextH.
    g_panels[&state_->context] = state_.get();
    // A zero or negative size still gets a one by one surface.
    state_->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 1), std::max(height, 1));
    state_->cr = cairo_create(state_->surface);
    clear();
}

Panel::~Panel() {
    // The entry is removed first, so that no later lookup reaches a State being destroyed; objects
    // the effect never released are deleted here.
    g_panels.erase(&state_->context);
    for (Object* o : state_->live) delete o;
    cairo_destroy(state_->cr);
    cairo_surface_destroy(state_->surface);
}

void Panel::clear() {
    const PF_App_Color bg = Ui::instance().bg_color();
    cairo_save(state_->cr);
    // Application colours have 16-bit channels: 32768 becomes about 0.5.
    cairo_set_source_rgb(state_->cr, bg.red / 65535.0, bg.green / 65535.0, bg.blue / 65535.0);
    // SOURCE replaces every pixel, alpha included, instead of blending over what was drawn before.
    cairo_set_operator(state_->cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(state_->cr);
    cairo_restore(state_->cr);
}

void Panel::place(PF_ParamIndex index, const PF_LRect& frame) {
    // The title frame is the 20-pixel strip above the control: a frame with top 100 gives a title
    // from 80 to 100 with the same left and right.
    places_[index] = {frame, {frame.left, frame.top - 20, frame.right, frame.top}};
}

// at() throws std::out_of_range for an index that was never placed.
const ControlPlace& Panel::place_of(PF_ParamIndex index) const { return places_.at(index); }

PF_EventExtra Panel::make_event(PF_ParamIndex index, PF_EventType type) const {
    PF_EventExtra e{};
    e.e_type = type;
    e.effect_win.index = index;
    e.effect_win.area = PF_EA_CONTROL;
    auto it = places_.find(index);
    // An index that was never placed leaves both frames zeroed.
    if (it != places_.end()) {
        e.effect_win.current_frame = it->second.frame;
        e.effect_win.param_title_frame = it->second.title;
    }
    return e;
}

PF_Err Panel::send(EffectHost& host, Instance& fx, PF_EventExtra& extra) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Each event gets the same context handle, which get_drawing_reference resolves through
    // g_panels.
    extra.contextH = &state_->context_ptr;
    PF_ParamDef** params = fx.param_array();
    const PF_Err err = host.send(PF_Cmd_EVENT, &fx, params, nullptr, &extra);
    // Parameter changes the effect made during the event are taken back into the instance.
    fx.take_changes(params);
    // A state the effect saved and never restored would leak into the next control.
    while (state_->depth > 0) {
        state_->faults.push_back("PushStateStack without PopStateStack");
        cairo_restore(state_->cr);
        --state_->depth;
    }
    // Keeps the event as the effect left it, out flags and continuation words included, for click
    // and drag to read.
    last_ = extra;
    return err;
}

PF_EventExtra Panel::event(PF_ParamIndex index, PF_EventType type) {
    PF_EventExtra e = make_event(index, type);
    // Built but not sent; the caller delivers it through send.
    e.contextH = &state_->context_ptr;
    return e;
}

PF_Err Panel::draw(EffectHost& host, Instance& fx, PF_ParamIndex index) {
    PF_EventExtra e = make_event(index, PF_Event_DRAW);
    const PF_LRect& f = e.effect_win.current_frame;
    // The whole control frame is declared as needing a redraw.
    e.u.draw.update_rect = f;
    // The host erases a control before it asks the effect to draw it.
    const PF_App_Color bg = Ui::instance().bg_color();
    cairo_save(state_->cr);
    cairo_rectangle(state_->cr, f.left, f.top, f.right - f.left, f.bottom - f.top);
    cairo_set_source_rgb(state_->cr, bg.red / 65535.0, bg.green / 65535.0, bg.blue / 65535.0);
    cairo_fill(state_->cr);
    cairo_restore(state_->cr);
    return send(host, fx, e);
}

PF_Err Panel::click(EffectHost& host, Instance& fx, PF_ParamIndex index, PF_Point point, A_long num_clicks,
                    PF_Modifiers modifiers) {
    PF_EventExtra e = make_event(index, PF_Event_DO_CLICK);
    e.u.do_click.screen_point = point;
    e.u.do_click.num_clicks = num_clicks;
    e.u.do_click.modifiers = modifiers;
    const PF_Err err = send(host, fx, e);
    // The click as the effect answered it becomes the template for every drag that follows.
    click_ = last_;
    // Dragging starts only when the effect asked for drag events in its answer to the click.
    dragging_ = last_.u.do_click.send_drag != 0;
    return err;
}

bool Panel::drag(EffectHost& host, Instance& fx, PF_Point point, PF_Err* result, bool last) {
    // Returns false, without sending anything, when no drag is in progress.
    if (!dragging_) return false;
    PF_EventExtra e = click_;
    e.e_type = PF_Event_DRAG;
    // Index, frames, click count and modifiers carry over from the click; only the out flags are
    // cleared.
    e.evt_out_flags = PF_EO_NONE;
    e.u.do_click.screen_point = point;
    e.u.do_click.last_time = last ? 1 : 0;
    const PF_Err err = send(host, fx, e);
    if (result) *result = err;
    // The continuation words the effect left come back with the next drag.
    std::memcpy(click_.u.do_click.continue_refcon, last_.u.do_click.continue_refcon,
                sizeof click_.u.do_click.continue_refcon);
    // The drag sent with last ends it, so further drags return false until another click asks for
    // drags.
    if (last) dragging_ = false;
    return true;
}

PF_Err Panel::hover(EffectHost& host, Instance& fx, PF_ParamIndex index, PF_Point point) {
    PF_EventExtra e = make_event(index, PF_Event_ADJUST_CURSOR);
    e.u.adjust_cursor.screen_point = point;
    return send(host, fx, e);
}

PF_Err Panel::key_down(EffectHost& host, Instance& fx, PF_ParamIndex index, A_long char_code, A_long key_code,
                       PF_Modifiers modifiers) {
    PF_EventExtra e = make_event(index, PF_Event_KEYDOWN);
    e.u.key_down.char_code = char_code;
    e.u.key_down.key_code = key_code;
    e.u.key_down.modifiers = modifiers;
    return send(host, fx, e);
}

RgbaImage Panel::image() const {
    const int w = cairo_image_surface_get_width(state_->surface);
    const int h = cairo_image_surface_get_height(state_->surface);
    return image({0, 0, w, h});
}

RgbaImage Panel::image(const PF_LRect& rect) const {
    cairo_surface_flush(state_->surface);
    const int w = cairo_image_surface_get_width(state_->surface);
    const int h = cairo_image_surface_get_height(state_->surface);
    // The rectangle is clamped to the surface and right is never less than left: left -5 and right
    // 10 on an 8-pixel surface give columns 0 to 8.
    const int l = std::clamp(rect.left, 0, w), r = std::clamp(rect.right, l, w);
    const int t = std::clamp(rect.top, 0, h), b = std::clamp(rect.bottom, t, h);
    RgbaImage out;
    out.width = static_cast<uint32_t>(r - l);
    out.height = static_cast<uint32_t>(b - t);
    out.samples.reserve(size_t{out.width} * out.height * 4);
    const uint8_t* data = cairo_image_surface_get_data(state_->surface);
    const int stride = cairo_image_surface_get_stride(state_->surface);
    for (int y = t; y < b; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = l; x < r; ++x) {
            const uint32_t p = row[x];
            const uint32_t a = p >> 24;
            // Undoes premultiplication with rounding: c = 100 with a = 128 gives (25500 + 64) /
            // 128 = 199. Fully transparent pixels read as zero colour.
            auto un = [a](uint32_t c) { return static_cast<uint16_t>(a ? std::min<uint32_t>(255, (c * 255 + a / 2) / a) : 0); };
            out.samples.push_back(un((p >> 16) & 0xFF));
            out.samples.push_back(un((p >> 8) & 0xFF));
            out.samples.push_back(un(p & 0xFF));
            // Samples hold 8-bit values in RGBA order, even though the element type is 16-bit.
            out.samples.push_back(static_cast<uint16_t>(a));
        }
    }
    return out;
}

// Always writes the whole surface.
bool Panel::save_png(const std::string& path, std::string& error) const { return write_png(path, image(), error); }

// Counts only objects the effect created and has not released.
int Panel::live_objects() const { return static_cast<int>(state_->live.size()); }

const std::vector<std::string>& Panel::faults() const { return state_->faults; }

// Only the next PushStateStack call fails, and it fails with err.
void Panel::fail_next_push_state(SPAPI_Err err) { state_->push_state_error = err; }

}  // namespace sim
