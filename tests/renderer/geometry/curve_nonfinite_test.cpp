// Hostile input for the flatteners: non-finite and overflowing coordinates, tolerances
// and widths. They must terminate, stay within the subdivision caps and emit only finite
// points and normals.
#include "curve.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace renderer {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Most entries one segment may give: one per piece, the end entry and a full cusp fan
// (the fan cap is an implementation detail; 65536 bounds it).
constexpr std::size_t kMaxEntriesPerSegment = kMaxFlattenPieces + 1 + 1 + 65536;

struct HostileCase {
    std::string name;
    std::vector<PathVertex2> path;
    double width;
    double tolerance;
};

// A curved three-vertex path with one coordinate of one control point replaced.
std::vector<PathVertex2> path_with(int vertex, int field, int axis, double value) {
    std::vector<PathVertex2> path = {{{0, 0}, {0, 0}, {30, 40}}, {{100, 0}, {70, 40}, {130, -40}},
                                     {{200, 10}, {170, -40}, {0, 0}}};
    glm::dvec2* fields[] = {&path[vertex].point, &path[vertex].in, &path[vertex].out};
    (*fields[field])[axis] = value;
    return path;
}

std::vector<PathVertex2> scaled_path(double scale) {
    std::vector<PathVertex2> path = path_with(0, 0, 0, 0.0);
    for (PathVertex2& v : path) {
        v.point *= scale;
        v.in *= scale;
        v.out *= scale;
    }
    return path;
}

std::vector<HostileCase> hostile_cases() {
    std::vector<HostileCase> cases;
    const std::pair<const char*, double> values[] = {{"NaN", kNaN}, {"+inf", kInf}, {"-inf", -kInf}, {"1e300", 1e300}};
    const char* fields[] = {"point", "in", "out"};
    for (const auto& [label, value] : values) {
        for (int vertex = 0; vertex < 3; ++vertex) {
            for (int field = 0; field < 3; ++field) {
                cases.push_back({std::string(label) + " in vertex " + std::to_string(vertex) + " " + fields[field],
                                 path_with(vertex, field, vertex % 2, value), 10.0, 0.1});
            }
        }
    }
    cases.push_back({"all coordinates 1e300", scaled_path(1e300 / 200), 10.0, 0.1});
    cases.push_back({"all coordinates 1e300, width 1e300", scaled_path(1e300 / 200), 1e300, 0.1});
    // Finite, but rounding at this scale is far above the tolerance: no piece ever meets
    // it, so only the caps end the subdivision.
    cases.push_back({"all coordinates 1e150", scaled_path(1e150 / 200), 10.0, 0.1});
    const std::vector<PathVertex2> curved = path_with(0, 0, 0, 0.0);
    cases.push_back({"NaN tolerance", curved, 10.0, kNaN});
    cases.push_back({"zero tolerance", curved, 10.0, 0.0});
    cases.push_back({"infinite tolerance", curved, 10.0, kInf});
    cases.push_back({"NaN width", curved, kNaN, 0.1});
    cases.push_back({"infinite width", curved, kInf, 0.1});
    return cases;
}

bool all_finite(const std::vector<glm::dvec2>& points) {
    for (const glm::dvec2& p : points) {
        if (!is_finite(p)) return false;
    }
    return true;
}

TEST(FlattenHostileInput, ChordFlatteningStaysBoundedAndFinite) {
    for (const HostileCase& c : hostile_cases()) {
        std::vector<glm::dvec2> points;
        std::vector<std::size_t> starts;
        const unsigned depth = flatten(c.path, c.tolerance, points, starts);
        EXPECT_LE(depth, kMaxFlattenDepth) << c.name;
        EXPECT_EQ(starts.size(), c.path.size() - 1) << c.name;
        EXPECT_LE(points.size(), (c.path.size() - 1) * kMaxEntriesPerSegment + 1) << c.name;
        EXPECT_TRUE(all_finite(points)) << c.name;
        for (std::size_t s : starts) EXPECT_LE(s, points.size()) << c.name;
    }
}

TEST(FlattenHostileInput, WidthFlatteningStaysBoundedAndFinite) {
    for (const HostileCase& c : hostile_cases()) {
        std::vector<PointNormal> out;
        std::vector<std::size_t> starts;
        const unsigned depth = flatten_width(c.path, c.width, c.tolerance, out, starts);
        EXPECT_LE(depth, kMaxFlattenDepth) << c.name;
        EXPECT_EQ(starts.size(), c.path.size() - 1) << c.name;
        EXPECT_LE(out.size(), (c.path.size() - 1) * kMaxEntriesPerSegment) << c.name;
        for (const PointNormal& pn : out) {
            ASSERT_TRUE(is_finite(pn.point) && is_finite(pn.normal)) << c.name;
            ASSERT_NEAR(glm::length(pn.normal), 1.0, 1e-12) << c.name;
        }
    }
}

// A curve with a non-finite coefficient is refused whole: nothing at all is emitted
// for it, not even its start point.
TEST(FlattenHostileInput, NonFiniteCurvesAreRefused) {
    const CubicCurve curves[] = {
        CubicCurve({kNaN, 0}, {1, 1}, {1, 1}, {1, 1}),
        CubicCurve({0, 0}, {kInf, 1}, {1, 1}, {1, 1}),
        CubicCurve({0, 0}, {1, 1}, {1, -kInf}, {1, 1}),
        CubicCurve({0, 0}, {1, 1}, {1, 1}, {kNaN, kNaN}),
        CubicCurve({1e308, 0}, {1e308, 0}, {0, 0}, {0, 0}),  // B(1) overflows
    };
    for (const CubicCurve& c : curves) {
        std::vector<glm::dvec2> points;
        std::vector<PointNormal> normals;
        EXPECT_EQ(c.flatten(0.1, points), 1u);
        EXPECT_EQ(c.flatten_width(4.0, 0.1, normals), 1u);
        EXPECT_TRUE(points.empty());
        EXPECT_TRUE(normals.empty());
    }
}

// The fan at a cusp is sized from the width and the tolerance; degenerate values of either
// must neither overflow its size nor emit non-finite normals.
TEST(FlattenHostileInput, CuspFanWithDegenerateWidthOrTolerance) {
    // x = (t - 1/2)^2, y = (t - 1/2)^3: an exact cusp at t = 1/2.
    const CubicCurve cusp({0.25, -0.125}, {-1.0, 0.75}, {1.0, -1.5}, {0.0, 1.0});
    const std::pair<double, double> cases[] = {{20, 0},  {20, -0.1}, {20, kNaN}, {20, kInf},
                                               {kNaN, 0.1}, {kInf, 0.1}, {1e300, 1e-300}};
    for (const auto& [width, tolerance] : cases) {
        std::vector<PointNormal> out;
        const unsigned depth = cusp.flatten_width(width, tolerance, out);
        EXPECT_LE(depth, kMaxFlattenDepth) << width << " " << tolerance;
        EXPECT_LE(out.size(), kMaxEntriesPerSegment) << width << " " << tolerance;
        for (const PointNormal& pn : out) {
            ASSERT_TRUE(is_finite(pn.point) && is_finite(pn.normal)) << width << " " << tolerance;
        }
        if (std::isnan(tolerance)) {
            EXPECT_TRUE(out.empty());
        }
    }
}

// Where no piece can meet the tolerance the caps decide; they must actually bite.
TEST(FlattenHostileInput, RoundingBoundCurveStopsAtThePieceCap) {
    const std::vector<PathVertex2> path = scaled_path(1e150 / 200);
    const CubicCurve curve(path[0], path[1]);
    std::vector<glm::dvec2> points;
    const unsigned depth = curve.flatten(0.1, points);
    EXPECT_LE(points.size(), kMaxFlattenPieces + 1);
    EXPECT_LE(depth, kMaxFlattenDepth);
    EXPECT_TRUE(depth == kMaxFlattenDepth || points.size() == kMaxFlattenPieces + 1)
        << depth << " " << points.size();
}

}  // namespace
}  // namespace renderer
