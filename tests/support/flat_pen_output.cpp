/*
 * Helps tests build flat-pen input from a few numbers, run `renderer::triangulate_line` on it and
 * check what comes back. `triangulate` collects the emitted vertices and patches into an `Output`,
 * and `invariant_violation` checks that output. `measure` converts the output to the coverage
 * sampler's double-precision triangles and patches, then samples it on a grid. In that conversion
 * each patch in `is_big_patch` form is replaced by `Patch::plane()`, and each triangle takes the
 * patch index of its first vertex.
 */
#include "flat_pen_output.hpp"

#include <cmath>
#include <sstream>

#include "curve.hpp"

namespace flat_pen_test {

using glm::dvec2;
using renderer::BilinearPatch;
using renderer::LineVertex;
using renderer::PathVertex2;

// All three entries are the same point, so the segment through it has no curvature.
PathVertex2 corner(dvec2 p) { return {p, p, p}; }

renderer::TrimmedPath2 polyline_piece(const std::vector<dvec2>& points) {
    renderer::TrimmedPath2 piece;
    for (dvec2 p : points) piece.vertices.push_back(corner(p));
    // Width and gradient run from 0 at the piece's start to 1 at its end.
    piece.width_start = 0.0;
    piece.width_end = 1.0;
    piece.gradient_start = 0.0;
    piece.gradient_end = 1.0;
    return piece;
}

std::vector<PathVertex2> linear_profile(double start, double end) {
    // The profile is a two-point straight line, for example (0, 1) to (1, 3) for
    // `linear_profile(1, 3)`.
    return {corner({0.0, start}), corner({1.0, end})};
}

Output triangulate(const renderer::TrimmedPath2& piece, const std::vector<PathVertex2>& profile, const Style& style) {
    Output out;
    // The style fields are regrouped in the order `triangulate_line` takes them: cap and join
    // settings first, then the two tolerances. Vertices and patches are appended to a fresh
    // `Output`.
    renderer::triangulate_line(piece, profile, {style.cap, style.cap_limit, style.join, style.join_limit},
                               {style.path_tolerance, style.width_tolerance}, out.vertices, out.patches);
    return out;
}

bool is_big_patch(const BilinearPatch& p) {
    // Only these exact float terms, with t0 equal to t1, count. A patch differing in any term is
    // treated as an ordinary patch.
    return p.c0 == glm::vec2(-1e10f, -1e10f) && p.c1 == glm::vec2(0.0f, 2e10f) && p.c2 == glm::vec2(2e10f, 0.0f) &&
           p.c3 == glm::vec2(0.0f) && p.t0 == p.t1;
}

namespace {

bool finite(glm::vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

bool finite(const BilinearPatch& p) {
    return finite(p.c0) && finite(p.c1) && finite(p.c2) && finite(p.c3) && std::isfinite(p.c4) &&
           std::isfinite(p.c5) && std::isfinite(p.t0) && std::isfinite(p.t1);
}

}  // namespace

std::string invariant_violation(const Output& out) {
    std::ostringstream why;
    // A count that is not a multiple of 3 leaves trailing vertices that `measure` and
    // `triangle_area` skip.
    if (out.vertices.size() % 3 != 0) why << out.vertices.size() << " vertices are not whole triangles; ";
    for (std::size_t i = 0; i < out.vertices.size(); ++i) {
        const LineVertex& v = out.vertices[i];
        if (!finite(v.position)) {
            why << "vertex " << i << " at (" << v.position.x << ", " << v.position.y << "); ";
            // The vertex loop stops at the first bad vertex. At most one vertex problem is
            // reported, next to the count and patch messages, and these are joined by "; ".
            break;
        }
        if (v.patch_index >= out.patches.size()) {
            why << "vertex " << i << " names patch " << v.patch_index << " of " << out.patches.size() << "; ";
            break;
        }
    }
    for (std::size_t i = 0; i < out.patches.size(); ++i) {
        if (!finite(out.patches[i])) {
            why << "patch " << i << " has a term that is not finite; ";
            break;
        }
    }
    // The result is empty when every check passed.
    return why.str();
}

coverage::PatchCoverage measure(const Output& out, double step) {
    std::vector<coverage::Patch> patches;
    for (const BilinearPatch& p : out.patches) {
        // The big patch is replaced by the plane rather than converted from its huge float terms.
        patches.push_back(is_big_patch(p) ? coverage::Patch::plane()
                                          : coverage::Patch::from_terms(dvec2(p.c0), dvec2(p.c1), dvec2(p.c2),
                                                                        dvec2(p.c3)));
    }
    std::vector<coverage::PatchTriangle> triangles;
    std::vector<coverage::Triangle> plain;
    // `i + 2 < size` keeps only whole triangles.
    for (std::size_t i = 0; i + 2 < out.vertices.size(); i += 3) {
        const coverage::Triangle t{dvec2(out.vertices[i].position), dvec2(out.vertices[i + 1].position),
                                   dvec2(out.vertices[i + 2].position)};
        // Only the first vertex's patch index is used for the triangle. An out-of-range index is
        // passed on for `sample_patch_coverage` to count as bad.
        triangles.push_back({t, out.vertices[i].patch_index});
        plain.push_back(t);
    }
    const auto grid = coverage::grid_around(plain, step);
    // When no grid can be made, for example because there are no triangles, the result is a
    // default-constructed coverage.
    if (!grid) return {};
    return coverage::sample_patch_coverage(triangles, patches, *grid);
}

double signed_area(dvec2 a, dvec2 b, dvec2 c) { return 0.5 * renderer::wedge(b - a, c - a); }

double triangle_area(const std::vector<LineVertex>& v) {
    double area = 0.0;
    // Signed areas are summed, so triangles of opposite winding cancel each other out.
    for (std::size_t i = 0; i + 2 < v.size(); i += 3)
        area += signed_area(dvec2(v[i].position), dvec2(v[i + 1].position), dvec2(v[i + 2].position));
    return area;
}

}  // namespace flat_pen_test
