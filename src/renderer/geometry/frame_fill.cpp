/*
 * Sums, in output pixels, the area of every stroke triangle inside the output rectangle, with
 * overlapping triangles each counted, and turns a sum past the budget into the user's message.
 * frame_fill picks the vertex list by pen shape and turns each corner into (x, y, w), then hands
 * each triangle to triangle_fill. triangle_fill cuts away the part behind the viewer, divides by
 * w, clips to the output's four edges with the same clip routine, and takes the shoelace area.
 */
#include "frame_fill.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace renderer {

namespace {

// A convex polygon of at most a triangle clipped by five half-planes.
struct Polygon {
    // Eight slots suffice because each half-plane adds at most one vertex to a convex polygon: 3 +
    // 5 = 8. The third component holds w until the divide and 1 after it.
    std::array<glm::dvec3, 8> points;  // x, y and the projection's w
    int count = 0;
};

// Keeps the part of `p` where `inside`(point) >= 0; `inside` is linear in the point.
template <typename Inside>
Polygon clip(const Polygon& p, Inside&& inside) {
    Polygon kept;
    for (int i = 0; i < p.count; ++i) {
        const glm::dvec3& a = p.points[i];
        const glm::dvec3& b = p.points[(i + 1) % p.count];
        const double da = inside(a), db = inside(b);
        if (da >= 0) kept.points[kept.count++] = a;
        // The crossing lies at t = da / (da - db) along a to b. For example, da = 2 and db = -1
        // give t = 2/3. The count check keeps writes within the eight slots.
        if ((da >= 0) != (db >= 0) && kept.count < static_cast<int>(kept.points.size())) {
            kept.points[kept.count++] = a + (b - a) * (da / (da - db));
        }
    }
    return kept;
}

double area(const Polygon& p) {
    double twice = 0;
    for (int i = 0; i < p.count; ++i) {
        const glm::dvec3& a = p.points[i];
        const glm::dvec3& b = p.points[(i + 1) % p.count];
        // This is the shoelace sum, and std::abs below makes the result the same for either
        // winding order.
        twice += a.x * b.y - b.x * a.y;
    }
    return 0.5 * std::abs(twice);
}

// Points nearer the viewer than this (in the projection's w) are cut off before the divide.
constexpr double kNearestW = 1e-9;

// The covered pixels of a triangle inside the output, from its corners as (x, y, w) with
// screen position (x / w, y / w): the part in front of the viewer, projected and clipped to
// the output's rectangle.
double triangle_fill(const glm::dvec3& a, const glm::dvec3& b, const glm::dvec3& c, const ScreenArea& output) {
    Polygon p;
    p.points[0] = a;
    p.points[1] = b;
    p.points[2] = c;
    p.count = 3;
    // Clipping runs only when some corner lies at or behind kNearestW, so the divide below never
    // meets a zero or negative w.
    if (!(a.z > kNearestW && b.z > kNearestW && c.z > kNearestW)) {
        p = clip(p, [](const glm::dvec3& q) { return q.z - kNearestW; });
    }
    for (int i = 0; i < p.count; ++i) p.points[i] = {p.points[i].x / p.points[i].z, p.points[i].y / p.points[i].z, 1.0};
    const double x0 = output.x, y0 = output.y, x1 = output.x + output.width, y1 = output.y + output.height;
    // A triangle wholly inside the output skips the four edge clips, which could not change its
    // area.
    bool within = true;
    for (int i = 0; i < p.count; ++i) {
        const glm::dvec3& q = p.points[i];
        within = within && q.x >= x0 && q.x <= x1 && q.y >= y0 && q.y <= y1;
    }
    if (!within) {
        p = clip(p, [&](const glm::dvec3& q) { return q.x - x0; });
        p = clip(p, [&](const glm::dvec3& q) { return x1 - q.x; });
        p = clip(p, [&](const glm::dvec3& q) { return q.y - y0; });
        p = clip(p, [&](const glm::dvec3& q) { return y1 - q.y; });
    }
    // Fewer than three points remain when the triangle lay wholly behind the viewer or outside the
    // output.
    return p.count >= 3 ? area(p) : 0.0;
}

bool finite(const glm::dvec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

double frame_fill(const StrokeGeometry& g, PenShape pen_shape, const glm::dmat4& path_to_screen,
                  const ScreenArea& output) {
    const double whole = output.width * output.height;
    double fill = 0.0;
    auto add = [&](const glm::dvec3& a, const glm::dvec3& b, const glm::dvec3& c) {
        // A corner that is not finite charges the whole output's pixels, so the triangle cannot
        // pass as covering nothing.
        fill += finite(a) && finite(b) && finite(c) ? triangle_fill(a, b, c, output) : whole;
    };
    // Round and flat pen positions are already screen coordinates, and w = 1 leaves them unchanged
    // by the divide.
    auto flat = [](const glm::vec2& p) { return glm::dvec3(p.x, p.y, 1.0); };
    auto projected = [&](const glm::vec3& p) {
        const glm::dvec4 s = path_to_screen * glm::dvec4(glm::dvec3(p), 1.0);
        return glm::dvec3(s.x, s.y, s.w);
    };
    switch (pen_shape) {
        case PenShape::Round: {
            const auto& v = g.circle_vertices;
            for (size_t i = 0; i + 2 < g.indices.size(); i += 3) {
                const uint32_t i0 = g.indices[i], i1 = g.indices[i + 1], i2 = g.indices[i + 2];
                // A triangle with an index past the vertex list is skipped and adds nothing.
                if (i0 >= v.size() || i1 >= v.size() || i2 >= v.size()) continue;
                add(flat(v[i0].position), flat(v[i1].position), flat(v[i2].position));
            }
            break;
        }
        case PenShape::Flat: {
            const auto& v = g.line_vertices;
            // Flat pen vertices are read three at a time without indices, and one or two trailing
            // vertices are ignored.
            for (size_t i = 0; i + 2 < v.size(); i += 3) {
                add(flat(v[i].position), flat(v[i + 1].position), flat(v[i + 2].position));
            }
            break;
        }
        case PenShape::Sphere: {
            const auto& v = g.sphere_vertices;
            for (size_t i = 0; i + 2 < g.indices.size(); i += 3) {
                const uint32_t i0 = g.indices[i], i1 = g.indices[i + 1], i2 = g.indices[i + 2];
                if (i0 >= v.size() || i1 >= v.size() || i2 >= v.size()) continue;
                add(projected(v[i0].position), projected(v[i1].position), projected(v[i2].position));
            }
            break;
        }
    }
    return fill;
}

double frame_fill_budget(const ScreenArea& output) {
    // A 1920×1080 output gives 4 × 2,073,600 = 8,294,400, below 160 Mi = 167,772,160, so the fixed
    // budget applies. Only outputs above 41,943,040 pixels raise it.
    return std::max(kFrameFillBudget, kFrameFillPerPixel * output.width * output.height);
}

std::optional<std::string> fill_refusal(double fill, const ScreenArea& output, double budget) {
    // The negated test also returns nothing when fill is NaN.
    if (!(fill > budget)) return std::nullopt;
    // The floor of one pixel keeps an empty output from dividing by zero.
    const double pixels = std::max(output.width * output.height, 1.0);
    // The count is rounded up, so 1.2e6 reads as "2".
    auto millions = [](double v) { return std::to_string(static_cast<long long>(std::ceil(v / 1e6))); };
    // For example, a fill of 200e6 over 1920×1080 gives 200e6 / 2,073,600 ≈ 96.4, which reads "96
    // times over", and the budget reads "168 million".
    return "the strokes cover " + millions(fill) + " million pixels, each pixel about " +
           std::to_string(static_cast<long long>(std::round(fill / pixels))) + " times over, past the " +
           millions(budget) +
           " million a frame may draw; draw narrower strokes, fewer or shorter paths, or longer dashes and gaps";
}

}  // namespace renderer
