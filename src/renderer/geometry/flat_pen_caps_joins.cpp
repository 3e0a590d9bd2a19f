#include "flat_pen_caps_joins.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "piece_walk.hpp"

namespace renderer {

namespace {

using glm::dvec2;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Bisection steps of the travel search: 2^-16 of the segment is finer than any flare needs.
constexpr int kTravelBisectionSteps = 16;

// Side slopes beyond these are treated as these: the projecting cap's convergence test and
// the round cap's circle are computed from them, and infinities would turn into NaN there.
constexpr double kProjectingCapMinSlope = -1e10;
constexpr double kRoundCapMinSlope = -1e7;

// Tangent and offset normal tests share the flattener's threshold for a usable direction.
std::optional<dvec2> start_normal(const CubicCurve& c) {
    const std::optional<dvec2> ts = try_normalize({c.c1, c.c2, c.c3});
    if (!ts) return std::nullopt;
    return perp(*ts);
}

// Unit tangent of the curve at t: the normal turned back a quarter, with its fallbacks.
dvec2 tangent_at(const CubicCurve& c, double t) { return -perp(normal_at(c, t)); }

// Triangles of one cap or join, all naming the single-colour patch appended after them.
class SolidTriangles {
public:
    SolidTriangles(double t, std::vector<LineVertex>& vertices, std::vector<BilinearPatch>& patches)
        : t_(fits_f32(t) ? static_cast<float>(t) : std::numeric_limits<float>::quiet_NaN()),
          vertices_(vertices),
          patches_(patches),
          patch_index_(static_cast<uint32_t>(patches.size())) {}

    // A triangle that would not survive the conversion to f32 is left out, and so is every
    // triangle of a colour that has no f32 value.
    void add(dvec2 a, dvec2 b, dvec2 c) {
        if (std::isnan(t_) || !fits_f32(a) || !fits_f32(b) || !fits_f32(c)) return;
        vertices_.push_back({glm::vec2(a), patch_index_});
        vertices_.push_back({glm::vec2(b), patch_index_});
        vertices_.push_back({glm::vec2(c), patch_index_});
        emitted_ = true;
    }

    // The patch is stored only when some triangle names it.
    void finish() {
        if (emitted_) patches_.push_back(big_patch(t_));
    }

private:
    float t_;
    std::vector<LineVertex>& vertices_;
    std::vector<BilinearPatch>& patches_;
    uint32_t patch_index_;
    bool emitted_ = false;
};

// Half-width slope of the profile at its start, moving outwards (backwards along x).
double start_profile_slope(const std::vector<PathVertex2>& profile) {
    for (std::size_t j = 0; j + 1 < profile.size(); ++j) {
        const dvec2 t = tangent_start(profile[j], profile[j + 1]);
        const double slope = -(t.y / t.x);
        if (!std::isnan(slope)) return slope;
    }
    return kNaN;
}

// Half-width slope of the profile at its end, moving outwards (forwards along x).
double end_profile_slope(const std::vector<PathVertex2>& profile) {
    for (std::size_t j = profile.size() - 1; j-- > 0;) {
        const PathVertex2& last = profile[j + 1];
        const PathVertex2& prev = profile[j];
        const std::optional<dvec2> g =
            try_normalize({last.in - last.point, prev.out - last.point, prev.point - last.point});
        if (!g) continue;
        const double slope = g->y / g->x;
        if (!std::isnan(slope)) return slope;
    }
    return kNaN;
}

LineCapInfo all_nan_info() { return {dvec2(kNaN), dvec2(kNaN), kNaN, kNaN, kNaN}; }

}  // namespace

std::optional<dvec2> curve_end_normal(const CubicCurve& c) {
    const std::optional<dvec2> te = try_normalize({c.end_derivative(), -c.half_second_derivative(1.0), c.c3});
    if (!te) return std::nullopt;
    return perp(*te);
}

double travel_until_tolerance(const CubicCurve& curve, double half_width, double tolerance) {
    double lo = 0.0, hi = 1.0;
    double value_at_lo = -1.0;
    for (int step = 0; step < kTravelBisectionSteps; ++step) {
        const double mid = (lo + hi) * 0.5;
        const CubicCurve part{curve.c0, curve.c1 * mid, curve.c2 * (mid * mid), curve.c3 * (mid * mid * mid)};
        const std::optional<dvec2> ns = start_normal(part);
        const std::optional<dvec2> ne = curve_end_normal(part);
        if (!ns || !ne) return kNaN;
        const double g = std::max(offset_error(part, half_width, *ns, *ne), offset_error(part, -half_width, *ns, *ne)) -
                         tolerance * tolerance;
        if (std::isnan(g)) return kNaN;
        if (g == 0.0) return mid;
        if ((g > 0.0) == (value_at_lo > 0.0)) {
            lo = mid;
            value_at_lo = g;
        } else {
            hi = mid;
        }
    }
    return (lo + hi) * 0.5;
}

std::optional<LineCapInfo> try_get_start_line_cap_info(double half_width, double slope, const PathVertex2& a,
                                                       const PathVertex2& b, double tolerance, double fallback) {
    const dvec2 p0 = a.point;
    const double w = half_width;
    const dvec2 t0 = tangent_start(a, b);
    if (!is_finite(t0)) return std::nullopt;

    LineCapInfo info{p0, -t0, w, 0.0, 0.0};
    if (slope == 0.0) return info;

    // The edges bend with the curve: over the stretch where they stay straight, compare how
    // far each edge travels with how far the centre travels, and scale the flare by that.
    const CubicCurve curve = CubicCurve(a, b);
    const double tau = travel_until_tolerance(curve, w, tolerance);
    const dvec2 q = curve.evaluate(tau);
    const dvec2 t = tangent_at(curve, tau);
    const auto side_ratio = [&](dvec2 s, dvec2 s_end) {
        const double along = glm::dot(q - p0, s_end - s);
        return along >= 0.0 ? glm::length(q - p0) / glm::length(s_end - s) : fallback;
    };
    info.positive_side_slope = slope * side_ratio(p0 - w * perp(t0), q - w * perp(t));
    info.negative_side_slope = slope * side_ratio(p0 + w * perp(t0), q + w * perp(t));
    return info;
}

LineCapInfo get_start_line_cap_info(const std::vector<PathVertex2>& vertices, const std::vector<PathVertex2>& profile,
                                    double tolerance) {
    if (profile.empty()) return all_nan_info();
    const double half_width = profile.front().point.y;
    const double slope = start_profile_slope(profile);
    for (std::size_t i = 0; i + 1 < vertices.size(); ++i) {
        if (auto info = try_get_start_line_cap_info(half_width, slope, vertices[i], vertices[i + 1], tolerance, 0.0))
            return *info;
    }
    return all_nan_info();
}

LineCapInfo get_end_line_cap_info(const std::vector<PathVertex2>& vertices, const std::vector<PathVertex2>& profile,
                                  double tolerance) {
    if (profile.empty()) return all_nan_info();
    const double half_width = profile.back().point.y;
    const double slope = end_profile_slope(profile);
    for (std::size_t i = vertices.size(); i-- > 1;) {
        if (auto info = try_get_start_line_cap_info(half_width, slope, flip(vertices[i]), flip(vertices[i - 1]),
                                                    tolerance, 0.0))
            return *info;
    }
    return all_nan_info();
}

void triangulate_line_projecting_cap(const LineCapInfo& info, double t, double cap_limit,
                                     std::vector<LineVertex>& vertices, std::vector<BilinearPatch>& patches) {
    const dvec2 p = info.point;
    const dvec2 d = info.direction;
    if (!is_finite(d)) return;
    const dvec2 n = perp(d);
    const double g = info.half_width;
    // A side that would flare beyond cap_limit times the half-width is drawn straight.
    const auto sanitise = [&](double s) {
        if (s < kProjectingCapMinSlope) return kProjectingCapMinSlope;
        if (!std::isfinite(s) || cap_limit < s + 1.0) return 0.0;
        return s;
    };
    const double e = sanitise(info.positive_side_slope);
    const double f = sanitise(info.negative_side_slope);
    const double o = e + f;

    SolidTriangles out(t, vertices, patches);
    const dvec2 a = p + g * n;
    const dvec2 east = p - g * n;
    if (o >= -2.0) {
        // One half-width beyond the end, the sides continuing the flaring edges.
        const dvec2 dd = p + g * d + (1.0 + e) * g * n;
        const dvec2 ww = p + g * d - (1.0 + f) * g * n;
        out.add(a, dd, ww);
        out.add(ww, east, a);
    } else {
        // The edges converge before one half-width: the cap ends where they meet.
        const dvec2 apex = p + (-2.0 / o) * g * d + ((f - e) / o) * g * n;
        out.add(apex, east, a);
    }
    out.finish();
}

void triangulate_line_round_cap(const LineCapInfo& info, double t, double cap_limit, double tolerance,
                                std::vector<LineVertex>& vertices, std::vector<BilinearPatch>& patches) {
    const dvec2 p = info.point;
    const dvec2 d = info.direction;
    if (!is_finite(d)) return;
    const double g = info.half_width;
    const auto sanitise = [](double s) { return std::isnan(s) ? 0.0 : std::max(s, kRoundCapMinSlope); };
    const double positive = sanitise(info.positive_side_slope);
    const double negative = sanitise(info.negative_side_slope);
    const bool negative_higher = negative > positive;
    const double sh = negative_higher ? negative : positive;
    const double sl = negative_higher ? positive : negative;
    const dvec2 l = negative_higher ? -perp(d) : perp(d);

    // Unit directions of the two flaring edges; hypot keeps huge slopes from overflowing.
    double x = -1.0, y = 0.0, tx = 1.0, o = 0.0;
    if (sh != kInf) {
        const double len = std::hypot(sh, 1.0);
        x = -sh / len;
        y = 1.0 / len;
    }
    if (sl != kInf) {
        const double len = std::hypot(sl, 1.0);
        tx = sl / len;
        o = 1.0 / len;
    }
    double u = 2.0 * o / (x * tx + y * o + 1.0);
    // A circle tangent to both flaring edges would be too large, or (both edges flaring
    // infinitely) is not defined: a plain half circle instead.
    if ((positive > 0.0 || negative > 0.0) && (u > cap_limit || !std::isfinite(u))) {
        tx = 0.0;
        o = 1.0;
        x = 0.0;
        y = 1.0;
        u = 1.0;
    }
    const double theta0 = std::atan2(-o, -tx);
    const double theta1 = std::atan2(y, x);
    const std::optional<uint32_t> n = arc_step_count(theta1 - theta0, u * g, tolerance);
    if (!n) return;

    // A circle of radius u·g tangent to both flaring edges.
    const auto arc = [&](double theta) {
        return p + g * ((u * std::cos(theta) - x * u) * d + (u * std::sin(theta) + 1.0 - y * u) * l);
    };
    const auto angle = [&](uint32_t i) {
        const double f = double(i) / double(*n);
        return (1.0 - f) * theta0 + f * theta1;
    };
    SolidTriangles out(t, vertices, patches);
    out.add(arc(theta0), p - g * l, p);
    for (uint32_t i = 0; i < *n; ++i) out.add(arc(angle(i)), arc(angle(i + 1)), p);
    out.finish();
}

void triangulate_line_line_join(const LineCapInfo& incoming, const LineCapInfo& outgoing, double t, LineJoin join,
                                double join_limit, double tolerance, std::vector<LineVertex>& vertices,
                                std::vector<BilinearPatch>& patches) {
    // The bow-tie step patch of the walk already fills a bevel.
    if (join == LineJoin::Bevel) return;
    const LineCapInfo& in = incoming;
    const LineCapInfo& on = outgoing;

    // The outer side of the corner and the outer edge on both sides of it.
    const double k = wedge(in.direction, on.direction) > 0.0 ? 1.0 : -1.0;
    const double fi = k > 0.0 ? in.positive_side_slope : -in.negative_side_slope;
    const double fo = k > 0.0 ? -on.negative_side_slope : on.positive_side_slope;
    const dvec2 pi = in.point + k * in.half_width * perp(in.direction);
    const dvec2 ei_dir = in.direction + fi * perp(in.direction);
    const dvec2 po = on.point - k * on.half_width * perp(on.direction);
    const dvec2 eo_dir = on.direction + fo * perp(on.direction);
    const double reach = join_limit * in.half_width;

    SolidTriangles out(t, vertices, patches);
    out.add(pi, po, in.point);

    if (join == LineJoin::Miter) {
        const dvec2 delta = po - pi;
        const double det = eo_dir.x * ei_dir.y - ei_dir.x * eo_dir.y;
        const double alpha = (eo_dir.x * delta.y - eo_dir.y * delta.x) / det;
        const double beta = (ei_dir.x * delta.y - ei_dir.y * delta.x) / det;
        const dvec2 tip = pi + alpha * ei_dir;
        if (std::isfinite(alpha) && std::isfinite(beta) && is_finite(tip) && alpha >= 0.0 && beta >= 0.0 &&
            glm::length(tip - in.point) <= reach) {
            out.add(pi, po, tip);
        }
    } else if (join == LineJoin::Round) {
        const dvec2 ei = ei_dir / glm::length(ei_dir);
        const dvec2 eo = eo_dir / glm::length(eo_dir);
        const dvec2 delta = po - pi;
        // Edges that do not both turn towards the other edge point admit no tangent circle.
        if ((wedge(ei, delta) > 0.0) == (wedge(eo, delta) > 0.0)) {
            const dvec2 b = ei + eo;
            const bool from_incoming = glm::dot(delta, b) > 0.0;
            const dvec2 anchor = from_incoming ? pi : po;
            const dvec2 e = from_incoming ? ei : eo;
            const double rho = wedge(delta, e) / (glm::dot(ei, eo) + 1.0);
            const dvec2 centre = from_incoming ? po + rho * perp(eo) : pi - rho * perp(ei);
            const double radius = std::abs(rho);
            const double theta_b = std::atan2(b.y, b.x);
            const dvec2 q1 = (pi - centre) - glm::dot(pi - centre, ei) * ei;
            const dvec2 q2 = (po - centre) - glm::dot(po - centre, eo) * eo;
            const double theta1 = theta_b + std::atan2(wedge(b, q1), glm::dot(b, q1));
            const double theta2 = theta_b + std::atan2(wedge(b, q2), glm::dot(b, q2));
            // Coincident edge points with opposite edges (a smooth vertex) or a NaN slope give
            // no circle: the count is not a number and only the bevel is drawn.
            if (const std::optional<uint32_t> n = arc_step_count(std::abs(theta2 - theta1), radius, tolerance)) {
                const auto arc = [&](uint32_t j) {
                    const double f = double(j) / double(*n);
                    const double theta = (1.0 - f) * theta1 + f * theta2;
                    return centre + radius * dvec2(std::cos(theta), std::sin(theta));
                };
                bool within = true;
                for (uint32_t j = 0; j < *n && within; ++j) within = glm::length(arc(j) - in.point) <= reach;
                if (within) {
                    for (uint32_t j = 0; j < *n; ++j) out.add(anchor, arc(j), arc(j + 1));
                }
            }
        }
    }
    // A rejected miter or arc leaves the bevel, drawn in the corner's colour.
    out.finish();
}

}  // namespace renderer
