// Byte layouts of the uniform and storage records the stroke shader reads (shader.wgsl),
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

// One gradient's stops in the colour-stop list: [start, end).
struct GradientOffset {
    uint32_t start;
    uint32_t end;
};
static_assert(sizeof(GradientOffset) == 8);

// Straight colour red, green, blue, alpha at position t.
struct ColorStop {
    float color[4];
    float t;
    uint32_t padding[3];
};
static_assert(sizeof(ColorStop) == 32);
static_assert(offsetof(ColorStop, t) == 16);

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
