#include "round_pen.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "curve.hpp"
#include "flatten_budget.hpp"

namespace renderer {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = std::numbers::pi;

// Indices and the ring bounds are u32: a vertex list may not grow past this many entries, so
// that even one-past-the-last (ring_end) fits, and never wraps to the 0 that means "no ring".
constexpr std::size_t kIndexSpace = std::numeric_limits<uint32_t>::max();

// Vertices one join or one cap adds at most.
constexpr std::size_t kJoinVertices = 4;
constexpr std::size_t kCapVertices = 4;

glm::dvec2 nan2() { return {kNaN, kNaN}; }

std::size_t index_space_left(const std::vector<CircleVertex>& vertices) {
    return vertices.size() >= kIndexSpace ? 0 : kIndexSpace - vertices.size();
}

// Positions or gradient coordinates beyond f32's range would reach the GPU as infinities.
bool is_finite_vertex(const CircleVertex& v) {
    return std::isfinite(v.position.x) && std::isfinite(v.position.y) && std::isfinite(v.t);
}

// Appends the vertices when every one of them converted to a finite f32 position, and the
// triangles over them (indices relative to the first); otherwise nothing.
template <std::size_t N, std::size_t M>
void emit(const std::array<glm::dvec2, N>& positions, float t, const std::array<uint32_t, M>& triangles,
          std::vector<CircleVertex>& vertices, std::vector<uint32_t>& indices) {
    if (index_space_left(vertices) < N) return;
    std::array<CircleVertex, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        out[i].position = glm::vec2(static_cast<float>(positions[i].x), static_cast<float>(positions[i].y));
        out[i].t = t;
        if (!is_finite_vertex(out[i])) return;
    }
    const auto base = static_cast<uint32_t>(vertices.size());
    vertices.insert(vertices.end(), out.begin(), out.end());
    for (uint32_t i : triangles) indices.push_back(base + i);
}

// Appends the ring for (p, r): n vertices from angle 0 towards positive angles, at the radius
// cos²(π/2n)·r = r·(1 + cos(π/n))/2, the mean of the inscribed n-gon's vertex and edge radii.
// Returns the vertex count, or 0 (and appends nothing) when a position is not finite in f32.
uint32_t emit_ring(glm::dvec2 p, double r, float t, double tolerance, uint32_t max_vertices,
                   std::vector<CircleVertex>& vertices) {
    const uint32_t n = circle_ring_size(r, tolerance, max_vertices);
    if (index_space_left(vertices) < n) return 0;
    r = std::max(r, 0.0);
    const auto vertex_radius = static_cast<float>(sqr(std::cos(kPi / (2.0 * n))) * r);
    const auto px = static_cast<float>(p.x);
    const auto py = static_cast<float>(p.y);
    const std::size_t first = vertices.size();
    for (uint32_t i = 0; i < n; ++i) {
        const auto angle = static_cast<float>(static_cast<double>(i) * (2.0 * kPi) / static_cast<double>(n));
        CircleVertex v;
        v.position = glm::vec2(px + vertex_radius * std::cos(angle), py + vertex_radius * std::sin(angle));
        v.t = t;
        if (!is_finite_vertex(v)) {
            vertices.resize(first);
            return 0;
        }
        vertices.push_back(v);
    }
    return n;
}

// The first usable direction from the corner V back along the segment U → V.
glm::dvec2 back_direction(const PathVertex2& u, const PathVertex2& v) {
    const std::optional<glm::dvec2> d = try_normalize({v.in - v.point, u.out - v.point, u.point - v.point});
    return d ? *d : nan2();
}

bool is_finite_vertex(const PathVertex2& v) { return is_finite(v.point) && is_finite(v.in) && is_finite(v.out); }

bool all_finite(const std::vector<PathVertex2>& vertices) {
    return std::all_of(vertices.begin(), vertices.end(), [](const PathVertex2& v) { return is_finite_vertex(v); });
}

bool all_finite(const std::vector<glm::dvec2>& points) {
    return std::all_of(points.begin(), points.end(), [](glm::dvec2 p) { return is_finite(p); });
}

bool is_positive_number(double x) { return std::isfinite(x) && x > 0.0; }

// The gradient coordinates end up as f32 in every vertex.
bool is_f32_finite(double x) { return std::isfinite(static_cast<float>(x)); }

// What the piece needs before any measurement: the walk cannot make sense of anything else.
bool is_drawable(const TrimmedPath2& piece, const std::vector<PathVertex2>& profile, double path_tolerance,
                 double width_tolerance) {
    return all_finite(piece.vertices) && all_finite(profile) &&
           (!piece.vertex_before_start || is_finite_vertex(*piece.vertex_before_start)) &&
           is_f32_finite(piece.gradient_start) && is_f32_finite(piece.gradient_end) &&
           is_positive_number(path_tolerance) && is_positive_number(width_tolerance);
}

double polyline_length(const std::vector<glm::dvec2>& points) {
    double length = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i) length += glm::length(points[i] - points[i - 1]);
    return length;
}

}  // namespace

double mix(glm::dvec2 range, double u) { return range.x * (1.0 - u) + range.y * u; }

// n = max(3, ceil(π / acos((r − e)/(r + e)))): the n-gon with vertices at r + e has its edge
// midpoints at r − e or beyond, so a ring of that many vertices stays within a band of width 2e.
// The ratio is clamped before it becomes a count: a zero or negative tolerance, or a radius far
// beyond it, would otherwise ask for an unbounded ring.
uint32_t circle_ring_size(double radius, double tolerance, uint32_t max_vertices) {
    max_vertices = std::max<uint32_t>(max_vertices, 3);
    radius = std::max(radius, 0.0);  // a disc of negative radius is its centre
    double ratio = (radius - tolerance) / (radius + tolerance);
    if (!(ratio >= -1.0)) ratio = -1.0;  // also a NaN ratio: the coarsest ring
    if (ratio > 1.0) ratio = 1.0;
    const double n = std::ceil(kPi / std::acos(ratio));
    if (!(n > 3.0)) return 3;
    if (n >= static_cast<double>(max_vertices)) return max_vertices;
    return static_cast<uint32_t>(n);
}

void triangulate_circle_sweep(glm::dvec2 p0, double r0, float t0, glm::dvec2 p1, double r1, float t1,
                              double tolerance, uint32_t& ring_begin, uint32_t& ring_end,
                              std::vector<CircleVertex>& vertices, std::vector<uint32_t>& indices,
                              uint32_t max_ring_vertices) {
    if (!is_finite(p1) || !std::isfinite(r1) || !std::isfinite(t1)) return;
    // A ring that is not (or no longer) in the list cannot be reused; start afresh.
    const bool have_ring = ring_end != 0 && ring_begin < ring_end && ring_end <= vertices.size();
    const std::size_t start = vertices.size();
    if (!have_ring) {
        if (!is_finite(p0) || !std::isfinite(r0) || !std::isfinite(t0)) return;
        const uint32_t n0 = emit_ring(p0, r0, t0, tolerance, max_ring_vertices, vertices);
        if (n0 == 0) return;
        ring_begin = static_cast<uint32_t>(start);
        ring_end = static_cast<uint32_t>(start + n0);
    }
    const auto m = static_cast<uint32_t>(vertices.size());
    const uint32_t n1 = emit_ring(p1, r1, t1, tolerance, max_ring_vertices, vertices);
    if (n1 == 0) return;  // the first ring, if new, stays as the ring to continue from
    const uint32_t n0 = ring_end - ring_begin;

    // Walk both rings once around in step, always advancing the ring whose next edge midpoint
    // comes first by angle: edge midpoints of ring 0 lie at (A + N1)/(2·N0·N1) turns and those
    // of ring 1 at (Bc + N0)/(2·N0·N1), so integer counters decide exactly. Each step advances
    // one ring by one vertex, hence N0 + N1 triangles.
    const uint64_t total = 2ull * n0 * n1;
    uint64_t a_steps = 0, b_steps = 0;
    uint32_t a = ring_begin, b = m;
    const std::size_t triangles = std::size_t{n0} + n1;
    for (std::size_t i = 0; i < triangles && (a_steps < total || b_steps < total); ++i) {
        if (a_steps + n1 < n0 + b_steps) {
            const uint32_t a_next = a + 1 == ring_end ? ring_begin : a + 1;
            indices.push_back(a);
            indices.push_back(b);
            indices.push_back(a_next);
            a = a_next;
            a_steps += 2ull * n1;
        } else {
            const uint32_t b_next = b + 1 == m + n1 ? m : b + 1;
            indices.push_back(a);
            indices.push_back(b);
            indices.push_back(b_next);
            b = b_next;
            b_steps += 2ull * n0;
        }
    }
    ring_begin = m;
    ring_end = m + n1;
}

void triangulate_circle_line_join(glm::dvec2 point, glm::dvec2 back, glm::dvec2 ahead, double radius, double slope,
                                  double t, LineJoin join, double join_limit, std::vector<CircleVertex>& vertices,
                                  std::vector<uint32_t>& indices) {
    // The circles themselves round the corner; a radius changing as fast as the arc length
    // (|h| ≥ 1) has no outer tangent edges.
    if (join == LineJoin::Round) return;
    if (!std::isfinite(slope) || !is_finite(back) || !is_finite(ahead) || !(std::abs(slope) < 1.0)) return;
    if (!is_finite(point) || !std::isfinite(radius) || !std::isfinite(t)) return;
    const double h = slope, r = radius;
    const double s = wedge(back, ahead) < 0.0 ? -1.0 : 1.0;
    const double u = std::sqrt(1.0 - h * h);

    // Outer edges: tangent lines to the growing or shrinking circles on the outside of the turn.
    glm::dvec2 in_contact = r * (h * back - u * s * perp(back));
    glm::dvec2 in_dir = -(h + 1.0) * (u * back + h * s * perp(back));
    glm::dvec2 out_contact = r * (-h * ahead + u * s * perp(ahead));
    glm::dvec2 out_dir = -(h + 1.0) * (u * ahead + h * s * perp(ahead));
    // When the radius changes fast, the outgoing (h > 0) or incoming (h < 0) side's tangent
    // swings past the other's and becomes the outer edge on both sides of the corner.
    if (h > 0.0) {
        const glm::dvec2 m1 = -(h + 1.0) * (u * ahead - h * s * perp(ahead));
        if (s * wedge(in_dir, m1) < 0.0) {
            in_dir = m1;
            in_contact = -r * (h * ahead + u * s * perp(ahead));
        }
    } else if (h < 0.0) {
        const glm::dvec2 w1 = -(h + 1.0) * (u * back - h * s * perp(back));
        if (s * wedge(out_dir, w1) > 0.0) {
            out_dir = w1;
            out_contact = r * (h * back + u * s * perp(back));
        }
    }

    // in_contact + α·in_dir = out_contact + β·out_dir.
    const glm::dvec2 delta = out_contact - in_contact;
    const double det = in_dir.y * out_dir.x - out_dir.y * in_dir.x;
    const double alpha = (out_dir.x * delta.y - out_dir.y * delta.x) / det;
    const double beta = (in_dir.x * delta.y - in_dir.y * delta.x) / det;
    const bool solvable = std::isfinite(-in_dir.y / det) && std::isfinite(in_dir.x / det) &&
                          std::isfinite(out_dir.x / det) && std::isfinite(-out_dir.y / det) &&
                          std::isfinite(alpha) && std::isfinite(beta);
    if (!solvable) return;
    const auto tf = static_cast<float>(t);

    if (join == LineJoin::Miter) {
        const glm::dvec2 tip = in_contact + alpha * in_dir;
        if (sqr(join_limit * r) >= glm::dot(tip, tip)) {
            const std::array<glm::dvec2, 3> corners =
                s > 0.0 ? std::array{point + out_contact, point + in_contact, point + tip}
                        : std::array{point + in_contact, point + out_contact, point + tip};
            emit(corners, tf, std::array<uint32_t, 3>{0, 1, 2}, vertices, indices);
            return;
        }
    } else if (join != LineJoin::Bevel) {
        return;
    }

    // Bevel, or a miter beyond its limit: cut the corner along the tangent to the circle at
    // the middle of the round join.
    const glm::dvec2 mid = r * (in_contact + out_contact) / glm::length(in_contact + out_contact);
    const double d_dot_mid = glm::dot(in_dir, mid);
    const glm::dvec2 to_edge = in_contact - mid;
    const double gamma = (in_dir.x * to_edge.y - in_dir.y * to_edge.x) / d_dot_mid;
    const bool cuttable = std::isfinite(-mid.x / d_dot_mid) && std::isfinite(-in_dir.y / d_dot_mid) &&
                          std::isfinite(-mid.y / d_dot_mid) && std::isfinite(in_dir.x / d_dot_mid) &&
                          std::isfinite(gamma);
    if (!cuttable) return;
    const glm::dvec2 c1 = point + mid + gamma * perp(mid);
    const glm::dvec2 c2 = point + mid - gamma * perp(mid);
    const std::array<glm::dvec2, 4> corners = {point + in_contact, s > 0.0 ? c1 : point + out_contact, c2,
                                               s > 0.0 ? point + out_contact : c1};
    emit(corners, tf, std::array<uint32_t, 6>{0, 1, 2, 2, 3, 0}, vertices, indices);
}

CircleCapInfo get_start_circle_cap_info(const std::vector<PathVertex2>& path, const std::vector<PathVertex2>& profile) {
    CircleCapInfo info{nan2(), nan2(), kNaN, kNaN};
    if (!path.empty()) info.point = path.front().point;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        const glm::dvec2 tangent = tangent_start(path[i], path[i + 1]);
        if (is_finite(tangent)) {
            info.direction = -tangent;
            break;
        }
    }
    if (!profile.empty()) info.radius = profile.front().point.y;
    for (std::size_t i = 0; i + 1 < profile.size(); ++i) {
        const glm::dvec2 tangent = tangent_start(profile[i], profile[i + 1]);
        const double rate = tangent.y / tangent.x;
        if (!std::isnan(rate)) {
            info.slope = -rate;  // the start cap looks backwards along the profile
            break;
        }
    }
    return info;
}

CircleCapInfo get_end_circle_cap_info(const std::vector<PathVertex2>& path, const std::vector<PathVertex2>& profile) {
    CircleCapInfo info{nan2(), nan2(), kNaN, kNaN};
    if (!path.empty()) info.point = path.back().point;
    for (std::size_t i = path.size(); i >= 2; --i) {
        const glm::dvec2 backward = back_direction(path[i - 2], path[i - 1]);
        if (is_finite(backward)) {
            info.direction = -backward;
            break;
        }
    }
    if (!profile.empty()) info.radius = profile.back().point.y;
    for (std::size_t i = profile.size(); i >= 2; --i) {
        const glm::dvec2 backward = back_direction(profile[i - 2], profile[i - 1]);
        const double rate = backward.y / backward.x;
        if (!std::isnan(rate)) {
            info.slope = rate;
            break;
        }
    }
    return info;
}

void triangulate_circle_projecting_cap(const CircleCapInfo& info, double t, double cap_limit,
                                       std::vector<CircleVertex>& vertices, std::vector<uint32_t>& indices) {
    const double h = info.slope, r = info.radius;
    const glm::dvec2 d = info.direction, p = info.point;
    if (!std::isfinite(h) || !is_finite(d) || !(std::abs(h) < 1.0)) return;
    // The far half-width r·(1 + h)/sqrt(1 − h²) may not exceed cap_limit·r. Written so that a
    // NaN limit draws nothing.
    if (!(h + 1.0 < (1.0 - h) * sqr(cap_limit))) return;
    if (!is_finite(p) || !std::isfinite(t) || !(r >= 0.0) || !std::isfinite(r)) return;
    const glm::dvec2 n = perp(d);
    const double q = std::sqrt(1.0 - h * h);
    const double k = r * (1.0 + h) / q;
    const std::array<glm::dvec2, 4> corners = {p + r * (q * n - h * d), p + r * d + k * n, p + r * d - k * n,
                                               p - r * (h * d + q * n)};
    emit(corners, static_cast<float>(t), std::array<uint32_t, 6>{0, 1, 2, 2, 3, 0}, vertices, indices);
}

unsigned triangulate_circle(const TrimmedPath2& piece, std::vector<PathVertex2> profile, const StrokeStyle& style,
                            const Tolerances& tolerances, std::vector<CircleVertex>& vertices,
                            std::vector<uint32_t>& indices) {
    const auto [cap, cap_limit, join, join_limit] = style;
    const double path_tolerance = tolerances.path, width_tolerance = tolerances.width;
    const std::vector<PathVertex2>& path = piece.vertices;
    if (path.size() < 2 || profile.size() < 2) return 0;
    if (!is_drawable(piece, profile, path_tolerance, width_tolerance)) return 0;

    std::vector<glm::dvec2> P;
    std::vector<std::size_t> segment_starts;
    const unsigned path_depth =
        flatten(path, tolerance_within_budget(path, path_tolerance, kMaxFlattenPoints), P, segment_starts);
    const double length = polyline_length(P);
    if (P.size() < 2 || !std::isfinite(length) || !all_finite(P)) return path_depth;

    // Profile x becomes arc length in pixels.
    for (PathVertex2& v : profile) {
        v.point.x *= length;
        v.in.x *= length;
        v.out.x *= length;
    }
    std::vector<glm::dvec2> W;
    std::vector<std::size_t> profile_starts;
    const double profile_tolerance = tolerance_within_budget(profile, width_tolerance * 0.5, kMaxFlattenPoints);
    const unsigned depth = std::max(path_depth, flatten(profile, profile_tolerance, W, profile_starts));
    if (W.size() < 2 || !all_finite(W)) return depth;
    for (glm::dvec2& w : W) w.y = std::max(w.y, 0.0);
    const std::size_t np = P.size(), nw = W.size();

    // Every walk step is one sweep, plus the closing one: each adds one ring to the first.
    // Shrink the rings so that the whole piece fits the vertex budget and 32-bit indices.
    const std::size_t rings = (np - 1) + (nw - 1) + 2;
    const std::size_t fixed = kJoinVertices * segment_starts.size() + 2 * kCapVertices;
    const std::size_t budget = std::min(kMaxPieceVertices, index_space_left(vertices));
    if (budget < fixed || (budget - fixed) / rings < 3) return depth;
    const auto max_ring = static_cast<uint32_t>(
        std::min<std::size_t>((budget - fixed) / rings, kMaxRingVertices));

    const glm::dvec2 gradient(piece.gradient_start, piece.gradient_end);
    // A zero-length piece (a dot) takes the start's gradient coordinate instead of 0/0.
    auto t_at = [&](double s) { return mix(gradient, length > 0.0 ? s / length : 0.0); };
    auto tf_at = [&](double s) { return static_cast<float>(t_at(s)); };
    auto slope_between = [&](const glm::dvec2& a, const glm::dvec2& b) { return (b.y - a.y) / (b.x - a.x); };

    // Start of the piece: a join at a closed path's seam, or a projecting cap.
    if (piece.vertex_before_start) {
        const PathVertex2& first = path[0];
        triangulate_circle_line_join(P[0], back_direction(*piece.vertex_before_start, first),
                                     tangent_start(first, path[1]), W[0].y, slope_between(W[0], W[1]),
                                     piece.gradient_start, join, join_limit, vertices, indices);
    } else if (cap == LineCap::Projecting) {
        triangulate_circle_projecting_cap(get_start_circle_cap_info(path, profile), piece.gradient_start, cap_limit,
                                          vertices, indices);
    }

    // Walk the path and the profile together by arc length, one sweep per event.
    const double sweep_tolerance = path_tolerance * 0.5;
    uint32_t ring_begin = 0, ring_end = 0;
    glm::dvec2 c = P[0];
    double cr = W[0].y, cs = 0.0, sp = 0.0, sn = glm::length(P[1] - P[0]);
    std::size_t j = 1, k = 1, q = 1;
    while (j < np || k < nw) {
        const glm::dvec2 wk = W[std::min(k, nw - 1)];
        if (j >= np || (k < nw && sn > wk.x)) {
            // A profile point strictly before the next path point.
            const double u = sp == sn ? 0.0 : (wk.x - sp) / (sn - sp);
            const glm::dvec2 point = (1.0 - u) * P[j - 1] + u * P[std::min(j, np - 1)];
            triangulate_circle_sweep(c, cr, tf_at(cs), point, wk.y, tf_at(wk.x), sweep_tolerance, ring_begin,
                                     ring_end, vertices, indices, max_ring);
            c = point;
            cr = wk.y;
            cs = wk.x;
            ++k;
            continue;
        }
        // A path point; ties go to the path.
        const glm::dvec2 wprev = W[std::min(k - 1, nw - 1)];
        const double w = wk.x == wprev.x ? 0.0 : (sn - wprev.x) / (wk.x - wprev.x);
        const double r = (1.0 - w) * wprev.y + w * wk.y;
        triangulate_circle_sweep(c, cr, tf_at(cs), P[j], r, tf_at(sn), sweep_tolerance, ring_begin, ring_end,
                                 vertices, indices, max_ring);
        if (q < segment_starts.size() && segment_starts[q] == j) {
            // P[j] is the piece's vertex q, a corner between two segments.
            const PathVertex2& v = path[q];
            triangulate_circle_line_join(v.point, back_direction(path[q - 1], v), tangent_start(v, path[q + 1]), r,
                                         slope_between(wprev, wk), t_at(sn), join, join_limit, vertices, indices);
            ++q;
        }
        c = P[j];
        cr = r;
        cs = sn;
        sp = sn;
        if (j + 1 < np) sn += glm::length(P[j + 1] - P[j]);
        ++j;
    }

    // End of the piece: the closing sweep to radius 0 fills the last disc.
    if (!piece.joined_at_end) {
        triangulate_circle_sweep(c, cr, tf_at(cs), P[np - 1], 0.0, tf_at(sn), sweep_tolerance, ring_begin, ring_end,
                                 vertices, indices, max_ring);
        if (cap == LineCap::Projecting) {
            triangulate_circle_projecting_cap(get_end_circle_cap_info(path, profile), piece.gradient_end, cap_limit,
                                              vertices, indices);
        }
    }
    return depth;
}

}  // namespace renderer
