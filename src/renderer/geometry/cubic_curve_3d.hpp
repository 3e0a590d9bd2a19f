// The 3D cubic Bezier segment used by the sphere pen and the 3D stroke bounds, and the
// flattening of 3D paths by chord distance and turning angle.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "records.hpp"

namespace renderer {

// One cubic Bezier segment in 3D, by its control points.
struct CubicCurve3D {
    glm::dvec3 p0{0.0};
    glm::dvec3 p1{0.0};
    glm::dvec3 p2{0.0};
    glm::dvec3 p3{0.0};

    static CubicCurve3D from_bezier(const glm::dvec3& p0, const glm::dvec3& p1, const glm::dvec3& p2,
                                    const glm::dvec3& p3);
    // The segment from vertex a to vertex b (absolute control points).
    static CubicCurve3D from_bezier(const PathVertex3& a, const PathVertex3& b);

    glm::dvec3 eval(double t) const;
    // The part up to t and the part from t, both re-parameterised to [0, 1].
    std::pair<CubicCurve3D, CubicCurve3D> split(double t) const;
    // c0..c3 of the power basis: B(t) = c0 + c1·t + c2·t² + c3·t³.
    std::array<glm::dvec3, 4> coefficients() const;
    // Tight axis-aligned box: minimum corner, then maximum corner.
    std::pair<glm::dvec3, glm::dvec3> bounds() const;
    std::optional<double> find_cusp() const;
    bool is_finite() const;

    // Adaptive subdivision; appends the start point of every accepted piece (never the
    // end point) and returns the depth reached. `depth` is the number of halvings left.
    size_t flatten(double tolerance, double cos_limit, std::vector<glm::dvec3>& out, int depth) const;
    size_t flatten_impl(double tolerance, double cos_limit, std::vector<glm::dvec3>& out, int depth) const;
};

// Halvings allowed per Bezier segment: at most 2^14 points per segment.
inline constexpr int kMaxSphereFlattenDepth = 14;

// Squared distance from p to the segment a-b.
double sd_segment_squared(const glm::dvec3& p, const glm::dvec3& a, const glm::dvec3& b);

// Flattens a 3D path: every vertex's point is a flattened point (vertex s at
// points[segment_starts[s]], the last vertex last). Appends to both vectors; returns the
// deepest subdivision. A path with a non-finite control point yields nothing.
size_t flatten_sphere(const std::vector<PathVertex3>& vertices, double tolerance, double cos_limit,
                      std::vector<glm::dvec3>& points, std::vector<size_t>& segment_starts);

}  // namespace renderer
