// The tiled lists' search: the positions of a run's stops in fixed point, near and exact,
// and the copy's gradient looked up among its head, run and tail.

// Fraction bits of a tiled list's positions: near ones, and exact ones.
const FIXED_POSITION_BITS: i32 = 59;
const EXACT_POSITION_BITS: i32 = 100;
// How far, in units of the near positions' last bit, a near position may stand from the one a
// list's finishing made: their own roundings and those of finishing (the tile offset, the
// cycle and the scale, each to a double) add up to less than 2^12 within the tiled reach.
const NEAR_MARGIN_BITS: u32 = 13u;
const NEAR_MARGIN: u32 = 1u << NEAR_MARGIN_BITS;

// Two's complement fixed point with FIXED_POSITION_BITS fraction bits, low word first.
@group(0) @binding(5) var<storage, read> tiled_positions: array<vec2u>;
@group(0) @binding(6) var<storage, read> palette_colors: array<vec4f>;
// Two's complement fixed point with EXACT_POSITION_BITS fraction bits, lowest word first.
@group(0) @binding(7) var<storage, read> exact_positions: array<vec4u>;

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
