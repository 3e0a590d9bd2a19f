// The least geometry a frame's pieces make at any tolerance its assembly may try: counts that
// depend only on the pieces (the points every segment keeps however flat, the rings and balls
// the pens put at them), so that a frame past its budget at every tolerance is refused before
// any of it is assembled, in the time it takes to read its pieces.
#pragma once

#include "geometry_context.hpp"
#include "geometry_lists.hpp"
#include "records.hpp"

namespace renderer {

// The sum of the pens' least counts (least_circle_geometry, least_line_geometry,
// least_sphere_geometry) over the frame's pieces, each with its profile cut as the assembly
// cuts it, in the budget's terms. `culled`: the frame is assembled with a cull window, which
// may leave out any of the round pen's triangles. A frame whose tolerances are not positive
// numbers at every scale up to `most_tolerance_scale` counts as making nothing with the 2D
// pens, which draw nothing at such tolerances. The pieces are counted on the context's
// threads, where there is one.
GeometryBudget least_frame_geometry(const PreRenderData& data, double most_tolerance_scale, bool culled,
                                    GeometryContext* context = nullptr);

// The least geometry of whole paths, each drawn as one piece (least_circle_geometry,
// least_sphere_geometry of its vertices), culled as pre-render counts a frame: what a frame of
// them makes at least where no trim cuts a path short and no dash leaves a gap, known before
// they are measured. The flat pen's least depends on the paths' widths; it counts as nothing.
GeometryBudget least_paths_geometry(const std::vector<Path2>& paths, PenShape pen);
GeometryBudget least_paths_geometry(const std::vector<Path3>& paths);

// Whether paths of this many vertices could make more least geometry than `budget` holds: no
// pen makes more at least than a coarsest ball (the sphere pen's) at every path vertex.
bool least_may_pass(uint64_t path_vertices, const GeometryBudget& budget);

}  // namespace renderer
