#include "stroke_geometry.hpp"

#include <algorithm>
#include <atomic>
#include <optional>
#include <utility>

#include "flat_pen.hpp"
#include "frame_shares.hpp"
#include "sphere_pen_frame.hpp"
#include "width_profile.hpp"

namespace renderer {

namespace {

// Stamps what the pen call appended with the piece's gradient and (2D pens) drawing order.
template <typename Record>
void stamp(std::vector<Record>& records, size_t from, uint32_t gradient_index, uint32_t z_index) {
    for (size_t i = from; i < records.size(); ++i) {
        records[i].gradient_index = gradient_index;
        if constexpr (requires { records[i].z_index; }) records[i].z_index = z_index;
    }
}

// Empty lists, from the context's spare ones where there is a context.
StrokeGeometry take_lists(GeometryContext* context, bool largest = false) {
    return context ? context->lists.take(largest) : StrokeGeometry{};
}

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

// Draws pieces [0, count) with `draw_piece`(i, into, allowance) on several threads, each share
// of consecutive pieces into its own lists, and joins the shares in piece order: the same
// lists, in the same order, as drawing every piece in turn into `g`. Records the run starts
// of the pieces `starts_run` picks. With a budget, the pieces take their vertices from one
// allowance of it, and drawing stops once the pieces drawn so far take the geometry past it
// (each thread finishing its piece, held to what is left); the vertices of pieces left out are
// summed with the rest, and the shares of an attempt past the budget are given back unjoined,
// their sizes kept in g.unjoined. The threads and spare lists are the options' context's.
template <typename DrawPiece, typename StartsRun>
void build_in_order(size_t count, DrawPiece&& draw_piece, StartsRun&& starts_run, const AssemblyOptions& options,
                    StrokeGeometry& g) {
    const GeometryBudget* budget = options.budget;
    GeometryContext* context = options.context;
    WorkerPool* pool = context ? &context->pool : nullptr;
    auto draw_serially = [&] {
        std::optional<VertexAllowance> allowance;
        if (budget) allowance.emplace(budget->vertices);
        for (size_t i = 0; i < count; ++i) {
            if (starts_run(i)) {
                g.index_run_starts.push_back(g.indices.size());
                g.line_vertex_run_starts.push_back(g.line_vertices.size());
            }
            draw_piece(i, g, allowance ? &*allowance : nullptr);
            if (budget && exceeded_quantity(geometry_size(g), *budget)) break;
        }
    };
    const size_t shares = (count + kPiecesPerShare - 1) / kPiecesPerShare;
    const size_t threads = threads_for(pool, shares);
    if (threads <= 1) {
        draw_serially();
        return;
    }
    struct Share {
        StrokeGeometry geometry;
        std::vector<uint64_t> index_starts, line_vertex_starts;  // each piece's, in the share's lists
    };
    std::vector<Share> parts(shares);
    std::optional<VertexAllowance> allowance;
    if (budget) allowance.emplace(budget->vertices);
    std::atomic<bool> stop{false};  // past the budget
    // What all threads have drawn so far, in the budget's terms.
    std::atomic<uint64_t> drawn_vertices{0}, drawn_indices{0}, drawn_patches{0}, drawn_bytes{0};
    run_on_threads(pool, shares, threads, [&](size_t s) {
        Share& part = parts[s];
        part.geometry = take_lists(context);
        for (size_t i = s * kPiecesPerShare; i < std::min(count, (s + 1) * kPiecesPerShare) && !stop; ++i) {
            part.index_starts.push_back(part.geometry.indices.size());
            part.line_vertex_starts.push_back(part.geometry.line_vertices.size());
            const GeometryBudget before = geometry_size(part.geometry);
            draw_piece(i, part.geometry, allowance ? &*allowance : nullptr);
            if (!budget) continue;
            const GeometryBudget after = geometry_size(part.geometry);
            const GeometryBudget drawn{drawn_vertices += after.vertices - before.vertices,
                                       drawn_indices += after.indices - before.indices,
                                       drawn_patches += after.patches - before.patches,
                                       drawn_bytes += after.bytes - before.bytes};
            if (exceeded_quantity(drawn, *budget)) {
                stop = true;
                allowance->close();
            }
        }
    });
    const uint64_t left_out_before = g.left_out_vertices;
    for (const Share& part : parts) g.left_out_vertices += part.geometry.left_out_vertices;
    if (stop) {
        // Past the budget, the attempt is only measured: joining its shares would hold all they
        // drew twice over for nothing.
        for (Share& part : parts) {
            part.geometry.left_out_vertices = 0;
            const GeometryBudget size = geometry_size(part.geometry);
            g.unjoined.vertices += size.vertices;
            g.unjoined.indices += size.indices;
            g.unjoined.patches += size.patches;
            g.unjoined.bytes += size.bytes;
            if (context) context->lists.give_back(std::move(part.geometry));
        }
        return;
    }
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
        g.left_out_vertices = left_out_before;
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
    run_on_threads(pool, shares, copiers, [&](size_t s) {
        place(g, parts[s].geometry, offsets[s]);
        if (context) context->lists.give_back(std::move(parts[s].geometry));
        parts[s] = Share{};
    });
}

}  // namespace

StrokeGeometry assemble_stroke_geometry(const PreRenderData& data, int32_t width, int32_t height, Timer& timer,
                                        const AssemblyOptions& options) {
    timer.start("triangulate()");
    StrokeGeometry g = take_lists(options.context, true);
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
    const StrokeStyle style{data.cap, data.cap_limit, data.join, data.join_limit};
    const Tolerances tolerances{data.path_tolerance * tolerance_scale, data.width_tolerance * tolerance_scale};
    const CullWindow* cull = options.cull_window ? &*options.cull_window : nullptr;

    const std::vector<bool>* left_out = options.left_out_paths;
    auto build = [&](const auto& pieces, auto&& draw) {
        auto draw_piece = [&](size_t i, StrokeGeometry& into, VertexAllowance* allowance) {
            const auto& piece = pieces[i];
            // Once the frame is over, what is left of it is not drawn.
            if (allowance && allowance->closed()) return;
            if (options.progress) options.progress->count(piece);
            // A piece naming no configured path has no width or gradient: it draws nothing.
            if (!(piece.width_start < piece.width_end) || piece.path_index >= data.path_configs.size()) return;
            if (left_out && piece.path_index < left_out->size() && (*left_out)[piece.path_index]) return;
            const PathConfig& config = data.path_configs[piece.path_index];
            draw(piece,
                 cut_width_profile(data.thickness_graph, table, piece.width_start, piece.width_end, config.width),
                 config.gradient_index, static_cast<uint32_t>(piece.path_index), into, allowance);
        };
        auto starts_run = [&](size_t i) { return i == 0 || pieces[i].path_index != pieces[i - 1].path_index; };
        build_in_order(pieces.size(), draw_piece, starts_run, options, g);
    };

    switch (data.pen_shape) {
        case PenShape::Round:
            build(data.trimmed_paths, [&](const TrimmedPath2& piece, std::vector<PathVertex2> profile,
                                          uint32_t gradient, uint32_t z, StrokeGeometry& into,
                                          VertexAllowance* allowance) {
                const size_t from = into.circle_vertices.size();
                // Held to what is left of the frame's budget, a piece that needs more at the
                // frame's tolerances is left out and counted, for the frame to coarsen as a whole;
                // without one, it is drawn as on its own.
                if (allowance) {
                    into.left_out_vertices +=
                        triangulate_circle_in_frame(piece, std::move(profile), style, tolerances, *allowance,
                                                    into.circle_vertices, into.indices, cull);
                } else {
                    triangulate_circle(piece, std::move(profile), style, tolerances, into.circle_vertices, into.indices,
                                       cull);
                }
                stamp(into.circle_vertices, from, gradient, z);
            });
            break;
        case PenShape::Flat:
            build(data.trimmed_paths, [&](const TrimmedPath2& piece, std::vector<PathVertex2> profile,
                                          uint32_t gradient, uint32_t z, StrokeGeometry& into,
                                          VertexAllowance* allowance) {
                const size_t from = into.patches.size();
                if (allowance) {
                    into.left_out_vertices += triangulate_line_in_frame(piece, std::move(profile), style, tolerances,
                                                                        *allowance, into.line_vertices, into.patches);
                } else {
                    triangulate_line(piece, std::move(profile), style, tolerances, into.line_vertices, into.patches);
                }
                stamp(into.patches, from, gradient, z);
            });
            break;
        case PenShape::Sphere:
            assemble_sphere_pieces(data, table, tolerances, width, height, options, g, timer);
            break;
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
