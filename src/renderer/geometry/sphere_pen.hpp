// The sphere pen: a ball of varying radius swept along a 3D piece, as icospheres at the
// piece's ends and vertices joined by truncated cones ("tubes") and the bands between them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include <glm/glm.hpp>

#include "cubic_curve_3d.hpp"
#include "piece_walk.hpp"
#include "records.hpp"
#include "vertex_allowance.hpp"

namespace renderer {

// GPU vertex of the sphere pen: 20 bytes, tightly packed, stride 20.
struct SphereVertex {
    glm::vec3 position{0.0f};     // point in path space
    float t = 0.0f;               // gradient coordinate; the shader clamps it to [0, 1]
    uint32_t gradient_index = 0;  // stamped per piece by the geometry assembly
};
static_assert(sizeof(SphereVertex) == 20);
static_assert(offsetof(SphereVertex, position) == 0);
static_assert(offsetof(SphereVertex, t) == 12);
static_assert(offsetof(SphereVertex, gradient_index) == 16);

// Largest number of vertices on one tube ring. The ring size grows with the square root of
// radius over tolerance without bound; a tolerance of 0 would ask for infinitely many.
inline constexpr size_t kMaxRingSize = 1024;
// Smallest tolerance a piece is drawn with, relative to its largest radius. Finer than the
// finest icosphere (whose error is about 4e-4 of the radius) gains nothing visible, and it
// keeps the ring size and the number of angle-limited pieces small for tiny tolerances.
inline constexpr double kMinToleranceToRadius = 1e-5;
// Vertices one piece drawn on its own may produce, balls and tubes together; about 20 MB. A
// piece that needs more at its tolerances is drawn with both tolerances raised until it fits,
// rather than with unbounded geometry. A piece of a frame is held to the frame's budget
// instead (SpherePieceBudget).
inline constexpr size_t kMaxVerticesPerPiece = size_t{1} << 20;
// Rounds of coarser flattening a piece gets to fit its vertex budget, and the least factor
// each round raises both tolerances by.
inline constexpr int kMaxPieceCoarsenings = 40;
inline constexpr double kPieceCoarsening = 4.0;
// Vertices one index buffer can address with 32-bit indices.
inline constexpr uint64_t kMaxIndexedVertices = uint64_t{UINT32_MAX} + 1;

// Whether `count` more vertices after the first `base` can all be addressed with u32 indices.
constexpr bool fits_u32_indices(uint64_t base, uint64_t count) {
    return base <= kMaxIndexedVertices && count <= kMaxIndexedVertices - base;
}

// Icosphere level (1 to 5) for a ball of this radius: the coarsest whose error, scaled by
// the radius, is within twice the tolerance. A negative or NaN tolerance counts as 0.
size_t sphere_level(double radius, double tolerance);

// The finest icosphere level whose `balls` balls, with 3-vertex rings for `samples` tube
// steps, stay within `budget` vertices and leave at least half of it to the tubes; 0 when not
// even the coarsest balls fit, which no tolerance then changes: a piece has a ball at every
// vertex and a tube along every segment.
size_t sphere_level_within_budget(size_t balls, size_t samples, size_t budget);

// Number of vertices on a tube ring of radius R: enough that the polygon stays within the
// tolerance of the circle, at least 3, at most kMaxRingSize.
size_t sphere_ring_size(double radius, double tolerance);

// Appends one icosphere around `centre`. Its vertices lie just outside the true sphere and
// the midpoints of its tightest edges just inside, by the same amount; never finer than
// `max_level`. A non-finite centre or radius, or a ball that cannot be stored in single
// precision or addressed with u32 indices, appends nothing; a negative radius counts as 0.
void triangulate_sphere_at_point(const glm::dvec3& centre, double radius, float t, double tolerance,
                                 std::vector<SphereVertex>& vertices, std::vector<uint32_t>& indices,
                                 size_t max_level = 5);

// One ball: the icosphere of `level` scaled by `scale` around `centre`.
struct SphereBall {
    glm::vec3 centre{0.0f};
    float scale = 0.0f;
    float t = 0.0f;
    uint32_t level = 1;
};

// One tube: rings of `ring_size` vertices around `start` and `end`, in the plane of e1 and e2
// at `start_radius` and `end_radius`; joined by a band to the previous tube's end ring of
// `band_ring_size` vertices, or to nothing when that is 0.
struct SphereTube {
    glm::vec3 start{0.0f}, end{0.0f};
    glm::vec3 e1{0.0f}, e2{0.0f};
    float start_radius = 0.0f, end_radius = 0.0f;
    float start_t = 0.0f, end_t = 0.0f;
    uint32_t ring_size = 0;
    uint32_t band_ring_size = 0;
    // Wound outwards, also written turned over: seen from both sides (see SphereChainEnd).
    bool two_sided = false;
};

// Where a chain of tubes joined by bands ends: the centre of its end ring, the unit direction
// from there into the chain, and the ring's radius. The ball around it closes the chain
// only up to the facets of both: seen from the ball's side, a grazing view passes between
// them into the chain and onto its inside.
struct SphereChainEnd {
    glm::vec3 centre{0.0f};
    glm::vec3 into{0.0f};
    float radius = 0.0f;
};

using SphereShape = std::variant<SphereBall, SphereTube>;

// Indices [first, end) of a frame's index list.
struct IndexRange {
    uint64_t first = 0;
    uint64_t end = 0;
};

// What one piece draws, decided before any record is written: its shapes in drawing order,
// each of them finite and addressable, and the records they take. Planned first, a frame's
// pieces can be written straight into their places in the frame's lists.
//
// A plan is written in the walk's own windings unless it is wound outwards (wind_outwards):
// then every ball and tube triangle runs counter-clockwise seen from outside, and every band
// triangle is followed by itself turned over, so that bands show from both sides.
struct SpherePlan {
    std::vector<SphereShape> shapes;
    size_t vertex_count = 0;
    size_t index_count = 0;
    size_t band_index_count = 0;  // of the bands, counted once
    size_t depth = 0;  // as triangulate_sphere returns it
    // Every chain of tubes joined by bands starts and ends inside a ball of the plan, so that
    // the balls, tubes and bands close around their inside.
    bool closed = true;
    std::vector<SphereChainEnd> chain_ends;
    bool outward = false;
    // A piece past its budget plans no shapes: the vertices it had reached when it passed,
    // more than its budget (see SpherePieceBudget). 0 for a piece planned whole.
    uint64_t left_out_vertices = 0;

    // Empty, keeping the memory of the shapes.
    void clear() {
        shapes.clear();
        chain_ends.clear();
        vertex_count = index_count = band_index_count = depth = 0;
        left_out_vertices = 0;
        closed = true;
        outward = false;
    }
};

// Winds the plan outwards; its index count grows by the second sides of the bands and of
// the tubes marked two-sided.
void wind_outwards(SpherePlan& plan);

// The part of path space a frame draws without clipping anything: in front of the viewer,
// within the depth range, and with its projection inside [min, max] (output pixels, already
// inside the frame by the jitter and a rounding margin). Each bound is a plane: a point p is
// inside when dot(a, p) + b > 0 for every (a, b).
struct SphereView {
    glm::dmat4 path_to_screen{1.0};
    std::array<glm::dvec4, 7> bounds;  // a in xyz, b in w
};
SphereView sphere_view(const glm::dmat4& path_to_screen, glm::dvec2 min, glm::dvec2 max);

// Whether every record the plan writes lies inside the view, by a margin that covers the
// rounding of the GPU's single-precision transform. Drawn from outside only and never
// clipped, a closed plan wound outwards shows the same picture with its back faces culled.
bool within(const SphereView& view, const SpherePlan& plan);

// Winds a closed plan that lies wholly in the view outwards, to be drawn with back faces
// culled, and says whether it did. The tubes within reach of a grazing view into a chain
// end are made two-sided; a plan with a chain end looked into nearly along its tube is
// left as it is, to be drawn from both sides.
bool wind_outwards_in_view(SpherePlan& plan, const SphereView& view);

// The vertices one piece may take, and what becomes of a piece that needs more at its
// tolerances. Balls and rings always follow the tolerances: thinner rings or coarser balls
// than they ask would move the stroke's edges by more than the tolerance. So a piece past
// its budget is, with `coarsen`, flattened again with both tolerances raised until it fits,
// as a piece drawn on its own is; without, it is left out and the plan says so
// (left_out_vertices), for its frame to coarsen all its pieces alike and tell the user.
// With `allowance`, the piece of a frame also takes the vertices it plans from what is left of
// the frame's allowance as it goes, and passes its budget once fewer are left than it planned
// (closing the allowance: the frame is over), or once the allowance is closed.
struct SpherePieceBudget {
    uint64_t vertices = kMaxVerticesPerPiece;
    bool coarsen = true;
    VertexAllowance* allowance = nullptr;
};

// Replaces `plan`, keeping its memory, with what the piece draws after `base` vertices of its
// list within `budget`; with the default budget, what triangulate_sphere draws. A piece that
// no tolerance fits (more vertices than the budget holds balls for) is left out.
void plan_sphere(const TrimmedPath3& piece, std::vector<PathVertex2> width_profile, const Tolerances& tolerances,
                 uint64_t base, SpherePlan& plan, const SpherePieceBudget& budget = {});

// Writes the plan's vertex_count vertices at `vertices` and index_count indices at `indices`,
// the vertices numbered from `base` and carrying `gradient_index`.
void write_sphere(const SpherePlan& plan, SphereVertex* vertices, uint32_t* indices, uint32_t base,
                  uint32_t gradient_index);

// The fewest records the pen makes of a piece of a frame (its profile cut and scaled as for
// drawing) at any tolerance: a ball of the coarsest icosphere at each of its vertices, or one
// for a piece that holds still. Nothing for a piece the pen draws nothing of, and for one whose
// numbers pass kLeastCountedMagnitude.
LeastPieceGeometry least_sphere_geometry(const TrimmedPath3& piece, const std::vector<PathVertex2>& profile);
// The same for a whole path of these vertices drawn as one piece, whatever its (drawable)
// profile: known before the path is measured or trimmed.
LeastPieceGeometry least_sphere_geometry(const std::vector<PathVertex3>& vertices);

// Strokes one piece with a ball whose radius follows the width profile (x from 0 at the
// piece's start to 1 at its end, y the radius in path units): balls at the ends and at
// every interior vertex, tubes between consecutive samples, bands between the tubes.
// Indices are absolute into `vertices`; the piece adds at most kMaxVerticesPerPiece
// vertices, drawn coarser when it needs more. Returns the deeper of the path's and the
// profile's subdivision depths. A piece or profile with a non-finite value, or with
// coordinates beyond single precision, appends nothing, as does a piece with more vertices
// than kMaxVerticesPerPiece holds balls for; a piece of zero length appends one ball.
size_t triangulate_sphere(const TrimmedPath3& piece, std::vector<PathVertex2> width_profile,
                          const Tolerances& tolerances, std::vector<SphereVertex>& vertices,
                          std::vector<uint32_t>& indices);

// The sphere pen's walk (walk_piece) over a flattened path and a flattened profile (x =
// distance along the path, y = radius). `on_sample`(position, radius, distance) is called for
// every sample after the first of either list; `on_vertex`(position, radius, distance) right
// after it at each interior path vertex. Needs at least two points and one profile point.
template <typename Point, typename OnSample, typename OnVertex>
void merge(const std::vector<Point>& points, const std::vector<size_t>& segment_starts,
           const std::vector<glm::dvec2>& profile, OnSample&& on_sample, OnVertex&& on_vertex) {
    walk_piece(points, segment_starts, profile, on_sample,
               [&](const Point& p, const WalkVertex& at) { on_vertex(p, at.radius, at.distance); });
}

}  // namespace renderer
