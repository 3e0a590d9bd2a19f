// Whole frames through renderer::render with the real pens on the real device.
#include <cmath>
#include <fstream>
#include <sstream>

#include "gpu_frame.hpp"
#include "pre_render.hpp"
#include "platform.hpp"
#include "random_strokes.hpp"
#include "test_env.hpp"

namespace {

using gpu_test::Frame;
using renderer::PathVertex2;
using renderer::PreRenderData;
using renderer::TrimmedPath2;

std::vector<PathVertex2> constant_profile() {
    PathVertex2 a, b;
    a.point = a.in = {0.0, 1.0};
    a.out = {1.0 / 3, 1.0};
    b.point = b.out = {1.0, 1.0};
    b.in = {2.0 / 3, 1.0};
    return {a, b};
}

// A polyline with straight Bezier segments (handles a third of the way along each).
TrimmedPath2 polyline(const std::vector<glm::dvec2>& points, uint64_t path_index) {
    TrimmedPath2 piece;
    for (size_t i = 0; i < points.size(); ++i) {
        PathVertex2 v;
        v.point = points[i];
        v.in = i > 0 ? points[i] + (points[i - 1] - points[i]) / 3.0 : points[i];
        v.out = i + 1 < points.size() ? points[i] + (points[i + 1] - points[i]) / 3.0 : points[i];
        piece.vertices.push_back(v);
    }
    piece.width_end = 1.0;
    piece.gradient_end = 1.0;
    piece.path_index = path_index;
    return piece;
}

PreRenderData data_for(PenShape pen, std::vector<TrimmedPath2> pieces, double width, size_t paths = 1) {
    PreRenderData data;
    data.pen_shape = pen;
    data.thickness_graph = constant_profile();
    data.trimmed_paths = std::move(pieces);
    for (size_t i = 0; i < paths; ++i) data.path_configs.push_back({width, 0});
    data.cap = pen == PenShape::Flat ? renderer::LineCap::Butt : renderer::LineCap::Round;
    data.cap_limit = 4;
    data.join = renderer::LineJoin::Round;
    data.join_limit = 4;
    data.path_tolerance = 0.05;
    data.width_tolerance = 0.05;
    return data;
}

double total_alpha(const Frame& frame) {
    double sum = 0;
    for (int y = 0; y < frame.world_height(); ++y) {
        for (int x = 0; x < frame.world_width(); ++x) sum += frame.at(x, y, 0);
    }
    return sum;
}

class Render : public ::testing::Test {
protected:
    ScopedTempHome home;
    renderer::WGPUContext context;
    void SetUp() override { ASSERT_TRUE(context.ok) << read_error_log(); }

    PF_Err render(Frame& frame, const PreRenderData& data) {
        return renderer::render(context, data, frame.input, frame.output(), frame.message, frame.timer);
    }
};

// A straight stroke of width 6 and length 40: its area is the band plus one disc (round
// caps), or the band alone (butt caps); the sphere pen's silhouette is the round pen's.
TEST_F(Render, StraightStrokeCoversItsAnalyticArea) {
    const double width = 6, length = 40, pi = std::acos(-1.0);
    const double capsule = length * width + pi * width * width / 4;
    struct Case {
        PenShape pen;
        double area;
    };
    for (const Case& c : {Case{PenShape::Round, capsule}, Case{PenShape::Flat, length * width},
                          Case{PenShape::Sphere, capsule}}) {
        SCOPED_TRACE(static_cast<int>(c.pen));
        Frame frame(64, 24, 32);
        PreRenderData data = data_for(c.pen, {polyline({{12.2, 11.7}, {52.2, 11.7}}, 0)}, width);
        if (c.pen == PenShape::Sphere) {
            data.trimmed_paths_3d = {lifted_to_plane(data.trimmed_paths[0])};
            data.trimmed_paths.clear();
            // Orthographic: path units are pixels, depth a thin slab inside the clip range.
            data.path_to_screen = glm::dmat4(1.0);
            data.path_to_screen[2][2] = 0.001;
            data.path_to_screen[3][2] = 0.5;
        }
        // The round pen's rings are polygons whose error grows with the tolerance.
        data.path_tolerance = data.width_tolerance = 0.01;
        ASSERT_EQ(render(frame, data), PF_Err_NONE) << frame.message.value_or("");
        EXPECT_NEAR(total_alpha(frame), c.area, 0.01 * c.area);
        // Opaque strokes: every pixel is covered by a whole number of the sixteen samples.
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 64; ++x) {
                const double a16 = frame.at(x, y, 0) * 16;
                ASSERT_NEAR(a16, std::round(a16), 1e-4) << x << "," << y;
            }
        }
        frame.save_png("straight_stroke_pen" + std::to_string(static_cast<int>(c.pen)));
    }
}

// A path crossing itself keeps its alpha at the crossing; two paths crossing blend.
TEST_F(Render, SelfCrossingStaysAtItsAlphaWhileTwoPathsBlend) {
    const std::vector<glm::dvec2> first = {{5, 15}, {35, 15}}, second = {{28, 3}, {22, 28}};
    for (PenShape pen : {PenShape::Round, PenShape::Flat}) {
        SCOPED_TRACE(static_cast<int>(pen));
        Frame one_path(40, 32, 32);
        one_path.input.gradients = {gpu_test::solid(0.5f, 0.2f, 0.6f, 1.0f)};
        ASSERT_EQ(render(one_path, data_for(pen, {polyline({{5, 15}, {35, 15}, {28, 3}, {22, 28}}, 0)}, 4)),
                  PF_Err_NONE);
        EXPECT_NEAR(one_path.at(25, 15, 0), 0.5, 1e-6);
        EXPECT_NEAR(one_path.at(10, 15, 0), 0.5, 1e-6);
        Frame two_paths(40, 32, 32);
        two_paths.input.gradients = one_path.input.gradients;
        ASSERT_EQ(render(two_paths, data_for(pen, {polyline(first, 0), polyline(second, 1)}, 4, 2)), PF_Err_NONE);
        EXPECT_NEAR(two_paths.at(25, 15, 0), 0.75, 1e-6);
        EXPECT_NEAR(two_paths.at(10, 15, 0), 0.5, 1e-6);
        if (pen == PenShape::Round) one_path.save_png("self_crossing");
    }
}

// Gradient coordinates run along the stroke; HSL takes red to blue through magenta.
TEST_F(Render, GradientAlongTheStrokeInHsl) {
    Frame frame(64, 16, 32);
    frame.input.color_space = renderer::ColorSpace::HSL;
    frame.input.gradients = {{{0.0, 1, 1, 0, 0}, {1.0, 1, 0, 0, 1}}};
    ASSERT_EQ(render(frame, data_for(PenShape::Flat, {polyline({{0, 8}, {64, 8}}, 0)}, 8)), PF_Err_NONE);
    EXPECT_NEAR(frame.at(1, 8, 1), 1.0, 0.1);  // red at the start
    EXPECT_NEAR(frame.at(62, 8, 3), 1.0, 0.1);  // blue at the end
    // The middle is magenta (hue 300): red and blue both full, where RGB would give half.
    EXPECT_NEAR(frame.at(32, 8, 1), 1.0, 0.05);
    EXPECT_NEAR(frame.at(32, 8, 2), 0.0, 0.05);
    EXPECT_NEAR(frame.at(32, 8, 3), 1.0, 0.05);
    frame.save_png("gradient_hsl");
}

// No geometry: the output is cleared through the host, and the GPU is not touched.
TEST_F(Render, NoGeometryClearsTheOutputWithoutTheGpu) {
    for (PreRenderData data : {data_for(PenShape::Round, {}, 4), data_for(PenShape::Flat, {polyline({{5, 5}}, 0)}, 4),
                               data_for(static_cast<PenShape>(7), {polyline({{5, 5}, {9, 9}}, 0)}, 4)}) {
        Frame frame(8, 4, 16);
        frame.world.fill_bytes(0x7F);
        EXPECT_EQ(render(frame, data), PF_Err_NONE);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 8; ++x) {
                for (int c = 0; c < 4; ++c) ASSERT_EQ(frame.at(x, y, c), 0.0);
            }
        }
    }
    EXPECT_EQ(context.render_count.load(), 0u);
}

// A sphere-pen path 10,000 units long, 100 wide, dashed at the shortest period, across a
// 1920 x 1080 frame: its balls stack hundreds deep over every pixel they cross, which no
// coarser flattening lowers. The frame is refused before the GPU is touched, with what to
// change, and the output is left as it was.
TEST_F(Render, AFrameOfStackedStrokesIsRefused) {
    renderer::PreRenderInput in;
    in.pen_shape = PenShape::Sphere;
    renderer::Path3 path;
    path.open = true;
    for (double x : {100.0, 10100.0}) path.vertices.push_back({{x, 540, 0}, {x, 540, 0}, {x, 540, 0}});
    in.paths_3d = {path};
    in.path_to_screen = glm::dmat4(1.0);
    in.path_to_screen[2][2] = 0.0005;
    in.path_to_screen[3][2] = 0.5;
    in.path_configs = {PathConfig{100.0, 0}};
    in.trims = {renderer::Trim{0.0, 1.0, 0.0}};
    in.path_progression_order = {0};
    // The input's graph holds 1 - the width factor: the full width all along.
    PathVertex2 start, end;
    end.point = end.in = end.out = {1.0, 0.0};
    in.thickness_graph = {start, end};
    in.cap = renderer::LineCap::Round;
    in.join = renderer::LineJoin::Round;
    in.cap_limit = in.join_limit = 4.0;
    in.dash = renderer::Dash{0.05, 0.05, 0.0};
    in.path_tolerance = in.width_tolerance = 0.1;
    Timer timer;
    const PreRenderData data = renderer::pre_render(in, timer).data;
    Frame frame(1920, 1080, 8);
    frame.world.fill_bytes(0x7F);
    ASSERT_EQ(render(frame, data), PF_Err_INTERNAL_STRUCT_DAMAGED);
    ASSERT_TRUE(frame.message);
    EXPECT_NE(frame.message->find("the strokes cover "), std::string::npos) << *frame.message;
    EXPECT_NE(frame.message->find("draw narrower strokes, fewer or shorter paths, or longer dashes and gaps"),
              std::string::npos);
    EXPECT_EQ(context.render_count.load(), 0u);
    for (int y = 0; y < 1080; y += 7) {
        for (int x = 0; x < 1920; x += 7) ASSERT_EQ(frame.at(x, y, 0), 127.0 / 255.0);
    }
}

// A curved scene of each pen with a gradient, kept as pictures under the build folder.
TEST_F(Render, ReferenceScenes) {
    auto wave = [](double y0, uint64_t path) {
        TrimmedPath2 piece;
        PathVertex2 a, b, c;
        a.point = a.in = {8, y0};
        a.out = {40, y0 - 40};
        b.point = {64, y0};
        b.in = {48, y0 + 30};
        b.out = {80, y0 - 30};
        c.point = c.out = {120, y0};
        c.in = {90, y0 + 40};
        piece.vertices = {a, b, c};
        piece.width_end = piece.gradient_end = 1.0;
        piece.path_index = path;
        return piece;
    };
    for (PenShape pen : {PenShape::Round, PenShape::Flat}) {
        Frame frame(128, 96, 8);
        frame.input.color_space = renderer::ColorSpace::Oklab;
        frame.input.gradients = {{{0.0, 1, 1, 0.8f, 0.1f}, {0.5, 1, 0.1f, 0.7f, 0.9f}, {1.0, 0.6f, 0.9f, 0.1f, 0.6f}}};
        PreRenderData data = data_for(pen, {wave(30, 0), wave(66, 1)}, 9, 2);
        data.thickness_graph[0].point.y = data.thickness_graph[0].out.y = 0.2;  // tapering in
        ASSERT_EQ(render(frame, data), PF_Err_NONE) << frame.message.value_or("");
        EXPECT_GT(total_alpha(frame), 500);
        frame.save_png(pen == PenShape::Round ? "scene_round" : "scene_flat");
    }
}

}  // namespace
