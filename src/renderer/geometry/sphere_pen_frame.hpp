// The sphere pen's part of a frame: its pieces are planned on several threads, the frame's
// lists sized once from the plans, and each piece then written straight into its place. Each
// piece is flattened at the tolerance its distance from the viewer calls for.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "assembly_options.hpp"
#include "geometry_lists.hpp"
#include "records.hpp"
#include "round_pen.hpp"
#include "timer.hpp"

namespace renderer {

// Where the centre of the output lies in path space on the near side (origin) and the
// viewing direction there, from the inverse of the path-to-screen matrix.
struct ViewRay {
    glm::dvec3 origin{0.0};
    glm::dvec3 direction{0.0};
};
ViewRay view_ray(const glm::dmat4& path_to_screen, int32_t width, int32_t height);

// Output pixels spanned by one path unit at the piece's typical distance from the viewer;
// not a number for a piece of fewer than two vertices.
double sphere_screen_scale(const TrimmedPath3& piece, const glm::dmat4& path_to_screen, const ViewRay& ray);

// Appends the frame's 3D pieces to `g` (sphere vertices and indices) with the starts of their
// runs of one source path, each piece's width profile cut from `width_table`; `width` and
// `height` are the output's size (the view ray). With the options' cull window, the pieces
// wholly inside it are wound outwards and their indices listed to be drawn culled. The same
// lists and run starts as drawing every piece in turn. With the options' budget, the pieces
// take their vertices from one allowance of it, planning stops once the pieces planned so far
// take the geometry past it, and nothing is written (the plans' sizes are kept in
// g.unjoined); a piece that needs more vertices than are left of the budget at these
// tolerances is left out whole and counted in g.left_out_vertices, never drawn thinner than
// they ask.
// Timed as "plan pieces", "size lists" and "write pieces" on `timer`.
void assemble_sphere_pieces(const PreRenderData& data, const std::vector<double>& width_table,
                            const Tolerances& tolerances, int32_t width, int32_t height, const AssemblyOptions& options,
                            StrokeGeometry& g, Timer& timer);

}  // namespace renderer
