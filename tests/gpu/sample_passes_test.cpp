// The accumulated samples against the per-sample stroke textures they replace: the same
// scenes rendered both ways in one run give the same picture (8- and 32-bit bit for bit,
// 16 bits within one step of its quantisation).
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "gpu_frame.hpp"
#include "platform.hpp"
#include "random_strokes.hpp"
#include "test_env.hpp"

namespace {

using gpu_test::Frame;
using gpu_test::same_rows;
using renderer::PathVertex2;
using renderer::PreRenderData;
using renderer::SamplePasses;
using renderer::TrimmedPath2;

// Curved strokes wandering over a width × height frame, crossing each other and themselves;
// piece i belongs to path i % paths, so one path's pieces are interleaved with others'.
PreRenderData scene(PenShape pen, int width, int height, int pieces, size_t paths, uint32_t seed) {
    std::mt19937 random(seed);
    PreRenderData data;
    data.pen_shape = pen;
    PathVertex2 a, b;
    a.point = a.in = {0.0, 0.3};
    a.out = {1.0 / 3, 1.0};
    b.point = b.out = {1.0, 1.0};
    b.in = {2.0 / 3, 0.6};
    data.thickness_graph = {a, b};
    for (size_t p = 0; p < paths; ++p) {
        data.path_configs.push_back({3.0 + 2.0 * static_cast<double>(p % 4), static_cast<uint32_t>(p % 2)});
    }
    for (int i = 0; i < pieces; ++i) {
        TrimmedPath2 piece;
        piece.vertices = random_curve(random, 3, {4, 4}, {width - 4, height - 4}, 30);
        piece.width_end = piece.gradient_end = 1.0;
        piece.path_index = i % paths;
        add_piece(data, piece);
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
        ASSERT_EQ(renderer::render(context, data, frame.input, frame.output(), frame.message, frame.timer, passes),
                  PF_Err_NONE)
            << frame.message.value_or("");
    }
};

// 8- and 32-bit frames byte for byte (8-bit sums are exact integers both ways), 16-bit
// within one step of its quantisation.
void expect_same_picture(const Frame& per_sample, const Frame& fastest, int bit_depth) {
    const int width = per_sample.world_width(), height = per_sample.world_height();
    if (bit_depth != 16) {
        ASSERT_TRUE(same_rows(per_sample, fastest));
        return;
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int ch = 0; ch < 4; ++ch) {
                ASSERT_LE(std::abs(per_sample.at(x, y, ch) - fastest.at(x, y, ch)), 1.0001 / 32768)
                    << x << "," << y << " channel " << ch;
            }
        }
    }
}

double covered(const Frame& frame) {
    double sum = 0;
    for (int y = 0; y < frame.world_height(); ++y) {
        for (int x = 0; x < frame.world_width(); ++x) sum += frame.at(x, y, 0);
    }
    return sum;
}

struct Case {
    const char* name;
    PenShape pen;
    int bit_depth;
    std::vector<std::vector<ArbGradientPt>> gradients;
    renderer::ColorSpace color_space = renderer::ColorSpace::RGB;
    int origin_x = 0, origin_y = 0;
};

// Opaque gradients are accumulated; the translucent one keeps the per-sample passes.
const std::vector<ArbGradientPt> kWarm = {{0.0, 1, 1, 0.8f, 0.1f}, {0.5, 1, 0.1f, 0.7f, 0.9f}, {1.0, 1, 0.9f, 0.1f, 0.6f}};
const std::vector<ArbGradientPt> kCold = {{0.0, 1, 0.1f, 0.2f, 1.0f}, {1.0, 1, 0.9f, 1.0f, 0.3f}};
const std::vector<ArbGradientPt> kTranslucent = {{0.0, 0.4f, 1, 0, 0}, {1.0, 1, 0, 0, 1}};

const Case kAccumulatedCases[] = {
    {"round32", PenShape::Round, 32, {kWarm, kCold}},
    {"round16", PenShape::Round, 16, {kWarm, kCold}, renderer::ColorSpace::HSL},
    {"round8", PenShape::Round, 8, {kWarm, kCold}, renderer::ColorSpace::Oklab},
    {"round32_origin", PenShape::Round, 32, {kWarm, kCold}, renderer::ColorSpace::RGB, 13, -7},
    {"flat32", PenShape::Flat, 32, {kWarm, kCold}, renderer::ColorSpace::Oklab},
    {"flat16", PenShape::Flat, 16, {kWarm, kCold}},
    {"flat8", PenShape::Flat, 8, {kWarm, kCold}, renderer::ColorSpace::HSL, -5, 9},
    {"sphere32", PenShape::Sphere, 32, {kWarm, kCold}},
    {"sphere8", PenShape::Sphere, 8, {kWarm, kCold}},
    {"translucent_round32", PenShape::Round, 32, {kTranslucent, kCold}},
};

// Each case of a table is a test of its own, so that ctest draws them side by side; the
// cases' scenes are seeded by their places in the table.
class AccumulatedSamples : public SamplePassesTest, public ::testing::WithParamInterface<size_t> {};

std::string accumulated_case_name(const testing::TestParamInfo<size_t>& info) {
    return kAccumulatedCases[info.param].name;
}

TEST_P(AccumulatedSamples, GiveThePerSamplePicture) {
    const Case& c = kAccumulatedCases[GetParam()];
    const uint32_t seed = 8 + static_cast<uint32_t>(GetParam());
    const PreRenderData data = scene(c.pen, 96, 72, 9, 4, seed);
    Frame per_sample(96, 72, c.bit_depth, c.origin_x, c.origin_y);
    Frame fastest(96, 72, c.bit_depth, c.origin_x, c.origin_y);
    for (Frame* frame : {&per_sample, &fastest}) {
        frame->input.gradients = c.gradients;
        frame->input.color_space = c.color_space;
        frame->input.gamma_factor = 2.2f;
    }
    render(per_sample, data, SamplePasses::PerSample);
    render(fastest, data, SamplePasses::Fastest);
    ASSERT_GT(covered(per_sample), 300.0);  // the scene draws something worth comparing
    expect_same_picture(per_sample, fastest, c.bit_depth);
}

INSTANTIATE_TEST_SUITE_P(SamplePassesTest, AccumulatedSamples,
                         testing::Range<size_t>(0, std::size(kAccumulatedCases)), accumulated_case_name);

// Scenes where the order of the paths decides most pixels: many paths whose pieces
// interleave and cross each other, and more than four thousand paths whose orders lie far
// apart. Each fastest frame is accumulated (it holds fewer bytes than the per-sample one).
struct CrossingCase {
    const char* name;
    PenShape pen;
    int bit_depth;  // negative for the many-path mesh
};

const CrossingCase kCrossingCases[] = {
    {"round8", PenShape::Round, 8},   {"round16", PenShape::Round, 16}, {"round32", PenShape::Round, 32},
    {"flat8", PenShape::Flat, 8},     {"flat16", PenShape::Flat, 16},   {"flat32", PenShape::Flat, 32},
    {"mesh8", PenShape::Round, -8},   {"mesh16", PenShape::Round, -16}, {"mesh32", PenShape::Round, -32},
};

class ManyPathsCrossingEachOther : public SamplePassesTest, public ::testing::WithParamInterface<size_t> {};

std::string crossing_case_name(const testing::TestParamInfo<size_t>& info) {
    return kCrossingCases[info.param].name;
}

// Rectangle i of the many-path mesh belongs to path 7919 i mod 4200 (4200 paths, some with
// two rectangles far apart in the drawing order), drawn at order 200003 per path.
gpu_test::RoundMesh many_path_mesh() {
    constexpr uint32_t kPaths = 4200;
    gpu_test::RoundMesh mesh;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> x(-4, 92), y(-4, 68), size(1.5, 12);
    for (uint32_t i = 0; i < 4500; ++i) {
        const uint32_t path = i * 7919u % kPaths;
        const double x0 = x(random), y0 = y(random);
        mesh.add_rect(x0, y0, x0 + size(random), y0 + size(random), path * 200003u, 0.1f, 0.9f, path % 2);
    }
    return mesh;
}

TEST_P(ManyPathsCrossingEachOther, GiveThePerSamplePicture) {
    const CrossingCase& c = kCrossingCases[GetParam()];
    const uint32_t seed = 40 + static_cast<uint32_t>(GetParam());
    const bool many = c.bit_depth < 0;
    const int bit_depth = std::abs(c.bit_depth);
    const gpu_test::RoundMesh mesh = many ? many_path_mesh() : gpu_test::RoundMesh{};
    Frame per_sample(96, 72, bit_depth);
    Frame fastest(96, 72, bit_depth);
    uint64_t bytes[2] = {};
    for (Frame* frame : {&per_sample, &fastest}) {
        frame->input.gradients = {kWarm, kCold};
        frame->input.gamma_factor = 2.2f;
        const SamplePasses passes = frame == &fastest ? SamplePasses::Fastest : SamplePasses::PerSample;
        if (many) {
            ASSERT_EQ(renderer::draw_stroke_geometry(context, mesh.view(), glm::dmat4(1.0), frame->input,
                                                     frame->output(), frame->message, frame->timer, passes),
                      PF_Err_NONE)
                << frame->message.value_or("");
        } else {
            render(*frame, scene(c.pen, 96, 72, 160, 61, seed), passes);
        }
        bytes[frame == &fastest] = context.last_frame_gpu_bytes.load();
    }
    ASSERT_GT(covered(per_sample), 3000.0);
    EXPECT_LT(bytes[1], bytes[0]);
    expect_same_picture(per_sample, fastest, bit_depth);
}

INSTANTIATE_TEST_SUITE_P(SamplePassesTest, ManyPathsCrossingEachOther,
                         testing::Range<size_t>(0, std::size(kCrossingCases)), crossing_case_name);

}  // namespace
