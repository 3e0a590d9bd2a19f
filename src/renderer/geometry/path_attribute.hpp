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

// The point at parameter j/s of the segment whose power-basis coefficients are `c`. The one
// evaluation every sampler of a path uses, so that a sample measured twice is the same point.
template <typename Vec>
Vec sample_point(const std::array<Vec, 4>& c, std::size_t j, std::size_t samples_per_segment) {
    const double t = static_cast<double>(j) / static_cast<double>(samples_per_segment);
    return ((c[3] * t + c[2]) * t + c[1]) * t + c[0];
}

// Calls `callback` with the point at parameter j/s of every segment, j = 1 ... s,
// segment after segment. Nothing is called for a path with fewer than two vertices.
template <typename Vertex, typename Callback>
void sample_path(const std::vector<Vertex>& path, std::size_t samples_per_segment, Callback&& callback) {
    for (std::size_t k = 0; k + 1 < path.size(); ++k) {
        const auto c = segment_coefficients(path[k], path[k + 1]);
        for (std::size_t j = 1; j <= samples_per_segment; ++j) {
            callback(sample_point(c, j, samples_per_segment));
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

// Where an attribute table first reaches a value: the index of that sample, and the values
// at it and at the sample before it.
struct AttributeStep {
    std::size_t index = 0;
    double before = 0.0;  // at index - 1 (index > 0)
    double at = 0.0;      // at index (index < size)
};

// A table of attribute values held whole, one per sample.
class SampledAttributes {
public:
    explicit SampledAttributes(const std::vector<double>& values) : values_(values) {}
    std::size_t size() const { return values_.size(); }
    double front() const { return values_.front(); }
    double back() const { return values_.back(); }
    // The first sample whose value is greater than `a`, and the first not less than `a`.
    AttributeStep first_above(double a) const {
        return step(static_cast<std::size_t>(std::upper_bound(values_.begin(), values_.end(), a) - values_.begin()));
    }
    AttributeStep first_at_least(double a) const {
        return step(static_cast<std::size_t>(std::lower_bound(values_.begin(), values_.end(), a) - values_.begin()));
    }

private:
    AttributeStep step(std::size_t i) const {
        return {i, i > 0 ? values_[i - 1] : 0.0, i < values_.size() ? values_[i] : 0.0};
    }
    const std::vector<double>& values_;
};

// The part of the path between the attribute values a_start and a_end, the attribute given by
// a table (SampledAttributes, or ArcLengths of arc_lengths.hpp) of 1 + s * (vertex count - 1)
// non-decreasing values, the first at parameter 0; between samples the attribute is taken as
// linear in the curve parameter. Inputs that break these rules give an empty result rather
// than a read out of range.
template <typename Vertex, typename Table>
std::vector<Vertex> trim_path_by_table(const std::vector<Vertex>& path, const Table& attributes,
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
    const AttributeStep after_start = attributes.first_above(a_start);
    const AttributeStep end = attributes.first_at_least(a_end);
    const std::size_t ai_start = after_start.index - 1;
    const std::size_t ai_end = end.index;
    if (!(ai_start + 1 < size) || !(0 < ai_end && ai_end < size)) {
        return {};
    }
    const double s = static_cast<double>(samples_per_segment);
    const double f_start = (a_start - after_start.before) / (after_start.at - after_start.before);
    const double f_end = (a_end - end.before) / (end.at - end.before);
    const auto i_start = static_cast<int64_t>(ai_start / samples_per_segment);
    const double t_start = (static_cast<double>(ai_start % samples_per_segment) + f_start) / s;
    const auto i_end = static_cast<int64_t>((ai_end - 1) / samples_per_segment);
    const double t_end = (static_cast<double>((ai_end - 1) % samples_per_segment) + f_end) / s;
    return trim_path(path, i_start, t_start, i_end, t_end);
}

// trim_path_by_table with the attribute's values held whole.
template <typename Vertex>
std::vector<Vertex> trim_path_by_attribute(const std::vector<Vertex>& path, const std::vector<double>& attributes,
                                           std::size_t samples_per_segment, double a_start, double a_end) {
    return trim_path_by_table(path, SampledAttributes(attributes), samples_per_segment, a_start, a_end);
}

}  // namespace renderer
