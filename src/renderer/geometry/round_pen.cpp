#include "round_pen.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <utility>

#include "curve.hpp"
#include "flatten_budget.hpp"
#include "piece_walk.hpp"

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
// r / cos²(π/2n). Its edge midpoints then lie at that radius times cos(π/n), and the two sit
// r·tan²(π/2n) outside and inside the circle: the polygon straddles the circle symmetrically.
// circle_ring_size picks n so that cos(π/n) ≥ (r − e)/(r + e), which makes that distance at
// most e, so the polygon stays within the band r ± e the tolerance allows.
// Returns the vertex count, or 0 (and appends nothing) when a position is not finite in f32.
uint32_t emit_ring(glm::dvec2 p, double r, float t, double tolerance, uint32_t max_vertices,
                   std::vector<CircleVertex>& vertices) {
    const uint32_t n = circle_ring_size(r, tolerance, max_vertices);
    if (index_space_left(vertices) < n) return 0;
    r = std::max(r, 0.0);
    const auto vertex_radius = static_cast<float>(ring_vertex_radius(r, n));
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

// Appends the triangle (a, b, c) unless the window certainly culls it.
void push_triangle(uint32_t a, uint32_t b, uint32_t c, const std::vector<CircleVertex>& vertices,
                   const CullWindow* cull, std::vector<uint32_t>& indices) {
    if (cull && certainly_culled(*cull, vertices[a].position, vertices[b].position, vertices[c].position)) return;
    indices.push_back(a);
    indices.push_back(b);
    indices.push_back(c);
}

}  // namespace

LeastPieceGeometry least_circle_geometry(const TrimmedPath2& piece, const std::vector<PathVertex2>& profile,
                                         bool culled) {
    // The tolerances are the frame's to check: any positive number passes here.
    if (!is_drawable(piece, profile) || !within_least_counted_magnitude(piece, profile)) return {};
    return least_circle_geometry(piece.vertices, culled);
}

LeastPieceGeometry least_circle_geometry(const std::vector<PathVertex2>& vertices, bool culled) {
    if (vertices.size() < 2 || !all_finite(vertices) || largest_coordinate(vertices) > kLeastCountedMagnitude) {
        return {};
    }
    // The flattened path and profile have two points at least, every ring 3 vertices at least.
    const uint64_t points = least_flatten_points(vertices);
    if (points < 2) return {};
    const uint64_t rings = points + 2;
    LeastPieceGeometry least;
    least.vertices = 3 * rings;
    // N0 + N1 triangles stitch each ring to the next.
    if (!culled) least.indices = 3 * 6 * (rings - 1);
    return least;
}

std::optional<CullWindow> frame_cull_window(int32_t origin_x, int32_t origin_y, int32_t width, int32_t height) {
    // Jitter moves a corner by less than half a pixel; one pixel inside the frame's edges no
    // jittered corner leaves the clip volume, so no triangle there is clipped into pieces
    // whose windings the clipper would compute anew.
    constexpr double kInset = 1.0;
    // The rasteriser snaps to 1/256 pixel (rounding to nearest would stay within half of it);
    // f32 arithmetic between the vertex and the snap (jitter, the clip transform, the
    // viewport) errs by a few units in the last place of coordinates no larger than the
    // frame's origin and size, allowed for here at many times over.
    const double extent = std::abs(static_cast<double>(origin_x)) + std::abs(static_cast<double>(origin_y)) +
                          static_cast<double>(width) + static_cast<double>(height);
    CullWindow window;
    window.slack = 1.0 / 256.0 + std::ldexp(extent, -19);
    window.min = glm::dvec2(origin_x, origin_y) + kInset;
    window.max = glm::dvec2(origin_x, origin_y) + glm::dvec2(width, height) - kInset;
    if (!(window.min.x < window.max.x && window.min.y < window.max.y) || !(window.slack < 0.25)) return std::nullopt;
    return window;
}

bool certainly_culled(const CullWindow& window, glm::vec2 a, glm::vec2 b, glm::vec2 c) {
    auto inside = [&](glm::vec2 p) {
        return p.x >= window.min.x && p.x <= window.max.x && p.y >= window.min.y && p.y <= window.max.y;
    };
    if (!inside(a) || !inside(b) || !inside(c)) return false;
    const glm::dvec2 u = glm::dvec2(b) - glm::dvec2(a), v = glm::dvec2(c) - glm::dvec2(a);
    // Moving every corner by up to `slack` per coordinate moves each edge by up to 2·slack per
    // coordinate, and u × v by at most 2·slack·(|u|₁ + |v|₁) + 2·(2·slack)².
    const double d = 2.0 * window.slack;
    const double margin = d * (std::abs(u.x) + std::abs(u.y) + std::abs(v.x) + std::abs(v.y)) + 2.0 * d * d;
    return u.x * v.y - u.y * v.x > margin;
}

double mix(glm::dvec2 range, double u) { return range.x * (1.0 - u) + range.y * u; }

uint32_t circle_ring_size(double radius, double tolerance, uint32_t max_vertices) {
    return ring_size(radius, tolerance, max_vertices);
}

void triangulate_circle_sweep(glm::dvec2 p0, double r0, float t0, glm::dvec2 p1, double r1, float t1,
                              double tolerance, uint32_t& ring_begin, uint32_t& ring_end,
                              std::vector<CircleVertex>& vertices, std::vector<uint32_t>& indices,
                              uint32_t max_ring_vertices, const CullWindow* cull) {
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
            push_triangle(a, b, a_next, vertices, cull, indices);
            a = a_next;
            a_steps += 2ull * n1;
        } else {
            const uint32_t b_next = b + 1 == m + n1 ? m : b + 1;
            push_triangle(a, b, b_next, vertices, cull, indices);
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

namespace {

// What drawing a piece came to: the larger flattening depth and, for a piece of a frame left
// out, the vertices it needs at least.
struct DrawnPiece {
    unsigned depth = 0;
    uint64_t left_out_vertices = 0;
};

// A piece of a frame left out for needing `needed` vertices before it took any: counted when it
// is the one to find the frame over, not when the frame was over already.
DrawnPiece left_out(VertexAllowance* allowance, unsigned depth, uint64_t needed) {
    return {depth, !allowance || allowance->found_over() ? needed : 0};
}

// Vertices of the rings the walk below makes at the sweep tolerance: the first circle's, one
// for every sample, and the radius-0 ring of the closing sweep.
uint64_t ring_vertices(const std::vector<glm::dvec2>& P, const std::vector<std::size_t>& segment_starts,
                       const std::vector<glm::dvec2>& W, double tolerance) {
    uint64_t count = circle_ring_size(W[0].y, tolerance) + circle_ring_size(0.0, tolerance);
    walk_piece(
        P, segment_starts, W, [&](glm::dvec2, double radius, double) { count += circle_ring_size(radius, tolerance); },
        [](glm::dvec2, const WalkVertex&) {});
    return count;
}

// One piece, bounded either by caps of its own or, given `allowance`, by what is left of its
// frame's vertex budget alone (see triangulate_circle_in_frame).
DrawnPiece draw_piece(const TrimmedPath2& piece, std::vector<PathVertex2> profile, const StrokeStyle& style,
                      const Tolerances& tolerances, VertexAllowance* allowance, std::vector<CircleVertex>& vertices,
                      std::vector<uint32_t>& indices, const CullWindow* cull) {
    // Plain copies, not bindings: the lambdas below capture them.
    const LineCap cap = style.cap;
    const double cap_limit = style.cap_limit;
    const LineJoin join = style.join;
    const double join_limit = style.join_limit;
    const double path_tolerance = tolerances.path, width_tolerance = tolerances.width;
    const std::vector<PathVertex2>& path = piece.vertices;
    if (!is_drawable(piece, profile) || !is_positive_number(path_tolerance) || !is_positive_number(width_tolerance)) {
        return {};
    }
    if (allowance && allowance->closed()) return {};
    const bool in_frame = allowance != nullptr;

    // The vertices the piece may add, never past what 32-bit indices reach.
    const uint64_t budget =
        std::min<uint64_t>(in_frame ? allowance->left() : kMaxPieceVertices, index_space_left(vertices));
    // In a frame, every point of the flattened path and profile starts a ring of at least 3
    // vertices (the first of each is matched by the closing ring): a piece with more points
    // than a third of the whole budget is left out before the rest of it is flattened. The
    // whole budget, not what is left of it, so that the count does not depend on what the
    // pieces on other threads have taken.
    const std::size_t max_points = in_frame ? static_cast<std::size_t>(allowance->budget() / 3)
                                            : std::numeric_limits<std::size_t>::max();

    std::vector<glm::dvec2> P;
    std::vector<std::size_t> segment_starts;
    const double chord_tolerance =
        in_frame ? path_tolerance : tolerance_within_budget(path, path_tolerance, kMaxFlattenPoints);
    const unsigned path_depth = flatten(path, chord_tolerance, P, segment_starts, max_points);
    if (P.size() > max_points) return left_out(allowance, path_depth, 3 * static_cast<uint64_t>(P.size()));
    const double length = polyline_length(P);
    if (P.size() < 2 || !std::isfinite(length) || !all_finite(P)) return {path_depth};

    // Profile x becomes arc length in pixels.
    scale_profile_to_length(profile, length);
    std::vector<glm::dvec2> W;
    std::vector<std::size_t> profile_starts;
    const double profile_tolerance = in_frame ? width_tolerance * 0.5
                                                  : tolerance_within_budget(profile, width_tolerance * 0.5,
                                                                            kMaxFlattenPoints);
    const unsigned depth =
        std::max(path_depth, flatten(profile, profile_tolerance, W, profile_starts, max_points - P.size()));
    if (P.size() + W.size() > max_points) {
        return left_out(allowance, depth, 3 * static_cast<uint64_t>(P.size() + W.size()));
    }
    if (W.size() < 2 || !all_finite(W)) return {depth};
    for (glm::dvec2& w : W) w.y = std::max(w.y, 0.0);
    const std::size_t np = P.size(), nw = W.size();
    const double sweep_tolerance = path_tolerance * 0.5;

    uint32_t max_ring = kMaxRingVertices;
    uint64_t taken = 0;
    if (in_frame) {
        // Rings of the tolerance's size, counted and taken before any is made.
        const uint64_t needed = ring_vertices(P, segment_starts, W, sweep_tolerance);
        if (needed > budget || !allowance->take(needed)) return left_out(allowance, depth, needed);
        taken = needed;
    } else {
        // Every walk step is one sweep, plus the closing one: each adds one ring to the first.
        // Shrink the rings so that the whole piece fits its own vertex budget.
        const std::size_t rings = (np - 1) + (nw - 1) + 2;
        const std::size_t fixed = kJoinVertices * segment_starts.size() + 2 * kCapVertices;
        if (budget < fixed || (budget - fixed) / rings < 3) return {depth};
        max_ring = static_cast<uint32_t>(std::min<uint64_t>((budget - fixed) / rings, kMaxRingVertices));
    }
    const std::size_t first_vertex = vertices.size(), first_index = indices.size();

    const glm::dvec2 gradient(piece.gradient_start, piece.gradient_end);
    // A zero-length piece (a dot) takes the start's gradient coordinate instead of 0/0.
    auto t_at = [&](double s) { return mix(gradient, length > 0.0 ? s / length : 0.0); };
    auto tf_at = [&](double s) { return static_cast<float>(t_at(s)); };
    auto slope_between = [&](const glm::dvec2& a, const glm::dvec2& b) { return (b.y - a.y) / (b.x - a.x); };

    // Start of the piece: a join at a closed path's seam, or a projecting cap. The seam's way
    // out is the first segment with a tangent (a path may start with zero-length segments).
    if (piece.vertex_before_start) {
        const std::optional<std::size_t> out = first_segment_with_tangent(path, 0);
        if (out) {
            triangulate_circle_line_join(P[0], back_direction(*piece.vertex_before_start, path[0]),
                                         tangent_start(path[*out], path[*out + 1]), W[0].y, slope_between(W[0], W[1]),
                                         piece.gradient_start, join, join_limit, vertices, indices);
        }
    } else if (cap == LineCap::Projecting) {
        triangulate_circle_projecting_cap(get_start_circle_cap_info(path, profile), piece.gradient_start, cap_limit,
                                          vertices, indices);
    }

    // Walk the path and the profile together by arc length, one sweep per sample, a join at
    // every corner.
    uint32_t ring_begin = 0, ring_end = 0;
    glm::dvec2 c = P[0];
    double cr = W[0].y, cs = 0.0;
    walk_piece(
        P, segment_starts, W,
        [&](glm::dvec2 point, double radius, double s) {
            triangulate_circle_sweep(c, cr, tf_at(cs), point, radius, tf_at(s), sweep_tolerance, ring_begin, ring_end,
                                     vertices, indices, max_ring, cull);
            c = point;
            cr = radius;
            cs = s;
        },
        [&](glm::dvec2, const WalkVertex& at) {
            for (std::size_t q = at.first_segment; q <= at.last_segment; ++q) {
                const std::optional<Corner> corner = corner_at(path, q);
                if (!corner) continue;
                const PathVertex2& v = path[q];
                triangulate_circle_line_join(v.point, back_direction(path[corner->incoming], path[corner->incoming + 1]),
                                             tangent_start(v, path[q + 1]), at.radius, at.slope, t_at(at.distance),
                                             join, join_limit, vertices, indices);
            }
        });

    // End of the piece: the closing sweep to radius 0 fills the last disc. Every sweep leaves
    // out its second disc, so a point inside all the discs of a piece (the middle of a closed
    // path smaller than the stroke's radius) is drawn only by this sweep: a piece joined at its
    // end needs it as much as an open one.
    triangulate_circle_sweep(c, cr, tf_at(cs), P[np - 1], 0.0, tf_at(cs), sweep_tolerance, ring_begin, ring_end,
                             vertices, indices, max_ring, cull);
    if (!piece.joined_at_end) {
        if (cap == LineCap::Projecting) {
            triangulate_circle_projecting_cap(get_end_circle_cap_info(path, profile), piece.gradient_end, cap_limit,
                                              vertices, indices);
        }
    }
    // Its joins and caps can still take a piece of a frame past the budget its rings fit.
    const uint64_t added = vertices.size() - first_vertex;
    if (in_frame && (added > budget || (added > taken && !allowance->take(added - taken)))) {
        vertices.resize(first_vertex);
        indices.resize(first_index);
        // What it took stays taken and counted: the frame is over, whoever found it so.
        allowance->found_over();
        return {depth, added};
    }
    return {depth};
}

}  // namespace

unsigned triangulate_circle(const TrimmedPath2& piece, std::vector<PathVertex2> profile, const StrokeStyle& style,
                            const Tolerances& tolerances, std::vector<CircleVertex>& vertices,
                            std::vector<uint32_t>& indices, const CullWindow* cull) {
    return draw_piece(piece, std::move(profile), style, tolerances, nullptr, vertices, indices, cull).depth;
}

uint64_t triangulate_circle_in_frame(const TrimmedPath2& piece, std::vector<PathVertex2> profile,
                                     const StrokeStyle& style, const Tolerances& tolerances,
                                     VertexAllowance& allowance, std::vector<CircleVertex>& vertices,
                                     std::vector<uint32_t>& indices, const CullWindow* cull) {
    return draw_piece(piece, std::move(profile), style, tolerances, &allowance, vertices, indices, cull)
        .left_out_vertices;
}

}  // namespace renderer
