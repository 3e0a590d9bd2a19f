/*
 * Gives the power-basis coefficients of one path segment, taken from the 2D curve kernel or from
 * the 3D cubic built from its Bezier form.
 */
#include "path_attribute.hpp"

#include "cubic_curve_3d.hpp"
#include "curve.hpp"

namespace renderer {

std::array<glm::dvec2, 4> segment_coefficients(const PathVertex2& a, const PathVertex2& b) {
    const CubicCurve curve(a, b);
    return {curve.c0, curve.c1, curve.c2, curve.c3};
}

std::array<glm::dvec3, 4> segment_coefficients(const PathVertex3& a, const PathVertex3& b) {
    return CubicCurve3D::from_bezier(a, b).coefficients();
}

}  // namespace renderer
