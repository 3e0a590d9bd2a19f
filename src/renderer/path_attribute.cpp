#include "path_attribute.hpp"

namespace renderer {

// TEMPORARY until the curve kernel lands.
template <typename Vec>
static std::array<Vec, 4> power_form(const Vec& p0, const Vec& p1, const Vec& p2, const Vec& p3) {
    return {p0, 3.0 * (p1 - p0), 3.0 * (p2 - 2.0 * p1 + p0), 3.0 * p1 + (p3 - 3.0 * p2) - p0};
}

std::array<glm::dvec2, 4> segment_coefficients(const PathVertex2& a, const PathVertex2& b) {
    return power_form(a.point, a.out, b.in, b.point);
}

std::array<glm::dvec3, 4> segment_coefficients(const PathVertex3& a, const PathVertex3& b) {
    return power_form(a.point, a.out, b.in, b.point);
}

}  // namespace renderer
