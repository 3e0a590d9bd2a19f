// Sampling a Bezier path, its arc-length table, and cutting the path between two values
// of a per-sample attribute (arc length for trims and dashes, x for the width profile).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "path_cut.hpp"
#include "records.hpp"

namespace renderer {

// Power-basis coefficients c0..c3 of the segment a->b (control points a.point, a.out,
// b.in, b.point), taken from the curve kernel of the matching dimension.
std::array<glm::dvec2, 4> segment_coefficients(const PathVertex2& a, const PathVertex2& b);
std::array<glm::dvec3, 4> segment_coefficients(const PathVertex3& a, const PathVertex3& b);

// Calls `callback` with the point at parameter j/s of every segment, j = 1 ... s,
// segment after segment. Nothing is called for a path with fewer than two vertices.
template <typename Vertex, typename Callback>
void sample_path(const std::vector<Vertex>& path, std::size_t samples_per_segment, Callback&& callback) {
    for (std::size_t k = 0; k + 1 < path.size(); ++k) {
        const auto c = segment_coefficients(path[k], path[k + 1]);
        for (std::size_t j = 1; j <= samples_per_segment; ++j) {
            const double t = static_cast<double>(j) / static_cast<double>(samples_per_segment);
            callback(((c[3] * t + c[2]) * t + c[1]) * t + c[0]);
        }
    }
}

// Straight distance between two sample points. Squaring overflows for coordinates past
// about 1e154, so such steps are measured on scaled-down differences instead.
template <typename Vec>
double sample_distance(const Vec& a, const Vec& b) {
    const double d = glm::distance(a, b);
    if (d < HUGE_VAL || d != d) {
        return d;
    }
    const Vec diff = b - a;
    double scale = 0.0;
    for (glm::length_t c = 0; c < diff.length(); ++c) {
        scale = std::max(scale, std::abs(diff[c]));
    }
    return scale * glm::length(diff / scale);
}

// Arc length at every sample point: [0], then one running sum of straight sample-to-
// sample distances per sample (1 + s * (vertex count - 1) entries for two or more
// vertices, [0] otherwise). Reuses `table`'s storage.
template <typename Vertex>
void build_length_table(const std::vector<Vertex>& path, std::size_t samples_per_segment, std::vector<double>& table) {
    table.assign(1, 0.0);
    if (path.size() < 2) {
        return;
    }
    table.reserve(1 + samples_per_segment * (path.size() - 1));
    auto previous = path[0].point;
    sample_path(path, samples_per_segment, [&](const auto& p) {
        table.push_back(table.back() + sample_distance(previous, p));
        previous = p;
    });
}

// The part of the path between the attribute values a_start and a_end. `attributes`
// holds one non-decreasing value per sample point (1 + s * (vertex count - 1) values, the
// first at parameter 0); between samples the attribute is taken as linear in the curve
// parameter. Inputs that break these rules give an empty result rather than a read out
// of range.
template <typename Vertex>
std::vector<Vertex> trim_path_by_attribute(const std::vector<Vertex>& path, const std::vector<double>& attributes,
                                           std::size_t samples_per_segment, double a_start, double a_end) {
    if (path.size() < 2 || samples_per_segment == 0 ||
        attributes.size() != 1 + samples_per_segment * (path.size() - 1)) {
        return {};
    }
    if (!(attributes.front() <= a_start && a_start <= a_end && a_end <= attributes.back())) {
        return {};
    }
    const std::size_t size = attributes.size();
    // The last sample whose value is <= a_start, and the first whose value is >= a_end.
    const std::size_t ai_start =
        static_cast<std::size_t>(std::upper_bound(attributes.begin(), attributes.end(), a_start) - attributes.begin()) -
        1;
    const std::size_t ai_end =
        static_cast<std::size_t>(std::lower_bound(attributes.begin(), attributes.end(), a_end) - attributes.begin());
    if (!(ai_start + 1 < size) || !(0 < ai_end && ai_end < size)) {
        return {};
    }
    const double s = static_cast<double>(samples_per_segment);
    const double f_start = (a_start - attributes[ai_start]) / (attributes[ai_start + 1] - attributes[ai_start]);
    const double f_end = (a_end - attributes[ai_end - 1]) / (attributes[ai_end] - attributes[ai_end - 1]);
    const auto i_start = static_cast<int64_t>(ai_start / samples_per_segment);
    const double t_start = (static_cast<double>(ai_start % samples_per_segment) + f_start) / s;
    const auto i_end = static_cast<int64_t>((ai_end - 1) / samples_per_segment);
    const double t_end = (static_cast<double>((ai_end - 1) % samples_per_segment) + f_end) / s;
    return trim_path(path, i_start, t_start, i_end, t_end);
}

}  // namespace renderer
