// Flat pen: a 2D stroke drawn as the band between the centre line's two offset edges.
//
// Each short stretch of the band is stored once as an exact bilinear patch; the GPU inverts
// the patch per pixel, so the triangles only have to cover it (its convex hull, grown by a
// tenth of a pixel), not to fit it.
#pragma once

#include <vector>

#include "flat_pen_patch.hpp"
#include "piece_walk.hpp"
#include "records.hpp"
#include "vertex_allowance.hpp"

namespace renderer {

// Triangulates one piece with its width profile (x 0…1 along the piece, y the half-width in
// pixels), appending patches and the triangles that cover them. Returns the larger flattening
// depth (informational).
unsigned triangulate_line(const TrimmedPath2& piece, std::vector<PathVertex2> profile, const StrokeStyle& style,
                          const Tolerances& tolerances, std::vector<LineVertex>& vertices,
                          std::vector<BilinearPatch>& patches);

// The fewest records the pen makes of a piece of a frame (its profile cut and scaled as for
// drawing) at any tolerance: a patch, covered by a triangle at least, on every straight
// segment without cusps whose chord and band are clearly wider than the rounding of the
// piece's numbers (see flat_pen.cpp). Nothing for a piece the pen draws nothing of, and for
// one whose numbers pass kLeastCountedMagnitude.
LeastPieceGeometry least_line_geometry(const TrimmedPath2& piece, const std::vector<PathVertex2>& profile);

// The same for a piece of a frame, held to what is left of the frame's vertex allowance: the
// piece takes the vertices it makes as it goes, and stops once fewer are left than it made, or
// once the allowance is closed (closing it itself in the first case: the frame is over). A
// piece that stopped adds nothing; the vertices it had made are returned, for the frame to
// coarsen all its pieces alike or to refuse. Returns 0 for a piece drawn whole (or one with
// nothing to draw).
uint64_t triangulate_line_in_frame(const TrimmedPath2& piece, std::vector<PathVertex2> profile,
                                   const StrokeStyle& style, const Tolerances& tolerances,
                                   VertexAllowance& allowance, std::vector<LineVertex>& vertices,
                                   std::vector<BilinearPatch>& patches);

}  // namespace renderer
