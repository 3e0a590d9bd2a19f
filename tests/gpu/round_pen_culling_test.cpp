// A round-pen frame drawn from the triangles the pen leaves after culling what its pipeline
// culls gives the picture of the whole triangle list, bit for bit, at every depth, through
// both kinds of passes, with strokes crossing the frame's edges and a moved origin.
#include <fstream>
#include <random>
#include <sstream>

#include "frame_geometry_budget.hpp"
#include "gpu_frame.hpp"
#include "platform.hpp"
#include "random_strokes.hpp"
#include "stroke_geometry.hpp"
#include "test_env.hpp"

namespace {

using gpu_test::Frame;
using gpu_test::same_rows;
using renderer::PathVertex2;
using renderer::PreRenderData;
using renderer::SamplePasses;

// Curved strokes of many widths wandering over and past a width × height frame whose first
// pixel is (x0, y0); piece i belongs to path i % paths.
PreRenderData scene(int x0, int y0, int width, int height, int pieces, size_t paths, uint32_t seed) {
    // Seeding per case makes each scene reproducible, and one scene feeds both the culled and the
    // whole frame.
    std::mt19937 random(seed);
    PreRenderData data;
    data.pen_shape = PenShape::Round;
    PathVertex2 a, b;
    // The thickness graph rises from 0.2 at the start of each piece to 1.0 at its end, so every
    // stroke tapers in.
    a.point = a.in = {0.0, 0.2};
    a.out = {1.0 / 3, 1.0};
    b.point = b.out = {1.0, 1.0};
    b.in = {2.0 / 3, 0.5};
    data.thickness_graph = {a, b};
    for (size_t p = 0; p < paths; ++p) {
        // Widths grow by 7 per path: five paths give 0.8, 7.8, 14.8, 21.8 and 28.8. The second
        // field alternates 0 and 1 by path.
        data.path_configs.push_back({0.8 + 7.0 * static_cast<double>(p), static_cast<uint32_t>(p % 2)});
    }
    for (int i = 0; i < pieces; ++i) {
        renderer::TrimmedPath2 piece;
        // The box reaches 20 units past every side of the frame, counted from its first pixel, so
        // curves cross the frame's edges and some triangles fall wholly outside it.
        piece.vertices = random_curve(random, 4, glm::dvec2(x0 - 20, y0 - 20),
                                      glm::dvec2(x0 + width + 20, y0 + height + 20), 50);
        piece.width_end = piece.gradient_end = 1.0;
        // With 14 pieces and 5 paths, paths 0 to 3 get three pieces each and path 4 gets two.
        piece.path_index = i % paths;
        data.trimmed_paths.push_back(piece);
    }
    // The identity transform keeps path units equal to pixels, so the moved origin and the curve
    // box share one unit.
    data.path_to_screen = glm::dmat4(1.0);
    data.cap = renderer::LineCap::Projecting;
    data.cap_limit = 4;
    data.join = renderer::LineJoin::Miter;
    data.join_limit = 4;
    data.path_tolerance = 0.1;
    data.width_tolerance = 0.1;
    return data;
}

class RoundPenCullingTest : public ::testing::Test {
protected:
    ScopedTempHome home;
    renderer::WGPUContext context;
    void SetUp() override { ASSERT_TRUE(context.ok) << read_error_log(); }
};

struct Case {
    const char* name;
    int bit_depth;
    SamplePasses passes;
    int origin_x = 0, origin_y = 0;
};

// Each case draws one scene twice: once through the full render, which culls, and once from the
// uncut triangle list. Both pictures must match.
TEST_F(RoundPenCullingTest, CulledTrianglesGiveTheWholeListsPicture) {
    const std::vector<ArbGradientPt> warm = {{0.0, 1, 1, 0.8f, 0.1f}, {0.5, 1, 0.1f, 0.7f, 0.9f}, {1.0, 1, 0.9f, 0.1f, 0.6f}};
    const std::vector<ArbGradientPt> translucent = {{0.0, 0.4f, 1, 0, 0}, {1.0, 1, 0, 0, 1}};
    const Case cases[] = {
        {"32-bit", 32, SamplePasses::Fastest},
        {"32-bit, moved origin", 32, SamplePasses::Fastest, 13, -7},
        {"32-bit, per sample", 32, SamplePasses::PerSample, -5, 9},
        {"16-bit", 16, SamplePasses::Fastest},
        {"8-bit, per sample", 8, SamplePasses::PerSample, 3, 4},
        {"8-bit", 8, SamplePasses::Fastest},
    };
    const int width = 128, height = 96;
    // The seed is raised before use, so the first case uses 41 and every case gets its own scene.
    uint32_t seed = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PreRenderData data = scene(c.origin_x, c.origin_y, width, height, 14, 5, ++seed);
        Frame culled(width, height, c.bit_depth, c.origin_x, c.origin_y);
        Frame whole(width, height, c.bit_depth, c.origin_x, c.origin_y);
        for (Frame* frame : {&culled, &whole}) {
            frame->input.gradients = {warm, translucent};
            frame->input.gamma_factor = 2.2f;
        }
        ASSERT_EQ(renderer::render(context, data, culled.input, culled.output(), culled.message, culled.timer,
                                   c.passes),
                  PF_Err_NONE)
            << culled.message.value_or("");

        Timer timer;
        // The whole list comes without a budget or a cull window, unlike the triangles the render
        // kept.
        const renderer::StrokeGeometry all = renderer::assemble_stroke_geometry(data, width, height, timer);
        renderer::GpuGeometry view;
        view.pen_shape = PenShape::Round;
        // The view points into the vectors of all, so all must outlive the draw below.
        view.vertices = all.circle_vertices.data();
        view.vertex_count = all.circle_vertices.size();
        view.vertex_bytes = sizeof(renderer::CircleVertex) * view.vertex_count;
        view.indices = all.indices.data();
        view.index_count = all.indices.size();
        ASSERT_EQ(renderer::draw_stroke_geometry(context, view, data.path_to_screen, whole.input, whole.output(),
                                                 whole.message, whole.timer, c.passes),
                  PF_Err_NONE)
            << whole.message.value_or("");

        // The frame did leave triangles out, and drew something worth comparing.
        const renderer::BudgetedGeometry kept = renderer::assemble_within_budget(
            data, width, height, timer,
            {renderer::kFrameGeometryBudget, renderer::frame_cull_window(c.origin_x, c.origin_y, width, height)});
        // Keeping under 80% of the indices shows the culling did drop triangles, so the comparison
        // tests something.
        EXPECT_LT(static_cast<double>(kept.geometry.indices.size()), 0.8 * static_cast<double>(all.indices.size()));
        double covered = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) covered += whole.at(x, y, 0);
        }
        // For a 128 x 96 frame, the summed alpha must pass 0.3 x 12288 = 3686.4.
        ASSERT_GT(covered, 0.3 * width * height);

        ASSERT_TRUE(same_rows(culled, whole));
    }
}

}  // namespace
