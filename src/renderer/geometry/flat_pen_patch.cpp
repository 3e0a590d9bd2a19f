#include "flat_pen_patch.hpp"

#include <algorithm>

#include "curve.hpp"
#include "piece_walk.hpp"

namespace renderer {

namespace {

using glm::dvec2;

// The triangles cover each patch's hull grown by this much, so that pixels whose centres
// lie just inside the patch are rasterised; a sharp corner moves by at most the limit.
constexpr double kHullDilation = 0.1;
constexpr double kHullDilationLimit = 25.0;

}  // namespace

BilinearPatch big_patch(float t) {
    BilinearPatch patch;
    patch.c0 = glm::vec2(-1e10f, -1e10f);
    patch.c1 = glm::vec2(0.0f, 2e10f);
    patch.c2 = glm::vec2(2e10f, 0.0f);
    patch.c3 = glm::vec2(0.0f, 0.0f);
    patch.c4 = -4e20f;
    patch.c5 = 0.0f;
    patch.t0 = t;
    patch.t1 = t;
    return patch;
}

template <std::size_t N>
std::array<dvec2, N> dilate(const std::array<dvec2, N>& q, double distance, double limit) {
    // Inward unit normals of the edges (the polygon runs counter-clockwise).
    std::array<dvec2, N> normals;
    for (std::size_t i = 0; i < N; ++i) {
        const dvec2 edge = q[(i + 1) % N] - q[i];
        const dvec2 n = perp(edge) / glm::length(edge);
        normals[i] = is_finite(n) ? n : dvec2(0.0);
    }
    // A vertex moved by −2·d·m/|m|² (m the sum of its edges' normals) moves both edges out by d.
    std::array<dvec2, N> out;
    for (std::size_t i = 0; i < N; ++i) {
        const dvec2 m = normals[(i + N - 1) % N] + normals[i];
        dvec2 o = -2.0 * distance * m / glm::dot(m, m);
        const double len = glm::length(o);
        if (len > limit) o *= limit / len;
        if (!is_finite(o)) o = dvec2(0.0);
        out[i] = q[i] + o;
    }
    return out;
}
template std::array<dvec2, 3> dilate<3>(const std::array<dvec2, 3>&, double, double);
template std::array<dvec2, 4> dilate<4>(const std::array<dvec2, 4>&, double, double);

bool triangulate_convex_hull(dvec2 p00, dvec2 p01, dvec2 p10, dvec2 p11, uint32_t patch_index,
                             std::vector<LineVertex>& vertices) {
    // Monotone chain over the four corners: exact orientation tests drop coincident and
    // collinear corners, so a step that starts or ends at half-width 0 is covered as a
    // triangle either way, and four collinear corners give no hull.
    std::array<dvec2, 4> p{p00, p01, p10, p11};
    std::sort(p.begin(), p.end(), [](dvec2 a, dvec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::array<dvec2, 8> h;
    std::size_t k = 0;
    auto turns_left = [&](dvec2 next) { return wedge(h[k - 1] - h[k - 2], next - h[k - 2]) > 0.0; };
    for (std::size_t i = 0; i < 4; ++i) {
        while (k >= 2 && !turns_left(p[i])) --k;
        h[k++] = p[i];
    }
    for (std::size_t i = 3, lower = k + 1; i-- > 0;) {
        while (k >= lower && !turns_left(p[i])) --k;
        h[k++] = p[i];
    }
    const std::size_t n = k - 1;  // the chain ends on its first point again
    if (n < 3) return false;

    std::array<dvec2, 6> corners;
    std::size_t count = 0;
    if (n == 3) {
        const auto q = dilate<3>({h[0], h[1], h[2]}, kHullDilation, kHullDilationLimit);
        for (dvec2 v : q) corners[count++] = v;
    } else {
        const auto q = dilate<4>({h[0], h[1], h[2], h[3]}, kHullDilation, kHullDilationLimit);
        for (dvec2 v : {q[0], q[1], q[2], q[2], q[3], q[0]}) corners[count++] = v;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!fits_f32(corners[i])) return false;
    }
    for (std::size_t i = 0; i < count; ++i) vertices.push_back({glm::vec2(corners[i]), patch_index});
    return true;
}

}  // namespace renderer
