// The flat pen's output as tests look at it: pieces and profiles built from a few numbers,
// the output's invariants, and its coverage as the GPU would draw it (triangles clipped to
// the patches they name).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "coverage_sampler.hpp"
#include "flat_pen.hpp"
#include "records.hpp"

namespace flat_pen_test {

// A straight segment's vertex: both handles on the point.
renderer::PathVertex2 corner(glm::dvec2 p);

// An open piece through the given corners, joined by straight segments.
renderer::TrimmedPath2 polyline_piece(const std::vector<glm::dvec2>& points);

// A straight profile from half-width `start` at x 0 to `end` at x 1.
std::vector<renderer::PathVertex2> linear_profile(double start, double end);

struct Output {
    std::vector<renderer::LineVertex> vertices;
    std::vector<renderer::BilinearPatch> patches;
};

struct Style {
    renderer::LineCap cap = renderer::LineCap::Butt;
    double cap_limit = 4.0;
    renderer::LineJoin join = renderer::LineJoin::Miter;
    double join_limit = 4.0;
    double path_tolerance = 0.01;
    double width_tolerance = 0.001;
};

Output triangulate(const renderer::TrimmedPath2& piece, const std::vector<renderer::PathVertex2>& profile,
                   const Style& style = {});

// The plane-covering patch that caps and joins name.
bool is_big_patch(const renderer::BilinearPatch& patch);

// The first broken invariant, or empty: whole triangles, finite positions and patch terms,
// every patch index in range.
std::string invariant_violation(const Output& out);

// The signed area of a triangle, positive when it runs counter-clockwise in y-up axes.
double signed_area(glm::dvec2 a, glm::dvec2 b, glm::dvec2 c);

// The sum of the signed areas of the emitted triangles.
double triangle_area(const std::vector<renderer::LineVertex>& vertices);

// Samples inside a triangle and inside the patch it names, on a grid of the given step.
coverage::PatchCoverage measure(const Output& out, double step = 0.25);

}  // namespace flat_pen_test
