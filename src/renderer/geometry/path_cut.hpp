// Cutting a Bezier path between two (segment, parameter) points by exact curve splits.
// Shared by the trimming of paths and by the cutting of the width profile per piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

namespace renderer {

// Linear interpolation that is exact at both ends (t = 1 gives b exactly) and never
// moves backwards as t grows, so the split points of neighbouring pieces agree bit for
// bit with the source path's own points.
constexpr double lerp(double a, double b, double t) {
    if ((a <= 0.0 && 0.0 <= b) || (b <= 0.0 && 0.0 <= a)) {
        return t * b + (1.0 - t) * a;
    }
    if (t == 1.0) {
        return b;
    }
    const double x = a + t * (b - a);
    return ((t > 1.0) == (b > a)) ? (b < x ? x : b) : (x < b ? x : b);
}

template <glm::length_t N>
glm::vec<N, double> lerp(const glm::vec<N, double>& a, const glm::vec<N, double>& b, double t) {
    glm::vec<N, double> r;
    for (glm::length_t c = 0; c < N; ++c) {
        r[c] = lerp(a[c], b[c], t);
    }
    return r;
}

// A (segment, parameter) point addresses the path when it lies on a segment, or names
// the path's very end as (num_segments, 0) or its very start as (-1, 1).
constexpr bool is_trim_point_valid(int64_t num_segments, int64_t i, double t) {
    return (0.0 <= t && t <= 1.0 && 0 <= i && i < num_segments) || (t == 0.0 && i == num_segments) ||
           (t == 1.0 && i == -1);
}

// The four control points of a cubic and its two halves at t (de Casteljau).
template <typename Vec>
struct BezierSplit {
    Vec q0, q1, q2, r0, r1, s;
};

template <typename Vec>
BezierSplit<Vec> split_bezier(const Vec& p0, const Vec& p1, const Vec& p2, const Vec& p3, double t) {
    BezierSplit<Vec> r;
    r.q0 = lerp(p0, p1, t);
    r.q1 = lerp(p1, p2, t);
    r.q2 = lerp(p2, p3, t);
    r.r0 = lerp(r.q0, r.q1, t);
    r.r1 = lerp(r.q1, r.q2, t);
    r.s = lerp(r.r0, r.r1, t);
    return r;
}

// The part of the path from (i_start, t_start) to (i_end, t_end). Empty when the path
// has fewer than two vertices, a point is invalid, or the range is empty or reversed.
// The first vertex keeps its own `in` handle and the last its own `out` handle.
template <typename Vertex>
std::vector<Vertex> trim_path(const std::vector<Vertex>& path, int64_t i_start, double t_start, int64_t i_end,
                              double t_end) {
    if (path.size() < 2) {
        return {};
    }
    const int64_t num_segments = static_cast<int64_t>(path.size()) - 1;
    if (!is_trim_point_valid(num_segments, i_start, t_start) || !is_trim_point_valid(num_segments, i_end, t_end)) {
        return {};
    }
    // Normalise so that the start lies at the beginning of a segment and the end at the
    // end of one; a range that then runs backwards or has no extent is empty.
    if (t_start == 1.0) {
        t_start = 0.0;
        ++i_start;
    }
    if (t_end == 0.0) {
        t_end = 1.0;
        --i_end;
    }
    if (i_end < i_start || (i_start == i_end && t_start >= t_end)) {
        return {};
    }

    std::vector<Vertex> out(path.begin() + i_start, path.begin() + i_end + 2);
    const bool split_start = t_start > 0.0;
    if (split_start) {
        Vertex& a = out[0];
        Vertex& b = out[1];
        const auto h = split_bezier(a.point, a.out, b.in, b.point, t_start);
        a.point = h.s;
        a.out = h.r1;
        b.in = h.q2;
    }
    if (t_end < 1.0) {
        // When the start split already shortened this very segment, t_end has to be
        // re-expressed in the remaining part's parameter.
        const double u = (split_start && i_start == i_end) ? (t_end - t_start) / (1.0 - t_start) : t_end;
        Vertex& a = out[out.size() - 2];
        Vertex& b = out.back();
        const auto h = split_bezier(a.point, a.out, b.in, b.point, u);
        a.out = h.q0;
        b.in = h.r0;
        b.point = h.s;
    }
    return out;
}

}  // namespace renderer
