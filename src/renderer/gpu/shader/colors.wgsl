// Colours of gradients: blending two stops under the gamma in RGB, HSL or Oklab.

// Set in the pens' pipelines for frames whose gradients blend colours as they are stored (a
// gamma factor of 1, in RGB or HSL): the gamma's power functions are left out.
override linear_blend: bool = false;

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
