// Drawing utilities shared by every custom control of the Effect Controls panel: rectangle
// arithmetic and hit tests in panel pixels, the layout of the gradient editor's buttons and
// the preset picker's rows, the host's interface colours, drawing a pixel buffer or a
// one-pixel border into the event's surface, rendering a gradient into a preview image,
// UTF-16 labels and the gamma of gradient previews. Nothing here keeps state between
// calls: each drawing call takes the suites it needs and gives them back before it
// returns (also when it throws the missing-suite error 13).
//
// The drawing functions may be called only while a draw event is being handled, with
// that event's extra block. GetContextArea and the CompositeImage that takes a pixel
// layout are in GraphDraw.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ColorSpace.hpp"
#include "host_app.h"
#include "host_custom_ui.h"
#include "host_drawbot.h"
#include "records.hpp"

// ---- Rectangles ({left, top, width, height}, 32-bit floats, y down)

// Moves the left and top edges in by dx and dy; the right and bottom edges stay.
DRAWBOT_RectF32 ReduceRect(const DRAWBOT_RectF32& r, float dx, float dy);
// Moves the left and top edges out by dx and dy; the right and bottom edges stay.
DRAWBOT_RectF32 ExpandRect(const DRAWBOT_RectF32& r, float dx, float dy);
// Inside or on any edge; a NaN coordinate is outside.
bool RectContains(const DRAWBOT_RectF32& r, float x, float y);

// The first of the gradient editor's six buttons under a gradient bar `g`:
// {g.left - 9, g.top + 57.2, (g.width + 8) / 3, g.height / 2}.
DRAWBOT_RectF32 GetButtonRectFromGradRect(const DRAWBOT_RectF32& g);
// The label part of one preset-picker row: the row with its width cut to
// min((width + 8) / 3, 110).
DRAWBOT_RectF32 GetPresetButtonRectFromGradRect(const DRAWBOT_RectF32& g);

// ---- Host interface colours

// Host interface colour types the controls ask for.
inline constexpr PF_App_ColorType kPanelBackgroundColor = PF_App_Color_PANEL_BACKGROUND;  // 1000
inline constexpr PF_App_ColorType kTextColor = PF_App_Color_TEXT;                         // 2
inline constexpr PF_App_ColorType kButtonBorderColor = PF_App_Color_BUTTON_FRAME;         // 9
inline constexpr PF_App_ColorType kAccentColor = PF_App_Color_HOT_TEXT;                   // 49

DRAWBOT_ColorRGBA AppColorTypeToRGBA(const PF_App_Color* color);
// The colour of a host colour type; {0, 0, 0, 0} when the app suite is missing (which
// leaves the suite message in the out data) or the query fails. Never throws.
DRAWBOT_ColorRGBA AcquireAppColor(PF_InData* in_data, PF_OutData* out_data, PF_App_ColorType type);

// ---- Images

// The pixel layout of the preview images: alpha, red, green, blue here and in the macOS
// build; blue, green, red and an ignored byte in the Windows build.
#if defined(_WIN32)
inline constexpr DRAWBOT_PixelLayout kPreviewPixelLayout = kDRAWBOT_PixelLayout_32BGR;
#else
inline constexpr DRAWBOT_PixelLayout kPreviewPixelLayout = kDRAWBOT_PixelLayout_32ARGB_Straight;
#endif

// Draws a width x height image of the preview layout with its top-left corner at the
// rect's corner, `scale` image pixels to a panel pixel and at opacity `alpha`. 0 without
// touching anything for an empty image; 516 for a scale that is not a positive number or
// pixels missing for a non-empty image. The first host error is the result; the surface's
// state is restored whenever it was saved.
PF_Err CompositeImage(PF_InData* in_data, PF_OutData* out_data, PF_EventExtra* event, const DRAWBOT_RectF32& rect,
                      const void* pixels, unsigned width, unsigned height, unsigned row_bytes, float scale,
                      float alpha);
// The same for an image of any pixel layout (the graph's cairo image, premultiplied BGRA; the
// title logo, straight BGRA), drawn with medium-quality interpolation; a missing custom-UI
// suite leaves the host's message.
PF_Err CompositeImage(PF_InData* in_data, PF_OutData* out_data, PF_EventExtra* event, const DRAWBOT_RectF32& rect,
                      const void* pixels, DRAWBOT_PixelLayout layout, unsigned width, unsigned height,
                      unsigned row_bytes, float scale, float alpha);

// The largest preview image made, in pixels; larger requests give no image.
inline constexpr uint64_t kMaxPreviewPixels = uint64_t{1} << 24;

// A preview image, `width` x `height` pixels of 4 bytes in the preview layout, rows of
// width x 4 bytes. Column i samples the gradient at i / (width - 1) (a one-pixel image
// samples 0) in the given space; opaque images ignore the gradient's alpha, the others
// show it over a checkerboard of 8-pixel squares. Channels are raised to 1 / gamma
// outside [0.99, 1.01] and encoded for display with 1 / 2.2 when 0.01 < scene_gamma < 1.6.
// Channels that are not numbers count as 0. Null for an empty or oversized image.
std::unique_ptr<uint8_t[]> CreateGradientImageBuffer(unsigned width, unsigned height, unsigned count,
                                                     std::vector<ArbGradientPt> stops, float gamma, bool opaque,
                                                     renderer::ColorSpace space, float scene_gamma);

// A button: `rect` filled with `fill` inside a two-pixel border of the app's button-frame
// colour, its label (may be null) centred in `ink`. Drawing objects are released on
// every path; the first error is the result.
PF_Err DrawLabelledButton(PF_InData* in_data, PF_OutData* out_data, PF_EventExtra* event, const DRAWBOT_RectF32& rect,
                          const DRAWBOT_ColorRGBA& fill, const DRAWBOT_ColorRGBA& ink, const DRAWBOT_UTF16Char* label);

// A one-pixel border around `r` (its top edge half a pixel down): white at 0.75 when
// highlighted, opaque black otherwise.
PF_Err DrawRectBorder(PF_InData* in_data, PF_OutData* out_data, PF_EventExtra* event, const DRAWBOT_RectF32& r,
                      unsigned char highlighted);

// ---- Labels

// Host labels: NUL-terminated UTF-16 in buffers of this many units.
inline constexpr size_t kLabelUnits = 256;

// Converts a wide C string into a label buffer of `units` units (at least 1): at most
// units - 1 characters, never half a surrogate pair, always terminated.
void copyConvertStringLiteralIntoUTF16(const wchar_t* text, DRAWBOT_UTF16Char* buffer, size_t units = kLabelUnits);

// ---- Gamma

// The gamma the previews are drawn with, from "Gamma Mode" and "Gamma Factor" in the
// event's parameter array; `scene_gamma` (when given) receives the composition's working
// gamma, 2.2 when it cannot be read. The first host error is the result; the outputs are
// written in every case.
PF_Err GetGammaForPreview(PF_InData* in_data, PF_ParamDef** params, float& gamma, float* scene_gamma);
