// The flat pen's records and the patch primitives its band, caps and joins share: the
// vertex and patch layouts the GPU reads, the hull that covers one patch, and the patch that
// covers the whole plane.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

namespace renderer {

// Vertex buffer element of the flat pen; vertices come in threes, one triangle each.
struct LineVertex {
    glm::vec2 position{0.0f};  // output pixels
    uint32_t patch_index = 0;  // the patch this triangle covers, in the frame's patch list
};
static_assert(sizeof(LineVertex) == 12);
static_assert(offsetof(LineVertex, position) == 0);
static_assert(offsetof(LineVertex, patch_index) == 8);

// Storage buffer element: P(u, v) = c0 + c2·u + c1·v + c3·u·v, u along the stroke, v across it.
// With corners p00, p01 at the stretch's start (right and left of the centre line) and p10,
// p11 at its end: c0 = p00, c1 = p01 − p00, c2 = p10 − p00, c3 = p00 − p01 + p11 − p10.
struct BilinearPatch {
    glm::vec2 c0{0.0f};
    glm::vec2 c1{0.0f};
    glm::vec2 c2{0.0f};
    glm::vec2 c3{0.0f};
    float c4 = 0.0f;  // wedge(c1, c2)
    float c5 = 0.0f;  // wedge(c3, c2)
    float t0 = 0.0f;  // gradient coordinate at u = 0
    float t1 = 0.0f;  // gradient coordinate at u = 1
    uint32_t gradient_index = 0;
    uint32_t z_index = 0;
};
static_assert(sizeof(BilinearPatch) == 56);
static_assert(offsetof(BilinearPatch, c0) == 0);
static_assert(offsetof(BilinearPatch, c1) == 8);
static_assert(offsetof(BilinearPatch, c2) == 16);
static_assert(offsetof(BilinearPatch, c3) == 24);
static_assert(offsetof(BilinearPatch, c4) == 32);
static_assert(offsetof(BilinearPatch, c5) == 36);
static_assert(offsetof(BilinearPatch, t0) == 40);
static_assert(offsetof(BilinearPatch, t1) == 44);
static_assert(offsetof(BilinearPatch, gradient_index) == 48);
static_assert(offsetof(BilinearPatch, z_index) == 52);

// Covers the convex hull of the four patch corners, grown by 0.1 pixel, with one or two
// triangles naming patch_index. False when the corners span no area (nothing emitted).
bool triangulate_convex_hull(glm::dvec2 p00, glm::dvec2 p01, glm::dvec2 p10, glm::dvec2 p11,
                             uint32_t patch_index, std::vector<LineVertex>& vertices);

// Moves every edge of a positively oriented convex polygon outwards by distance; no vertex
// moves farther than limit (a sharp corner would otherwise shoot out).
template <std::size_t N>
std::array<glm::dvec2, N> dilate(const std::array<glm::dvec2, N>& polygon, double distance, double limit);
extern template std::array<glm::dvec2, 3> dilate<3>(const std::array<glm::dvec2, 3>&, double, double);
extern template std::array<glm::dvec2, 4> dilate<4>(const std::array<glm::dvec2, 4>&, double, double);

// A patch covering the whole plane with one gradient coordinate: what caps and joins name.
BilinearPatch big_patch(float t);

}  // namespace renderer
