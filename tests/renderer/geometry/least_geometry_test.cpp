#include "least_geometry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "frame_geometry_budget.hpp"
#include "pen_test_name.hpp"
#include "pre_render.hpp"
#include "random_strokes.hpp"
#include "records.hpp"
#include "stroke_corpus.hpp"
#include "stroke_geometry.hpp"

namespace renderer {
namespace {

PathVertex2 corner(glm::dvec2 p) { return {p, p, p}; }

// A profile point with handles a third of the way to its neighbours along x.
PathVertex2 graph_point(double x, double y, double step) { return {{x, y}, {x - step / 3, y}, {x + step / 3, y}}; }

// Width factor 1 throughout, or rising from 0.0001 (the least a profile may reach) to 1.
std::vector<PathVertex2> constant_graph() { return {graph_point(0, 1, 1), graph_point(1, 1, 1)}; }
std::vector<PathVertex2> taper_graph() { return {graph_point(0, 0.0001, 1), graph_point(1, 1, 1)}; }

// The frame of `pieces` for `pen`, `width` wide, with these caps and joins; the sphere pen's
// pieces lie in the plane z = 0, seen through a matrix that keeps x and y.
PreRenderData frame_of(PenShape pen, const std::vector<TrimmedPath2>& pieces, double width, LineCap cap,
                       LineJoin join, std::vector<PathVertex2> graph = constant_graph()) {
    PreRenderData data;
    data.pen_shape = pen;
    data.thickness_graph = std::move(graph);
    data.path_configs = {{width, 0}};
    data.path_to_screen = glm::dmat4(1.0);
    data.path_to_screen[2][2] = 0.001;
    data.path_to_screen[3][2] = 0.5;
    data.cap = cap;
    data.join = join;
    data.cap_limit = data.join_limit = 4.0;
    data.path_tolerance = 0.1;
    data.width_tolerance = 0.01;
    for (const TrimmedPath2& piece : pieces) add_piece(data, piece);
    return data;
}

TrimmedPath2 piece_of(std::vector<PathVertex2> vertices, bool closed = false) {
    TrimmedPath2 piece;
    piece.vertices = std::move(vertices);
    piece.width_end = piece.gradient_end = 1.0;
    if (closed && piece.vertices.size() >= 3) {
        piece.vertex_before_start = piece.vertices[piece.vertices.size() - 2];
        piece.joined_at_end = true;
    }
    return piece;
}

// A polyline of `count` straight segments waving across x, as a mask's vertices are.
std::vector<PathVertex2> wave(int count, double step, double amplitude, glm::dvec2 origin = {40, 135}) {
    std::vector<PathVertex2> vertices;
    for (int i = 0; i < count; ++i) {
        vertices.push_back(corner(origin + glm::dvec2(step * i, amplitude * std::sin(0.05 * i))));
    }
    return vertices;
}

// Room for every frame of the table: one that passes it is not drawn, and there the bound
// need not hold.
constexpr GeometryBudget kRoomy{uint64_t{1} << 22, uint64_t{1} << 24, uint64_t{1} << 21, uint64_t{1} << 30};

// The finest and the coarsest tolerances the frame's assembly may try.
const double kScales[] = {1.0, 4096.0};

// Asserts that the least count is no more than what every attempt that fits draws, with and
// without a cull window; returns how many attempts fitted.
int expect_least_within_drawn(const PreRenderData& data, const std::string& name) {
    int drawn = 0;
    for (bool culled : {false, true}) {
        const GeometryBudget least = least_frame_geometry(data, 4096.0, culled);
        for (double scale : kScales) {
            Timer timer;
            AssemblyOptions options;
            options.budget = &kRoomy;
            options.tolerance_scale = scale;
            if (culled) options.cull_window = frame_cull_window(-500, -500, 2000, 2000);
            const GeometryBudget size = geometry_size(assemble_stroke_geometry(data, 1000, 1000, timer, options));
            if (exceeded_quantity(size, kRoomy)) continue;
            ++drawn;
            EXPECT_LE(least.vertices, size.vertices) << name << " scale " << scale << " culled " << culled;
            EXPECT_LE(least.indices, size.indices) << name << " scale " << scale << " culled " << culled;
            EXPECT_LE(least.patches, size.patches) << name << " scale " << scale << " culled " << culled;
            EXPECT_LE(least.bytes, size.bytes) << name << " scale " << scale << " culled " << culled;
        }
    }
    return drawn;
}

const PenShape kPens[] = {PenShape::Round, PenShape::Flat, PenShape::Sphere};

class LeastGeometry : public ::testing::TestWithParam<PenShape> {};

// The published hard strokes, each with every cap and join, as they are and tapered: the
// least count never passes what the pen draws at any tolerance the frame may try.
TEST_P(LeastGeometry, HardStrokesNeverDrawLessThanTheLeastCount) {
    const PenShape pen = GetParam();
    const auto cases = load_stroke_corpus(std::string(ZARNIC_CORPUS_DIR) + "/hard-strokes.json");
    ASSERT_EQ(cases.size(), 100u);
    int drawn = 0;
    for (const CorpusCase& c : cases) {
        const TrimmedPath2 piece = piece_of(corpus_path_vertices(c), c.closed);
        for (LineJoin join : {LineJoin::Miter, LineJoin::Bevel}) {
            const LineCap cap = join == LineJoin::Miter ? LineCap::Projecting : LineCap::Round;
            for (bool tapered : {false, true}) {
                const PreRenderData data =
                    frame_of(pen, {piece}, c.width, cap, join, tapered ? taper_graph() : constant_graph());
                drawn += expect_least_within_drawn(data, c.name);
            }
        }
    }
    EXPECT_GT(drawn, 500);
}

// Random curves, straight waves like a mask's (whose segments split at cusps the rounding of
// their coefficients makes), zero-length and reversing segments, hair-thin and huge strokes.
TEST_P(LeastGeometry, NastyStrokesNeverDrawLessThanTheLeastCount) {
    const PenShape pen = GetParam();
    std::mt19937 random(29);
    struct Case {
        std::string name;
        std::vector<TrimmedPath2> pieces;
        double width;
    };
    std::vector<Case> cases;
    for (int i = 0; i < 12; ++i) {
        const double handle = i % 3 == 0 ? 0.0 : (i % 3 == 1 ? 30.0 : 400.0);
        cases.push_back({"random " + std::to_string(i),
                         {piece_of(random_curve(random, 3 + i * 7, {0, 0}, {600, 400}, handle))},
                         i % 4 == 0 ? 0.5 : 16.0});
    }
    cases.push_back({"wave", {piece_of(wave(3000, 0.004, 8))}, 16});
    cases.push_back({"wave far off", {piece_of(wave(500, 0.004, 8, {3e5, -2e5}))}, 16});
    cases.push_back({"wave hair-thin", {piece_of(wave(500, 0.4, 8))}, 1e-9});
    cases.push_back({"wave wider than long", {piece_of(wave(500, 0.004, 0.01))}, 400});
    std::vector<PathVertex2> repeated = wave(50, 2, 5);
    for (size_t i = repeated.size(); i-- > 0;) repeated.insert(repeated.begin() + i, repeated[i]);
    cases.push_back({"zero-length segments", {piece_of(repeated)}, 10});
    cases.push_back({"a point", {piece_of({corner({5, 5}), corner({5, 5}), corner({5, 5})})}, 10});
    // Handles beyond both ends of a straight segment: it reverses twice along its line.
    cases.push_back({"reversing", {piece_of({{{0, 0}, {0, 0}, {-50, 0}}, {{100, 0}, {150, 0}, {100, 0}}})}, 8});
    std::vector<TrimmedPath2> dashes;
    for (int i = 0; i < 300; ++i) {
        dashes.push_back(piece_of({corner({0.3 * i, 10}), corner({0.3 * i + 0.1, 10 + 0.01 * i})}));
    }
    cases.push_back({"dashes", dashes, 6});
    const std::vector<PathVertex2> square = {corner({0, 0}), corner({50, 0}), corner({50, 50}), corner({0, 0})};
    cases.push_back({"closed square", {piece_of(square, true)}, 8});
    int drawn = 0;
    for (const Case& c : cases) {
        for (LineJoin join : {LineJoin::Miter, LineJoin::Round}) {
            const LineCap cap = join == LineJoin::Miter ? LineCap::Butt : LineCap::Round;
            for (bool tapered : {false, true}) {
                drawn += expect_least_within_drawn(
                    frame_of(pen, c.pieces, c.width, cap, join, tapered ? taper_graph() : constant_graph()), c.name);
            }
        }
    }
    EXPECT_GT(drawn, 100);
}

INSTANTIATE_TEST_SUITE_P(FrameGeometryBudget, LeastGeometry, ::testing::ValuesIn(kPens), pen_test_name);

// Counts worked by hand: the round pen's least is a 3-vertex ring at each point the path keeps
// (one per straight segment and its end), at the profile's end and the closing ring, with 6
// triangles between consecutive rings when nothing is culled; the flat pen's a patch covered by
// a triangle on each straight segment; the sphere pen's a 12-vertex, 20-triangle ball at each
// vertex, one for a piece that holds still.
TEST(LeastGeometryCounts, WorkedByHand) {
    const TrimmedPath2 line = piece_of({corner({0, 0}), corner({10, 0}), corner({20, 5}), corner({30, 0})});
    const TrimmedPath2 still = piece_of({corner({5, 5}), corner({5, 5})});
    struct Case {
        const char* name;
        PenShape pen;
        TrimmedPath2 piece;
        bool culled;
        GeometryBudget least;
    };
    const Case cases[] = {
        {"round", PenShape::Round, line, false, {3 * 6, 3 * 6 * 5, 0, 20 * 18 + 4 * 90}},
        {"round, culled", PenShape::Round, line, true, {3 * 6, 0, 0, 20 * 18}},
        {"flat", PenShape::Flat, line, false, {3 * 3, 0, 3, 12 * 9 + 56 * 3}},
        {"sphere", PenShape::Sphere, line, false, {12 * 4, 60 * 4, 0, 20 * 48 + 4 * 240}},
        {"sphere holding still", PenShape::Sphere, still, false, {12, 60, 0, 20 * 12 + 4 * 60}},
        {"flat holding still", PenShape::Flat, still, false, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GeometryBudget least =
            least_frame_geometry(frame_of(c.pen, {c.piece}, 4, LineCap::Round, LineJoin::Round), 4096.0, c.culled);
        EXPECT_EQ(least.vertices, c.least.vertices);
        EXPECT_EQ(least.indices, c.least.indices);
        EXPECT_EQ(least.patches, c.least.patches);
        EXPECT_EQ(least.bytes, c.least.bytes);
    }
}

// A whole path counts before it is trimmed as the one piece it is drawn as: what a frame that
// draws its paths whole makes at least is foreseen from its paths as they are read. By hand for
// a polyline of four straight segments and for a point, and against the pieces' count on the
// published hard strokes.
TEST(LeastGeometryCounts, WholePathsCountAsTheOnePieceTheyAreDrawnAs) {
    const auto path2 = [](std::vector<PathVertex2> vertices) { return Path2{std::move(vertices), true}; };
    const auto path3 = [](const std::vector<PathVertex2>& vertices) {
        Path3 path;
        for (const PathVertex2& v : vertices) path.vertices.push_back({{v.point, 0}, {v.in, 0}, {v.out, 0}});
        return path;
    };
    const std::vector<PathVertex2> polyline = {corner({0, 0}), corner({10, 0}), corner({10, 10}), corner({20, 10}),
                                               corner({20, 20})};
    const std::vector<PathVertex2> point = {corner({5, 5}), corner({5, 5})};
    // Five points and two more rings of three vertices; culled, no triangle is sure.
    const GeometryBudget round = least_paths_geometry(std::vector<Path2>{path2(polyline)}, PenShape::Round);
    EXPECT_EQ(round.vertices, 21u);
    EXPECT_EQ(round.indices, 0u);
    EXPECT_EQ(round.bytes, 21 * sizeof(CircleVertex));
    // A ball of 12 vertices and 60 indices at each of the five vertices; one for a point.
    const GeometryBudget balls = least_paths_geometry(std::vector<Path3>{path3(polyline), path3(point)});
    EXPECT_EQ(balls.vertices, 6 * 12u);
    EXPECT_EQ(balls.indices, 6 * 60u);
    // The flat pen's least depends on the widths: nothing is foreseen for it.
    EXPECT_EQ(least_paths_geometry(std::vector<Path2>{path2(polyline)}, PenShape::Flat).vertices, 0u);

    const auto cases = load_stroke_corpus(std::string(ZARNIC_CORPUS_DIR) + "/hard-strokes.json");
    for (const CorpusCase& c : cases) {
        // A width no frame holds leaves its copy out before the copy is counted.
        if (!(c.width <= kHeldMagnitude)) continue;
        const std::vector<PathVertex2> vertices = corpus_path_vertices(c);
        for (PenShape pen : {PenShape::Round, PenShape::Sphere}) {
            const GeometryBudget pieces = least_frame_geometry(
                frame_of(pen, {piece_of(vertices)}, c.width, LineCap::Round, LineJoin::Round), 4096.0, true);
            const GeometryBudget paths = pen == PenShape::Sphere
                                             ? least_paths_geometry(std::vector<Path3>{path3(vertices)})
                                             : least_paths_geometry(std::vector<Path2>{path2(vertices)}, pen);
            EXPECT_EQ(paths.vertices, pieces.vertices) << c.name;
            EXPECT_EQ(paths.indices, pieces.indices) << c.name;
            EXPECT_EQ(paths.bytes, pieces.bytes) << c.name;
        }
    }
}

// A frame whose pieces alone need more than the budget at any tolerance is refused at once, in
// words that name the limit and what to change but not the tolerance, and nothing of it is
// assembled: the timer holds no step of an attempt, the lists hold nothing. One that the least
// count lets through but no coarsening fits is still tried, and refused as before. With a cull
// window or without, where the round pen's count holds its triangles too. Such a frame was once
// drawn empty, without a word.
TEST(LeastGeometryRefusal, IsWordedAndAssemblesNothing) {
    for (PenShape pen : kPens) {
        for (bool culled : {true, false}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(pen)) + (culled ? " culled" : " whole"));
            const PreRenderData data = frame_of(pen, {piece_of(wave(20'000, 0.02, 8))}, 16, LineCap::Projecting,
                                                LineJoin::Miter);
            const std::optional<CullWindow> window =
                culled ? frame_cull_window(0, 0, 1000, 1000) : std::optional<CullWindow>{};
            const GeometryBudget least = least_frame_geometry(data, 4096.0, culled);
            ASSERT_GT(least.vertices, 10'000u);
            GeometryBudget budget = kRoomy;
            budget.vertices = least.vertices - 1;
            Timer timer;
            const BudgetedGeometry refused = assemble_within_budget(data, 1000, 1000, timer, {budget, window, nullptr});
            ASSERT_TRUE(refused.refusal);
            EXPECT_NE(refused.refusal->find("need at least " + std::to_string(least.vertices) + " vertices"),
                      std::string::npos)
                << *refused.refusal;
            EXPECT_NE(refused.refusal->find("over the " + std::to_string(budget.vertices) + " vertices"),
                      std::string::npos)
                << *refused.refusal;
            EXPECT_NE(refused.refusal->find("fewer paths"), std::string::npos) << *refused.refusal;
            EXPECT_NE(refused.refusal->find("at any tolerance"), std::string::npos) << *refused.refusal;
            EXPECT_EQ(refused.refusal->find("Tolerance"), std::string::npos) << *refused.refusal;
            EXPECT_LE(refused.refusal->size(), kMaxUserMessageBytes);
            EXPECT_TRUE(timer.get_actions().empty());
            EXPECT_TRUE(refused.geometry.circle_vertices.empty());
            EXPECT_TRUE(refused.geometry.line_vertices.empty());
            EXPECT_TRUE(refused.geometry.sphere_vertices.empty());
            EXPECT_TRUE(refused.geometry.indices.empty());

            budget.vertices = least.vertices;
            Timer tried;
            const BudgetedGeometry after = assemble_within_budget(data, 1000, 1000, tried, {budget, window, nullptr});
            ASSERT_TRUE(after.refusal);
            EXPECT_NE(after.refusal->find("\"Path Flattening Tolerance\""), std::string::npos) << *after.refusal;
            EXPECT_FALSE(tried.get_actions().empty());
        }
    }
}

// Pre-render hands its count on with the pieces, and the render takes it for a frame with a
// cull window, as pre-render counted, rather than read every piece again; a frame without one,
// whose round-pen triangles are all kept, is counted anew. A carried count made past the
// budget shows which was taken.
TEST(LeastGeometryRefusal, RenderTakesPreRendersCountWhereTheCullingIsTheSame) {
    PreRenderInput in;
    in.pen_shape = PenShape::Round;
    Path2 path;
    path.open = true;
    path.vertices = wave(2'000, 0.5, 8);
    in.paths = {path};
    in.path_configs = {PathConfig{4.0, 0}};
    in.trims = {Trim{0.0, 1.0, 0.0}};
    in.path_progression_order = {0};
    in.thickness_graph = {corner({0, 0}), corner({1, 0})};
    in.path_tolerance = 0.1;
    in.width_tolerance = 0.01;
    Timer timer;
    PreRenderData data = pre_render(in, timer).data;
    ASSERT_EQ(data.trimmed_paths.size(), 1u);
    ASSERT_TRUE(data.least_culled_geometry);
    const GeometryBudget counted = least_frame_geometry(data, 4096.0, true);
    EXPECT_GT(counted.vertices, 6'000u);
    EXPECT_EQ(data.least_culled_geometry->vertices, counted.vertices);
    EXPECT_EQ(data.least_culled_geometry->indices, counted.indices);
    EXPECT_EQ(data.least_culled_geometry->patches, counted.patches);
    EXPECT_EQ(data.least_culled_geometry->bytes, counted.bytes);

    data.least_culled_geometry->vertices = kRoomy.vertices + 1;
    Timer culled;
    const BudgetedGeometry refused =
        assemble_within_budget(data, 1000, 1000, culled, {kRoomy, frame_cull_window(0, 0, 1000, 1000), nullptr});
    ASSERT_TRUE(refused.refusal);
    EXPECT_NE(refused.refusal->find("need at least " + std::to_string(kRoomy.vertices + 1) + " vertices"),
              std::string::npos)
        << *refused.refusal;
    EXPECT_TRUE(culled.get_actions().empty());
    Timer whole;
    const BudgetedGeometry drawn = assemble_within_budget(data, 1000, 1000, whole, {kRoomy, std::nullopt, nullptr});
    EXPECT_FALSE(drawn.refusal) << *drawn.refusal;
    EXPECT_GE(drawn.geometry.circle_vertices.size(), counted.vertices);
}

}  // namespace
}  // namespace renderer
