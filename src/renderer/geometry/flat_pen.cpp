#include "flat_pen.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>

#include "round_pen.hpp"
#include "curve.hpp"
#include "flat_pen_caps_joins.hpp"
#include "width_profile.hpp"

namespace renderer {

namespace {

using glm::dvec2;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Positions reach the GPU as f32, whose spacing near a magnitude x is about x·FLT_EPSILON.
// A flattening tolerance below that buys no accuracy but still doubles the work with every
// halving, without bound for huge widths or coordinates; the tolerances are raised to it.
constexpr double kFloatRelativeResolution = FLT_EPSILON;

// One station of the walk: a point-normal of the centre line, the half-width there and the
// arc length from the piece's start.
struct Step {
    PointNormal pn;
    double half_width;
    double s;
};

bool is_finite(glm::vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Gradient coordinate at the fraction u of the piece's length.
double gradient_at(const TrimmedPath2& piece, double u) {
    return mix(dvec2(piece.gradient_start, piece.gradient_end), u);
}

// The terms of the patch are differenced in f32 after the corners are rounded, and the two
// cross products formed in double from those rounded values, so that they agree on the GPU.
// Empty when a corner or a term has no finite f32 value.
std::optional<BilinearPatch> make_patch(dvec2 p00, dvec2 p01, dvec2 p10, dvec2 p11, double t0, double t1) {
    if (!fits_f32(p00) || !fits_f32(p01) || !fits_f32(p10) || !fits_f32(p11) || !fits_f32(t0) || !fits_f32(t1))
        return std::nullopt;
    const glm::vec2 f00(p00), f01(p01), f10(p10), f11(p11);
    BilinearPatch patch;
    patch.c0 = f00;
    patch.c1 = f01 - f00;
    patch.c2 = f10 - f00;
    patch.c3 = (f11 + (f00 - f01)) - f10;
    if (!is_finite(patch.c1) || !is_finite(patch.c2) || !is_finite(patch.c3)) return std::nullopt;
    const double c4 = double(patch.c1.x) * double(patch.c2.y) - double(patch.c1.y) * double(patch.c2.x);
    const double c5 = double(patch.c3.x) * double(patch.c2.y) - double(patch.c3.y) * double(patch.c2.x);
    if (!fits_f32(c4) || !fits_f32(c5)) return std::nullopt;
    patch.c4 = static_cast<float>(c4);
    patch.c5 = static_cast<float>(c5);
    patch.t0 = static_cast<float>(t0);
    patch.t1 = static_cast<float>(t1);
    return patch;
}

// The flat pen's output for one piece: the step patches of the band.
class StepEmitter {
public:
    StepEmitter(const TrimmedPath2& piece, double length, std::vector<LineVertex>& vertices,
                std::vector<BilinearPatch>& patches)
        : piece_(piece), length_(length), vertices_(vertices), patches_(patches) {}

    // The patch of the band from step a to step b. A patch that would not survive the
    // conversion to f32 is dropped whole rather than written with infinities.
    void emit(const Step& a, const Step& b) {
        const dvec2 p00 = a.pn.point - a.half_width * a.pn.normal;
        const dvec2 p01 = a.pn.point + a.half_width * a.pn.normal;
        const dvec2 p10 = b.pn.point - b.half_width * b.pn.normal;
        const dvec2 p11 = b.pn.point + b.half_width * b.pn.normal;
        const std::optional<BilinearPatch> patch = make_patch(p00, p01, p10, p11, gradient(a.s), gradient(b.s));
        if (!patch) return;
        const auto index = static_cast<uint32_t>(patches_.size());
        if (!triangulate_convex_hull(p00, p01, p10, p11, index, vertices_)) return;
        patches_.push_back(*patch);
    }

    double gradient(double s) const { return gradient_at(piece_, s / length_); }

private:
    const TrimmedPath2& piece_;
    double length_;
    std::vector<LineVertex>& vertices_;
    std::vector<BilinearPatch>& patches_;
};

// The point-normal arriving at the seam from before the piece's start. A whole closed piece
// ends where it starts, so its own last point-normal is that; a piece cut across the seam
// ends elsewhere, and the segment from vertex_before_start supplies the normal instead.
std::optional<PointNormal> seam_incoming(const TrimmedPath2& piece, const std::vector<PointNormal>& pn) {
    if (piece.vertices.back().point == piece.vertices.front().point) return pn.back();
    const std::optional<dvec2> normal = curve_end_normal(CubicCurve(*piece.vertex_before_start, piece.vertices.front()));
    if (!normal) return std::nullopt;
    return PointNormal{pn.front().point, *normal};
}

bool has_corner_join(LineJoin join) { return join == LineJoin::Miter || join == LineJoin::Round; }

// A piece of a frame's claims on its allowance, counted in the line vertices it has made.
class PieceAllowance {
public:
    PieceAllowance(VertexAllowance* allowance, const std::vector<LineVertex>& vertices)
        : claim_(allowance), vertices_(vertices), first_(vertices.size()) {}

    bool keep_going(bool all = false) { return claim_.keep_going(made(), all); }
    bool stopped() const { return claim_.stopped(); }
    uint64_t made() const { return vertices_.size() - first_; }

private:
    PieceClaim claim_;
    const std::vector<LineVertex>& vertices_;
    std::size_t first_;
};

struct DrawnLine {
    unsigned depth = 0;
    uint64_t left_out_vertices = 0;
};

DrawnLine draw_line_piece(const TrimmedPath2& piece, std::vector<PathVertex2> profile, const StrokeStyle& style,
                          const Tolerances& tolerances, VertexAllowance* allowance,
                          std::vector<LineVertex>& vertices, std::vector<BilinearPatch>& patches) {
    // Plain copies, not bindings: the lambdas below capture them.
    const LineCap cap = style.cap;
    const double cap_limit = style.cap_limit;
    const LineJoin join = style.join;
    const double join_limit = style.join_limit;
    double path_tolerance = tolerances.path, width_tolerance = tolerances.width;
    const std::vector<PathVertex2>& v = piece.vertices;
    // Non-finite input would only turn into NaN records; such a piece draws nothing.
    if (!is_drawable(piece, profile) || !is_positive_number(path_tolerance) || !is_positive_number(width_tolerance)) {
        return {};
    }
    if (allowance && allowance->closed()) return {};

    const double max_half_width = max_profile_height(profile);
    path_tolerance =
        std::max(path_tolerance, kFloatRelativeResolution * std::max(largest_coordinate(v), max_half_width));

    // The width-aware flattener keeps the offsets at ± half of its width argument within the
    // tolerance; the edges lie at ± the largest half-width, so it is handed the full width.
    std::vector<PointNormal> pn;
    std::vector<std::size_t> segment_starts;
    const unsigned path_depth = flatten_width(v, 2.0 * max_half_width, path_tolerance, pn, segment_starts);
    const std::size_t np = pn.size();
    if (np < 2) return {path_depth};
    double length = 0.0;
    for (std::size_t i = 1; i < np; ++i) length += distance(pn[i - 1], pn[i]);
    // A piece without extent (all its points coincide) has no band to draw.
    if (!(length > 0.0) || !std::isfinite(length)) return {path_depth};

    // The profile's x becomes arc length in pixels.
    scale_profile_to_length(profile, length);
    width_tolerance = std::max(width_tolerance, kFloatRelativeResolution * std::max(length, max_half_width));
    std::vector<dvec2> w;
    std::vector<std::size_t> profile_starts;
    const unsigned width_depth = flatten(profile, width_tolerance * 0.5, w, profile_starts);
    const unsigned depth = std::max(path_depth, width_depth);
    const std::size_t nw = w.size();
    if (nw < 2) return {depth};
    for (dvec2& p : w) p.y = std::max(p.y, 0.0);

    StepEmitter steps(piece, length, vertices, patches);
    PieceAllowance share(allowance, vertices);
    const std::size_t first_patch = patches.size();
    const auto gradient = [&](double s) { return gradient_at(piece, s / length); };

    // Start of the piece: a join at the seam of a closed path, or a cap.
    if (piece.vertex_before_start && join == LineJoin::Bevel) {
        if (const auto incoming = seam_incoming(piece, pn)) steps.emit({*incoming, w[0].y, 0.0}, {pn[0], w[0].y, 0.0});
    } else if (piece.vertex_before_start && has_corner_join(join)) {
        // The way out of the seam is the first segment with a tangent.
        const double slope = (w[1].y - w[0].y) / (w[1].x - w[0].x);
        const auto incoming = try_get_start_line_cap_info(w[0].y, slope, flip(v[0]), flip(*piece.vertex_before_start),
                                                          path_tolerance, kNaN);
        const std::optional<std::size_t> out = first_segment_with_tangent(v, 0);
        const auto outgoing =
            out ? try_get_start_line_cap_info(w[0].y, -slope, v[*out], v[*out + 1], path_tolerance, kNaN) : std::nullopt;
        if (incoming && outgoing) {
            triangulate_line_line_join(*incoming, *outgoing, gradient(0.0), join, join_limit, path_tolerance, vertices,
                                       patches);
        }
    } else if (cap != LineCap::Butt) {
        const LineCapInfo info = get_start_line_cap_info(v, profile, path_tolerance * 0.5);
        if (cap == LineCap::Round) {
            triangulate_line_round_cap(info, piece.gradient_start, cap_limit, path_tolerance, vertices, patches);
        } else {
            triangulate_line_projecting_cap(info, piece.gradient_start, cap_limit, vertices, patches);
        }
    }

    share.keep_going();

    // Walk the centre line and the profile together by arc length; every sample ends a patch.
    // At a corner the patch just emitted is the bevel wedge between the two normals there;
    // miter and round joins add their outer piece. A piece stopped for its frame's budget only
    // finishes the walk.
    Step previous{pn[0], w[0].y, 0.0};
    walk_piece(
        pn, segment_starts, w,
        [&](const PointNormal& point, double half_width, double s) {
            if (share.stopped()) return;
            const Step next{point, half_width, s};
            steps.emit(previous, next);
            previous = next;
            share.keep_going();
        },
        [&](const PointNormal&, const WalkVertex& at) {
            if (!has_corner_join(join) || share.stopped()) return;
            for (std::size_t q = at.first_segment; q <= at.last_segment; ++q) {
                const std::optional<Corner> corner = corner_at(v, q);
                if (!corner) continue;
                const auto incoming = try_get_start_line_cap_info(at.radius, at.slope, flip(v[corner->incoming + 1]),
                                                                  flip(v[corner->incoming]), path_tolerance, kNaN);
                const auto outgoing =
                    try_get_start_line_cap_info(at.radius, -at.slope, v[q], v[q + 1], path_tolerance, kNaN);
                if (incoming && outgoing) {
                    triangulate_line_line_join(*incoming, *outgoing, gradient(at.distance), join, join_limit,
                                               path_tolerance, vertices, patches);
                }
            }
            share.keep_going();
        });

    // End of the piece; the last patch already ends flat through the last point.
    if (cap != LineCap::Butt && !piece.joined_at_end && !share.stopped()) {
        const LineCapInfo info = get_end_line_cap_info(v, profile, path_tolerance);
        if (cap == LineCap::Round) {
            triangulate_line_round_cap(info, piece.gradient_end, cap_limit, path_tolerance, vertices, patches);
        } else {
            triangulate_line_projecting_cap(info, piece.gradient_end, cap_limit, vertices, patches);
        }
    }
    if (!share.keep_going(true)) {
        const uint64_t made = share.made();
        vertices.resize(vertices.size() - made);
        patches.resize(first_patch);
        // Counted even in a frame found over by another piece: what it took is part of what
        // made the frame pass its budget.
        return {depth, made};
    }
    return {depth};
}

// The least patch counted on a segment: the band's first step along it starts at the
// segment's first point with the normal of its start tangent, across the chord, so its four
// corners cannot all lie on one line once the step has any length and the band any width.
// Steps split by the profile's points still leave one of them a share of the chord; these
// shares keep that step's chord and width many thousand times above the rounding of
// numbers of the piece's scale, so that the hull's exact orientation tests see it whole.
constexpr double kLeastChordShare = 1e-4;      // of the piece's scale
constexpr double kLeastHalfWidthShare = 1e-9;  // of the piece's scale
// Below this length a chord's tangent may be too short to normalise.
constexpr double kLeastChord = 1e-6;

// Whether the segment a → b surely gets a patch of the band (see kLeastChordShare).
bool surely_banded(const PathVertex2& a, const PathVertex2& b, double scale) {
    const dvec2 chord = b.point - a.point;
    const double length = glm::length(chord);
    if (!(length >= kLeastChordShare * scale) || !(length >= kLeastChord)) return false;
    if (wedge(a.out - a.point, chord) != 0.0 || wedge(b.in - a.point, chord) != 0.0) return false;
    const CubicCurve curve(a, b);
    if (curve.find_cusps().count != 0) return false;
    // The start tangent as the width-aware flattener takes it, along the chord.
    const std::optional<dvec2> tangent = try_normalize({curve.c1, curve.c2, curve.c3});
    return tangent && std::abs(wedge(*tangent, chord / length)) <= 1e-6;
}

}  // namespace

LeastPieceGeometry least_line_geometry(const TrimmedPath2& piece, const std::vector<PathVertex2>& profile) {
    const std::vector<PathVertex2>& v = piece.vertices;
    if (!is_drawable(piece, profile) || !within_least_counted_magnitude(piece, profile)) return {};
    // Every half-width of the band lies between the lowest and the highest of the profile's
    // control points.
    double min_half_width = INFINITY;
    for (const PathVertex2& p : profile) min_half_width = std::min({min_half_width, p.point.y, p.in.y, p.out.y});
    const double scale = std::max(largest_coordinate(v), max_profile_height(profile));
    if (!(min_half_width >= kLeastHalfWidthShare * scale) || !(min_half_width > 0.0)) return {};
    uint64_t banded = 0;
    for (std::size_t i = 0; i + 1 < v.size(); ++i) banded += surely_banded(v[i], v[i + 1], scale);
    LeastPieceGeometry least;
    least.patches = banded;
    least.vertices = 3 * banded;
    return least;
}

unsigned triangulate_line(const TrimmedPath2& piece, std::vector<PathVertex2> profile, const StrokeStyle& style,
                          const Tolerances& tolerances, std::vector<LineVertex>& vertices,
                          std::vector<BilinearPatch>& patches) {
    return draw_line_piece(piece, std::move(profile), style, tolerances, nullptr, vertices, patches).depth;
}

uint64_t triangulate_line_in_frame(const TrimmedPath2& piece, std::vector<PathVertex2> profile,
                                   const StrokeStyle& style, const Tolerances& tolerances,
                                   VertexAllowance& allowance, std::vector<LineVertex>& vertices,
                                   std::vector<BilinearPatch>& patches) {
    return draw_line_piece(piece, std::move(profile), style, tolerances, &allowance, vertices, patches)
        .left_out_vertices;
}

}  // namespace renderer
