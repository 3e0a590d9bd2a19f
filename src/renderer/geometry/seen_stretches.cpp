#include "seen_stretches.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "path_budget.hpp"
#include "trim_paths.hpp"

namespace renderer {

namespace {

enum class Verdict { Unseen, Seen, Split };

template <typename Vec>
using Controls = std::array<Vec, 4>;

// The segment from a to b as its four control points.
template <typename Vertex>
auto controls_of(const Vertex& a, const Vertex& b) {
    return Controls<decltype(a.point)>{a.point, a.out, b.in, b.point};
}

// de Casteljau's split at 1/2.
template <typename Vec>
std::pair<Controls<Vec>, Controls<Vec>> halve(const Controls<Vec>& c) {
    const Vec q0 = (c[0] + c[1]) * 0.5, q1 = (c[1] + c[2]) * 0.5, q2 = (c[2] + c[3]) * 0.5;
    const Vec r0 = (q0 + q1) * 0.5, r1 = (q1 + q2) * 0.5;
    const Vec s = (r0 + r1) * 0.5;
    return {{c[0], q0, r0, s}, {s, r1, q2, c[3]}};
}

// The box of the control points, which holds the curve they span.
template <typename Vec>
std::pair<Vec, Vec> control_box(const Controls<Vec>& c) {
    Vec lo = c[0], hi = c[0];
    for (const Vec& p : c) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    return {lo, hi};
}

// The box grown by `reach` and, on each axis, by the rounding of 32-bit floats there.
template <typename Vec>
std::pair<Vec, Vec> grown(Vec lo, Vec hi, double reach) {
    for (glm::length_t i = 0; i < lo.length(); ++i) {
        const double grow = reach + kSightRelativeSlack * std::max(std::abs(lo[i]), std::abs(hi[i]));
        lo[i] -= grow;
        hi[i] += grow;
    }
    return {lo, hi};
}

template <typename Vec>
double largest_side(const Vec& lo, const Vec& hi) {
    double side = 0.0;
    for (glm::length_t i = 0; i < lo.length(); ++i) side = std::max(side, hi[i] - lo[i]);
    return side;
}

// True when the box [lo, hi] lies wholly outside the window grown by `margin`.
bool misses(const glm::dvec2& lo, const glm::dvec2& hi, double margin, const ScreenWindow& window) {
    return hi.x + margin < window.min.x || lo.x - margin > window.max.x || hi.y + margin < window.min.y ||
           lo.y - margin > window.max.y;
}

double window_side(const ScreenWindow& window) {
    return std::max(window.max.x - window.min.x, window.max.y - window.min.y);
}

// A 2D part: unseen when its box with the strokes' reach misses the window; seen once it is no
// larger than the window or the reach, where halving it gains next to nothing.
struct FlatJudge {
    double reach;
    const ScreenWindow& window;

    Verdict operator()(const Controls<glm::dvec2>& c) const {
        const auto [lo, hi] = control_box(c);
        const auto [reach_lo, reach_hi] = grown(lo, hi, reach);
        if (misses(reach_lo, reach_hi, kSightMarginPixels, window)) return Verdict::Unseen;
        if (!(largest_side(lo, hi) > std::max(window_side(window), reach))) return Verdict::Seen;
        return Verdict::Split;
    }
};

// Clip coordinates are summed in 32-bit floats on the GPU: each may move by a few units in the
// last place of the terms it is summed from. A w within this fraction of its terms counts as on
// the viewer's plane, where such a move could carry it across.
constexpr double kMinClipW = 1e-3;

// A corner of a 3D box through the matrix, with the size of the terms each clip coordinate
// is summed from.
struct ClipCorner {
    glm::dvec4 clip;
    glm::dvec4 terms;
};

ClipCorner to_clip(const glm::dmat4& m, const glm::dvec3& p) {
    const glm::dvec4 h(p, 1.0);
    glm::dvec4 terms(0.0);
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) terms[row] += std::abs(m[col][row] * h[col]);
    }
    return {m * h, terms};
}

// A 3D part: its box, grown by the strokes' reach, through the matrix. Wholly behind the viewer
// it is unseen; wholly in front of it, it is unseen when the box of its projected corners misses
// the window and seen once that box is no larger than the window. Across the viewer's plane it
// is halved until it is no larger than the reach.
struct DeepJudge {
    double reach;
    const glm::dmat4& path_to_screen;
    const ScreenWindow& window;

    Verdict operator()(const Controls<glm::dvec3>& c) const {
        const auto [curve_lo, curve_hi] = control_box(c);
        const double side = largest_side(curve_lo, curve_hi);
        const auto [lo, hi] = grown(curve_lo, curve_hi, reach);
        int behind = 0, in_front = 0;
        glm::dvec2 screen_lo(HUGE_VAL), screen_hi(-HUGE_VAL);
        double rounding = 0.0;  // what 32-bit arithmetic may move a projected corner by, in units of the slack
        for (int k = 0; k < 8; ++k) {
            const glm::dvec3 corner((k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z);
            const ClipCorner p = to_clip(path_to_screen, corner);
            const double w = p.clip.w;
            if (w < -kMinClipW * p.terms.w) ++behind;
            if (!(w > kMinClipW * p.terms.w)) continue;
            ++in_front;
            const glm::dvec2 screen(p.clip.x / w, p.clip.y / w);
            screen_lo = glm::min(screen_lo, screen);
            screen_hi = glm::max(screen_hi, screen);
            // d(x/w) = dx/w - (x/w) dw/w.
            rounding = std::max(rounding, (p.terms.x + p.terms.y + (std::abs(screen.x) + std::abs(screen.y)) * p.terms.w) / w);
        }
        if (behind == 8) return Verdict::Unseen;
        if (in_front == 8) {
            const double margin = kSightMarginPixels + kSightRelativeSlack * rounding;
            if (misses(screen_lo, screen_hi, margin, window)) return Verdict::Unseen;
            if (!(largest_side(screen_lo, screen_hi) > window_side(window))) return Verdict::Seen;
        }
        if (!(side > reach)) return Verdict::Seen;
        return Verdict::Split;
    }
};

// Arc length at parameter t of a segment whose table entries are `values` (kSamplesPerSegment
// + 1 of them), as the table takes it: linear in t between its samples.
double length_at(const std::vector<double>& values, double t) {
    const double u = t * static_cast<double>(kSamplesPerSegment);
    const double j = std::min(std::floor(u), static_cast<double>(kSamplesPerSegment - 1));
    const auto i = static_cast<std::size_t>(j);
    return values[i] + (u - j) * (values[i + 1] - values[i]);
}

// Halves each segment's parameter range until every part is judged, and gathers the seen
// parts as stretches of length.
template <typename Vertex, typename Judge>
class PathSight {
public:
    using Vec = decltype(Vertex::point);

    PathSight(const std::vector<Vertex>& path, const ArcLengths& lengths, const Judge& judge, SightBudget& sight)
        : path_(path), lengths_(lengths), judge_(judge), sight_(sight) {}

    std::vector<Stretch> run() {
        if (path_.size() < 2 || lengths_.samples_per_segment() != kSamplesPerSegment ||
            lengths_.size() != 1 + kSamplesPerSegment * (path_.size() - 1)) {
            return {kWholePath};
        }
        for (segment_ = 0; segment_ + 1 < path_.size(); ++segment_) {
            values_.clear();
            const Controls<Vec> c = controls_of(path_[segment_], path_[segment_ + 1]);
            const auto [lo, hi] = control_box(c);
            far_ = largest_side(lo, hi) > kHeldMagnitude;
            walk(c, 0.0, 1.0, 0);
        }
        return widened(std::move(stretches_));
    }

private:
    void walk(const Controls<Vec>& c, double t0, double t1, int depth) {
        if (sight_.boxes_left == 0) {
            see(t0, t1);
            return;
        }
        --sight_.boxes_left;
        const Verdict verdict = judge_(c);
        if (verdict == Verdict::Unseen) return;
        if (verdict == Verdict::Seen || !splits(c, depth)) {
            see(t0, t1);
            return;
        }
        const auto [first, second] = halve(c);
        const double middle = 0.5 * (t0 + t1);
        walk(first, t0, middle, depth + 1);
        walk(second, middle, t1, depth + 1);
    }

    // Whether a part judged neither seen nor unseen is halved again: down to kMaxSightDepth, and
    // on a segment larger than a frame's geometry holds further, while halving still shrinks the
    // part, so that a far path is cut close to the window (near its segment's ends, where doubles
    // resolve the parameter).
    bool splits(const Controls<Vec>& c, int depth) const {
        if (depth < kMaxSightDepth) return true;
        if (!far_ || depth >= kMaxFarSightDepth) return false;
        const auto [lo, hi] = control_box(c);
        const double side = largest_side(lo, hi);
        const auto [first, second] = halve(c);
        const auto [first_lo, first_hi] = control_box(first);
        const auto [second_lo, second_hi] = control_box(second);
        return std::max(largest_side(first_lo, first_hi), largest_side(second_lo, second_hi)) < side;
    }

    void see(double t0, double t1) {
        // The segment's samples are measured once, when a part of it is first seen.
        if (values_.empty()) {
            lengths_.segment_values(path_, segment_, values_);
        }
        const Stretch s{length_at(values_, t0), length_at(values_, t1)};
        if (!stretches_.empty() && s.start <= stretches_.back().end) {
            stretches_.back().end = std::max(stretches_.back().end, s.end);
        } else {
            stretches_.push_back(s);
        }
    }

    // A dash's place along the path is worked out in fractions of its length, which round by a
    // few units in the last place of the length: the stretches are widened by far more. Along a
    // path longer than a frame's geometry holds, a stretch is widened by its own place's share,
    // so that a far path cut to it ends near the window.
    std::vector<Stretch> widened(std::vector<Stretch> stretches) const {
        std::vector<Stretch> out;
        for (Stretch s : stretches) {
            const double place = std::max(std::abs(s.start), std::abs(s.end)) + kHeldMagnitude;
            const double widen = 1e-9 * std::min(lengths_.back(), place);
            s.start -= widen;
            s.end += widen;
            if (!out.empty() && s.start <= out.back().end) {
                out.back().end = std::max(out.back().end, s.end);
            } else {
                out.push_back(s);
            }
        }
        return out;
    }

    const std::vector<Vertex>& path_;
    const ArcLengths& lengths_;
    const Judge& judge_;
    SightBudget& sight_;
    std::size_t segment_ = 0;
    bool far_ = false;  // the current segment is larger than a frame's geometry holds
    std::vector<double> values_;  // the current segment's table entries, once measured
    std::vector<Stretch> stretches_;
};

}  // namespace

std::vector<Stretch> seen_stretches(const std::vector<PathVertex2>& path, const ArcLengths& lengths, double reach,
                                    SightBudget& sight) {
    const FlatJudge judge{reach, sight.window};
    return PathSight<PathVertex2, FlatJudge>(path, lengths, judge, sight).run();
}

std::vector<Stretch> seen_stretches(const std::vector<PathVertex3>& path, const ArcLengths& lengths, double reach,
                                    const glm::dmat4& path_to_screen, SightBudget& sight) {
    const DeepJudge judge{reach, path_to_screen, sight.window};
    return PathSight<PathVertex3, DeepJudge>(path, lengths, judge, sight).run();
}

}  // namespace renderer
