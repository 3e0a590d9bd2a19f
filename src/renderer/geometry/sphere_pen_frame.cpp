#include "sphere_pen_frame.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "cubic_curve_3d.hpp"
#include "frame_shares.hpp"
#include "sphere_pen.hpp"
#include "width_profile.hpp"

namespace renderer {

namespace {

// Parameters at which each segment of a sphere piece is sampled for its distance.
constexpr double kDistanceSamples[] = {0.125, 0.375, 0.625, 0.875};
// Step of the finite differences of the projection, in path units.
constexpr double kProjectionStep = 0.001;

glm::dvec2 project(const glm::dmat4& path_to_screen, const glm::dvec3& q) {
    const glm::dvec4 s = path_to_screen * glm::dvec4(q, 1.0);
    return {s.x / s.w, s.y / s.w};
}

// Adds the indices [first, end) to the ranges drawn with back faces culled.
void add_culled_range(StrokeGeometry& g, uint64_t first, uint64_t end) {
    if (first == end) return;
    if (!g.culled_ranges.empty() && g.culled_ranges.back().end == first) {
        g.culled_ranges.back().end = end;
    } else {
        g.culled_ranges.push_back({first, end});
    }
}

// The sphere pen's frame: the pieces are planned on several threads, the joined lists sized
// once from the plans, and each piece then written straight into its place, so no piece's
// records are written twice or into memory of their own. `plan_piece`(i, base, plan,
// allowance) plans piece i drawn after `base` vertices and gives its gradient index. The same
// lists and run starts as drawing every piece in turn; with a budget, the pieces take their
// vertices from one allowance of it, planning stops once the pieces planned so far take the
// geometry past it, and nothing is written: the plans' sizes are kept in g.unjoined. A piece
// past what is left of the budget is left out and counted in the lists' left_out_vertices. The
// threads and spare plans are the options' context's.
template <typename PlanPiece, typename StartsRun>
void build_spheres_in_order(size_t count, PlanPiece&& plan_piece, StartsRun&& starts_run, const AssemblyOptions& options,
                            StrokeGeometry& g, Timer& timer) {
    timer.start("plan pieces");
    const GeometryBudget* budget = options.budget;
    GeometryContext* context = options.context;
    WorkerPool* pool = context ? &context->pool : nullptr;
    std::vector<SpherePlan> plans = context ? context->plans.take(count) : std::vector<SpherePlan>(count);
    std::vector<uint32_t> gradients(count);
    std::vector<char> planned(count, 0);
    const size_t shares = (count + kPiecesPerShare - 1) / kPiecesPerShare;
    const size_t threads = threads_for(pool, shares);
    std::optional<VertexAllowance> allowance;
    if (budget) allowance.emplace(budget->vertices);
    std::atomic<bool> stop{false};  // past the budget
    std::atomic<uint64_t> planned_vertices{g.sphere_vertices.size()}, planned_indices{g.indices.size()};
    auto share_pieces = [&](size_t s) { return std::pair{s * kPiecesPerShare, std::min(count, (s + 1) * kPiecesPerShare)}; };
    run_on_threads(pool, shares, threads, [&](size_t s) {
        for (auto [i, end] = share_pieces(s); i < end && !stop; ++i) {
            gradients[i] = plan_piece(i, 0, plans[i], allowance ? &*allowance : nullptr);
            planned[i] = 1;
            if (!budget) continue;
            const uint64_t vertices = planned_vertices += plans[i].vertex_count + plans[i].left_out_vertices;
            const uint64_t indices = planned_indices += plans[i].index_count;
            const GeometryBudget so_far{vertices, indices, 0, vertices * sizeof(SphereVertex) + indices * sizeof(uint32_t)};
            if (exceeded_quantity(so_far, *budget)) {
                stop = true;
                allowance->close();
            }
        }
    });
    if (stop) {
        // Past the budget, the attempt is only measured: its plans are neither written nor
        // given room in the lists.
        timer.stop();
        uint64_t vertices = 0, indices = 0;
        for (size_t i = 0; i < count; ++i) {
            if (!planned[i]) continue;
            vertices += plans[i].vertex_count;
            indices += plans[i].index_count;
            g.left_out_vertices += plans[i].left_out_vertices;
        }
        g.unjoined.vertices += vertices;
        g.unjoined.indices += indices;
        g.unjoined.bytes += vertices * sizeof(SphereVertex) + indices * sizeof(uint32_t);
        if (context) context->plans.give_back(std::move(plans));
        return;
    }
    // Each piece's place in the joined lists; the run starts in piece order. Pieces left
    // unplanned past the budget take none.
    timer.stop_start("size lists");
    std::vector<size_t> vertex_at(count + 1), index_at(count + 1);
    vertex_at[0] = g.sphere_vertices.size();
    index_at[0] = g.indices.size();
    const size_t runs_before = g.index_run_starts.size();
    const uint64_t left_out_before = g.left_out_vertices;
    for (size_t i = 0; i < count; ++i) {
        if (starts_run(i)) {
            g.index_run_starts.push_back(index_at[i]);
            g.line_vertex_run_starts.push_back(g.line_vertices.size());
        }
        vertex_at[i + 1] = vertex_at[i] + (planned[i] ? plans[i].vertex_count : 0);
        index_at[i + 1] = index_at[i] + (planned[i] ? plans[i].index_count : 0);
        if (planned[i]) g.left_out_vertices += plans[i].left_out_vertices;
    }
    const size_t culled_before = g.culled_ranges.size();
    for (size_t i = 0; i < count; ++i) {
        if (planned[i] && plans[i].outward) add_culled_range(g, index_at[i], index_at[i + 1]);
    }
    if (vertex_at[count] > kMergedVertexLimit) {
        // Planned as if each piece came first; so many vertices need each planned after those
        // before it, as only one list in order knows.
        timer.stop_start("draw pieces in turn");
        g.culled_ranges.resize(culled_before);
        g.left_out_vertices = left_out_before;
        g.index_run_starts.resize(runs_before);
        g.line_vertex_run_starts.resize(runs_before);
        SpherePlan plan;
        std::optional<VertexAllowance> again;
        if (budget) again.emplace(budget->vertices);
        for (size_t i = 0; i < count; ++i) {
            if (starts_run(i)) {
                g.index_run_starts.push_back(g.indices.size());
                g.line_vertex_run_starts.push_back(g.line_vertices.size());
            }
            const uint32_t gradient_index = plan_piece(i, g.sphere_vertices.size(), plan, again ? &*again : nullptr);
            const size_t first_vertex = g.sphere_vertices.size(), first_index = g.indices.size();
            g.sphere_vertices.resize(first_vertex + plan.vertex_count);
            g.indices.resize(first_index + plan.index_count);
            write_sphere(plan, g.sphere_vertices.data() + first_vertex, g.indices.data() + first_index,
                         static_cast<uint32_t>(first_vertex), gradient_index);
            if (plan.outward) add_culled_range(g, first_index, g.indices.size());
            g.left_out_vertices += plan.left_out_vertices;
            if (budget && exceeded_quantity(geometry_size(g), *budget)) break;
        }
        timer.stop();
        return;
    }
    make_room(g.sphere_vertices, vertex_at[count]);
    make_room(g.indices, index_at[count]);
    g.sphere_vertices.resize(vertex_at[count]);
    g.indices.resize(index_at[count]);
    timer.stop_start("write pieces");
    run_on_threads(pool, shares, threads, [&](size_t s) {
        for (auto [i, end] = share_pieces(s); i < end; ++i) {
            if (!planned[i]) continue;
            write_sphere(plans[i], g.sphere_vertices.data() + vertex_at[i], g.indices.data() + index_at[i],
                         static_cast<uint32_t>(vertex_at[i]), gradients[i]);
        }
    });
    timer.stop();
    if (context) context->plans.give_back(std::move(plans));
}

}  // namespace

ViewRay view_ray(const glm::dmat4& path_to_screen, int32_t width, int32_t height) {
    const glm::dmat4 inverse = glm::inverse(path_to_screen);
    const glm::dvec4 near = inverse * glm::dvec4(width / 2.0, height / 2.0, 0.0, 1.0);
    const glm::dvec4 far = inverse * glm::dvec4(width / 2.0, height / 2.0, 0.5, 1.0);
    ViewRay ray;
    ray.origin = glm::dvec3(near) / near.w;
    ray.direction = glm::normalize(glm::dvec3(far) / far.w - ray.origin);
    return ray;
}

double sphere_screen_scale(const TrimmedPath3& piece, const glm::dmat4& path_to_screen, const ViewRay& ray) {
    const auto& v = piece.vertices;
    if (v.size() < 2) return std::numeric_limits<double>::quiet_NaN();
    double total = 0.0;
    for (size_t j = 1; j < v.size(); ++j) {
        const CubicCurve3D curve = CubicCurve3D::from_bezier(v[j - 1], v[j]);
        for (double t : kDistanceSamples) total += glm::distance(curve.eval(t), ray.origin);
    }
    const double d = total / (std::size(kDistanceSamples) * (v.size() - 1));
    const glm::dvec3 p = ray.origin + d * ray.direction;
    const glm::dvec2 at_p = project(path_to_screen, p);
    double sum = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        glm::dvec3 e(0.0);
        e[axis] = kProjectionStep;
        const glm::dvec2 derivative = (project(path_to_screen, p + e) - at_p) / kProjectionStep;
        sum += glm::dot(derivative, derivative);
    }
    return std::sqrt(sum);
}

void assemble_sphere_pieces(const PreRenderData& data, const std::vector<double>& width_table,
                            const Tolerances& tolerances, int32_t width, int32_t height, const AssemblyOptions& options,
                            StrokeGeometry& g, Timer& timer) {
    const CullWindow* cull = options.cull_window ? &*options.cull_window : nullptr;
    const ViewRay ray = view_ray(data.path_to_screen, width, height);
    // Pieces wholly in view are wound outwards, to be drawn with their back faces culled.
    const std::optional<SphereView> view =
        cull ? std::optional(sphere_view(data.path_to_screen, cull->min, cull->max)) : std::nullopt;
    const auto& pieces = data.trimmed_paths_3d;
    // Held to what is left of the frame's budget, a piece that needs more at the frame's
    // tolerances is left out for the frame to coarsen as a whole; without one, it is drawn as on
    // its own.
    auto plan_piece = [&](size_t i, uint64_t base, SpherePlan& plan, VertexAllowance* allowance) -> uint32_t {
        const TrimmedPath3& piece = pieces[i];
        plan.clear();
        // Once the frame is over, what is left of it is not planned.
        if (allowance && allowance->closed()) return 0;
        if (options.progress) options.progress->count(piece);
        // A piece naming no configured path has no width or gradient: it draws nothing.
        if (!(piece.width_start < piece.width_end) || piece.path_index >= data.path_configs.size()) return 0;
        const SpherePieceBudget piece_budget =
            allowance ? SpherePieceBudget{allowance->budget(), false, allowance} : SpherePieceBudget{};
        const PathConfig& config = data.path_configs[piece.path_index];
        const double scale = sphere_screen_scale(piece, data.path_to_screen, ray);
        plan_sphere(piece,
                    cut_width_profile(data.thickness_graph, width_table, piece.width_start, piece.width_end,
                                      config.width),
                    {tolerances.path / scale, tolerances.width / scale}, base, plan, piece_budget);
        if (view) wind_outwards_in_view(plan, *view);
        return config.gradient_index;
    };
    auto starts_run = [&](size_t i) { return i == 0 || pieces[i].path_index != pieces[i - 1].path_index; };
    build_spheres_in_order(pieces.size(), plan_piece, starts_run, options, g, timer);
}

}  // namespace renderer
