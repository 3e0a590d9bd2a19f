#include "stroke_geometry.hpp"

#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "cubic_curve_3d.hpp"
#include "frame_geometry_budget.hpp"
#include "path_attribute.hpp"
#include "platform.hpp"
#include "spare_lists.hpp"

namespace renderer {

namespace {

// Parameters at which each segment of a sphere piece is sampled for its distance.
constexpr double kDistanceSamples[] = {0.125, 0.375, 0.625, 0.875};
// Step of the finite differences of the projection, in path units.
constexpr double kProjectionStep = 0.001;

// x of a cubic Bezier in power form at t.
double bezier_x(double x0, double x1, double x2, double x3, double t) {
    const double c1 = 3.0 * (x1 - x0);
    const double c2 = 3.0 * (x0 - 2.0 * x1 + x2);
    const double c3 = x3 - x0 + 3.0 * (x1 - x2);
    return ((c3 * t + c2) * t + c1) * t + x0;
}

glm::dvec2 project(const glm::dmat4& path_to_screen, const glm::dvec3& q) {
    const glm::dvec4 s = path_to_screen * glm::dvec4(q, 1.0);
    return {s.x / s.w, s.y / s.w};
}

// Stamps what the pen call appended with the piece's gradient and (2D pens) drawing order.
template <typename Record>
void stamp(std::vector<Record>& records, size_t from, uint32_t gradient_index, uint32_t z_index) {
    for (size_t i = from; i < records.size(); ++i) {
        records[i].gradient_index = gradient_index;
        if constexpr (requires { records[i].z_index; }) records[i].z_index = z_index;
    }
}

// Makes room for `count` records in `list`, asking for large pages for the room made: the
// frame's joined lists run to tens of megabytes, and the first frame of a process writes them
// into fresh memory.
template <typename Record>
void make_room(std::vector<Record>& list, size_t count) {
    if (count <= list.capacity()) return;
    list.reserve(count);
    advise_large_pages(list.data() + list.size(), (list.capacity() - list.size()) * sizeof(Record));
}

// Pieces per share of the work handed to one thread at a time: enough shares for uneven
// pieces to even out, few enough that merging stays cheap.
constexpr size_t kPiecesPerShare = 4;
// Vertices beyond which the pieces are drawn again on one thread: the pens refuse what
// 32-bit indices cannot reach by the list's length so far, which only one list in order has.
constexpr size_t kMergedVertexLimit = size_t{1} << 30;
// Bytes of joined lists per thread that copies shares into them.
constexpr uint64_t kBytesPerCopier = uint64_t{4} << 20;

// Where one share's lists go in the joined lists.
struct ShareOffsets {
    size_t circle_vertices = 0, sphere_vertices = 0, patches = 0, indices = 0, line_vertices = 0;
};

// Copies `part` into `g` at `at`, whose lists already have room: indices moved past the
// vertices before it, line vertices past the patches before it.
void place(StrokeGeometry& g, const StrokeGeometry& part, const ShareOffsets& at) {
    const auto vertex_base = static_cast<uint32_t>(at.circle_vertices + at.sphere_vertices);
    const auto patch_base = static_cast<uint32_t>(at.patches);
    std::copy(part.circle_vertices.begin(), part.circle_vertices.end(), g.circle_vertices.begin() + at.circle_vertices);
    std::copy(part.sphere_vertices.begin(), part.sphere_vertices.end(), g.sphere_vertices.begin() + at.sphere_vertices);
    std::copy(part.patches.begin(), part.patches.end(), g.patches.begin() + at.patches);
    uint32_t* indices = g.indices.data() + at.indices;
    for (size_t i = 0; i < part.indices.size(); ++i) indices[i] = part.indices[i] + vertex_base;
    LineVertex* line_vertices = g.line_vertices.data() + at.line_vertices;
    for (size_t i = 0; i < part.line_vertices.size(); ++i) {
        line_vertices[i] = part.line_vertices[i];
        line_vertices[i].patch_index += patch_base;
    }
}

// Stack of each thread that draws or joins pieces: the deepest they go is a curve's
// subdivision, a few kilobytes.
constexpr size_t kWorkerStackBytes = size_t{512} << 10;

// Runs `job`(i) for i in [0, count) on up to `threads` threads (this one included), each
// taking the next i in turn. Once a job throws no further one starts; the first exception
// is rethrown when all have stopped.
template <typename Job>
void run_on_threads(size_t count, size_t threads, Job&& job) {
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::exception_ptr> failures(threads);
    auto work = [&](size_t worker) {
        try {
            for (size_t i = next++; i < count && !failed; i = next++) job(i);
        } catch (...) {
            failures[worker] = std::current_exception();
            failed = true;
        }
    };
    {
        std::vector<WorkerThread> pool;
        try {
            for (size_t t = 1; t < threads; ++t) pool.emplace_back([&work, t] { work(t); }, kWorkerStackBytes);
        } catch (const std::system_error&) {
            // No more threads to be had: the ones running and this one share the rest.
        }
        work(0);
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

// Draws pieces [0, count) with `draw_piece`(i, into) on several threads, each share of
// consecutive pieces into its own lists, and joins the shares in piece order: the same
// lists, in the same order, as drawing every piece in turn into `g`. Records the run starts
// of the pieces `starts_run` picks. With a budget, drawing stops once the pieces drawn so
// far take the geometry past it (each thread finishing its piece), and `g` is then only as
// large as all they drew.
template <typename DrawPiece, typename StartsRun>
void build_in_order(size_t count, DrawPiece&& draw_piece, StartsRun&& starts_run, const GeometryBudget* budget,
                    StrokeGeometry& g) {
    auto draw_serially = [&] {
        for (size_t i = 0; i < count; ++i) {
            if (starts_run(i)) {
                g.index_run_starts.push_back(g.indices.size());
                g.line_vertex_run_starts.push_back(g.line_vertices.size());
            }
            draw_piece(i, g);
            if (budget && exceeded_quantity(geometry_size(g), *budget)) break;
        }
    };
    const size_t shares = (count + kPiecesPerShare - 1) / kPiecesPerShare;
    const size_t threads = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), shares);
    if (threads <= 1) {
        draw_serially();
        return;
    }
    struct Share {
        StrokeGeometry geometry;
        std::vector<uint64_t> index_starts, line_vertex_starts;  // each piece's, in the share's lists
    };
    std::vector<Share> parts(shares);
    std::atomic<bool> stop{false};  // past the budget
    // What all threads have drawn so far, in the budget's terms.
    std::atomic<uint64_t> drawn_vertices{0}, drawn_indices{0}, drawn_patches{0}, drawn_bytes{0};
    run_on_threads(shares, threads, [&](size_t s) {
        Share& part = parts[s];
        part.geometry = take_spare_lists();
        for (size_t i = s * kPiecesPerShare; i < std::min(count, (s + 1) * kPiecesPerShare) && !stop; ++i) {
            part.index_starts.push_back(part.geometry.indices.size());
            part.line_vertex_starts.push_back(part.geometry.line_vertices.size());
            const GeometryBudget before = geometry_size(part.geometry);
            draw_piece(i, part.geometry);
            if (!budget) continue;
            const GeometryBudget after = geometry_size(part.geometry);
            const GeometryBudget drawn{drawn_vertices += after.vertices - before.vertices,
                                       drawn_indices += after.indices - before.indices,
                                       drawn_patches += after.patches - before.patches,
                                       drawn_bytes += after.bytes - before.bytes};
            if (exceeded_quantity(drawn, *budget)) stop = true;
        }
    });
    // Each share's place in the joined lists; the run starts in piece order.
    std::vector<ShareOffsets> offsets(shares);
    ShareOffsets end{g.circle_vertices.size(), g.sphere_vertices.size(), g.patches.size(), g.indices.size(),
                     g.line_vertices.size()};
    const size_t runs_before = g.index_run_starts.size();
    for (size_t s = 0; s < shares; ++s) {
        const Share& part = parts[s];
        offsets[s] = end;
        for (size_t k = 0; k < part.index_starts.size(); ++k) {
            if (starts_run(s * kPiecesPerShare + k)) {
                g.index_run_starts.push_back(end.indices + part.index_starts[k]);
                g.line_vertex_run_starts.push_back(end.line_vertices + part.line_vertex_starts[k]);
            }
        }
        end.circle_vertices += part.geometry.circle_vertices.size();
        end.sphere_vertices += part.geometry.sphere_vertices.size();
        end.patches += part.geometry.patches.size();
        end.indices += part.geometry.indices.size();
        end.line_vertices += part.geometry.line_vertices.size();
    }
    if (end.circle_vertices + end.sphere_vertices + end.patches > kMergedVertexLimit) {
        parts.clear();
        g.index_run_starts.resize(runs_before);
        g.line_vertex_run_starts.resize(runs_before);
        draw_serially();
        return;
    }
    make_room(g.circle_vertices, end.circle_vertices);
    make_room(g.sphere_vertices, end.sphere_vertices);
    make_room(g.patches, end.patches);
    make_room(g.indices, end.indices);
    make_room(g.line_vertices, end.line_vertices);
    g.circle_vertices.resize(end.circle_vertices);
    g.sphere_vertices.resize(end.sphere_vertices);
    g.patches.resize(end.patches);
    g.indices.resize(end.indices);
    g.line_vertices.resize(end.line_vertices);
    // The shares are copied into their places side by side, each given back once placed;
    // a thread for every few megabytes, as starting one costs about as much as copying them.
    const uint64_t joined_bytes = geometry_size(g).bytes;
    const size_t copiers = std::min<size_t>(threads, 1 + joined_bytes / kBytesPerCopier);
    run_on_threads(shares, copiers, [&](size_t s) {
        place(g, parts[s].geometry, offsets[s]);
        give_back_lists(std::move(parts[s].geometry));
        parts[s] = Share{};
    });
}

// Bytes of shapes the plans of the latest sphere frame keep for the next one at most.
constexpr uint64_t kSparePlanBytes = uint64_t{16} << 20;

// The plans of the latest sphere frame, emptied but keeping their memory: a frame plans
// hundreds of kilobytes of shapes, and fresh memory for them is faulted in page by page.
struct SparePlans {
    std::mutex mutex;
    std::vector<SpherePlan> plans;
};

SparePlans& spare_plans() {
    // Lives as long as the module, as the spare lists do.
    static SparePlans* plans = new SparePlans();
    return *plans;
}

// At least `count` plans, those kept from the latest frame first.
std::vector<SpherePlan> take_spare_plans(size_t count) {
    std::vector<SpherePlan> plans;
    {
        SparePlans& spare = spare_plans();
        std::lock_guard lock(spare.mutex);
        plans.swap(spare.plans);
    }
    if (plans.size() < count) plans.resize(count);
    return plans;
}

void give_back_plans(std::vector<SpherePlan>&& given) {
    std::vector<SpherePlan> plans = std::move(given);
    uint64_t bytes = 0;
    for (const SpherePlan& plan : plans) bytes += plan.shapes.capacity() * sizeof(SphereShape);
    if (bytes > kSparePlanBytes) return;
    SparePlans& spare = spare_plans();
    std::lock_guard lock(spare.mutex);
    // Swapped so that the plans let go of are freed once the lock is let go.
    spare.plans.swap(plans);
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
// records are written twice or into memory of their own. `plan_piece`(i, base, plan) plans
// piece i drawn after `base` vertices and gives its gradient index. The same lists and run
// starts as drawing every piece in turn; with a budget, planning stops once the pieces
// planned so far take the geometry past it, and only those are written.
template <typename PlanPiece, typename StartsRun>
void build_spheres_in_order(size_t count, PlanPiece&& plan_piece, StartsRun&& starts_run, const GeometryBudget* budget,
                            StrokeGeometry& g, Timer& timer) {
    timer.start("plan pieces");
    std::vector<SpherePlan> plans = take_spare_plans(count);
    std::vector<uint32_t> gradients(count);
    std::vector<char> planned(count, 0);
    const size_t shares = (count + kPiecesPerShare - 1) / kPiecesPerShare;
    const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, std::max<size_t>(shares, 1));
    std::atomic<bool> stop{false};  // past the budget
    std::atomic<uint64_t> planned_vertices{g.sphere_vertices.size()}, planned_indices{g.indices.size()};
    auto share_pieces = [&](size_t s) { return std::pair{s * kPiecesPerShare, std::min(count, (s + 1) * kPiecesPerShare)}; };
    run_on_threads(shares, threads, [&](size_t s) {
        for (auto [i, end] = share_pieces(s); i < end && !stop; ++i) {
            gradients[i] = plan_piece(i, 0, plans[i]);
            planned[i] = 1;
            if (!budget) continue;
            const uint64_t vertices = planned_vertices += plans[i].vertex_count;
            const uint64_t indices = planned_indices += plans[i].index_count;
            const GeometryBudget so_far{vertices, indices, 0, vertices * sizeof(SphereVertex) + indices * sizeof(uint32_t)};
            if (exceeded_quantity(so_far, *budget)) stop = true;
        }
    });
    // Each piece's place in the joined lists; the run starts in piece order. Pieces left
    // unplanned past the budget take none.
    timer.stop_start("size lists");
    std::vector<size_t> vertex_at(count + 1), index_at(count + 1);
    vertex_at[0] = g.sphere_vertices.size();
    index_at[0] = g.indices.size();
    const size_t runs_before = g.index_run_starts.size();
    for (size_t i = 0; i < count; ++i) {
        if (starts_run(i)) {
            g.index_run_starts.push_back(index_at[i]);
            g.line_vertex_run_starts.push_back(g.line_vertices.size());
        }
        vertex_at[i + 1] = vertex_at[i] + (planned[i] ? plans[i].vertex_count : 0);
        index_at[i + 1] = index_at[i] + (planned[i] ? plans[i].index_count : 0);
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
        g.index_run_starts.resize(runs_before);
        g.line_vertex_run_starts.resize(runs_before);
        SpherePlan plan;
        for (size_t i = 0; i < count; ++i) {
            if (starts_run(i)) {
                g.index_run_starts.push_back(g.indices.size());
                g.line_vertex_run_starts.push_back(g.line_vertices.size());
            }
            const uint32_t gradient_index = plan_piece(i, g.sphere_vertices.size(), plan);
            const size_t first_vertex = g.sphere_vertices.size(), first_index = g.indices.size();
            g.sphere_vertices.resize(first_vertex + plan.vertex_count);
            g.indices.resize(first_index + plan.index_count);
            write_sphere(plan, g.sphere_vertices.data() + first_vertex, g.indices.data() + first_index,
                         static_cast<uint32_t>(first_vertex), gradient_index);
            if (plan.outward) add_culled_range(g, first_index, g.indices.size());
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
    run_on_threads(shares, threads, [&](size_t s) {
        for (auto [i, end] = share_pieces(s); i < end; ++i) {
            if (!planned[i]) continue;
            write_sphere(plans[i], g.sphere_vertices.data() + vertex_at[i], g.indices.data() + index_at[i],
                         static_cast<uint32_t>(vertex_at[i]), gradients[i]);
        }
    });
    timer.stop();
    give_back_plans(std::move(plans));
}

}  // namespace

std::vector<double> width_attribute_table(const std::vector<PathVertex2>& graph) {
    std::vector<double> table = {0.0};
    for (size_t k = 0; k + 1 < graph.size(); ++k) {
        for (size_t i = 1; i <= kWidthSamplesPerSegment; ++i) {
            table.push_back(bezier_x(graph[k].point.x, graph[k].out.x, graph[k + 1].in.x, graph[k + 1].point.x,
                                     static_cast<double>(i) / kWidthSamplesPerSegment));
        }
    }
    table.back() = 1.0;
    return table;
}

std::vector<PathVertex2> cut_width_profile(const std::vector<PathVertex2>& graph, const std::vector<double>& table,
                                           double width_start, double width_end, double width) {
    std::vector<PathVertex2> profile =
        trim_path_by_attribute(graph, table, kWidthSamplesPerSegment, width_start, width_end);
    const double span = width_end - width_start;
    auto map = [&](glm::dvec2& p) { p = {(p.x - width_start) / span, p.y * width * 0.5}; };
    for (PathVertex2& v : profile) {
        map(v.point);
        map(v.in);
        map(v.out);
    }
    return profile;
}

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

StrokeGeometry assemble_stroke_geometry(const PreRenderData& data, int32_t width, int32_t height, Timer& timer,
                                        const AssemblyOptions& options) {
    timer.start("triangulate()");
    StrokeGeometry g = take_spare_lists(true);
    const GeometryBudget* budget = options.budget;
    const double tolerance_scale = options.tolerance_scale;
    if (options.reserve) {
        const GeometryBudget& r = *options.reserve;
        switch (data.pen_shape) {
            case PenShape::Round: make_room(g.circle_vertices, r.vertices); break;
            case PenShape::Flat: make_room(g.line_vertices, r.vertices); break;
            case PenShape::Sphere: make_room(g.sphere_vertices, r.vertices); break;
        }
        make_room(g.indices, r.indices);
        make_room(g.patches, r.patches);
    }
    const std::vector<double> table = width_attribute_table(data.thickness_graph);
    const bool sphere = data.pen_shape == PenShape::Sphere;
    const ViewRay ray = sphere ? view_ray(data.path_to_screen, width, height) : ViewRay{};
    const CullWindow* cull = options.cull_window ? &*options.cull_window : nullptr;
    // Pieces wholly in view are wound outwards, to be drawn with their back faces culled.
    const std::optional<SphereView> view =
        sphere && cull ? std::optional(sphere_view(data.path_to_screen, cull->min, cull->max)) : std::nullopt;
    const StrokeStyle style{data.cap, data.cap_limit, data.join, data.join_limit};
    const Tolerances tolerances{data.path_tolerance * tolerance_scale, data.width_tolerance * tolerance_scale};

    auto build = [&](const auto& pieces, auto&& draw) {
        auto draw_piece = [&](size_t i, StrokeGeometry& into) {
            const auto& piece = pieces[i];
            // A piece naming no configured path has no width or gradient: it draws nothing.
            if (!(piece.width_start < piece.width_end) || piece.path_index >= data.path_configs.size()) return;
            const PathConfig& config = data.path_configs[piece.path_index];
            draw(piece,
                 cut_width_profile(data.thickness_graph, table, piece.width_start, piece.width_end, config.width),
                 config.gradient_index, static_cast<uint32_t>(piece.path_index), into);
        };
        auto starts_run = [&](size_t i) { return i == 0 || pieces[i].path_index != pieces[i - 1].path_index; };
        build_in_order(pieces.size(), draw_piece, starts_run, budget, g);
    };

    switch (data.pen_shape) {
        case PenShape::Round:
            build(data.trimmed_paths, [&](const TrimmedPath2& piece, std::vector<PathVertex2> profile,
                                          uint32_t gradient, uint32_t z, StrokeGeometry& into) {
                const size_t from = into.circle_vertices.size();
                triangulate_circle(piece, std::move(profile), style, tolerances, into.circle_vertices, into.indices,
                                   cull);
                stamp(into.circle_vertices, from, gradient, z);
            });
            break;
        case PenShape::Flat:
            build(data.trimmed_paths, [&](const TrimmedPath2& piece, std::vector<PathVertex2> profile,
                                          uint32_t gradient, uint32_t z, StrokeGeometry& into) {
                const size_t from = into.patches.size();
                triangulate_line(piece, std::move(profile), style, tolerances, into.line_vertices, into.patches);
                stamp(into.patches, from, gradient, z);
            });
            break;
        case PenShape::Sphere: {
            const auto& pieces = data.trimmed_paths_3d;
            auto plan_piece = [&](size_t i, uint64_t base, SpherePlan& plan) -> uint32_t {
                const TrimmedPath3& piece = pieces[i];
                // A piece naming no configured path has no width or gradient: it draws nothing.
                if (!(piece.width_start < piece.width_end) || piece.path_index >= data.path_configs.size()) {
                    plan.clear();
                    return 0;
                }
                const PathConfig& config = data.path_configs[piece.path_index];
                const double scale = sphere_screen_scale(piece, data.path_to_screen, ray);
                plan_sphere(piece,
                            cut_width_profile(data.thickness_graph, table, piece.width_start, piece.width_end,
                                              config.width),
                            {tolerances.path / scale, tolerances.width / scale}, base, plan);
                if (view) wind_outwards_in_view(plan, *view);
                return config.gradient_index;
            };
            auto starts_run = [&](size_t i) { return i == 0 || pieces[i].path_index != pieces[i - 1].path_index; };
            build_spheres_in_order(pieces.size(), plan_piece, starts_run, budget, g, timer);
            break;
        }
    }
    g.index_run_starts.push_back(g.indices.size());
    g.line_vertex_run_starts.push_back(g.line_vertices.size());

    if (data.pen_shape == PenShape::Round) {
        timer.start("reverse indices");
        reverse_triangle_runs(g.indices, g.index_run_starts);
        timer.stop();
    } else if (data.pen_shape == PenShape::Flat) {
        timer.start("reverse line vertices");
        reverse_triangle_runs(g.line_vertices, g.line_vertex_run_starts);
        timer.stop();
    }
    timer.stop();
    return g;
}

}  // namespace renderer
