#include "path_attribute.hpp"

#include "curve.hpp"

namespace renderer {

std::array<glm::dvec2, 4> segment_coefficients(const PathVertex2& a, const PathVertex2& b) {
    const CubicCurve curve(a, b);
    return {curve.c0, curve.c1, curve.c2, curve.c3};
}

// The 3D segment in power form, with the same operation order as the 2D kernel's.
// TEMPORARY: to be taken from the 3D cubic of the sphere pen once it is available.
std::array<glm::dvec3, 4> segment_coefficients(const PathVertex3& a, const PathVertex3& b) {
    const glm::dvec3 p0 = a.point, p1 = a.out, p2 = b.in, p3 = b.point;
    return {p0, 3.0 * (p1 - p0), 3.0 * (p2 - 2.0 * p1 + p0), 3.0 * p1 + (p3 - 3.0 * p2) - p0};
}

}  // namespace renderer
