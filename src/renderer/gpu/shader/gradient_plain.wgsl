// The plain lists' search, for frames in which no copy's gradient runs over a tiled list:
// each gradient is one sorted list of stops, from its head's first to its tail's last.

// Premultiplied colour of gradient g at t.
fn get_stroke_color(g: u32, t_in: f32) -> vec4f {
    let t = clamp(t_in, 0.0, 1.0);
    let start = gradients[g].head.x;
    let end = gradients[g].tail.y;
    // First stop after the first one whose position reaches t and is above 0.
    var left = start + 1u;
    var right = end;
    while (left < right) {
        let mid = (left + right) / 2u;
        if (color_stops[mid].t >= t && color_stops[mid].t > 0.0) {
            right = mid;
        } else {
            left = mid + 1u;
        }
    }
    // A t that is not a number passes no comparison; keep the last pair of the gradient.
    left = min(left, end - 1u);
    let s0 = color_stops[left - 1u];
    let s1 = color_stops[left];
    let span = s1.t - s0.t;
    let u = select((t - s0.t) / span, 0.0, span == 0.0);
    let c = interpolate_color_space(s0.color, s1.color, u);
    return vec4f(c.rgb * c.a, c.a);
}
