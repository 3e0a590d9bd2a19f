// A path's arc-length table kept small: the length at every vertex, with the samples between
// two vertices measured again when they are asked for. The whole table holds a hundred
// doubles per segment; a frame of millions of vertices would spend gigabytes on it, where
// this holds one double per vertex.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "path_attribute.hpp"

namespace renderer {

// The values are those of build_length_table, bit for bit: the samples within a segment are
// summed again from the segment's start in the same order. Queries name the path the table
// was built for.
class ArcLengths {
public:
    ArcLengths() = default;

    template <typename Vertex>
    ArcLengths(const std::vector<Vertex>& path, std::size_t samples_per_segment) : samples_(samples_per_segment) {
        starts_.assign(1, 0.0);
        if (path.size() < 2 || samples_ == 0) {
            return;
        }
        starts_.reserve(path.size());
        double length = 0.0;
        auto previous = path[0].point;
        for (std::size_t k = 0; k + 1 < path.size(); ++k) {
            const auto c = segment_coefficients(path[k], path[k + 1]);
            for (std::size_t j = 1; j <= samples_; ++j) {
                const auto p = sample_point(c, j, samples_);
                length += sample_distance(previous, p);
                previous = p;
            }
            starts_.push_back(length);
        }
    }

    std::size_t samples_per_segment() const { return samples_; }
    // Entries of the whole table: 1 + s · (vertex count − 1), or 1.
    std::size_t size() const { return 1 + samples_ * (starts_.size() - 1); }
    double front() const { return starts_.front(); }
    // The path's length.
    double back() const { return starts_.back(); }

    // The table's entry k · s + j for j = 0 … s into `out` (s + 1 values), segment k < vertex
    // count − 1 of `path`.
    template <typename Vertex>
    void segment_values(const std::vector<Vertex>& path, std::size_t k, std::vector<double>& out) const {
        out.resize(samples_ + 1);
        walk_segment(path, k, samples_, [&](std::size_t j, double value) {
            out[j] = value;
            return true;
        });
    }

    // The first entry greater than `a`, or not less than it, as std::upper_bound and
    // std::lower_bound would find it in the whole table.
    template <typename Vertex>
    AttributeStep first_above(const std::vector<Vertex>& path, double a) const {
        const auto k = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), a) - starts_.begin());
        return find_in_segment(path, k, [a](double v) { return v > a; });
    }
    template <typename Vertex>
    AttributeStep first_at_least(const std::vector<Vertex>& path, double a) const {
        const auto k = static_cast<std::size_t>(std::lower_bound(starts_.begin(), starts_.end(), a) - starts_.begin());
        return find_in_segment(path, k, [a](double v) { return v >= a; });
    }

private:
    // Calls visit(j, entry k·s + j) for j = 0 … last while it returns true.
    template <typename Vertex, typename Visit>
    void walk_segment(const std::vector<Vertex>& path, std::size_t k, std::size_t last, Visit&& visit) const {
        double value = starts_[k];
        if (!visit(0, value)) {
            return;
        }
        // The first sample is measured from the previous segment's last sample, as the whole
        // table measures it, not from the vertex that point stands for.
        auto previous = path[0].point;
        if (k > 0) {
            previous = sample_point(segment_coefficients(path[k - 1], path[k]), samples_, samples_);
        }
        const auto c = segment_coefficients(path[k], path[k + 1]);
        for (std::size_t j = 1; j <= last; ++j) {
            const auto p = sample_point(c, j, samples_);
            value += sample_distance(previous, p);
            previous = p;
            if (!visit(j, value)) {
                return;
            }
        }
    }

    // The first entry meeting `reached`, where start k is the first segment start to meet it
    // (the table never decreases, so the entry lies in segment k − 1).
    template <typename Vertex, typename Reached>
    AttributeStep find_in_segment(const std::vector<Vertex>& path, std::size_t k, Reached&& reached) const {
        if (k == 0) {
            return {0, 0.0, starts_[0]};
        }
        if (k == starts_.size()) {
            return {size(), starts_.back(), 0.0};
        }
        AttributeStep step;
        double before = 0.0;
        walk_segment(path, k - 1, samples_, [&](std::size_t j, double value) {
            if (j > 0 && (j == samples_ || reached(value))) {
                // The segment's last sample is the next start, which meets the test.
                step = {(k - 1) * samples_ + j, before, j == samples_ ? starts_[k] : value};
                return false;
            }
            before = value;
            return true;
        });
        return step;
    }

    std::vector<double> starts_{0.0};  // the length at each vertex
    std::size_t samples_ = 0;
};

// ArcLengths read for one path, in the form trim_path_by_table asks for.
template <typename Vertex>
class PathArcLengths {
public:
    PathArcLengths(const std::vector<Vertex>& path, const ArcLengths& lengths) : path_(path), lengths_(lengths) {}
    std::size_t size() const { return lengths_.size(); }
    double front() const { return lengths_.front(); }
    double back() const { return lengths_.back(); }
    AttributeStep first_above(double a) const { return lengths_.first_above(path_, a); }
    AttributeStep first_at_least(double a) const { return lengths_.first_at_least(path_, a); }

private:
    const std::vector<Vertex>& path_;
    const ArcLengths& lengths_;
};

// The part of the path between two lengths from its start.
template <typename Vertex>
std::vector<Vertex> trim_path_by_length(const std::vector<Vertex>& path, const ArcLengths& lengths, double a_start,
                                        double a_end) {
    return trim_path_by_table(path, PathArcLengths<Vertex>(path, lengths), lengths.samples_per_segment(), a_start,
                              a_end);
}

}  // namespace renderer
