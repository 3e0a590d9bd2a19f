// The passes over whole targets: clearing the scissored part, adding a sample into the sum,
// and dividing the sum into the host's channel order.

// Accumulation: the levels of the normalized stroke texture whose samples are reproduced
// (0 for a float one), and the sum pass's divisor.
override stroke_levels: f32 = 0.0;
override sample_divisor: f32 = 1.0;
// Where the sum of 8-bit samples is kept as exact integers in two float channels: each
// channel holds two 8-bit levels as low + 4096 × high, and sixteen samples add up to less
// than 2^24, below which every integer sum is exact.
override packed_sum: bool = false;
const PACK: f32 = 4096.0;

struct AccumulationUniforms {
    n_samples: u32,
    sum_multiplier: f32,
    multiplier: f32,
    first_row: u32,
}

@group(1) @binding(0) var<uniform> au: AccumulationUniforms;
@group(1) @binding(1) var texture: texture_2d<f32>;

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
