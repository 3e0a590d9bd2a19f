/*
 * Computes a conservative rectangle in output pixels around the strokes of a frame's pieces. Every
 * entry point feeds one BoundsAccumulator, which keeps a running min and max, so calls may come in
 * any order and only to_rect reads the result. 2D pieces add their segment boxes, grown by the
 * path's half-width and by any join or cap growth the pen style calls for. 3D pieces are cut into
 * sub-curves whose grown boxes are projected edge by edge.
 */
#include "stroke_bounds.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "cubic_curve_3d.hpp"
#include "curve.hpp"

namespace renderer {

namespace {

// Sub-curves per 3D segment: a box per tenth follows the curve much closer than one box.
constexpr int kSubCurvesPerSegment = 10;

// The twelve edges of a box whose corner k has x from bit 0, y from bit 1, z from bit 2.
constexpr std::array<std::array<int, 2>, 12> kBoxEdges = {{
    {0, 1}, {2, 3}, {4, 5}, {6, 7},  // along x
    {0, 2}, {1, 3}, {4, 6}, {5, 7},  // along y
    {0, 4}, {1, 5}, {2, 6}, {3, 7},  // along z
}};

// Adds the projection of the edge a-b, cut at z' = 0 where it passes behind the camera.
void add_clipped_edge(BoundsAccumulator& bounds, glm::dvec4 a, glm::dvec4 b) {
    // An edge wholly behind the camera adds nothing.
    if (a.z < 0.0 && b.z < 0.0) {
        return;
    }
    // a.z/(a.z-b.z) is the fraction of the way from a to b where z' reaches 0. For a.z = -1 and
    // b.z = 3 it is 0.25, and the new a.z is -1 + 4*0.25 = 0.
    if (a.z < 0.0) {
        a = a + (b - a) * (a.z / (a.z - b.z));
    } else if (b.z < 0.0) {
        b = b + (a - b) * (b.z / (b.z - a.z));
    }
    // The perspective divide; x' and y' of a clipped end are taken at z' = 0.
    bounds.add_point(glm::dvec2(a.x / a.w, a.y / a.w));
    bounds.add_point(glm::dvec2(b.x / b.w, b.y / b.w));
}

// Corner k takes hi on each axis whose bit is set, so k = 5 is (hi.x, lo.y, hi.z). All twelve
// edges are added, not just the corners, so that clipping can place points where edges cross z' =
// 0.
void add_box_3d(BoundsAccumulator& bounds, const glm::dvec3& lo, const glm::dvec3& hi, const glm::dmat4& m) {
    std::array<glm::dvec4, 8> corners;
    for (int k = 0; k < 8; ++k) {
        const glm::dvec3 c((k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z);
        corners[static_cast<std::size_t>(k)] = m * glm::dvec4(c, 1.0);
    }
    for (const auto& e : kBoxEdges) {
        add_clipped_edge(bounds, corners[static_cast<std::size_t>(e[0])], corners[static_cast<std::size_t>(e[1])]);
    }
}

// The box of a 2D piece's segments.
std::pair<glm::dvec2, glm::dvec2> piece_box(const TrimmedPath2& piece) {
    // The bounds start inside out, so a piece with fewer than two vertices returns an inside-out
    // box, which add_box rejects.
    glm::dvec2 lo(HUGE_VAL), hi(-HUGE_VAL);
    for (std::size_t s = 0; s + 1 < piece.vertices.size(); ++s) {
        const auto [a, b] = calculate_cubic_bezier_aabb(piece.vertices[s], piece.vertices[s + 1]);
        lo = glm::min(lo, a);
        hi = glm::max(hi, b);
    }
    return {lo, hi};
}

}  // namespace

// 0 for 0 times an infinite height.
double largest_half_width(const std::vector<PathConfig>& configs, uint64_t path_index, double max_width_factor) {
    if (path_index >= configs.size()) {
        return 0.0;
    }
    // The widest stroke is the configured width times the profile's largest factor, halved to
    // reach one side of the path.
    const double k = configs[path_index].width * max_width_factor * 0.5;
    return std::isnan(k) ? 0.0 : k;
}

void BoundsAccumulator::add_point(const glm::dvec2& p) {
    if (p.x < min_.x) min_.x = p.x;
    if (p.y < min_.y) min_.y = p.y;
    if (p.x > max_.x) max_.x = p.x;
    if (p.y > max_.y) max_.y = p.y;
}

void BoundsAccumulator::add_box(const glm::dvec2& lo, const glm::dvec2& hi, double grow) {
    const glm::dvec2 a = lo - grow;
    const glm::dvec2 b = hi + grow;
    // Written as a negated test so that NaN coordinates, which fail every comparison, are rejected
    // too.
    if (!(a.x <= b.x && a.y <= b.y)) {
        return;
    }
    add_point(a);
    add_point(b);
}

bool BoundsAccumulator::empty() const { return max_.x + 1.0 < min_.x - 1.0 || max_.y + 1.0 < min_.y - 1.0; }

int32_t saturate_to_int32(double x) {
    if (std::isnan(x)) {
        return 0;
    }
    constexpr double lo = std::numeric_limits<int32_t>::min();
    constexpr double hi = std::numeric_limits<int32_t>::max();
    // Clamped in double first, since casting an out-of-range double to int32 is undefined; the
    // cast then truncates towards zero.
    return static_cast<int32_t>(x < lo ? lo : (x > hi ? hi : x));
}

IntRect BoundsAccumulator::to_rect() const {
    // For example, min_.x = 3.2 gives floor(2.2) = 2, and max_.x = 7.1 gives ceil(8.1) = 9.
    return {saturate_to_int32(std::floor(min_.x - 1.0)), saturate_to_int32(std::floor(min_.y - 1.0)),
            saturate_to_int32(std::ceil(max_.x + 1.0)), saturate_to_int32(std::ceil(max_.y + 1.0))};
}

// Only the listed combinations set a growth; the others leave it empty, so the half-width alone
// bounds them. For example, a projecting cap with cap_limit 1 reaches k*sqrt(2).
PenGrowth pen_growth(PenShape pen, LineCap cap, double cap_limit, LineJoin join, double join_limit, double k) {
    PenGrowth g;
    if (pen == PenShape::Round) {
        if (join == LineJoin::Bevel) g.join = k * std::sqrt(2.0);
        if (join == LineJoin::Miter) g.join = k * join_limit;
        if (cap == LineCap::Projecting) g.cap = k * std::hypot(cap_limit, 1.0);
    } else if (pen == PenShape::Flat) {
        if (join == LineJoin::Round) g.join = 2.0 * k * join_limit;
        if (join == LineJoin::Miter) g.join = k * join_limit;
        if (cap == LineCap::Round) g.cap = 2.0 * k * cap_limit;
        if (cap == LineCap::Projecting) g.cap = k * std::hypot(cap_limit, 1.0);
    }
    return g;
}

void add_pieces_2d(BoundsAccumulator& bounds, const std::vector<TrimmedPath2>& pieces,
                   const std::vector<PathConfig>& configs, const BoundsStyle& style) {
    for (const TrimmedPath2& piece : pieces) {
        if (piece.vertices.size() < 2) {
            continue;
        }
        const auto [lo, hi] = piece_box(piece);
        const double k = largest_half_width(configs, piece.path_index, style.max_width_factor);
        bounds.add_box(lo, hi, k);
        const PenGrowth g = pen_growth(style.pen, style.cap, style.cap_limit, style.join, style.join_limit, k);
        // Joins may fall at any vertex, so their growth is applied to the whole piece's box.
        if (g.join) {
            bounds.add_box(lo, hi, *g.join);
        }
        if (g.cap) {
            // Caps only occur at free ends: a start with no vertex before it, or an end not joined
            // to a following piece.
            if (!piece.vertex_before_start) {
                const glm::dvec2 p = piece.vertices.front().point;
                bounds.add_box(p, p, *g.cap);
            }
            if (!piece.joined_at_end) {
                const glm::dvec2 p = piece.vertices.back().point;
                bounds.add_box(p, p, *g.cap);
            }
        }
    }
}

double stroke_reach_2d(const std::vector<PathConfig>& configs, uint64_t path_index, const BoundsStyle& style) {
    const double k = largest_half_width(configs, path_index, style.max_width_factor);
    const PenGrowth g = pen_growth(style.pen, style.cap, style.cap_limit, style.join, style.join_limit, k);
    // An empty growth counts as 0, so the reach is never less than k.
    return std::max({k, g.join.value_or(0.0), g.cap.value_or(0.0)});
}

void add_unseen_2d(BoundsAccumulator& bounds, const std::vector<TrimmedPath2>& parts,
                   const std::vector<PathConfig>& configs, const BoundsStyle& style) {
    for (const TrimmedPath2& part : parts) {
        if (part.vertices.size() < 2) {
            continue;
        }
        const auto [lo, hi] = piece_box(part);
        bounds.add_box(lo, hi, stroke_reach_2d(configs, part.path_index, style));
    }
}

void add_pieces_3d(BoundsAccumulator& bounds, const std::vector<TrimmedPath3>& pieces,
                   const std::vector<PathConfig>& configs, double max_width_factor, const glm::dmat4& path_to_screen) {
    for (const TrimmedPath3& piece : pieces) {
        if (piece.vertices.size() < 2) {
            continue;
        }
        const double k = largest_half_width(configs, piece.path_index, max_width_factor);
        for (std::size_t s = 0; s + 1 < piece.vertices.size(); ++s) {
            const CubicCurve3D curve = CubicCurve3D::from_bezier(piece.vertices[s], piece.vertices[s + 1]);
            for (int j = 0; j < kSubCurvesPerSegment; ++j) {
                // The later part from j/10, cut at (j+1)/10 of its own parameter: overlapping
                // sub-curves that together cover the segment.
                const double t = static_cast<double>(j) / kSubCurvesPerSegment;
                const double u = static_cast<double>(j + 1) / kSubCurvesPerSegment;
                // Splitting the tail [t, 1] at u of its own parameter gives [t, t + u(1 - t)]. For
                // j = 1 that is [0.1, 0.28], and for j = 9 it is [0.9, 1].
                const CubicCurve3D sub = curve.split(t).second.split(u).first;
                const auto [lo, hi] = sub.bounds();
                // The box is grown by k on every axis in path space before it is projected.
                add_box_3d(bounds, lo - k, hi + k, path_to_screen);
            }
        }
    }
}

}  // namespace renderer
