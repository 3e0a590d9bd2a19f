// Byte layouts of the uniform and storage records the stroke shader reads (shader.wgsl).
// The vertex records and the bilinear patch belong to the pens that write them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace renderer {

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
    uint32_t padding;
};
static_assert(sizeof(AccumulationUniforms) == 16);
static_assert(offsetof(AccumulationUniforms, multiplier) == 8);

}  // namespace renderer
