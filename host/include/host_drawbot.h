// The host's drawing suites for custom controls: a drawing reference gives a supplier
// (which makes pens, brushes, fonts, paths and images) and a surface (which draws them).
// Every object a supplier makes is released through the supplier's ReleaseObject.
// Coordinates are panel pixels, y growing downwards. Written for this project from what
// the effect relies on; numeric values the effect does not depend on are our own.
#pragma once

#include <cstdint>

extern "C" {

using DRAWBOT_Boolean = uint8_t;
using DRAWBOT_UTF16Char = uint16_t;

struct _DRAWBOT_DrawOpaque;
struct _DRAWBOT_ObjectOpaque;
using DRAWBOT_DrawRef = _DRAWBOT_DrawOpaque*;
// Everything a supplier makes is one object kind to the host; the typed names say what
// a reference is expected to hold.
using DRAWBOT_ObjectRef = _DRAWBOT_ObjectOpaque*;
using DRAWBOT_SupplierRef = DRAWBOT_ObjectRef;
using DRAWBOT_SurfaceRef = DRAWBOT_ObjectRef;
using DRAWBOT_PenRef = DRAWBOT_ObjectRef;
using DRAWBOT_BrushRef = DRAWBOT_ObjectRef;
using DRAWBOT_FontRef = DRAWBOT_ObjectRef;
using DRAWBOT_PathRef = DRAWBOT_ObjectRef;
using DRAWBOT_ImageRef = DRAWBOT_ObjectRef;

struct DRAWBOT_PointF32 {
    float x, y;
};
struct DRAWBOT_RectF32 {
    float left, top, width, height;
};
// Straight colour, each channel 0..1.
struct DRAWBOT_ColorRGBA {
    float red, green, blue, alpha;
};
// Row-vector convention: (x, y, 1) * mat; mat[2][0] and mat[2][1] translate.
struct DRAWBOT_MatrixF32 {
    float mat[3][3];
};

// Byte order of the pixels handed to NewImageFromBuffer.
using DRAWBOT_PixelLayout = int32_t;
enum : DRAWBOT_PixelLayout {
    kDRAWBOT_PixelLayout_24RGB = 0,
    kDRAWBOT_PixelLayout_24BGR = 1,
    kDRAWBOT_PixelLayout_32RGB = 2,           // R, G, B, ignored
    kDRAWBOT_PixelLayout_32BGR = 3,           // B, G, R, ignored
    kDRAWBOT_PixelLayout_32ARGB_Straight = 4, // A, R, G, B
    kDRAWBOT_PixelLayout_32ARGB_Premul = 5,
    kDRAWBOT_PixelLayout_32BGRA_Straight = 6, // B, G, R, A
    kDRAWBOT_PixelLayout_32BGRA_Premul = 7,
};

using DRAWBOT_FillType = int32_t;
enum : DRAWBOT_FillType { kDRAWBOT_FillType_EvenOdd = 0, kDRAWBOT_FillType_Winding = 1 };

using DRAWBOT_TextAlignment = int32_t;
enum : DRAWBOT_TextAlignment {
    kDRAWBOT_TextAlignment_Left = 0,
    kDRAWBOT_TextAlignment_Center = 1,
    kDRAWBOT_TextAlignment_Right = 2,
};

using DRAWBOT_TextTruncation = int32_t;
enum : DRAWBOT_TextTruncation {
    kDRAWBOT_TextTruncation_None = 0,
    kDRAWBOT_TextTruncation_End = 1,
    kDRAWBOT_TextTruncation_EndEllipsis = 2,
};

using DRAWBOT_InterpolationPolicy = int32_t;
enum : DRAWBOT_InterpolationPolicy {
    kDRAWBOT_InterpolationPolicy_None = 0,
    kDRAWBOT_InterpolationPolicy_Med = 1,
    kDRAWBOT_InterpolationPolicy_High = 2,
};

using SPAPI_Err = int32_t;

constexpr const char* kDRAWBOT_DrawSuite = "DRAWBOT Draw Suite";
constexpr const char* kDRAWBOT_SupplierSuite = "DRAWBOT Supplier Suite";
constexpr const char* kDRAWBOT_SurfaceSuite = "DRAWBOT Surface Suite";
constexpr const char* kDRAWBOT_PathSuite = "DRAWBOT Path Suite";
constexpr int32_t kDRAWBOT_SuiteVersion1 = 1;

struct DRAWBOT_DrawbotSuite1 {
    SPAPI_Err (*GetSupplier)(DRAWBOT_DrawRef draw, DRAWBOT_SupplierRef* supplier);
    SPAPI_Err (*GetSurface)(DRAWBOT_DrawRef draw, DRAWBOT_SurfaceRef* surface);
};

struct DRAWBOT_SupplierSuite1 {
    SPAPI_Err (*NewPen)(DRAWBOT_SupplierRef supplier, const DRAWBOT_ColorRGBA* color, float size,
                        DRAWBOT_PenRef* pen);
    SPAPI_Err (*NewBrush)(DRAWBOT_SupplierRef supplier, const DRAWBOT_ColorRGBA* color, DRAWBOT_BrushRef* brush);
    SPAPI_Err (*SupportsText)(DRAWBOT_SupplierRef supplier, DRAWBOT_Boolean* supports);
    SPAPI_Err (*GetDefaultFontSize)(DRAWBOT_SupplierRef supplier, float* size);
    SPAPI_Err (*NewDefaultFont)(DRAWBOT_SupplierRef supplier, float size, DRAWBOT_FontRef* font);
    // Pixels of `width` x `height`, rows `row_bytes` apart, in the given layout; the host
    // copies them, so the buffer may be freed once the image is made.
    SPAPI_Err (*NewImageFromBuffer)(DRAWBOT_SupplierRef supplier, int width, int height, int row_bytes,
                                    DRAWBOT_PixelLayout layout, const void* pixels, DRAWBOT_ImageRef* image);
    SPAPI_Err (*NewPath)(DRAWBOT_SupplierRef supplier, DRAWBOT_PathRef* path);
    SPAPI_Err (*ReleaseObject)(DRAWBOT_ObjectRef object);
};

struct DRAWBOT_SurfaceSuite1 {
    SPAPI_Err (*PushStateStack)(DRAWBOT_SurfaceRef surface);
    SPAPI_Err (*PopStateStack)(DRAWBOT_SurfaceRef surface);
    SPAPI_Err (*PaintRect)(DRAWBOT_SurfaceRef surface, const DRAWBOT_ColorRGBA* color, const DRAWBOT_RectF32* rect);
    SPAPI_Err (*FillPath)(DRAWBOT_SurfaceRef surface, DRAWBOT_BrushRef brush, DRAWBOT_PathRef path,
                          DRAWBOT_FillType fill_type);
    SPAPI_Err (*StrokePath)(DRAWBOT_SurfaceRef surface, DRAWBOT_PenRef pen, DRAWBOT_PathRef path);
    // Narrows later drawing to the path's inside (undone by PopStateStack).
    SPAPI_Err (*Clip)(DRAWBOT_SurfaceRef surface, DRAWBOT_SupplierRef supplier, DRAWBOT_PathRef path,
                      DRAWBOT_FillType fill_type);
    // Multiplies the surface's current transform by `matrix` (applied first).
    SPAPI_Err (*Transform)(DRAWBOT_SurfaceRef surface, const DRAWBOT_MatrixF32* matrix);
    // A NUL-terminated UTF-16 text whose baseline starts, centres or ends at `origin`;
    // truncation cuts it to `truncation_width`.
    SPAPI_Err (*DrawString)(DRAWBOT_SurfaceRef surface, DRAWBOT_BrushRef brush, DRAWBOT_FontRef font,
                            const DRAWBOT_UTF16Char* text, const DRAWBOT_PointF32* origin,
                            DRAWBOT_TextAlignment alignment, DRAWBOT_TextTruncation truncation,
                            float truncation_width);
    // The image's top-left corner at `origin`, its pixels drawn at `alpha` (0..1).
    SPAPI_Err (*DrawImage)(DRAWBOT_SurfaceRef surface, DRAWBOT_ImageRef image, const DRAWBOT_PointF32* origin,
                           float alpha);
    SPAPI_Err (*SetInterpolationPolicy)(DRAWBOT_SurfaceRef surface, DRAWBOT_InterpolationPolicy policy);
};

struct DRAWBOT_PathSuite1 {
    SPAPI_Err (*MoveTo)(DRAWBOT_PathRef path, float x, float y);
    SPAPI_Err (*LineTo)(DRAWBOT_PathRef path, float x, float y);
    SPAPI_Err (*BezierTo)(DRAWBOT_PathRef path, const DRAWBOT_PointF32* p1, const DRAWBOT_PointF32* p2,
                          const DRAWBOT_PointF32* p3);
    SPAPI_Err (*AddRect)(DRAWBOT_PathRef path, const DRAWBOT_RectF32* rect);
    // Degrees, clockwise on screen from the positive x axis.
    SPAPI_Err (*AddArc)(DRAWBOT_PathRef path, const DRAWBOT_PointF32* center, float radius, float start_angle,
                        float sweep);
    SPAPI_Err (*Close)(DRAWBOT_PathRef path);
};

}  // extern "C"
