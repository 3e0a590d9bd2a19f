// How far the flatteners' output strays from the true curve, measured on random cubics.
//
// Both flatteners cut a curve into dyadic pieces by halving, so the parameter range of
// every emitted piece is recovered from its points, and the chord (or offset edge) of each
// piece is compared with the true curve (or true offset curve) over that same range.
#include "curve.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace renderer {
namespace {

// Parameters of the emitted piece starts, then 1. Piece k starts at t[k] and has length
// 2^-j with t[k] a multiple of it, so the next start is among a few dozen candidates; the
// one whose point matches best is taken.
std::vector<double> recover_parameters(const CubicCurve& curve, const std::vector<glm::dvec2>& starts) {
    std::vector<double> ts{0.0};
    for (std::size_t k = 1; k < starts.size(); ++k) {
        const double t = ts.back();
        double best = INFINITY;
        double best_t = NAN;
        for (unsigned j = 0; j <= kMaxFlattenDepth; ++j) {
            const double length = std::ldexp(1.0, -static_cast<int>(j));
            if (std::fmod(t, length) != 0.0 || t + length > 1.0) continue;
            const double d = glm::length(curve.evaluate(t + length) - starts[k]);
            if (d < best) {
                best = d;
                best_t = t + length;
            }
        }
        EXPECT_LT(best, 1e-9) << "piece start " << k << " is not a dyadic point of the curve";
        ts.push_back(best_t);
    }
    ts.push_back(1.0);
    return ts;
}

// Distance from p to the curve f over [t0, t1]: the nearest of a dense sampling, refined by
// ternary search between its neighbours.
double distance_to_curve(const std::function<glm::dvec2(double)>& f, double t0, double t1, glm::dvec2 p) {
    constexpr int kSamples = 48;
    int best_i = 0;
    double best = INFINITY;
    for (int i = 0; i <= kSamples; ++i) {
        const double d = glm::length(f(t0 + (t1 - t0) * i / kSamples) - p);
        if (d < best) {
            best = d;
            best_i = i;
        }
    }
    double lo = t0 + (t1 - t0) * std::max(0, best_i - 1) / kSamples;
    double hi = t0 + (t1 - t0) * std::min(kSamples, best_i + 1) / kSamples;
    for (int it = 0; it < 40; ++it) {
        const double m1 = lo + (hi - lo) / 3;
        const double m2 = hi - (hi - lo) / 3;
        if (glm::length(f(m1) - p) < glm::length(f(m2) - p)) {
            hi = m2;
        } else {
            lo = m1;
        }
    }
    return std::min(best, glm::length(f((lo + hi) / 2) - p));
}

glm::dvec2 true_normal(const CubicCurve& c, double t) { return perp(glm::normalize(c.derivative(t))); }

// Signed curvature; the offset at distance d along the normal folds where 1 - d*k <= 0.
double curvature(const CubicCurve& c, double t) {
    const glm::dvec2 d1 = c.derivative(t);
    return wedge(d1, 2.0 * c.half_second_derivative(t)) / std::pow(glm::length(d1), 3);
}

// Random cubics in a 100-pixel square, without a cusp (their fans are tested elsewhere).
std::vector<CubicCurve> random_curves(int count) {
    std::mt19937_64 rng(20261216);
    std::uniform_real_distribution<double> u(0.0, 100.0);
    std::vector<CubicCurve> curves;
    while (static_cast<int>(curves.size()) < count) {
        const PathVertex2 a{{u(rng), u(rng)}, {0, 0}, {u(rng), u(rng)}};
        const PathVertex2 b{{u(rng), u(rng)}, {u(rng), u(rng)}, {0, 0}};
        const CubicCurve c(a, b);
        if (!c.find_cusp()) curves.push_back(c);
    }
    return curves;
}

// The sanitizer build runs unoptimised; there the sweep checks memory safety on a quarter
// of the curves rather than the bound on all of them.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kCurveShare = 4;
#else
constexpr int kCurveShare = 1;
#endif

constexpr double kTolerances[] = {0.01, 0.1, 0.5};
constexpr int kChordSamples = 12;  // points tested along each chord or edge

// Every point of every chord lies within the tolerance of the curve between the chord's
// ends.
TEST(FlattenBound, ChordsStayWithinToleranceOfTheCurve) {
    for (const CubicCurve& curve : random_curves(60 / kCurveShare)) {
        const auto f = [&](double t) { return curve.evaluate(t); };
        for (double tolerance : kTolerances) {
            std::vector<glm::dvec2> points;
            curve.flatten(tolerance, points);
            const std::vector<double> ts = recover_parameters(curve, points);
            points.push_back(curve.end_point());
            double worst = 0.0;
            for (std::size_t k = 0; k + 1 < points.size(); ++k) {
                for (int s = 0; s <= kChordSamples; ++s) {
                    const glm::dvec2 p = points[k] + (points[k + 1] - points[k]) * (double(s) / kChordSamples);
                    worst = std::max(worst, distance_to_curve(f, ts[k], ts[k + 1], p));
                }
            }
            EXPECT_LE(worst, tolerance * (1 + 1e-6)) << "c0 " << curve.c0.x << "," << curve.c0.y;
        }
    }
}

// The offset edges (point +- half-width * normal) lie within the tolerance of the true
// offset curve over the same range, wherever that offset does not fold (its side's radius
// of curvature stays above the half-width). Where it folds, the flattener measures its
// error at points the fold's swallowtail need not reach, and no bound is kept; the worst
// case there is recorded, not asserted.
TEST(FlattenBound, OffsetEdgesStayWithinToleranceOfTheTrueOffset) {
    double worst_folded = 0.0;
    for (const CubicCurve& curve : random_curves(20 / kCurveShare)) {
        for (double tolerance : kTolerances) {
            for (double width : {1.0, 10.0, 50.0}) {
                std::vector<PointNormal> out;
                curve.flatten_width(width, tolerance, out);
                ASSERT_GE(out.size(), 2u);
                EXPECT_EQ(out.front().point, curve.c0);
                // The last piece's own B(1): equal to the curve's up to rounding of the halvings.
                EXPECT_LT(glm::length(out.back().point - curve.end_point()), 1e-12);
                std::vector<glm::dvec2> starts;
                for (std::size_t k = 0; k + 1 < out.size(); ++k) starts.push_back(out[k].point);
                const std::vector<double> ts = recover_parameters(curve, starts);
                for (std::size_t k = 0; k + 1 < out.size(); ++k) {
                    for (double d : {0.5 * width, -0.5 * width}) {
                        const auto offset = [&](double t) { return curve.evaluate(t) + d * true_normal(curve, t); };
                        const glm::dvec2 e0 = out[k].point + d * out[k].normal;
                        const glm::dvec2 e1 = out[k + 1].point + d * out[k + 1].normal;
                        double worst = 0.0;
                        bool folds = false;
                        for (int s = 0; s <= kChordSamples; ++s) {
                            const double t = ts[k] + (ts[k + 1] - ts[k]) * s / kChordSamples;
                            folds = folds || 1.0 - d * curvature(curve, t) <= 0.0;
                            const glm::dvec2 p = e0 + (e1 - e0) * (double(s) / kChordSamples);
                            worst = std::max(worst, distance_to_curve(offset, ts[k], ts[k + 1], p));
                        }
                        if (folds) {
                            worst_folded = std::max(worst_folded, worst / tolerance);
                        } else {
                            EXPECT_LE(worst, tolerance * (1 + 1e-6))
                                << "width " << width << " tolerance " << tolerance << " piece " << ts[k];
                        }
                    }
                }
            }
        }
    }
    RecordProperty("worst_folded_error_in_tolerances", std::to_string(worst_folded));
}

}  // namespace
}  // namespace renderer
