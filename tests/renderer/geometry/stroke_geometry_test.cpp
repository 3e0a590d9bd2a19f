#include "stroke_geometry.hpp"

#include "random_strokes.hpp"
#include "spare_lists.hpp"
#include "sphere_pen_frame.hpp"
#include "vertex_allowance.hpp"
#include "width_profile.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace renderer {
namespace {

// A straight profile point with handles a third of the way to its neighbours.
std::vector<PathVertex2> constant_profile(double factor) {
    PathVertex2 a, b;
    a.point = a.in = {0.0, factor};
    a.out = {1.0 / 3, factor};
    b.point = b.out = {1.0, factor};
    b.in = {2.0 / 3, factor};
    return {a, b};
}

PathVertex2 corner(double x, double y) {
    PathVertex2 v;
    v.point = v.in = v.out = {x, y};
    return v;
}

TrimmedPath2 straight_piece(glm::dvec2 from, glm::dvec2 to, uint64_t path_index, double ws = 0, double we = 1) {
    TrimmedPath2 piece;
    PathVertex2 a, b;
    a.point = a.in = from;
    a.out = from + (to - from) / 3.0;
    b.point = b.out = to;
    b.in = from + (to - from) * (2.0 / 3.0);
    piece.vertices = {a, b};
    piece.width_start = ws;
    piece.width_end = we;
    piece.gradient_end = 1.0;
    piece.path_index = path_index;
    return piece;
}

PreRenderData round_data(std::vector<TrimmedPath2> pieces, size_t paths) {
    PreRenderData data;
    data.pen_shape = PenShape::Round;
    data.thickness_graph = constant_profile(1.0);
    data.trimmed_paths = std::move(pieces);
    for (size_t i = 0; i < paths; ++i) data.path_configs.push_back({6.0, static_cast<uint32_t>(i + 1)});
    data.cap = LineCap::Round;
    data.cap_limit = 4;
    data.join = LineJoin::Round;
    data.join_limit = 4;
    data.path_tolerance = 0.1;
    data.width_tolerance = 0.1;
    return data;
}

TEST(WidthAttributeTable, TwoPointProfileRunsFromZeroToExactlyOne) {
    const auto table = width_attribute_table(constant_profile(1.0));
    ASSERT_EQ(table.size(), 101u);
    EXPECT_EQ(table.front(), 0.0);
    EXPECT_EQ(table.back(), 1.0);
    for (size_t i = 1; i < table.size(); ++i) EXPECT_NEAR(table[i], i / 100.0, 1e-12) << i;
    EXPECT_EQ(width_attribute_table({corner(0, 1), corner(0.5, 1), corner(1, 1)}).size(), 201u);
}

TEST(CutWidthProfile, MiddleOfAConstantProfileBecomesTheHalfWidth) {
    const auto graph = constant_profile(1.0);
    const auto cut = cut_width_profile(graph, width_attribute_table(graph), 0.25, 0.75, 10.0);
    ASSERT_GE(cut.size(), 2u);
    EXPECT_NEAR(cut.front().point.x, 0.0, 1e-9);
    EXPECT_NEAR(cut.back().point.x, 1.0, 1e-9);
    for (const auto& v : cut) {
        EXPECT_NEAR(v.point.y, 5.0, 1e-9);
        EXPECT_NEAR(v.in.y, 5.0, 1e-9);
        EXPECT_NEAR(v.out.y, 5.0, 1e-9);
    }
}

TEST(ReverseTriangleRuns, TrianglesMoveAsUnits) {
    std::vector<uint32_t> indices(12);
    for (uint32_t i = 0; i < 12; ++i) indices[i] = i;
    reverse_triangle_runs(indices, {0, 12});
    EXPECT_EQ(indices, (std::vector<uint32_t>{9, 10, 11, 6, 7, 8, 3, 4, 5, 0, 1, 2}));
    // Two runs reverse separately; an empty run changes nothing.
    std::vector<int> items = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    reverse_triangle_runs(items, {0, 6, 6, 9});
    EXPECT_EQ(items, (std::vector<int>{3, 4, 5, 0, 1, 2, 6, 7, 8}));
}

TEST(AssembleStrokeGeometry, RunsFollowSourcePaths) {
    struct Case {
        std::vector<uint64_t> path_indices;
        size_t runs;  // entries of the run lists, the final count included
    };
    for (const Case& c : {Case{{0, 0}, 2}, Case{{0, 1, 0}, 4}, Case{{2}, 2}}) {
        std::vector<TrimmedPath2> pieces;
        for (uint64_t p : c.path_indices) pieces.push_back(straight_piece({10, 10}, {30, 10}, p));
        Timer timer;
        const auto g = assemble_stroke_geometry(round_data(pieces, 3), 64, 64, timer);
        EXPECT_EQ(g.index_run_starts.size(), c.runs);
        EXPECT_EQ(g.line_vertex_run_starts.size(), c.runs);
        EXPECT_EQ(g.index_run_starts.back(), g.indices.size());
        EXPECT_EQ(timer.get_depth(), 0u);
    }
}

TEST(AssembleStrokeGeometry, RoundPenVerticesAreStampedPerPiece) {
    Timer timer;
    const auto g = assemble_stroke_geometry(
        round_data({straight_piece({10, 10}, {30, 10}, 0), straight_piece({10, 30}, {30, 30}, 1)}, 2), 64, 64, timer);
    ASSERT_FALSE(g.circle_vertices.empty());
    ASSERT_EQ(g.indices.size() % 3, 0u);
    for (const CircleVertex& v : g.circle_vertices) {
        const uint32_t path = v.position.y < 20 ? 0 : 1;
        EXPECT_EQ(v.z_index, path);
        EXPECT_EQ(v.gradient_index, path + 1);
        EXPECT_LE(std::abs(v.position.x - 20.0f), 13.05f);  // ring vertices reach the sweep tolerance out
    }
    for (uint32_t i : g.indices) EXPECT_LT(i, g.circle_vertices.size());
    // The last triangles emitted for a path now come first: reversal happened per path.
    const auto& actions = timer.get_actions();
    ASSERT_GE(actions.size(), 2u);
    EXPECT_EQ(actions[0].name.value_or(""), "triangulate()");
    EXPECT_EQ(actions[1].name.value_or(""), "reverse indices");
}

TEST(AssembleStrokeGeometry, EmptyWidthRangeOpensARunButDrawsNothing) {
    Timer timer;
    const auto g = assemble_stroke_geometry(round_data({straight_piece({10, 10}, {30, 10}, 0, 0.5, 0.5)}, 1), 64,
                                            64, timer);
    EXPECT_TRUE(g.circle_vertices.empty());
    EXPECT_EQ(g.index_run_starts, (std::vector<uint64_t>{0, 0}));
}

TEST(AssembleStrokeGeometry, PieceOfAnUnconfiguredPathDrawsNothing) {
    Timer timer;
    const auto g = assemble_stroke_geometry(round_data({straight_piece({10, 10}, {30, 10}, 5)}, 1), 64, 64, timer);
    EXPECT_TRUE(g.circle_vertices.empty());
}

TEST(AssembleStrokeGeometry, FlatPenStampsPatchesAndReversesVertices) {
    PreRenderData data = round_data({straight_piece({10, 10}, {30, 10}, 0), straight_piece({10, 30}, {30, 30}, 1)}, 2);
    data.pen_shape = PenShape::Flat;
    data.cap = LineCap::Butt;
    Timer timer;
    const auto g = assemble_stroke_geometry(data, 64, 64, timer);
    ASSERT_FALSE(g.patches.empty());
    EXPECT_TRUE(g.indices.empty());
    EXPECT_EQ(g.line_vertices.size() % 3, 0u);
    for (const LineVertex& v : g.line_vertices) {
        ASSERT_LT(v.patch_index, g.patches.size());
        const BilinearPatch& p = g.patches[v.patch_index];
        EXPECT_EQ(p.z_index, v.position.y < 20 ? 0u : 1u);
        EXPECT_EQ(p.gradient_index, p.z_index + 1);
    }
    EXPECT_EQ(timer.get_actions()[1].name.value_or(""), "reverse line vertices");
}

// A frame of many pieces is the frame of each piece alone, joined in piece order: vertices
// and patches follow one another, indices and patch numbers move past what came before, and
// each run of one path's pieces lists its pieces' triangles last piece first. Runs cross
// the shares of pieces the frame is drawn in, on the threads of a pool; a piece of no path and
// an empty one join in.
TEST(AssembleStrokeGeometry, FrameIsItsPiecesJoinedInOrder) {
    GeometryContext context(3);
    AssemblyOptions on_pool;
    on_pool.context = &context;
    std::mt19937 random(1213);
    std::vector<TrimmedPath2> pieces;
    for (uint64_t i = 0; i < 41; ++i) {
        TrimmedPath2 piece;
        piece.vertices = random_curve(random, 3, {5, 5}, {120, 120}, 25);
        piece.width_end = piece.gradient_end = 1.0;
        piece.path_index = i == 17 ? 9 : (i / 7) % 3;  // 9: no such path
        if (i == 23) piece.width_start = 1.0;
        pieces.push_back(piece);
    }
    for (PenShape pen : {PenShape::Round, PenShape::Flat, PenShape::Sphere}) {
        SCOPED_TRACE(static_cast<int>(pen));
        PreRenderData data = round_data(pieces, 3);
        data.pen_shape = pen;
        data.path_to_screen = glm::dmat4(1.0);
        data.path_to_screen[2][2] = 0.001;
        data.path_to_screen[3][2] = 0.5;
        if (pen == PenShape::Sphere) {
            for (const TrimmedPath2& piece : pieces) {
                TrimmedPath3 piece3;
                for (const PathVertex2& v : piece.vertices) {
                    piece3.vertices.push_back({glm::dvec3(v.point, 1.0), glm::dvec3(v.in, 0.5), glm::dvec3(v.out, 2.0)});
                }
                piece3.width_start = piece.width_start;
                piece3.width_end = piece3.gradient_end = 1.0;
                piece3.path_index = piece.path_index;
                data.trimmed_paths_3d.push_back(piece3);
            }
            data.trimmed_paths.clear();
        }
        // The frame is drawn into lists earlier frames gave back, their memory still holding
        // those frames' records.
        for (int k = 1; k <= 12; ++k) {
            StrokeGeometry earlier;
            earlier.circle_vertices.assign(400 * k, CircleVertex{{7.0f, 7.0f}, 0.5f, 99, 99});
            earlier.line_vertices.assign(300 * k, LineVertex{{7.0f, 7.0f}, 99});
            earlier.patches.resize(100 * k);
            earlier.sphere_vertices.assign(500 * k, SphereVertex{{7.0f, 7.0f, 7.0f}, 0.5f, 99});
            earlier.indices.assign(1500 * k, 77);
            earlier.index_run_starts.assign(k, 3);
            earlier.line_vertex_run_starts.assign(k, 3);
            context.lists.give_back(std::move(earlier));
        }
        Timer timer;
        const StrokeGeometry frame = assemble_stroke_geometry(data, 128, 128, timer, on_pool);

        StrokeGeometry joined;
        std::vector<StrokeGeometry> alone;
        for (size_t i = 0; i < pieces.size(); ++i) {
            PreRenderData one = data;
            if (pen == PenShape::Sphere) {
                one.trimmed_paths_3d = {data.trimmed_paths_3d[i]};
            } else {
                one.trimmed_paths = {data.trimmed_paths[i]};
            }
            alone.push_back(assemble_stroke_geometry(one, 128, 128, timer));
        }
        // Runs of one path: pieces [first, end).
        for (size_t first = 0, end = 0; first < pieces.size(); first = end) {
            for (end = first + 1; end < pieces.size() && pieces[end].path_index == pieces[first].path_index;) ++end;
            std::vector<uint32_t> vertex_base, patch_base;
            for (size_t i = first; i < end; ++i) {
                vertex_base.push_back(static_cast<uint32_t>(joined.circle_vertices.size() + joined.sphere_vertices.size()));
                patch_base.push_back(static_cast<uint32_t>(joined.patches.size()));
                const StrokeGeometry& a = alone[i];
                joined.circle_vertices.insert(joined.circle_vertices.end(), a.circle_vertices.begin(), a.circle_vertices.end());
                joined.sphere_vertices.insert(joined.sphere_vertices.end(), a.sphere_vertices.begin(), a.sphere_vertices.end());
                joined.patches.insert(joined.patches.end(), a.patches.begin(), a.patches.end());
            }
            joined.index_run_starts.push_back(joined.indices.size());
            joined.line_vertex_run_starts.push_back(joined.line_vertices.size());
            // The sphere pen keeps its order; the others list a run's last piece first.
            for (size_t k = 0; k < end - first; ++k) {
                const size_t j = pen == PenShape::Sphere ? k : end - first - 1 - k;
                for (uint32_t index : alone[first + j].indices) joined.indices.push_back(index + vertex_base[j]);
                for (LineVertex v : alone[first + j].line_vertices) {
                    v.patch_index += patch_base[j];
                    joined.line_vertices.push_back(v);
                }
            }
        }
        joined.index_run_starts.push_back(joined.indices.size());
        joined.line_vertex_run_starts.push_back(joined.line_vertices.size());

        auto same = [](const auto& a, const auto& b) {
            return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
        };
        EXPECT_GT(frame.indices.size() + frame.line_vertices.size(), 1000u);
        EXPECT_TRUE(same(frame.circle_vertices, joined.circle_vertices));
        EXPECT_TRUE(same(frame.sphere_vertices, joined.sphere_vertices));
        EXPECT_TRUE(same(frame.patches, joined.patches));
        EXPECT_TRUE(same(frame.indices, joined.indices));
        EXPECT_TRUE(same(frame.line_vertices, joined.line_vertices));
        EXPECT_EQ(frame.index_run_starts, joined.index_run_starts);
        EXPECT_EQ(frame.line_vertex_run_starts, joined.line_vertex_run_starts);
    }
}

// A round-pen piece left out of a frame drawn on several threads, one that needs more than
// the frame's budget at its tolerances, is counted in the joined lists as when the frame is
// drawn on one thread: the frame is past its budget, to be coarsened or refused, rather than
// drawn without the piece as if whole.
TEST(AssembleStrokeGeometry, PieceLeftOutOnAThreadIsCountedInTheFrame) {
    std::vector<TrimmedPath2> pieces;
    for (int i = 0; i < 12; ++i) pieces.push_back(straight_piece({0, 10.0 * i}, {50, 10.0 * i}, 0));
    TrimmedPath2 zigzag;
    for (int i = 0; i <= 3000; ++i) zigzag.vertices.push_back(corner(2.0 * i, 2.0 * (i % 2)));
    zigzag.width_end = zigzag.gradient_end = 1.0;
    pieces.insert(pieces.begin() + 6, zigzag);
    const PreRenderData data = round_data(pieces, 1);
    const GeometryBudget budget{20'000, uint64_t{1} << 40, uint64_t{1} << 40, uint64_t{1} << 50};

    GeometryContext context(3);
    AssemblyOptions on_pool;
    on_pool.context = &context;
    on_pool.budget = &budget;
    AssemblyOptions alone;
    alone.budget = &budget;
    Timer timer;
    const StrokeGeometry serial = assemble_stroke_geometry(data, 128, 128, timer, alone);
    const StrokeGeometry threaded = assemble_stroke_geometry(data, 128, 128, timer, on_pool);
    EXPECT_GT(serial.left_out_vertices, budget.vertices);
    EXPECT_EQ(threaded.left_out_vertices, serial.left_out_vertices);
    EXPECT_TRUE(exceeded_quantity(geometry_size(threaded), budget));
    // The zigzag drew nothing: the pieces before it are all the frame holds.
    EXPECT_LT(serial.circle_vertices.size(), budget.vertices);
}

// An attempt past its budget on several threads holds about one budget: its pieces take their
// vertices from one allowance, so that the pieces in flight together make no more than the
// budget and one piece, where each once drew up to the whole budget before the frame saw that
// it was over. Here four threads drew four pieces of more than half the budget at once.
TEST(AssembleStrokeGeometry, ThreadedAttemptPastItsBudgetHoldsTheBudgetAndOnePiece) {
    for (PenShape pen : {PenShape::Round, PenShape::Flat, PenShape::Sphere}) {
        SCOPED_TRACE(static_cast<int>(pen));
        PreRenderData data = round_data({}, 1);
        data.pen_shape = pen;
        data.path_to_screen = glm::dmat4(1.0);
        data.path_to_screen[2][2] = 0.001;
        data.path_to_screen[3][2] = 0.5;
        data.path_tolerance = 0.02;
        for (int p = 0; p < 16; ++p) {
            TrimmedPath2 piece;
            for (int i = 0; i <= 4000; ++i) {
                piece.vertices.push_back(corner(0.1 * i, 20.0 * p + 5.0 * std::sin(0.05 * i)));
            }
            piece.width_end = piece.gradient_end = 1.0;
            add_piece(data, piece);
        }
        PreRenderData one = data;
        one.trimmed_paths.resize(std::min<size_t>(one.trimmed_paths.size(), 1));
        one.trimmed_paths_3d.resize(std::min<size_t>(one.trimmed_paths_3d.size(), 1));
        Timer timer;
        const uint64_t piece = geometry_size(assemble_stroke_geometry(one, 128, 128, timer)).vertices;
        ASSERT_GT(piece, 4 * (kAllowanceStep + 4096));
        const GeometryBudget budget{piece * 3 / 2, uint64_t{1} << 40, uint64_t{1} << 40, uint64_t{1} << 50};

        GeometryContext context(3);
        AssemblyOptions on_pool;
        on_pool.context = &context;
        on_pool.budget = &budget;
        const StrokeGeometry g = assemble_stroke_geometry(data, 128, 128, timer, on_pool);
        const GeometryBudget size = geometry_size(g);
        EXPECT_TRUE(exceeded_quantity(size, budget));
        // The round pen counts a piece's rings before it makes them and leaves out what it has
        // not made; the others count what a piece had made when it stopped.
        const uint64_t made = pen == PenShape::Round ? size.vertices - g.left_out_vertices : size.vertices;
        EXPECT_GE(made, piece);
        EXPECT_LE(made, budget.vertices + piece);
    }
}

TEST(SphereScreenScale, SingleVertexIsNotANumberAndOrthographicScaleIsExact) {
    glm::dmat4 m(1.0);
    m[0][0] = 2.0;  // two pixels per path unit in x and y
    m[1][1] = 2.0;
    m[2][2] = 0.001;
    m[3][2] = 0.5;
    const ViewRay ray = view_ray(m, 100, 80);
    EXPECT_NEAR(ray.origin.x, 25.0, 1e-9);
    EXPECT_NEAR(ray.origin.y, 20.0, 1e-9);
    EXPECT_NEAR(ray.direction.z, 1.0, 1e-9);
    TrimmedPath3 piece;
    PathVertex3 v;
    v.point = v.in = v.out = {1, 2, 3};
    piece.vertices = {v};
    EXPECT_TRUE(std::isnan(sphere_screen_scale(piece, m, ray)));
    PathVertex3 w = v;
    w.point = w.in = w.out = {4, 2, 3};
    piece.vertices = {v, w};
    EXPECT_NEAR(sphere_screen_scale(piece, m, ray), std::sqrt(8.0), 1e-6);

    PreRenderData data;
    data.pen_shape = PenShape::Sphere;
    data.thickness_graph = constant_profile(1.0);
    data.path_to_screen = m;
    data.path_configs = {{2.0, 0}};
    data.path_tolerance = data.width_tolerance = 0.1;
    TrimmedPath3 single;
    single.vertices = {v};
    single.width_end = 1.0;
    data.trimmed_paths_3d = {single};
    Timer timer;
    EXPECT_TRUE(assemble_stroke_geometry(data, 100, 80, timer).sphere_vertices.empty());
    piece.width_end = 1.0;
    data.trimmed_paths_3d = {piece};
    const auto g = assemble_stroke_geometry(data, 100, 80, timer);
    EXPECT_FALSE(g.sphere_vertices.empty());
    for (uint32_t i : g.indices) EXPECT_LT(i, g.sphere_vertices.size());
}

}  // namespace
}  // namespace renderer
