// The round pen: a 2D stroke drawn as the area swept by a disc whose radius follows the width
// profile, as indexed triangles for the round stroke pipeline.
//
// Winding is part of the format: that pipeline culls back faces and keeps the triangles whose
// (b − a) × (c − a) is negative in output pixels (y down), so every emitter below lists its
// corners in that order, and the sweep relies on culling to hide its far side. Given a cull
// window, the sweep leaves out the far-side triangles the pipeline would certainly cull, and
// keeps every other triangle in its order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "piece_walk.hpp"
#include "records.hpp"
#include "vertex_allowance.hpp"

namespace renderer {

// One vertex of the round pen's vertex buffer, uploaded as it is.
struct CircleVertex {
    glm::vec2 position{0.0f};  // output pixels, y down
    float t = 0.0f;            // gradient coordinate
    uint32_t gradient_index = 0;
    uint32_t z_index = 0;
};
static_assert(sizeof(CircleVertex) == 20);
static_assert(offsetof(CircleVertex, position) == 0);
static_assert(offsetof(CircleVertex, t) == 8);
static_assert(offsetof(CircleVertex, gradient_index) == 12);
static_assert(offsetof(CircleVertex, z_index) == 16);

// One open end of a piece.
struct CircleCapInfo {
    glm::dvec2 point{0.0};
    glm::dvec2 direction{0.0};  // unit, out of the stroke along the curve
    double radius = 0.0;
    double slope = 0.0;  // radius change per unit of distance along `direction`; NaN when unknown
};

// Most vertices in one circle ring. A ring needs about π/2·sqrt(radius/tolerance) of them:
// some 8600 for the widest stroke the parameters make without the repeater (3000 pixels at a
// scene scale of 10000 %) at the finest prepared sweep tolerance (0.005). A ring of this many
// strays from its circle by radius·tan²(π/32768), under 1e-8 of the radius: less than single
// precision resolves its vertices (their radius alone is rounded by up to 6e-8 of itself). So
// the cap changes no picture; it keeps absurd radii (a repeater widening each copy fivefold)
// or tolerances from asking for unbounded rings.
inline constexpr uint32_t kMaxRingVertices = 16384;

// Most vertices one piece drawn on its own may add (21 MB of records; a 1000-pixel radius
// swept through 1000 events needs about a third of it). Rings of such a piece with more events
// are made coarser to fit; one that cannot fit even with triangles for rings draws nothing.
// A piece of a frame is held to the frame's budget instead (triangulate_circle_in_frame).
inline constexpr std::size_t kMaxPieceVertices = std::size_t{1} << 20;

// Most points that flattening a piece drawn on its own, or its profile, may make (see
// tolerance_within_budget). A strongly bent 1000-pixel segment needs a few hundred at the
// default tolerance; beyond this the tolerance is raised instead.
inline constexpr std::size_t kMaxFlattenPoints = std::size_t{1} << 16;

// Where the round pipeline certainly sees a triangle as the pen wrote it: the corners' f32
// positions reach the rasteriser moved by the sample's jitter (a translation) and by rounding
// of at most `slack` pixels per coordinate, none of them clipped, nothing mirrored. A triangle
// with all three corners in [min, max] whose winding is the back face's even after any such
// rounding is culled there, whatever the sample.
struct CullWindow {
    glm::dvec2 min{0.0};
    glm::dvec2 max{0.0};
    double slack = 0.0;
};

// The window of a frame whose output pixels are [origin, origin + size); none when the frame
// is too small to hold one. The round pipeline maps output pixels to the frame by translation
// alone (y down on both sides), so the window is the frame less the jitter and a rounding margin.
// A frame drawn in parts, each with its own clip transform, needs the window of each part.
std::optional<CullWindow> frame_cull_window(int32_t origin_x, int32_t origin_y, int32_t width, int32_t height);

// True when the triangle (a, b, c) lies in the window and faces away for certain.
bool certainly_culled(const CullWindow& window, glm::vec2 a, glm::vec2 b, glm::vec2 c);

// range.x·(1 − u) + range.y·u: the blend used for gradient coordinates.
double mix(glm::dvec2 range, double u);

// Vertices of the ring for a circle of this radius whose chords stay within the tolerance:
// at least 3, at most `max_vertices` (itself at least 3).
uint32_t circle_ring_size(double radius, double tolerance, uint32_t max_vertices = kMaxRingVertices);

// Triangulates one piece with its width profile (x 0 … 1 along the piece, y the radius in
// output pixels). Appends only; returns the larger flattening depth. A piece with a
// non-finite coordinate, radius or gradient coordinate, or a tolerance that is not a positive
// number, adds nothing. The piece keeps within caps of its own (kMaxFlattenPoints,
// kMaxPieceVertices), drawn coarser where it needs more.
// With a cull window, the sweeps leave out their triangles that it certainly culls.
unsigned triangulate_circle(const TrimmedPath2& piece, std::vector<PathVertex2> profile, const StrokeStyle& style,
                            const Tolerances& tolerances, std::vector<CircleVertex>& vertices,
                            std::vector<uint32_t>& indices, const CullWindow* cull = nullptr);

// The same for a piece of a frame, held to what is left of the frame's vertex allowance, shared
// with its other pieces, instead of caps of its own: chords and rings always follow the
// tolerances, since coarser ones would move the stroke's edges by more than they allow. The
// piece takes its vertices from the allowance before it makes its rings. One that needs more
// than is left at these tolerances adds nothing and closes the allowance, the frame being
// over; the vertices it needs at least are returned, for the frame to coarsen all its pieces
// alike and tell the user, or to refuse. A piece whose path alone passes the whole budget is
// told apart by the same counts. Returns 0 for a piece drawn (or one with nothing to draw), and
// adds and counts nothing once the allowance is closed: the frame is then over already.
uint64_t triangulate_circle_in_frame(const TrimmedPath2& piece, std::vector<PathVertex2> profile,
                                     const StrokeStyle& style, const Tolerances& tolerances,
                                     VertexAllowance& allowance, std::vector<CircleVertex>& vertices,
                                     std::vector<uint32_t>& indices, const CullWindow* cull = nullptr);

// The fewest records the pen makes of a piece of a frame (its profile cut and scaled as for
// drawing) at any tolerance: a ring of at least 3 vertices at the first point, at every later
// point of the flattened path (least_flatten_points) and of the flattened profile (at least its
// end), and the closing ring; without a cull window, at least 6 triangles stitching each ring
// to the next. Nothing for a piece the pen draws nothing of, and for one whose numbers pass
// kLeastCountedMagnitude.
LeastPieceGeometry least_circle_geometry(const TrimmedPath2& piece, const std::vector<PathVertex2>& profile,
                                         bool culled);
// The same for a whole path of these vertices drawn as one piece, whatever its (drawable)
// profile: known before the path is measured or trimmed.
LeastPieceGeometry least_circle_geometry(const std::vector<PathVertex2>& vertices, bool culled);

// Stitches the circle (p0, r0) to the circle (p1, r1). `ring_begin`/`ring_end` hold the most
// recent ring (ring_end 0: none yet), which is reused as the first circle. Adds nothing for
// non-finite input, or when the vertices could no longer be indexed in 32 bits. With a cull
// window, leaves out the triangles it certainly culls.
void triangulate_circle_sweep(glm::dvec2 p0, double r0, float t0, glm::dvec2 p1, double r1, float t1,
                              double tolerance, uint32_t& ring_begin, uint32_t& ring_end,
                              std::vector<CircleVertex>& vertices, std::vector<uint32_t>& indices,
                              uint32_t max_ring_vertices = kMaxRingVertices, const CullWindow* cull = nullptr);

// The outer corner piece of a Miter or Bevel join at `point`. `back` points back along the
// incoming segment, `ahead` along the outgoing one (both unit); `slope` is the radius change
// per unit of arc length.
void triangulate_circle_line_join(glm::dvec2 point, glm::dvec2 back, glm::dvec2 ahead, double radius, double slope,
                                  double t, LineJoin join, double join_limit, std::vector<CircleVertex>& vertices,
                                  std::vector<uint32_t>& indices);

// The ends of a piece; the profile is the one whose x is arc length in pixels.
CircleCapInfo get_start_circle_cap_info(const std::vector<PathVertex2>& path, const std::vector<PathVertex2>& profile);
CircleCapInfo get_end_circle_cap_info(const std::vector<PathVertex2>& path, const std::vector<PathVertex2>& profile);

// The square end that a projecting cap adds around the end's circle.
void triangulate_circle_projecting_cap(const CircleCapInfo& info, double t, double cap_limit,
                                       std::vector<CircleVertex>& vertices, std::vector<uint32_t>& indices);

}  // namespace renderer
