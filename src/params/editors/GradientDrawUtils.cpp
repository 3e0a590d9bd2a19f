/*
 * Implements the shared drawing helpers. Each drawing function opens its own DrawbotSession from
 * the event, creates the brushes, pens, paths, fonts or images it needs, draws, and releases them,
 * keeping the first error as its result. CreateGradientImageBuffer samples the stops column by
 * column into a pixel buffer that CompositeImage then draws at a scale. GetGammaForPreview gives
 * the gamma the image and the markers are corrected with. AcquireAppColor and
 * copyConvertStringLiteralIntoUTF16 supply the colours and labels the buttons use.
 */
#include "GradientDrawUtils.hpp"

#include <algorithm>
#include <cmath>
#include <new>

#include "DrawbotSession.hpp"
#include "ParamIndex.hpp"
#include "host_color_settings.h"
#include "host_suite_handler.h"
#include "host_suite_scoper.h"

DRAWBOT_RectF32 ReduceRect(const DRAWBOT_RectF32& r, float dx, float dy) {
    return {r.left + dx, r.top + dy, r.width - dx, r.height - dy};
}

DRAWBOT_RectF32 ExpandRect(const DRAWBOT_RectF32& r, float dx, float dy) {
    return {r.left - dx, r.top - dy, r.width + dx, r.height + dy};
}

bool RectContains(const DRAWBOT_RectF32& r, float x, float y) {
    // Written so that a NaN on either side makes a comparison false.
    return x >= r.left && x <= r.left + r.width && y >= r.top && y <= r.top + r.height;
}

namespace {
// A third of a width, as the layout has always taken it: through the double 1/3.
float third_of(float width) { return static_cast<float>(width * (1.0 / 3.0)); }
}  // namespace

// Example: bar {10, 20, 300, 40} gives {1, 77.2, 308 / 3 = 102.67, 20}.
DRAWBOT_RectF32 GetButtonRectFromGradRect(const DRAWBOT_RectF32& g) {
    return {g.left - 9.0f, static_cast<float>(g.top + 57.2), third_of(g.width + 18.0f - 10.0f), g.height * 0.5f};
}

// A 400-wide row is cut to min(136, 110) = 110; a 200-wide row to 69.33.
DRAWBOT_RectF32 GetPresetButtonRectFromGradRect(const DRAWBOT_RectF32& g) {
    return {g.left, g.top, std::min(third_of(g.width + 18.0f - 10.0f), 110.0f), g.height};
}

DRAWBOT_ColorRGBA AppColorTypeToRGBA(const PF_App_Color* c) {
    if (!c) return {0, 0, 0, 0};
    // Host channels are 16-bit, so 65535 maps to 1.0; alpha is 1 for any colour that was read.
    return {c->red / 65535.0f, c->green / 65535.0f, c->blue / 65535.0f, 1.0f};
}

DRAWBOT_ColorRGBA AcquireAppColor(PF_InData* in_data, PF_OutData* out_data, PF_App_ColorType type) {
    // The scoper throws an int when the suite cannot be acquired; catching it here keeps the throw
    // from reaching any caller.
    try {
        AEFX_SuiteScoper<PF_AppSuite6> app(in_data, kPFAppSuite, kPFAppSuiteVersion6, out_data);
        PF_App_Color color{};
        if (app->PF_AppGetColor(type, &color) != PF_Err_NONE) return {0, 0, 0, 0};
        return AppColorTypeToRGBA(&color);
    } catch (int) {
        // The scoper has left its message; a missing colour is drawn as transparent.
        return {0, 0, 0, 0};
    }
}

namespace {

// How the two composites differ: the pixel layout they are given or the preview's, the
// interpolation they draw with, and whether a missing custom-UI suite leaves a message.
struct CompositeStyle {
    DRAWBOT_PixelLayout layout;
    DRAWBOT_InterpolationPolicy interpolation;
    // DrawbotSession option flags for this composite's session.
    unsigned session_options;
};

// Draws the image inside a save and a restore of the surface's state: the save is a step
// whose error counts, and once it succeeded the state is restored whatever failed after it,
// so that the transform never reaches the next control.
PF_Err composite(PF_InData* in_data, PF_OutData* out_data, PF_EventExtra* event, const DRAWBOT_RectF32& rect,
                 const void* pixels, unsigned width, unsigned height, unsigned row_bytes, float scale, float alpha,
                 const CompositeStyle& style) {
    // An empty image opens no session and is not an error.
    if (width == 0 || height == 0) return PF_Err_NONE;
    // A scale that is not a positive number has no inverse to draw with.
    if (!pixels || !(scale > 0.0f) || !std::isfinite(scale)) return PF_Err_BAD_CALLBACK_PARAM;
    DrawbotSession s(in_data, out_data, style.session_options);
    PF_Err err = s.open(event);
    // The state is saved right after opening; only a successful save is popped later.
    if (!err) err = s.surface()->PushStateStack(s.surface_ref());
    const bool saved = !err;
    if (s.ready()) {
        // The surface is scaled by 1 / scale so image pixels map to panel pixels: at scale 2, 600
        // image columns cover 300 panel pixels.
        const DRAWBOT_MatrixF32 m{{{1.0f / scale, 0, 0}, {0, 1.0f / scale, 0}, {0, 0, 1}}};
        s.surface()->Transform(s.surface_ref(), &m);
    }
    DrawbotObject image;
    if (!err) {
        image = s.new_image(static_cast<int>(width), static_cast<int>(height), static_cast<int>(row_bytes),
                            style.layout, pixels, &err);
    }
    // The origin is given in the scaled space, so panel point (10, 5) at scale 2 becomes (20, 10).
    const DRAWBOT_PointF32 origin{rect.left * scale, rect.top * scale};
    if (!err) err = s.surface()->SetInterpolationPolicy(s.surface_ref(), style.interpolation);
    if (!err) err = s.surface()->DrawImage(s.surface_ref(), image.get(), &origin, alpha);
    // On success the pop's own error is the result; after a failure a saved state is still popped,
    // but its error is dropped so the first error stays.
    if (!err) {
        err = s.surface()->PopStateStack(s.surface_ref());
    } else if (saved) {
        s.surface()->PopStateStack(s.surface_ref());
    }
    // The image is released on every path; its error counts only when nothing failed before.
    const SPAPI_Err released = image.release();
    return err ? err : released;
}

}  // namespace

PF_Err CompositeImage(PF_InData* in_data, PF_OutData* out_data, PF_EventExtra* event, const DRAWBOT_RectF32& rect,
                      const void* pixels, unsigned width, unsigned height, unsigned row_bytes, float scale,
                      float alpha) {
    return composite(in_data, out_data, event, rect, pixels, width, height, row_bytes, scale, alpha,
                     {kPreviewPixelLayout, kDRAWBOT_InterpolationPolicy_High, DrawbotSession::kNone});
}

PF_Err CompositeImage(PF_InData* in_data, PF_OutData* out_data, PF_EventExtra* event, const DRAWBOT_RectF32& rect,
                      const void* pixels, DRAWBOT_PixelLayout layout, unsigned width, unsigned height,
                      unsigned row_bytes, float scale, float alpha) {
    return composite(in_data, out_data, event, rect, pixels, width, height, row_bytes, scale, alpha,
                     {layout, kDRAWBOT_InterpolationPolicy_Med, DrawbotSession::kCustomUIMessage});
}

namespace {

// A colour channel as a byte: v x 255, capped at 255 and truncated; below 0 and not a
// number give 0, so that no NaN is ever converted to an integer.
uint8_t channel_byte(float v) {
    const float scaled = v * 255.0f;
    if (!(scaled > 0.0f)) return 0;
    // Example: 0.5 gives 127.5, truncated to 127; 1.2 gives 306, capped at 255.
    return static_cast<uint8_t>(std::min(scaled, 255.0f));
}

void put_pixel(uint8_t* p, uint8_t r, uint8_t g, uint8_t b) {
#if defined(_WIN32)
    // Byte order follows kPreviewPixelLayout: B, G, R and 255 in the ignored byte on Windows, or
    // alpha 255 then R, G, B elsewhere.
    p[0] = b, p[1] = g, p[2] = r, p[3] = 255;
#else
    p[0] = 255, p[1] = r, p[2] = g, p[3] = b;
#endif
}

constexpr float kDisplayEncoding = 0.45454544f;  // the float nearest 1 / 2.2

}  // namespace

std::unique_ptr<uint8_t[]> CreateGradientImageBuffer(unsigned width, unsigned height, unsigned count,
                                                     std::vector<ArbGradientPt> stops, float gamma, bool opaque,
                                                     renderer::ColorSpace space, float scene_gamma) {
    // Counted in 64 bits so width x height cannot overflow before the check; 4096 x 4096 is the
    // largest square accepted.
    const uint64_t pixels = uint64_t{width} * height;
    if (pixels == 0 || pixels > kMaxPreviewPixels) return nullptr;
    auto image = std::make_unique<uint8_t[]>(static_cast<size_t>(pixels) * 4);
    // Sampling is limited to the first n stops when count is smaller than the vector.
    const unsigned n = std::min<size_t>(count, stops.size());

    // A gamma at or below 0.01 keeps the exponent at 1 instead of dividing by a value near zero.
    const float exponent = gamma > 0.01f ? 1.0f / gamma : 1.0f;
    // A one-pixel image has no step: its only column samples the start.
    const float step = width > 1 ? 1.0f / static_cast<float>(width - 1) : 0.0f;
    const bool apply_gamma = gamma > 1.01f || gamma < 0.99f;
    const bool encode = scene_gamma > 0.01f && scene_gamma < 1.6f;

    // Each column is computed once, since every row shows the same colour and rows differ only in
    // the checkerboard.
    std::vector<GradientArgb> columns(width);
    for (unsigned i = 0; i < width; ++i) {
        // A 5-column image samples 0, 0.25, 0.5, 0.75 and 1.
        const double p = static_cast<double>(static_cast<float>(i) * step);
        GradientArgb c = Get_Gradient_Color_At_Position_CS(n, stops.data(), p, space);
        // Index 0 is alpha; only red, green and blue are corrected, gamma first and display
        // encoding after.
        for (int k = 1; k < 4; ++k) {
            if (apply_gamma) c[k] = std::pow(c[k], exponent);
            if (encode) c[k] = std::pow(c[k], kDisplayEncoding);
        }
        columns[i] = c;
    }

    const size_t row_bytes = size_t{width} * 4;
    // Opaque: the first row is written once and copied into every other row.
    if (opaque) {
        for (unsigned i = 0; i < width; ++i)
            put_pixel(&image[i * 4], channel_byte(columns[i][1]), channel_byte(columns[i][2]),
                      channel_byte(columns[i][3]));
        for (unsigned j = 1; j < height; ++j) std::copy_n(&image[0], row_bytes, &image[j * row_bytes]);
        return image;
    }
    for (unsigned j = 0; j < height; ++j) {
        for (unsigned k = 0; k < width; ++k) {
            // Squares of 8 pixels alternate 1.0 and 0.8: pixel (row 3, column 10) is in square (0,
            // 1), the sum is odd, so 0.8.
            const float checker = ((j / 8 + k / 8) % 2 == 0) ? 1.0f : 0.8f;
            float a = columns[k][0];
            if (std::isnan(a)) a = 0.0f;
            // Straight alpha over the checker: channel 1.0 at alpha 0.25 over 0.8 gives 0.25 + 0.6
            // = 0.85, byte 216.
            auto over = [&](float v) { return channel_byte(v * a + (1.0f - a) * checker); };
            put_pixel(&image[j * row_bytes + k * 4], over(columns[k][1]), over(columns[k][2]), over(columns[k][3]));
        }
    }
    return image;
}

PF_Err DrawLabelledButton(PF_InData* in_data, PF_OutData* out_data, PF_EventExtra* event, const DRAWBOT_RectF32& rect,
                          const DRAWBOT_ColorRGBA& fill, const DRAWBOT_ColorRGBA& ink, const DRAWBOT_UTF16Char* label) {
    // The border colour is read before the session opens; a failed query yields transparent, so no
    // border shows.
    const DRAWBOT_ColorRGBA border = AcquireAppColor(in_data, out_data, kButtonBorderColor);
    DrawbotSession s(in_data, out_data,
                     DrawbotSession::kWithPath | DrawbotSession::kQuietDrawbot | DrawbotSession::kCustomUIFirst);
    PF_Err err = s.open(event);
    // If the session did not open, its error is returned and no object is created.
    if (!s.ready()) return err;
    DrawbotObject text_brush = s.new_brush(ink);
    DrawbotObject fill_brush = s.new_brush(fill);
    DrawbotObject pen = s.new_pen(border, 2.0f);
    DrawbotObject path = s.new_path();
    if (path) {
        const DRAWBOT_PathSuite1* p = s.path();
        p->MoveTo(path.get(), rect.left, rect.top);
        p->LineTo(path.get(), rect.left + rect.width, rect.top);
        p->LineTo(path.get(), rect.left + rect.width, rect.top + rect.height);
        p->LineTo(path.get(), rect.left, rect.top + rect.height);
        p->Close(path.get());
        // Stroked first and filled after, so that the fill covers the border's inner half.
        if (pen) s.surface()->StrokePath(s.surface_ref(), pen.get(), path.get());
        if (fill_brush) s.surface()->FillPath(s.surface_ref(), fill_brush.get(), path.get(), 0);
    }
    DrawbotObject font = s.new_default_font();
    if (font && text_brush && label) {
        // The text is anchored at the horizontal centre and three quarters down, centre aligned
        // and truncated at its end to the rect's width.
        const DRAWBOT_PointF32 origin{static_cast<float>(rect.left + rect.width * 0.5),
                                      static_cast<float>(rect.top + rect.height * 0.75)};
        s.surface()->DrawString(s.surface_ref(), text_brush.get(), font.get(), label, &origin,
                                kDRAWBOT_TextAlignment_Center, kDRAWBOT_TextTruncation_End, rect.width);
    }
    // Every object gets release() whether or not its step ran; a release error counts only when
    // nothing failed before.
    for (DrawbotObject* o : {&font, &text_brush, &fill_brush, &pen, &path}) {
        const SPAPI_Err released = o->release();
        if (!err) err = released;
    }
    return err;
}

PF_Err DrawRectBorder(PF_InData* in_data, PF_OutData* out_data, PF_EventExtra* event, const DRAWBOT_RectF32& r,
                      unsigned char highlighted) {
    DrawbotSession s(in_data, out_data, DrawbotSession::kWithPath);
    PF_Err err = s.open(event);
    if (!s.ready()) return err;
    const DRAWBOT_ColorRGBA color = highlighted ? DRAWBOT_ColorRGBA{1, 1, 1, 0.75f} : DRAWBOT_ColorRGBA{0, 0, 0, 1};
    DrawbotObject pen = s.new_pen(color, 1.0f);
    DrawbotObject path = s.new_path();
    if (path) {
        const DRAWBOT_PathSuite1* p = s.path();
        p->MoveTo(path.get(), r.left, r.top + 0.5f);
        p->LineTo(path.get(), r.left + r.width, r.top + 0.5f);
        p->LineTo(path.get(), r.left + r.width, r.top + r.height);
        p->LineTo(path.get(), r.left, r.top + r.height);
        p->Close(path.get());
        if (pen) s.surface()->StrokePath(s.surface_ref(), pen.get(), path.get());
    }
    // Both releases run before either error is counted, so a failed one doesn't skip the other.
    const SPAPI_Err path_released = path.release();
    const SPAPI_Err pen_released = pen.release();
    if (!err) err = path_released;
    if (!err) err = pen_released;
    return err;
}

void copyConvertStringLiteralIntoUTF16(const wchar_t* text, DRAWBOT_UTF16Char* buffer, size_t units) {
    // Without a buffer or room for the terminator nothing is written.
    if (!buffer || units == 0) return;
    size_t out = 0;
    // A null text yields an empty, terminated label.
    for (size_t i = 0; text && text[i]; ++i) {
        auto code = static_cast<uint32_t>(text[i]);
        // Lone surrogates and values past U+10FFFF, both possible in a 32-bit wchar_t, become
        // U+FFFD.
        if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) code = 0xFFFD;
        const size_t need = code >= 0x10000 ? 2 : 1;
        // units - 1 leaves room for the terminator, and a pair that does not fit whole stops the
        // copy: with 4 units, "ab" then an astral character stops after "ab".
        if (out + need > units - 1) break;
        // Example: U+1F600 minus 0x10000 is 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 +
        // 0x200 = 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            buffer[out++] = static_cast<DRAWBOT_UTF16Char>(0xD800 + (code >> 10));
            buffer[out++] = static_cast<DRAWBOT_UTF16Char>(0xDC00 + (code & 0x3FF));
        } else {
            buffer[out++] = static_cast<DRAWBOT_UTF16Char>(code);
        }
    }
    buffer[out] = 0;
}

PF_Err GetGammaForPreview(PF_InData* in_data, PF_ParamDef** params, float& gamma, float* scene_gamma) {
    // 2.2 stays the scene gamma whenever the layer, comp or profile cannot be read.
    float scene = 2.2f;
    PF_Err err = PF_Err_NONE;
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    AEGP_LayerH layer = nullptr;
    err = suites.PFInterfaceSuite1()->AEGP_GetEffectLayer(in_data->effect_ref, &layer);
    AEGP_CompH comp = nullptr;
    // Each step runs only when the one before succeeded and gave a handle.
    if (!err && layer) err = suites.LayerSuite13()->AEGP_GetLayerParentComp(layer, &comp);
    if (!err && comp) {
        const PF_ColorSettingsSuite3* colors = suites.ColorSettingsSuite3();
        AEGP_ColorProfileP profile = nullptr;
        err = colors->AEGP_GetNewWorkingSpaceColorProfile(0, comp, &profile);
        // A returned profile is disposed even when the gamma query failed.
        if (profile) {
            PF_FpShort approximate = scene;
            if (!err) err = colors->AEGP_GetColorProfileApproximateGamma(profile, &approximate);
            if (!err) scene = approximate;
            const A_Err disposed = colors->AEGP_DisposeColorProfile(profile);
            if (!err) err = disposed;
        }
    }
    if (scene_gamma) *scene_gamma = scene;
    // Without params or a Gamma Mode entry, mode 1 is used.
    const A_long mode = params && params[PARAM_GAMMA_MODE] ? params[PARAM_GAMMA_MODE]->u.pd.value : 1;
    // Mode 3 is linear, mode 2 uses Gamma Factor, and any other mode takes the scene gamma when it
    // is at least 1.6, else 1: a scene of 2.2 gives 2.2, one of 1.0 gives 1.
    if (mode == 3) {
        gamma = 1.0f;
    } else if (mode == 2) {
        gamma = static_cast<float>(params[PARAM_GAMMA_FACTOR]->u.fs_d.value);
    } else {
        gamma = scene >= 1.6f ? scene : 1.0f;
    }
    return err;
}
