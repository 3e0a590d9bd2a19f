#include "TitleLogo.hpp"

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "GradientDrawUtils.hpp"
#include "GraphDraw.hpp"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The logo is drawn once with cairo: a stroke swelling and thinning along a wave, under
// the product's name. Cairo's pixels are premultiplied blue, green, red, alpha on this
// byte order; everything drawn is opaque, so they are straight as well.
std::vector<uint8_t> draw_banner() {
    std::vector<uint8_t> pixels(static_cast<size_t>(kBannerRowBytes) * kBannerHeight, 0);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        pixels.data(), CAIRO_FORMAT_ARGB32, kBannerWidth, kBannerHeight, static_cast<int>(kBannerRowBytes));
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.11, 0.11, 0.13);
    cairo_paint(cr);

    // The variable-width stroke: discs along a wave, their radius following the width.
    constexpr int kSteps = 240;
    for (int i = 0; i <= kSteps; ++i) {
        const double t = static_cast<double>(i) / kSteps;
        const double x = 36.0 + t * (kBannerWidth - 72.0);
        const double y = 118.0 + 22.0 * std::sin(t * 2.0 * kPi);
        const double radius = 2.0 + 9.0 * std::sin(t * kPi);
        cairo_set_source_rgb(cr, 0.95 - 0.6 * t, 0.35 + 0.3 * t, 0.25 + 0.7 * t);
        cairo_arc(cr, x, y, radius, 0.0, 2.0 * kPi);
        cairo_fill(cr);
    }

    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 58.0);
    cairo_set_source_rgb(cr, 0.94, 0.94, 0.96);
    cairo_move_to(cr, 36.0, 72.0);
    cairo_show_text(cr, "ZARNIC PRO");
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    // Where text anti-aliasing met the opaque background the pixel stays opaque; force
    // the alpha byte anyway so that the stated layout holds for any cairo.
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    return pixels;
}

}  // namespace

const uint8_t* zp_banner_map() {
    static const std::vector<uint8_t> banner = draw_banner();
    return banner.data();
}

PF_Err DrawTitleLogo(PF_InData* in_data, PF_OutData* out_data, PF_EventExtra* event) {
    const DRAWBOT_RectF32 area = GetContextArea(event);
    const PF_Err err = CompositeImage(in_data, out_data, event, area, zp_banner_map(),
                                      kDRAWBOT_PixelLayout_32BGRA_Straight, kBannerWidth, kBannerHeight,
                                      kBannerRowBytes, kBannerScale, 1.0f);
    if (!err) event->evt_out_flags |= PF_EO_HANDLED_EVENT;
    return err;
}
