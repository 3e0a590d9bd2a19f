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

}  // namespace renderer
