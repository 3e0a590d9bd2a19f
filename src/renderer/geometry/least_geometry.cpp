/*
 * Gives lower bounds on a frame's geometry before any of it is assembled. Each piece's width
 * profile is cut as the assembly cuts it, the pen's least count for that piece is summed on worker
 * threads, and the sum is priced in vertices, indices, patches and bytes. The 2D pens first check
 * their tolerances. Whole-path bounds and a coarsest-ball vertex test give cheaper estimates
 * before pieces exist.
 */
#include "least_geometry.hpp"

#include <algorithm>
#include <atomic>
#include <vector>

#include "flat_pen.hpp"
#include "icosphere.hpp"
#include "frame_shares.hpp"
#include "piece_walk.hpp"
#include "round_pen.hpp"
#include "sphere_pen.hpp"
#include "width_profile.hpp"

namespace renderer {

namespace {

// Counts `least`(piece, cut profile) over the pieces, on the context's threads where there is one.
template <typename Piece, typename Least>
GeometryBudget sum_least(const PreRenderData& data, const std::vector<Piece>& pieces, GeometryContext* context,
                         Least&& least, uint64_t vertex_bytes) {
    // Built once per call and only read by every share's profile cut.
    const std::vector<double> table = width_attribute_table(data.thickness_graph);
    std::atomic<uint64_t> vertices{0}, indices{0}, patches{0};
    WorkerPool* pool = context ? &context->pool : nullptr;
    // Ceiling division: with 1,000 pieces per share, 2,500 pieces give 3 shares, and the last
    // share covers 500.
    const size_t shares = (pieces.size() + kPiecesPerShare - 1) / kPiecesPerShare;
    run_on_threads(pool, shares, threads_for(pool, shares), [&](size_t s) {
        // Each share sums locally and adds to the atomics once, so threads meet on them once per
        // share, not once per piece.
        LeastPieceGeometry sum;
        for (size_t i = s * kPiecesPerShare; i < std::min(pieces.size(), (s + 1) * kPiecesPerShare); ++i) {
            const Piece& piece = pieces[i];
            // As the assembly: such a piece draws nothing.
            if (!(piece.width_start < piece.width_end) || piece.path_index >= data.path_configs.size()) continue;
            const PathConfig& config = data.path_configs[piece.path_index];
            const std::vector<PathVertex2> profile =
                cut_width_profile(data.thickness_graph, table, piece.width_start, piece.width_end, config.width);
            const LeastPieceGeometry one = least(piece, profile);
            sum.vertices += one.vertices;
            sum.indices += one.indices;
            sum.patches += one.patches;
        }
        vertices += sum.vertices;
        indices += sum.indices;
        patches += sum.patches;
    });
    // With no pieces, or all of them skipped, every count and the bytes are 0.
    return {vertices, indices, patches,
            vertex_bytes * vertices + sizeof(uint32_t) * indices + sizeof(BilinearPatch) * patches};
}

// Whether both tolerances stay positive numbers at every scale the assembly may try.
bool usable_tolerances(const PreRenderData& data, double most_tolerance_scale) {
    for (double tolerance : {data.path_tolerance, data.width_tolerance}) {
        // Both the base tolerance and its most-scaled product must be positive numbers, so a scale
        // that makes the product leave the positive numbers fails here.
        if (!is_positive_number(tolerance) || !is_positive_number(tolerance * most_tolerance_scale)) return false;
    }
    return true;
}

}  // namespace

GeometryBudget least_frame_geometry(const PreRenderData& data, double most_tolerance_scale, bool culled,
                                    GeometryContext* context) {
    switch (data.pen_shape) {
        case PenShape::Round:
            // The all-zero result exceeds no budget, so such a frame is never refused on its least
            // geometry.
            if (!usable_tolerances(data, most_tolerance_scale)) return {};
            return sum_least(
                data, data.trimmed_paths, context,
                [&](const TrimmedPath2& piece, const std::vector<PathVertex2>& profile) {
                    return least_circle_geometry(piece, profile, culled);
                },
                sizeof(CircleVertex));
        case PenShape::Flat:
            if (!usable_tolerances(data, most_tolerance_scale)) return {};
            return sum_least(data, data.trimmed_paths, context, least_line_geometry, sizeof(LineVertex));
        case PenShape::Sphere:
            // The sphere pen takes any tolerance, raising what is not one to 0.
            return sum_least(
                data, data.trimmed_paths_3d, context,
                [](const TrimmedPath3& piece, const std::vector<PathVertex2>& profile) {
                    return least_sphere_geometry(piece, profile);
                },
                sizeof(SphereVertex));
    }
    return {};
}

bool least_may_pass(uint64_t path_vertices, const GeometryBudget& budget) {
    // The coarsest level's counts: icosphere_vertex_count(1) = 10·1²+2 = 12 and
    // icosphere_index_count(1) = 3·20·1² = 60.
    const uint64_t vertices = icospheres[0].vertex_count, indices = icospheres[0].index_count;
    const uint64_t bytes = sizeof(SphereVertex) * vertices + sizeof(uint32_t) * indices;
    // The products are taken in double, so a huge vertex count cannot wrap around in uint64_t.
    const double n = static_cast<double>(path_vertices);
    // True when any of the three could be exceeded; false only when even a coarsest ball at every
    // vertex fits.
    return n * static_cast<double>(vertices) > static_cast<double>(budget.vertices) ||
           n * static_cast<double>(indices) > static_cast<double>(budget.indices) ||
           n * static_cast<double>(bytes) > static_cast<double>(budget.bytes);
}

GeometryBudget least_paths_geometry(const std::vector<Path2>& paths, PenShape pen) {
    // Only the round pen has a whole-path bound in this overload, and the flat pen counts as zero.
    if (pen != PenShape::Round) return {};
    GeometryBudget least;
    for (const Path2& path : paths) {
        // Passing true counts the path as culled, which keeps the bound at or below what a culled
        // frame makes.
        const LeastPieceGeometry one = least_circle_geometry(path.vertices, true);
        least.vertices += one.vertices;
        least.indices += one.indices;
    }
    // Patches stay 0; the bytes follow from the summed counts once the loop ends.
    least.bytes = sizeof(CircleVertex) * least.vertices + sizeof(uint32_t) * least.indices;
    return least;
}

GeometryBudget least_paths_geometry(const std::vector<Path3>& paths) {
    GeometryBudget least;
    for (const Path3& path : paths) {
        const LeastPieceGeometry one = least_sphere_geometry(path.vertices);
        least.vertices += one.vertices;
        least.indices += one.indices;
    }
    least.bytes = sizeof(SphereVertex) * least.vertices + sizeof(uint32_t) * least.indices;
    return least;
}

}  // namespace renderer
