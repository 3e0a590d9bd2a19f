// The three pens' stages: placement, depth from drawing order or sample, the flat pen's
// exact coverage of its patches, and the colour of the stroke's gradient.

// Slack around the unit square for the relaxed arithmetic shader compilers apply.
const PATCH_TOLERANCE: f32 = 0.00004;
// Levels of the accumulated samples' 16-bit depth buffer: sample i stands at level
// 4096 i + 2048, above every sample before it, so the buffer needs no clear between samples.
const SAMPLE_DEPTH_STEP: f32 = 4096.0;
const SAMPLE_DEPTH_FIRST: f32 = 2048.0;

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
