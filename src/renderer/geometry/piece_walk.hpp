// The walk every pen makes along one piece: the flattened path and the flattened width profile
// visited together in order of arc length, and the helpers the pens share around it (ring
// sizes, finiteness and single-precision range tests, the profile scaled to the piece's length,
// and the corners and seam directions of a path that may hold zero-length segments).
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "curve.hpp"
#include "records.hpp"

namespace renderer {

// ---- Single precision and finiteness --------------------------------------------------

// True when the value has a finite f32 form: the GPU records are single precision, and a double
// beyond the f32 range has none (converting it is undefined, not infinity). Inline: every
// corner of every patch and triangle the pens write goes through it.
inline bool fits_f32(double x) { return std::abs(x) <= FLT_MAX; }
inline bool fits_f32(glm::dvec2 v) { return fits_f32(v.x) && fits_f32(v.y); }
inline bool fits_f32(const glm::dvec3& v) { return fits_f32(v.x) && fits_f32(v.y) && fits_f32(v.z); }

bool is_finite(const PathVertex2& v);
bool all_finite(const std::vector<PathVertex2>& vertices);
bool all_finite(const std::vector<glm::dvec2>& points);

// A tolerance the flatteners can meet: a finite number above 0.
bool is_positive_number(double x);

// What a piece of the 2D pens needs before any measurement, the walk making sense of nothing
// else: two points at least in the path and the profile, all of them finite with their handles
// and the seam's vertex, and gradient coordinates with an f32 form.
bool is_drawable(const TrimmedPath2& piece, const std::vector<PathVertex2>& profile);

// ---- The least a piece makes ------------------------------------------------------------

// The fewest records a pen makes of one piece at any tolerance (see each pen's least_ function),
// from which a frame that no tolerance fits is refused before any is tried.
struct LeastPieceGeometry {
    uint64_t vertices = 0;  // circle, line or sphere vertices
    uint64_t indices = 0;
    uint64_t patches = 0;
};

// Largest coordinate, radius or gradient coordinate the least counts take on trust: every
// position, ring and ball a pen makes of numbers this small stays far within single precision
// (and every length within double), so that no record of the piece is dropped for a
// non-finite value. Pieces beyond it count as making nothing.
inline constexpr double kLeastCountedMagnitude = FLT_MAX / 64;

// The largest absolute coordinate of the vertices and their handles, 2D or 3D.
template <typename Vertex>
double largest_coordinate(const std::vector<Vertex>& vertices) {
    double m = 0.0;
    for (const Vertex& v : vertices) {
        for (const auto& p : {v.point, v.in, v.out}) {
            for (int c = 0; c < p.length(); ++c) m = std::max(m, std::abs(p[c]));
        }
    }
    return m;
}

// Whether the piece's coordinates, its profile's (arc length fractions and radii) and its
// gradient coordinates are all within kLeastCountedMagnitude.
template <typename Vertex>
bool within_least_counted_magnitude(const TrimmedPath<Vertex>& piece, const std::vector<PathVertex2>& profile) {
    return largest_coordinate(piece.vertices) <= kLeastCountedMagnitude &&
           largest_coordinate(profile) <= kLeastCountedMagnitude &&
           std::abs(piece.gradient_start) <= kLeastCountedMagnitude &&
           std::abs(piece.gradient_end) <= kLeastCountedMagnitude;
}

// ---- Rings and arcs -------------------------------------------------------------------

// Vertices of a ring for a circle of this radius whose polygon stays within ± tolerance of the
// circle once its vertices are pushed out as far as its edge midpoints are pulled in:
// n = ceil(π / acos((r − e)/(r + e))), at least 3, at most `max_vertices` (itself at least 3).
// A NaN ratio gives 3; a zero or negative tolerance, or a radius far beyond it, the most.
uint32_t ring_size(double radius, double tolerance, uint32_t max_vertices);

// Arcs take at least kMinArcSteps chords and at most kMaxArcSteps. The count grows with the
// square root of radius over tolerance; the cap keeps a gigantic width (or a vanishing
// tolerance) from asking for millions of triangles. 1024 chords over a half turn still meet
// a 0.01-pixel tolerance up to a radius of about 8000 pixels.
inline constexpr uint32_t kMinArcSteps = 3;
inline constexpr uint32_t kMaxArcSteps = 1024;

// Chords of an arc of the given sweep (radians) whose sagitta stays within the tolerance of a
// circle of this radius, the vertices on the circle: sweep / (2·acos(1 − tolerance/radius)),
// rounded up and held to [kMinArcSteps, kMaxArcSteps]. Empty when the count is not a number
// (a NaN sweep, or a tolerance over radius below zero); a NaN radius or tolerance makes
// 1 − tolerance/radius NaN, which std::max turns into 0: a quarter turn per chord.
std::optional<uint32_t> arc_step_count(double sweep, double radius, double tolerance);

// Radius to put a ring's vertices at so that its polygon straddles the circle of radius r:
// r / cos²(π/2n), the vertices r·tan²(π/2n) outside, the edge midpoints as far inside.
double ring_vertex_radius(double radius, uint32_t n);

// ---- The piece ------------------------------------------------------------------------

double polyline_length(const std::vector<glm::dvec2>& points);

// Multiplies the profile's x (point and both handles) by the piece's length, so that x becomes
// arc length along the piece.
void scale_profile_to_length(std::vector<PathVertex2>& profile, double length);

// Whether the segment a → b has a start tangent (and so an end tangent): a zero-length segment,
// its handles on its points, has neither and turns no corner.
bool has_tangent(const PathVertex2& a, const PathVertex2& b);

// The first usable direction from v back along the segment u → v: v's in handle, u's out
// handle, u itself; (NaN, NaN) when none.
glm::dvec2 back_direction(const PathVertex2& u, const PathVertex2& v);

// The segments that meet at vertex q (0 < q < size − 1), zero-length segments stepped over:
// the last segment before q with a tangent, and segment q itself. Empty when segment q has no
// tangent (the corner then belongs to the next vertex at the same place) or none before q has.
struct Corner {
    std::size_t incoming = 0;
    std::size_t outgoing = 0;
};
std::optional<Corner> corner_at(const std::vector<PathVertex2>& vertices, std::size_t q);

// The first segment from `first` on that has a tangent.
std::optional<std::size_t> first_segment_with_tangent(const std::vector<PathVertex2>& vertices, std::size_t first);

// ---- The walk -------------------------------------------------------------------------

// Moving along a flattened path: points of the 2D and 3D pens, point-normals of the flat pen.
inline glm::dvec2 walk_lerp(glm::dvec2 a, glm::dvec2 b, double u) { return glm::mix(a, b, u); }
inline glm::dvec3 walk_lerp(const glm::dvec3& a, const glm::dvec3& b, double u) { return glm::mix(a, b, u); }
inline PointNormal walk_lerp(const PointNormal& a, const PointNormal& b, double u) { return mix(a, b, u); }
inline double walk_distance(glm::dvec2 a, glm::dvec2 b) { return glm::distance(a, b); }
inline double walk_distance(const glm::dvec3& a, const glm::dvec3& b) { return glm::distance(a, b); }
inline double walk_distance(const PointNormal& a, const PointNormal& b) { return distance(a, b); }

// A path point at which segments first..last of the piece start (several when zero-length
// segments start there too), with the radius there and the profile's slope (radius change per
// unit of arc length; NaN past the profile's end).
struct WalkVertex {
    std::size_t first_segment = 0;
    std::size_t last_segment = 0;
    double radius = 0.0;
    double distance = 0.0;
    double slope = 0.0;
};

// Walks a flattened path (points with `segment_starts`, at least two points) and a flattened
// profile (x = arc length, y = radius; at least one point) together in order of arc length;
// at equal distances the path point comes first. The first samples of both, at distance 0, are
// the caller's start. on_sample(point, radius, distance) is called for every later sample of
// either list; on_vertex(point, WalkVertex) right after the sample of a path point where
// segments after the first start. Between neighbours the radius and the position are
// interpolated, the fraction held to [0, 1] so that a profile whose x runs backwards cannot
// extrapolate.
template <typename Point, typename OnSample, typename OnVertex>
void walk_piece(const std::vector<Point>& points, const std::vector<std::size_t>& segment_starts,
                const std::vector<glm::dvec2>& profile, OnSample&& on_sample, OnVertex&& on_vertex) {
    const std::size_t np = points.size();
    const std::size_t nw = profile.size();
    std::size_t i = 1, k = 1, q = 1;
    double sp = 0.0;                                  // arc length of the previous path point
    double sn = walk_distance(points[0], points[1]);  // and of the next one
    // The profile's points k − 1 and k (both its last once k runs past it).
    glm::dvec2 wp = profile[0];
    glm::dvec2 wk = profile[std::min<std::size_t>(1, nw - 1)];
    while (i < np || k < nw) {
        if (i < np && (k >= nw || sn <= wk.x)) {
            const double f = wk.x == wp.x ? 0.0 : std::clamp((sn - wp.x) / (wk.x - wp.x), 0.0, 1.0);
            const double radius = (1.0 - f) * wp.y + f * wk.y;
            on_sample(points[i], radius, sn);
            // Starts left behind belong to segments that flattened to nothing before this point.
            while (q < segment_starts.size() && segment_starts[q] < i) ++q;
            if (q < segment_starts.size() && segment_starts[q] == i) {
                WalkVertex v{q, q, radius, sn, (wk.y - wp.y) / (wk.x - wp.x)};
                while (q + 1 < segment_starts.size() && segment_starts[q + 1] == i) ++q;
                v.last_segment = q;
                on_vertex(points[i], v);
                ++q;
            }
            sp = sn;
            if (i + 1 < np) sn += walk_distance(points[i], points[i + 1]);
            ++i;
        } else {
            const double u = sn == sp ? 0.0 : std::clamp((wk.x - sp) / (sn - sp), 0.0, 1.0);
            on_sample(walk_lerp(points[i - 1], points[std::min(i, np - 1)], u), wk.y, wk.x);
            ++k;
            wp = wk;
            wk = profile[std::min(k, nw - 1)];
        }
    }
}

}  // namespace renderer
