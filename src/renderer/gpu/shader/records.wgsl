// The stroke shader's shared declarations: the uniforms and storage records the stroke
// passes read, and their bindings. Byte layouts here must match
// src/renderer/gpu/gpu_records.hpp and the pens' vertex records.
//
// The program is joined at build time from its files in this order: these declarations, the
// colours, one gradient search (plain lists, or tiled ones), the pens, the accumulation.
// Three pens draw into a stroke texture once per jitter sample, the sum pass accumulates the
// samples, the divide pass averages them into the host's channel order. Where one fragment
// per pixel and sample is what the stroke texture would keep, the round and flat pens
// instead add every sample straight into one accumulation target (the *_accumulate entry
// points).

alias ColorSpace = i32;
const COLOR_SPACE_RGB: ColorSpace = 0;
const COLOR_SPACE_HSL: ColorSpace = 1;
const COLOR_SPACE_OKLAB: ColorSpace = 2;

// Largest finite f32; comparisons against it are false for NaN as well.
const MAX_FINITE: f32 = 3.4028234e38;

struct StrokeUniforms {
    screen_to_clip: mat4x4f,
    path_to_screen: mat4x4f,
    gamma_factor: f32,
    color_space: ColorSpace,
}

struct BilinearPatch {
    c0: vec2f,
    c1: vec2f,
    c2: vec2f,
    c3: vec2f,
    c4: f32,
    c5: f32,
    t0: f32,
    t1: f32,
    gradient_index: u32,
    z_index: u32,
}

// One copy's gradient: the stops color_stops[head.x .. head.y), then stops run.x .. run.y
// of a tiled list, then color_stops[tail.x .. tail.y). Without a run (every gradient of a
// frame of plain lists) the head and the tail lie next to each other, one list of stops from
// head.x to tail.y. Stop n of the tiled list is stop
// i = n % period_length of the period at tile k = n / period_length, coloured
// palette_colors[colors_start + i]. It lies near tiled_positions[i] (the period's positions
// lead the list) + tiled_positions[tiles_start + k] + shift (fixed point), and exactly at
// float(double(double(exact_positions[exact_start + n] + exact_shift) * scale)), where
// scale = scale_mantissa * 2^scale_exponent: where finishing the list placed it.
struct GradientRecord {
    head: vec2u,
    tail: vec2u,
    run: vec2u,
    padding: u32,
    period_length: u32,
    tiles_start: u32,
    colors_start: u32,
    shift: vec2u,
    exact_shift: vec4u,
    scale_mantissa: vec2u,
    scale_exponent: i32,
    exact_start: u32,
}

struct ColorStop {
    color: vec4f,
    t: f32,
    padding: array<u32, 3>,
}

@group(0) @binding(0) var<uniform> su: StrokeUniforms;
@group(0) @binding(1) var<uniform> sample_offset: vec2f;
@group(0) @binding(2) var<storage, read> bilinear_patches: array<BilinearPatch>;
@group(0) @binding(3) var<storage, read> gradients: array<GradientRecord>;
@group(0) @binding(4) var<storage, read> color_stops: array<ColorStop>;
