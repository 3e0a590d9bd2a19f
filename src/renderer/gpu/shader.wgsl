// Stroke renderer: three pens draw into a stroke texture once per jitter sample, the sum
// pass accumulates the samples, the divide pass averages them into the host's channel
// order. Where one fragment per pixel and sample is what the stroke texture would keep,
// the round and flat pens instead add every sample straight into one accumulation target
// (the *_accumulate entry points). Byte layouts here must match
// src/renderer/gpu/gpu_records.hpp and the pens' vertex records.

alias ColorSpace = i32;
const COLOR_SPACE_RGB: ColorSpace = 0;
const COLOR_SPACE_HSL: ColorSpace = 1;
const COLOR_SPACE_OKLAB: ColorSpace = 2;

// Largest finite f32; comparisons against it are false for NaN as well.
const MAX_FINITE: f32 = 3.4028234e38;
// Slack around the unit square for the relaxed arithmetic shader compilers apply.
const PATCH_TOLERANCE: f32 = 0.00004;
// Levels of the accumulated samples' 16-bit depth buffer: sample i stands at level
// 4096 i + 2048, above every sample before it, so the buffer needs no clear between samples.
const SAMPLE_DEPTH_STEP: f32 = 4096.0;
const SAMPLE_DEPTH_FIRST: f32 = 2048.0;
// Fraction bits of a tiled list's positions: near ones, and exact ones.
const FIXED_POSITION_BITS: i32 = 59;
const EXACT_POSITION_BITS: i32 = 100;
// How far, in units of the near positions' last bit, a near position may stand from the one a
// list's finishing made: their own roundings and those of finishing (the tile offset, the
// cycle and the scale, each to a double) add up to less than 2^12 within the tiled reach.
const NEAR_MARGIN_BITS: u32 = 13u;
const NEAR_MARGIN: u32 = 1u << NEAR_MARGIN_BITS;

// Accumulation: the levels of the normalized stroke texture whose samples are reproduced
// (0 for a float one), and the sum pass's divisor.
override stroke_levels: f32 = 0.0;
override sample_divisor: f32 = 1.0;
// Where the sum of 8-bit samples is kept as exact integers in two float channels: each
// channel holds two 8-bit levels as low + 4096 × high, and sixteen samples add up to less
// than 2^24, below which every integer sum is exact.
override packed_sum: bool = false;
const PACK: f32 = 4096.0;
// Set in the pens' pipelines for frames whose gradients blend colours as they are stored (a
// gamma factor of 1, in RGB or HSL): the gamma's power functions are left out.
override linear_blend: bool = false;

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
// of a tiled list, then color_stops[tail.x .. tail.y). Stop n of the tiled list is stop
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

struct AccumulationUniforms {
    n_samples: u32,
    sum_multiplier: f32,
    multiplier: f32,
    first_row: u32,
}

@group(0) @binding(0) var<uniform> su: StrokeUniforms;
@group(0) @binding(1) var<uniform> sample_offset: vec2f;
@group(0) @binding(2) var<storage, read> bilinear_patches: array<BilinearPatch>;
@group(0) @binding(3) var<storage, read> gradients: array<GradientRecord>;
@group(0) @binding(4) var<storage, read> color_stops: array<ColorStop>;
// Two's complement fixed point with FIXED_POSITION_BITS fraction bits, low word first.
@group(0) @binding(5) var<storage, read> tiled_positions: array<vec2u>;
@group(0) @binding(6) var<storage, read> palette_colors: array<vec4f>;
// Two's complement fixed point with EXACT_POSITION_BITS fraction bits, lowest word first.
@group(0) @binding(7) var<storage, read> exact_positions: array<vec4u>;

@group(1) @binding(0) var<uniform> au: AccumulationUniforms;
@group(1) @binding(1) var texture: texture_2d<f32>;

struct CircleVertex {
    @location(0) position: vec2f,
    @location(1) t: f32,
    @location(2) gradient_index: u32,
    @location(3) z_index: u32,
}

struct LineVertex {
    @location(0) position: vec2f,
    @location(1) patch_index: u32,
}

struct SphereVertex {
    @location(0) position: vec3f,
    @location(1) t: f32,
    @location(2) gradient_index: u32,
}

struct CircleVertexOutput {
    @builtin(position) position: vec4f,
    @location(0) t: f32,
    @location(1) @interpolate(flat) gradient_index: u32,
}

struct LineVertexOutput {
    @builtin(position) position: vec4f,
    @location(0) layer_position: vec2f,
    @location(1) @interpolate(flat) patch_index: u32,
}

struct SphereVertexOutput {
    @builtin(position) position: vec4f,
    @location(0) t: f32,
    @location(1) @interpolate(flat) gradient_index: u32,
}

struct QuadraticSolutions {
    n: u32,
    x: vec2f,
}

// Drawing order as depth: the smallest positive normal float for index 0 and the next
// representable float for every further index, so a later path always compares greater
// and fragments of one path compare equal.
fn depth_of_z_index(z_index: u32) -> f32 {
    return bitcast<f32>(z_index + 0x00800000u);
}

// Depth of every fragment of accumulated sample `sample`. The paths are drawn latest
// first, so within a sample the first fragment at a pixel is already the one on top: the
// depth test only has to turn away the sample's later fragments (equal depth) and let the
// next sample through (greater depth). A quarter level above the level keeps the value
// clear of the boundaries where converting to 16 bits rounds or truncates; interpolating
// a depth that is the same at all three corners leaves it as it is.
fn depth_of_sample(sample: u32) -> f32 {
    return (SAMPLE_DEPTH_FIRST + SAMPLE_DEPTH_STEP * f32(sample) + 0.25) / 65535.0;
}

// Levels of 8 bits, red and green in x, blue and alpha in y.
fn pack_levels(levels: vec4f) -> vec4f {
    return vec4f(levels.r + PACK * levels.g, levels.b + PACK * levels.a, 0.0, 0.0);
}

// The sums of the four channels' levels; x and y are integers below 2^24, so the quotients
// by 4096 and their floors are exact.
fn unpack_levels(p: vec4f) -> vec4f {
    let g = floor(p.x / PACK);
    let a = floor(p.y / PACK);
    return vec4f(p.x - PACK * g, g, p.y - PACK * a, a);
}

// A sample as the stroke texture would have stored it and the sum pass added it.
fn as_summed(c: vec4f) -> vec4f {
    if (packed_sum) {
        return pack_levels(round(saturate(c) * 255.0));
    }
    var stored = c;
    if (stroke_levels > 0.0) {
        stored = round(saturate(c) * stroke_levels) / stroke_levels;
    }
    return stored / sample_divisor;
}

fn is_finite(x: f32) -> bool {
    return x >= -MAX_FINITE && x <= MAX_FINITE;
}

fn wedge(x: vec2f, y: vec2f) -> f32 {
    return x.x * y.y - x.y * y.x;
}

// Roots of c0 + c1 x + c2 x^2 = 0 in ascending order, by the cancellation-free form
// (root1 from the larger-magnitude branch, root2 = c/root1).
fn solve_quadratic(c0: f32, c1: f32, c2: f32) -> QuadraticSolutions {
    let sc0 = c0 / c2;
    let sc1 = c1 / c2;
    if (!is_finite(sc0) || !is_finite(sc1)) {
        // c2 is zero or tiny: the equation is linear.
        let root = -c0 / c1;
        if (is_finite(root)) {
            return QuadraticSolutions(1u, vec2f(root, 0.0));
        }
        if (c0 == 0.0 && c1 == 0.0) {
            return QuadraticSolutions(1u, vec2f(0.0, 0.0));
        }
        return QuadraticSolutions(0u, vec2f(0.0, 0.0));
    }
    let arg = sc1 * sc1 - 4.0 * sc0;
    var root1: f32;
    if (!is_finite(arg)) {
        root1 = -sc1;
    } else if (arg < 0.0) {
        return QuadraticSolutions(0u, vec2f(0.0, 0.0));
    } else if (arg == 0.0) {
        return QuadraticSolutions(1u, vec2f(-0.5 * sc1, 0.0));
    } else {
        // With sc1 = 0 the roots are +-sqrt(arg)/2; a sign of 0 would give the false root 0.
        let s = select(1.0, -1.0, sc1 < 0.0);
        root1 = -0.5 * (sc1 + s * sqrt(arg));
    }
    let root2 = sc0 / root1;
    if (is_finite(root2)) {
        return QuadraticSolutions(2u, vec2f(min(root1, root2), max(root1, root2)));
    }
    return QuadraticSolutions(1u, vec2f(root1, 0.0));
}

// (u, v) of the patch point p, or (-1, -1) when p lies outside the patch.
fn inv_bilinear(p: vec2f, b: BilinearPatch) -> vec2f {
    let h = p - b.c0;
    let roots = solve_quadratic(wedge(h, b.c1), b.c4 + wedge(h, b.c3), b.c5);
    let u = roots.x;
    // v from the axis whose numerator is large against its own scale (no cancellation).
    let nx = h.x - b.c2.x * u;
    let ny = h.y - b.c2.y * u;
    let use_y = abs(nx) * max(vec2f(abs(h.y)), abs(b.c2.y * u)) < abs(ny) * max(vec2f(abs(h.x)), abs(b.c2.x * u));
    let v = select(nx / (b.c1.x + b.c3.x * u), ny / (b.c1.y + b.c3.y * u), use_y);
    var result = vec2f(-1.0, -1.0);
    for (var i = 0u; i < min(roots.n, 2u); i++) {
        if (u[i] >= -PATCH_TOLERANCE && u[i] <= 1.0 + PATCH_TOLERANCE && v[i] >= -PATCH_TOLERANCE &&
            v[i] <= 1.0 + PATCH_TOLERANCE) {
            result = saturate(vec2f(u[i], v[i]));
        }
    }
    return result;
}

fn rgb_to_hsl(c: vec3f) -> vec3f {
    let max_c = max(max(c.r, c.g), c.b);
    let min_c = min(min(c.r, c.g), c.b);
    let delta = max_c - min_c;
    let l = (max_c + min_c) / 2.0;
    if (delta < 0.00001) {
        return vec3f(0.0, 0.0, l);
    }
    let s = select(delta / (max_c + min_c), delta / (2.0 - max_c - min_c), l > 0.5);
    var h: f32;
    if (max_c == c.r) {
        h = (((c.g - c.b) / delta + 6.0) % 6.0) * 60.0;
    } else if (max_c == c.g) {
        h = ((c.b - c.r) / delta + 2.0) * 60.0;
    } else {
        h = ((c.r - c.g) / delta + 4.0) * 60.0;
    }
    return vec3f(h, s, l);
}

fn hue_to_rgb(p: f32, q: f32, x_in: f32) -> f32 {
    var x = x_in;
    if (x < 0.0) {
        x += 1.0;
    }
    if (x > 1.0) {
        x -= 1.0;
    }
    if (x < 1.0 / 6.0) {
        return p + (q - p) * 6.0 * x;
    }
    if (x < 0.5) {
        return q;
    }
    if (x < 2.0 / 3.0) {
        return p + (q - p) * (2.0 / 3.0 - x) * 6.0;
    }
    return p;
}

fn hsl_to_rgb(hsl: vec3f) -> vec3f {
    let h = hsl.x;
    let s = hsl.y;
    let l = hsl.z;
    if (s < 0.00001) {
        return vec3f(l, l, l);
    }
    let q = select(l + s - l * s, l * (1.0 + s), l < 0.5);
    let p = 2.0 * l - q;
    let hh = h / 360.0;
    return vec3f(hue_to_rgb(p, q, hh + 1.0 / 3.0), hue_to_rgb(p, q, hh), hue_to_rgb(p, q, hh - 1.0 / 3.0));
}

// Hue blend in degrees along the shorter way round the circle.
fn mix_hue(h1: f32, h2: f32, u: f32) -> f32 {
    var d = h2 - h1;
    if (d > 180.0) {
        d -= 360.0;
    }
    if (d < -180.0) {
        d += 360.0;
    }
    var r = h1 + d * u;
    if (r < 0.0) {
        r += 360.0;
    }
    if (r >= 360.0) {
        r -= 360.0;
    }
    return r;
}

// The published Oklab conversion (linear sRGB -> LMS -> cube root -> Lab).
fn linear_srgb_to_oklab(c: vec3f) -> vec3f {
    let l = 0.4122214708 * c.r + 0.5363325363 * c.g + 0.0514459929 * c.b;
    let m = 0.2119034982 * c.r + 0.6806995451 * c.g + 0.1073969566 * c.b;
    let s = 0.0883024619 * c.r + 0.2817188376 * c.g + 0.6299787005 * c.b;
    let l_ = pow(l, 1.0 / 3.0);
    let m_ = pow(m, 1.0 / 3.0);
    let s_ = pow(s, 1.0 / 3.0);
    return vec3f(0.2104542553 * l_ + 0.7936177850 * m_ - 0.0040720468 * s_,
                 1.9779984951 * l_ - 2.4285922050 * m_ + 0.4505937099 * s_,
                 0.0259040371 * l_ + 0.7827717662 * m_ - 0.8086757660 * s_);
}

fn oklab_to_linear_srgb(lab: vec3f) -> vec3f {
    let l_ = lab.x + 0.3963377774 * lab.y + 0.2158037573 * lab.z;
    let m_ = lab.x - 0.1055613458 * lab.y - 0.0638541728 * lab.z;
    let s_ = lab.x - 0.0894841775 * lab.y - 1.2914855480 * lab.z;
    let l = l_ * l_ * l_;
    let m = m_ * m_ * m_;
    let s = s_ * s_ * s_;
    return vec3f(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
                 -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
                 -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s);
}

// Straight colours a and b blended by u under the gamma in the chosen colour space.
fn interpolate_color_space(a: vec4f, b: vec4f, u: f32) -> vec4f {
    let corrected = !linear_blend;
    var la = a.rgb;
    var lb = b.rgb;
    if (corrected) {
        la = pow(la, vec3f(su.gamma_factor));
        lb = pow(lb, vec3f(su.gamma_factor));
    }
    var c: vec3f;
    if (su.color_space == COLOR_SPACE_HSL) {
        let ha = rgb_to_hsl(la);
        let hb = rgb_to_hsl(lb);
        c = hsl_to_rgb(vec3f(mix_hue(ha.x, hb.x, u), mix(ha.yz, hb.yz, u)));
    } else if (su.color_space == COLOR_SPACE_OKLAB) {
        c = oklab_to_linear_srgb(mix(linear_srgb_to_oklab(la), linear_srgb_to_oklab(lb), u));
    } else {
        c = mix(la, lb, u);
    }
    var encoded = max(c, vec3f(0.0));
    if (corrected) {
        encoded = pow(encoded, vec3f(1.0 / su.gamma_factor));
    }
    return vec4f(encoded, a.a + (b.a - a.a) * u);
}

// 64-bit integers as (low, high) words; sums and differences wrap.
fn add64(a: vec2u, b: vec2u) -> vec2u {
    let low = a.x + b.x;
    return vec2u(low, a.y + b.y + select(0u, 1u, low < a.x));
}

fn negate64(a: vec2u) -> vec2u {
    return add64(~a, vec2u(1u, 0u));
}

// a shifted by d bits, 0 <= d < 64 (a shift of a word by 32 or more is not defined).
fn shift_right64(a: vec2u, d: u32) -> vec2u {
    if (d == 0u) {
        return a;
    }
    if (d < 32u) {
        return vec2u((a.x >> d) | (a.y << (32u - d)), a.y >> d);
    }
    return vec2u(a.y >> (d - 32u), 0u);
}

fn shift_left64(a: vec2u, d: u32) -> vec2u {
    if (d == 0u) {
        return a;
    }
    if (d < 32u) {
        return vec2u(a.x << d, (a.y << d) | (a.x >> (32u - d)));
    }
    return vec2u(0u, a.x << (d - 32u));
}

fn less64(a: vec2u, b: vec2u) -> bool {
    return a.y < b.y || (a.y == b.y && a.x < b.x);
}

// A fixed-point position rounded to the nearest float, ties to even, as converting the
// integer to a float and scaling it by a power of two rounds it, and whether the position a
// list's finishing made may round otherwise: it stands at most NEAR_MARGIN from this one, so
// only a position that near a boundary between two floats, or too small for the margin to
// matter, is in doubt. Integer arithmetic only: nothing a shader compiler may rearrange.
struct Rounding {
    value: f32,
    doubtful: bool,
}

fn round_fixed(p: vec2u) -> Rounding {
    var r: Rounding;
    let negative = (p.y >> 31u) == 1u;
    let magnitude = select(p, negate64(p), negative);
    r.doubtful = true;
    if (magnitude.x == 0u && magnitude.y == 0u) {
        return r;
    }
    let lead = select(u32(firstLeadingBit(magnitude.x)), 32u + u32(firstLeadingBit(magnitude.y)),
                      magnitude.y != 0u);
    var exponent = i32(lead) - FIXED_POSITION_BITS;
    var mantissa: u32;
    if (lead <= 23u) {
        mantissa = magnitude.x << (23u - lead);
    } else {
        // The 24 leading bits, rounded by the bits below them.
        let drop = lead - 23u;
        mantissa = shift_right64(magnitude, drop).x;
        let rest = add64(magnitude, negate64(shift_left64(vec2u(mantissa, 0u), drop)));
        let half = shift_left64(vec2u(1u, 0u), drop - 1u);
        let above_half = less64(half, rest);
        let at_half = rest.x == half.x && rest.y == half.y;
        let gap = select(add64(half, negate64(rest)), add64(rest, negate64(half)), above_half);
        r.doubtful = negative || lead < 24u + NEAR_MARGIN_BITS || (gap.y == 0u && gap.x <= NEAR_MARGIN);
        if (above_half || (at_half && (mantissa & 1u) == 1u)) {
            mantissa += 1u;
        }
        if (mantissa == 0x1000000u) {
            mantissa = 0x800000u;
            exponent += 1;
        }
    }
    let bits = (u32(exponent + 127) << 23u) | (mantissa & 0x7fffffu);
    r.value = select(bitcast<f32>(bits), -bitcast<f32>(bits), negative);
    return r;
}

// The least near position that reaches t (a float at least t, above 0): the midpoint between
// t and the float below it, itself included where it rounds up to t (ties go to the even).
struct Threshold {
    mid: vec2u,
    tie_up: bool,
    never: bool,  // t is not a number: nothing reaches it
}

fn threshold_of(t: f32) -> Threshold {
    var th: Threshold;
    let bits = bitcast<u32>(t);
    let e = i32(bits >> 23u) - 127;
    th.never = t != t;
    // t of 0, or so small that every stop of a run lies above it: above 0 is enough.
    if (!(t > 0.0) || e + 34 < 0) {
        return th;
    }
    let fraction = bits & 0x7fffffu;
    let mantissa = fraction | 0x800000u;
    // t × 2^FIXED_POSITION_BITS = mantissa × 2^(e + 36); the float below lies half a step
    // lower, a smaller step where t is a power of two.
    let at_t = shift_left64(vec2u(mantissa, 0u), u32(e + 36));
    let half_step = shift_left64(vec2u(1u, 0u), u32(e + 35 - select(1, 0, fraction != 0u)));
    th.mid = add64(at_t, negate64(half_step));
    th.tie_up = (mantissa & 1u) == 0u;
    return th;
}

fn reaches_fixed(p: vec2u, th: Threshold) -> bool {
    let positive = (p.y >> 31u) == 0u && (p.x != 0u || p.y != 0u);
    let on = p.x == th.mid.x && p.y == th.mid.y;
    return !th.never && positive && (less64(th.mid, p) || (on && th.tie_up));
}

// Where stop n of the tiled list lies, near: in fixed point.
fn run_fixed(r: GradientRecord, n: u32) -> vec2u {
    let tile = n / r.period_length;
    let i = n - tile * r.period_length;
    let offset = add64(tiled_positions[r.tiles_start + tile], r.shift);
    return add64(tiled_positions[i], offset);
}

// a shifted right by d bits, 0 <= d < 128.
fn shift_right128(a: vec4u, d: u32) -> vec4u {
    let q = d / 32u;
    let b = d % 32u;
    var out = vec4u(0u);
    for (var i = 0u; i < 4u; i++) {
        let k = i + q;
        if (k < 4u) {
            var v = a[k] >> b;
            if (b != 0u && k < 3u) {
                v |= a[k + 1u] << (32u - b);
            }
            out[i] = v;
        }
    }
    return out;
}

// Whether any of the bits of a below bit d is set, 0 <= d <= 128.
fn any_below128(a: vec4u, d: u32) -> bool {
    var any = false;
    for (var i = 0u; i < 4u; i++) {
        let first = 32u * i;
        if (first + 32u <= d) {
            any = any || a[i] != 0u;
        } else if (first < d) {
            any = any || (a[i] & ((1u << (d - first)) - 1u)) != 0u;
        }
    }
    return any;
}

fn highest_bit128(a: vec4u) -> i32 {
    for (var i = 3; i >= 0; i--) {
        if (a[i] != 0u) {
            return 32 * i + i32(firstLeadingBit(a[i]));
        }
    }
    return -1;
}

// A double's significand and exponent: m × 2^e, m of 53 bits (or 0).
struct Rounded53 {
    m: vec2u,
    e: i32,
}

// A non-negative 128-bit integer rounded to 53 significant bits, to nearest, ties to even:
// what storing it in a double does.
fn round_to_double(a: vec4u) -> Rounded53 {
    var r: Rounded53;
    let top = highest_bit128(a);
    if (top < 0) {
        return r;
    }
    if (top <= 52) {
        r.m = shift_left64(a.xy, u32(52 - top));
        r.e = top - 52;
        return r;
    }
    let d = u32(top - 52);
    var m = shift_right128(a, d).xy;
    let above = (shift_right128(a, d - 1u).x & 1u) == 1u;
    if (above && (any_below128(a, d - 1u) || (m.x & 1u) == 1u)) {
        m = add64(m, vec2u(1u, 0u));
    }
    r.e = i32(d);
    if ((m.y >> 21u) != 0u) {
        m = shift_right64(m, 1u);
        r.e += 1;
    }
    r.m = m;
    return r;
}

// The 106-bit product of two 53-bit integers, in four words: 16-bit halves multiplied, their
// products' halves added into 16-bit columns, which no sum of them overflows.
fn product53(a: vec2u, b: vec2u) -> vec4u {
    let x = array<u32, 4>(a.x & 0xffffu, a.x >> 16u, a.y & 0xffffu, a.y >> 16u);
    let y = array<u32, 4>(b.x & 0xffffu, b.x >> 16u, b.y & 0xffffu, b.y >> 16u);
    var column = array<u32, 8>(0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u);
    for (var i = 0u; i < 4u; i++) {
        for (var j = 0u; j < 4u; j++) {
            let p = x[i] * y[j];
            column[i + j] += p & 0xffffu;
            column[i + j + 1u] += p >> 16u;
        }
    }
    for (var k = 0u; k < 7u; k++) {
        column[k + 1u] += column[k] >> 16u;
        column[k] &= 0xffffu;
    }
    return vec4u(column[0] | (column[1] << 16u), column[2] | (column[3] << 16u), column[4] | (column[5] << 16u),
                 column[6] | (column[7] << 16u));
}

// Where stop n of the tiled list lies exactly: its position plus the shift, rounded to a
// double, times the scale, rounded to a double, rounded to a float, as the CPU finished the
// copies' lists. Integer arithmetic only: nothing a shader compiler may rearrange.
fn exact_run_position(r: GradientRecord, n: u32) -> f32 {
    let p = exact_positions[r.exact_start + n];
    // The sum of the two 128-bit positions, carried from the lowest word.
    let q = r.exact_shift;
    let s0 = p.x + q.x;
    let c0 = select(0u, 1u, s0 < p.x);
    let t1 = p.y + q.y;
    let s1 = t1 + c0;
    let c1 = select(0u, 1u, t1 < p.y) + select(0u, 1u, s1 < t1);
    let t2 = p.z + q.z;
    let s2 = t2 + c1;
    let c2 = select(0u, 1u, t2 < p.z) + select(0u, 1u, s2 < t2);
    let sum = vec4u(s0, s1, s2, p.w + q.w + c2);
    // A run's stops lie above 0.
    if ((sum.w >> 31u) == 1u) {
        return 0.0;
    }
    // Rounded to a double, multiplied by the scale, rounded to a double again: one rounding in
    // a loop, which the compiler does not repeat.
    var value = sum;
    var exponent = r.scale_exponent - EXACT_POSITION_BITS;
    var scaled: Rounded53;
    var multiplied = false;
    loop {
        scaled = round_to_double(value);
        exponent += scaled.e;
        if (multiplied) {
            break;
        }
        value = product53(scaled.m, r.scale_mantissa);
        multiplied = true;
    }
    // To float: the 53 bits rounded to 24.
    var mantissa = shift_right64(scaled.m, 29u).x;
    let above = ((scaled.m.x >> 28u) & 1u) == 1u;
    if (above && ((scaled.m.x & 0x0fffffffu) != 0u || (mantissa & 1u) == 1u)) {
        mantissa += 1u;
    }
    exponent += 29 + 23;
    if (mantissa == 0x1000000u) {
        mantissa = 0x800000u;
        exponent += 1;
    }
    if (mantissa == 0u || exponent < -126) {
        return 0.0;
    }
    return bitcast<f32>((u32(exponent + 127) << 23u) | (mantissa & 0x7fffffu));
}

fn head_count(r: GradientRecord) -> u32 {
    return r.head.y - r.head.x;
}

fn run_count(r: GradientRecord) -> u32 {
    return r.run.y - r.run.x;
}

// Position of stop m of the copy's gradient, as finishing the copy's list made it: a head
// stop, a stop of the run (near where that is sure, else exactly), a tail stop.
fn stop_position(r: GradientRecord, m: u32) -> f32 {
    if (m < head_count(r)) {
        return color_stops[r.head.x + m].t;
    }
    let n = m - head_count(r);
    if (n < run_count(r)) {
        let near = round_fixed(run_fixed(r, r.run.x + n));
        if (!near.doubtful) {
            return near.value;
        }
        return exact_run_position(r, r.run.x + n);
    }
    return color_stops[r.tail.x + n - run_count(r)].t;
}

// Whether stop m's near position reaches t: a float at least t and above 0.
fn reaches_near(r: GradientRecord, m: u32, t: f32, th: Threshold) -> bool {
    if (m < head_count(r)) {
        let position = color_stops[r.head.x + m].t;
        return position >= t && position > 0.0;
    }
    let n = m - head_count(r);
    if (n < run_count(r)) {
        return reaches_fixed(run_fixed(r, r.run.x + n), th);
    }
    let position = color_stops[r.tail.x + n - run_count(r)].t;
    return position >= t && position > 0.0;
}

fn stop_color(r: GradientRecord, m: u32) -> vec4f {
    if (m < head_count(r)) {
        return color_stops[r.head.x + m].color;
    }
    let n = m - head_count(r);
    if (n < run_count(r)) {
        let tiled = r.run.x + n;
        return palette_colors[r.colors_start + tiled % r.period_length];
    }
    return color_stops[r.tail.x + n - run_count(r)].color;
}

// Premultiplied colour of gradient g at t.
fn get_stroke_color(g: u32, t_in: f32) -> vec4f {
    let t = clamp(t_in, 0.0, 1.0);
    let r = gradients[g];
    let count = head_count(r) + run_count(r) + (r.tail.y - r.tail.x);
    // First stop after the first one whose position reaches t and is above 0: found among the
    // near positions, compared in fixed point, then settled with the positions finishing
    // made, which stand at most a float's step from them and are in order.
    let th = threshold_of(t);
    var left = 1u;
    var right = count;
    while (left < right) {
        let mid = (left + right) / 2u;
        if (reaches_near(r, mid, t, th)) {
            right = mid;
        } else {
            left = mid + 1u;
        }
    }
    // A t that is not a number passes no comparison; keep the last pair of the gradient.
    left = min(left, count - 1u);
    // The pair's positions, one a turn, in one place: the exact arithmetic is long, and the
    // compiler repeats it wherever it is called.
    var t0 = 0.0;
    var t1 = 0.0;
    var second = false;
    loop {
        let position = stop_position(r, left - 1u + select(0u, 1u, second));
        if (!second) {
            t0 = position;
            second = true;
            continue;
        }
        t1 = position;
        second = false;
        if (left > 1u && t0 >= t && t0 > 0.0) {
            left -= 1u;
        } else if (left < count - 1u && !(t1 >= t && t1 > 0.0)) {
            left += 1u;
        } else {
            break;
        }
    }
    let span = t1 - t0;
    let u = select((t - t0) / span, 0.0, span == 0.0);
    let c = interpolate_color_space(stop_color(r, left - 1u), stop_color(r, left), u);
    return vec4f(c.rgb * c.a, c.a);
}

fn circle_stroke(v: CircleVertex, depth: f32) -> CircleVertexOutput {
    var out: CircleVertexOutput;
    var clip = su.screen_to_clip * vec4f(v.position + sample_offset, 0.0, 1.0);
    clip.z = depth;
    out.position = clip;
    out.t = v.t;
    out.gradient_index = v.gradient_index;
    return out;
}

@vertex
fn vs_circle_stroke(v: CircleVertex) -> CircleVertexOutput {
    return circle_stroke(v, depth_of_z_index(v.z_index));
}

@fragment
fn fs_circle_stroke(in: CircleVertexOutput) -> @location(0) vec4f {
    return get_stroke_color(in.gradient_index, in.t);
}

// The instance index is the accumulated sample's number.
@vertex
fn vs_circle_accumulate(v: CircleVertex, @builtin(instance_index) sample: u32) -> CircleVertexOutput {
    return circle_stroke(v, depth_of_sample(sample));
}

@fragment
fn fs_circle_accumulate(in: CircleVertexOutput) -> @location(0) vec4f {
    return as_summed(get_stroke_color(in.gradient_index, in.t));
}

fn line_stroke(v: LineVertex, depth: f32) -> LineVertexOutput {
    var out: LineVertexOutput;
    let offset_position = v.position + sample_offset;
    var clip = su.screen_to_clip * vec4f(offset_position, 0.0, 1.0);
    clip.z = depth;
    out.position = clip;
    out.layer_position = offset_position;
    out.patch_index = v.patch_index;
    return out;
}

@vertex
fn vs_line_stroke(v: LineVertex) -> LineVertexOutput {
    return line_stroke(v, depth_of_z_index(bilinear_patches[v.patch_index].z_index));
}

@vertex
fn vs_line_accumulate(v: LineVertex, @builtin(instance_index) sample: u32) -> LineVertexOutput {
    return line_stroke(v, depth_of_sample(sample));
}

// The colour of a flat-pen fragment; the fragment is discarded where its pixel centre lies
// outside the patch.
fn line_color(in: LineVertexOutput) -> vec4f {
    // The un-jittered point that this pixel centre samples.
    let p = floor(in.layer_position) + 0.5 - sample_offset;
    let b = bilinear_patches[in.patch_index];
    let uv = inv_bilinear(p, b);
    if (uv.x == -1.0 && uv.y == -1.0) {
        discard;
    }
    return get_stroke_color(b.gradient_index, b.t0 + (b.t1 - b.t0) * uv.x);
}

@fragment
fn fs_line_stroke(in: LineVertexOutput) -> @location(0) vec4f {
    return line_color(in);
}

@fragment
fn fs_line_accumulate(in: LineVertexOutput) -> @location(0) vec4f {
    return as_summed(line_color(in));
}

@vertex
fn vs_sphere_stroke(v: SphereVertex) -> SphereVertexOutput {
    var out: SphereVertexOutput;
    var s = su.path_to_screen * vec4f(v.position, 1.0);
    // Shift before the perspective divide so that the shift after it is the offset in pixels.
    s = s + vec4f(sample_offset * s.w, 0.0, 0.0);
    out.position = su.screen_to_clip * s;
    out.t = v.t;
    out.gradient_index = v.gradient_index;
    return out;
}

@fragment
fn fs_sphere_stroke(in: SphereVertexOutput) -> @location(0) vec4f {
    return get_stroke_color(in.gradient_index, in.t);
}

// A triangle over the whole target at depth 0, or 1 for instance 1: scissored, it clears
// the rows and columns a pass can touch and leaves the rest as it is.
@vertex
fn vs_clear(@builtin(vertex_index) i: u32, @builtin(instance_index) far: u32) -> @builtin(position) vec4f {
    var corners = array<vec2f, 3>(vec2f(-1.0, -1.0), vec2f(3.0, -1.0), vec2f(-1.0, 3.0));
    return vec4f(corners[i], f32(far), 1.0);
}

@fragment
fn fs_clear() -> @location(0) vec4f {
    return vec4f(0.0);
}

@vertex
fn vs_tri(@builtin(vertex_index) i: u32) -> @builtin(position) vec4f {
    var corners = array<vec2f, 3>(vec2f(-1.0, -1.0), vec2f(3.0, -1.0), vec2f(-1.0, 3.0));
    return vec4f(corners[i], 0.0, 1.0);
}

@fragment
fn fs_sum(@builtin(position) position: vec4f) -> @location(0) vec4f {
    let sample = textureLoad(texture, vec2i(position.xy), 0);
    if (packed_sum) {
        return pack_levels(round(sample * 255.0));
    }
    return sample / au.sum_multiplier;
}

@fragment
fn fs_divide(@builtin(position) position: vec4f) -> @location(0) vec4f {
    // The target holds the rows of one read-back band, from `first_row` on.
    let source = vec2i(position.xy) + vec2i(0, i32(au.first_row));
    var sum = textureLoad(texture, source, 0);
    if (packed_sum) {
        // As a 16-bit normalized sum holds the same levels.
        sum = unpack_levels(sum) / 65535.0;
    }
    let c = sum * au.sum_multiplier / f32(au.n_samples);
    var straight = vec4f(0.0);
    if (c.a != 0.0) {
        straight = vec4f(c.rgb / c.a, c.a);
    }
    // The host's channel order: alpha, red, green, blue.
    return vec4f(straight.a, straight.r, straight.g, straight.b) / au.multiplier;
}
