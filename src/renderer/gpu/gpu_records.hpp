// Byte layouts of the uniform and storage records the stroke shader reads (shader/records.wgsl),
// and the vertex layouts through which the pipelines read the pens' own records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "round_pen.hpp"
#include "flat_pen.hpp"
#include "sphere_pen.hpp"
#include "webgpu.h"

namespace renderer {

// How a pipeline reads one vertex record: its stride and one attribute per shader location.
struct VertexLayout {
    uint64_t stride;
    std::array<WGPUVertexAttribute, 4> attributes;
    size_t attribute_count;
};

constexpr WGPUVertexAttribute vertex_attribute(WGPUVertexFormat format, size_t offset, uint32_t location) {
    return {nullptr, format, offset, location};
}

// The pens' vertex records as vs_circle_stroke, vs_line_stroke and vs_sphere_stroke read them.
inline constexpr VertexLayout CIRCLE_VERTEX_LAYOUT = {
    sizeof(CircleVertex),
    {vertex_attribute(WGPUVertexFormat_Float32x2, offsetof(CircleVertex, position), 0),
     vertex_attribute(WGPUVertexFormat_Float32, offsetof(CircleVertex, t), 1),
     vertex_attribute(WGPUVertexFormat_Uint32, offsetof(CircleVertex, gradient_index), 2),
     vertex_attribute(WGPUVertexFormat_Uint32, offsetof(CircleVertex, z_index), 3)},
    4};
inline constexpr VertexLayout LINE_VERTEX_LAYOUT = {
    sizeof(LineVertex),
    {vertex_attribute(WGPUVertexFormat_Float32x2, offsetof(LineVertex, position), 0),
     vertex_attribute(WGPUVertexFormat_Uint32, offsetof(LineVertex, patch_index), 1)},
    2};
inline constexpr VertexLayout SPHERE_VERTEX_LAYOUT = {
    sizeof(SphereVertex),
    {vertex_attribute(WGPUVertexFormat_Float32x3, offsetof(SphereVertex, position), 0),
     vertex_attribute(WGPUVertexFormat_Float32, offsetof(SphereVertex, t), 1),
     vertex_attribute(WGPUVertexFormat_Uint32, offsetof(SphereVertex, gradient_index), 2)},
    3};
// The storage element vs_line_stroke and fs_line_stroke index.
inline constexpr uint64_t BILINEAR_PATCH_STRIDE = sizeof(BilinearPatch);
static_assert(BILINEAR_PATCH_STRIDE == 56);

// Uniforms of the stroke passes; matrices column-major.
struct StrokeUniforms {
    float screen_to_clip[16];
    float path_to_screen[16];
    float gamma_factor;
    int32_t color_space;
    uint32_t padding[2];
};
static_assert(sizeof(StrokeUniforms) == 144);
static_assert(offsetof(StrokeUniforms, path_to_screen) == 64);
static_assert(offsetof(StrokeUniforms, gamma_factor) == 128);
static_assert(offsetof(StrokeUniforms, color_space) == 132);

// One copy's gradient: the stops color_stops[head], then the stops [run_begin, run_end) of a
// tiled list, then color_stops[tail], in that order ([start, end) each). Stop n of the tiled
// list is stop i = n mod period_length of a period at tile k = n / period_length, coloured
// palette_colors[colors_start + i]. Its position is found in two ways: nearly, as
// tiled_positions[i] + tiled_positions[tiles_start + k] + shift (fixed point; the period's
// positions lead tiled_positions); exactly as the list's finishing placed it, from
// exact_positions[exact_start + n] (the sum wraps) plus exact_shift, times
// scale_mantissa × 2^scale_exponent, rounded to double after each step and to float at the end.
struct GradientRecord {
    uint32_t head_start;
    uint32_t head_end;
    uint32_t tail_start;
    uint32_t tail_end;
    uint32_t run_begin;
    uint32_t run_end;
    uint32_t padding;  // the word shift's 8-byte alignment in the shader leaves free
    uint32_t period_length;
    uint32_t tiles_start;
    uint32_t colors_start;
    uint32_t shift[2];        // FixedPosition's words
    uint32_t exact_shift[4];  // ExactPosition's words
    uint32_t scale_mantissa[2];  // 53 bits, low word first
    int32_t scale_exponent;
    uint32_t exact_start;
};
static_assert(sizeof(GradientRecord) == 80);
static_assert(offsetof(GradientRecord, tail_start) == 8);
static_assert(offsetof(GradientRecord, run_begin) == 16);
static_assert(offsetof(GradientRecord, period_length) == 28);
static_assert(offsetof(GradientRecord, tiles_start) == 32);
static_assert(offsetof(GradientRecord, shift) == 40);
static_assert(offsetof(GradientRecord, exact_shift) == 48);
static_assert(offsetof(GradientRecord, scale_mantissa) == 64);
static_assert(offsetof(GradientRecord, scale_exponent) == 72);
static_assert(offsetof(GradientRecord, exact_start) == 76);

// Straight colour red, green, blue, alpha at position t.
struct ColorStop {
    float color[4];
    float t;
    uint32_t padding[3];
};
static_assert(sizeof(ColorStop) == 32);
static_assert(offsetof(ColorStop, t) == 16);

// A position of a tiled list, or a part of one, in two's complement fixed point with
// FIXED_POSITION_BITS fraction bits, low word first. Sums wrap, so the parts of a position
// inside [0, 1] add up to it exactly whatever their own size.
struct FixedPosition {
    uint32_t low;
    uint32_t high;
};
static_assert(sizeof(FixedPosition) == 8);
inline constexpr int FIXED_POSITION_BITS = 59;

// A position in 128-bit two's complement fixed point with EXACT_POSITION_BITS fraction bits,
// lowest word first: every double the tiled lists hold, exactly.
struct ExactPosition {
    uint32_t words[4];
};
static_assert(sizeof(ExactPosition) == 16);
inline constexpr int EXACT_POSITION_BITS = 100;

// Straight colour red, green, blue, alpha of a period's stop.
struct PaletteColor {
    float color[4];
};
static_assert(sizeof(PaletteColor) == 16);

// Uniforms of the sum and divide passes.
struct AccumulationUniforms {
    uint32_t n_samples;
    float sum_multiplier;
    float multiplier;
    uint32_t first_row;  // divide pass: the output row of the target's first row
};
static_assert(sizeof(AccumulationUniforms) == 16);
static_assert(offsetof(AccumulationUniforms, multiplier) == 8);

}  // namespace renderer
