// The accumulated samples against the per-sample stroke textures they replace: the same
// scenes rendered both ways in one run give the same picture (8- and 32-bit bit for bit,
// 16 bits within one step of its quantisation).
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "gpu_frame.hpp"
#include "platform.hpp"
#include "test_env.hpp"

namespace {

using gpu_test::Frame;
using renderer::PathVertex2;
using renderer::PathVertex3;
using renderer::PreRenderData;
using renderer::SamplePasses;
using renderer::TrimmedPath2;
using renderer::TrimmedPath3;

// Curved strokes wandering over a width × height frame, crossing each other and themselves;
// piece i belongs to path i % paths, so one path's pieces are interleaved with others'.
PreRenderData scene(PenShape pen, int width, int height, int pieces, size_t paths, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> x(4, width - 4), y(4, height - 4), handle(-30, 30);
    PreRenderData data;
    data.pen_shape = pen;
    PathVertex2 a, b;
    a.point = a.in = {0.0, 0.3};
    a.out = {1.0 / 3, 1.0};
    b.point = b.out = {1.0, 1.0};
    b.in = {2.0 / 3, 0.6};
    data.thickness_graph = {a, b};
    for (size_t p = 0; p < paths; ++p) data.path_configs.push_back({3.0 + 2.0 * p, static_cast<uint32_t>(p % 2)});
    for (int i = 0; i < pieces; ++i) {
        std::vector<PathVertex2> vertices;
        for (int v = 0; v < 3; ++v) {
            PathVertex2 vertex;
            vertex.point = {x(random), y(random)};
            const glm::dvec2 h(handle(random), handle(random));
            vertex.in = vertex.point - h;
            vertex.out = vertex.point + h;
            vertices.push_back(vertex);
        }
        if (pen == PenShape::Sphere) {
            TrimmedPath3 piece;
            for (const auto& v : vertices) {
                PathVertex3 v3;
                v3.point = glm::dvec3(v.point, 0.0);
                v3.in = glm::dvec3(v.in, 0.0);
                v3.out = glm::dvec3(v.out, 0.0);
                piece.vertices.push_back(v3);
            }
            piece.width_end = piece.gradient_end = 1.0;
            piece.path_index = i % paths;
            data.trimmed_paths_3d.push_back(piece);
        } else {
            TrimmedPath2 piece;
            piece.vertices = vertices;
            piece.width_end = piece.gradient_end = 1.0;
            piece.path_index = i % paths;
            data.trimmed_paths.push_back(piece);
        }
    }
    data.path_to_screen = glm::dmat4(1.0);
    data.path_to_screen[2][2] = 0.001;
    data.path_to_screen[3][2] = 0.5;
    data.cap = pen == PenShape::Flat ? renderer::LineCap::Projecting : renderer::LineCap::Round;
    data.cap_limit = 4;
    data.join = renderer::LineJoin::Round;
    data.join_limit = 4;
    data.path_tolerance = 0.1;
    data.width_tolerance = 0.1;
    return data;
}

class SamplePassesTest : public ::testing::Test {
protected:
    ScopedTempHome home;
    renderer::WGPUContext context;
    void SetUp() override { ASSERT_TRUE(context.ok) << read_error_log(); }

    void render(Frame& frame, const PreRenderData& data, SamplePasses passes) {
        ASSERT_EQ(renderer::render(context, data, frame.input, frame.world.def(), frame.message, frame.timer, passes),
                  PF_Err_NONE)
            << frame.message.value_or("");
    }
};

struct Case {
    const char* name;
    PenShape pen;
    int bit_depth;
    std::vector<std::vector<ArbGradientPt>> gradients;
    renderer::ColorSpace color_space = renderer::ColorSpace::RGB;
    int origin_x = 0, origin_y = 0;
};

TEST_F(SamplePassesTest, AccumulatedSamplesGiveThePerSamplePicture) {
    // Opaque gradients are accumulated; the translucent one keeps the per-sample passes.
    const std::vector<ArbGradientPt> warm = {{0.0, 1, 1, 0.8f, 0.1f}, {0.5, 1, 0.1f, 0.7f, 0.9f}, {1.0, 1, 0.9f, 0.1f, 0.6f}};
    const std::vector<ArbGradientPt> cold = {{0.0, 1, 0.1f, 0.2f, 1.0f}, {1.0, 1, 0.9f, 1.0f, 0.3f}};
    const std::vector<ArbGradientPt> translucent = {{0.0, 0.4f, 1, 0, 0}, {1.0, 1, 0, 0, 1}};
    const Case cases[] = {
        {"round32", PenShape::Round, 32, {warm, cold}},
        {"round16", PenShape::Round, 16, {warm, cold}, renderer::ColorSpace::HSL},
        {"round8", PenShape::Round, 8, {warm, cold}, renderer::ColorSpace::Oklab},
        {"round32_origin", PenShape::Round, 32, {warm, cold}, renderer::ColorSpace::RGB, 13, -7},
        {"flat32", PenShape::Flat, 32, {warm, cold}, renderer::ColorSpace::Oklab},
        {"flat16", PenShape::Flat, 16, {warm, cold}},
        {"flat8", PenShape::Flat, 8, {warm, cold}, renderer::ColorSpace::HSL, -5, 9},
        {"sphere32", PenShape::Sphere, 32, {warm, cold}},
        {"sphere8", PenShape::Sphere, 8, {warm, cold}},
        {"translucent_round32", PenShape::Round, 32, {translucent, cold}},
    };
    uint32_t seed = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PreRenderData data = scene(c.pen, 96, 72, 9, 4, ++seed);
        Frame per_sample(96, 72, c.bit_depth, c.origin_x, c.origin_y);
        Frame fastest(96, 72, c.bit_depth, c.origin_x, c.origin_y);
        for (Frame* frame : {&per_sample, &fastest}) {
            frame->input.gradients = c.gradients;
            frame->input.color_space = c.color_space;
            frame->input.gamma_factor = 2.2f;
        }
        render(per_sample, data, SamplePasses::PerSample);
        render(fastest, data, SamplePasses::Fastest);
        double covered = 0;
        for (int y = 0; y < 72; ++y) {
            for (int x = 0; x < 96; ++x) covered += per_sample.at(x, y, 0);
        }
        ASSERT_GT(covered, 300.0);  // the scene draws something worth comparing
        // 8-bit sums are exact integers both ways, so the pictures are the same too.
        if (c.bit_depth != 16) {
            const size_t row_bytes = c.bit_depth == 8 ? 96 * 4 : 96 * 16;
            for (int y = 0; y < 72; ++y) {
                ASSERT_EQ(std::memcmp(per_sample.world.row(y), fastest.world.row(y), row_bytes), 0) << "row " << y;
            }
            continue;
        }
        const double step = c.bit_depth == 8 ? 1.0 / 255 : 1.0 / 32768;
        for (int y = 0; y < 72; ++y) {
            for (int x = 0; x < 96; ++x) {
                for (int ch = 0; ch < 4; ++ch) {
                    ASSERT_LE(std::abs(per_sample.at(x, y, ch) - fastest.at(x, y, ch)), step * 1.0001)
                        << x << "," << y << " channel " << ch;
                }
            }
        }
    }
}

}  // namespace
