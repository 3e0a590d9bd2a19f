// The accumulated samples' depth: one level per sample in a 16-bit depth buffer. Every
// sample keeps the first fragment of the top path at each pixel and nothing more, worked
// out here sample by sample; and the buffer holds two bytes a pixel.
#include <array>
#include <cmath>

#include "gpu_frame.hpp"
#include "platform.hpp"
#include "test_env.hpp"

namespace {

using gpu_test::Frame;
using gpu_test::RoundMesh;

class SampleDepth : public ::testing::Test {
protected:
    ScopedTempHome home;
    renderer::WGPUContext context;
    void SetUp() override { ASSERT_TRUE(context.ok) << read_error_log(); }
};

struct Rect {
    double x0, y0, x1, y1;
    uint32_t order;
    uint32_t gradient;  // 0 red, 1 blue, 2 green
};

// Three rectangles of one path (the third repeats the first) over a blue path drawn before
// them, crossed by a green path drawn after them at a lower order, with a piece of the red
// path again after the green one. Edges lie at least 0.01 pixel from every jittered sample.
const std::array<Rect, 6> RECTS = {{
    {5.4, 8.4, 50.2, 25.1, 3, 1},
    {10.0, 5.1, 30.5, 20.7, 7, 0},
    {20.4, 12.4, 40.7, 30.9, 7, 0},
    {10.0, 5.1, 30.5, 20.7, 7, 0},
    {2.9, 14.5, 60.0, 18.8, 5, 2},
    {35.5, 2.1, 44.0, 9.9, 7, 0},
}};

bool inside(const Rect& r, double px, double py) { return px >= r.x0 && px < r.x1 && py >= r.y0 && py < r.y1; }

// Each sample shows the colour of the highest order covering it; the output is the average
// of the covered samples' colours (straight) and the covered fraction as alpha.
std::array<double, 4> expected_pixel(int x, int y) {
    const std::array<std::array<double, 3>, 3> colours = {{{1, 0, 0}, {0, 0, 1}, {0, 1, 0}}};
    std::array<double, 4> sum{};  // alpha, red, green, blue
    for (const auto& offset : renderer::SAMPLE_OFFSETS) {
        const double px = x + 0.5 - offset[0], py = y + 0.5 - offset[1];
        const Rect* top = nullptr;
        for (const Rect& r : RECTS) {
            if (inside(r, px, py) && (!top || r.order > top->order)) top = &r;
        }
        if (!top) continue;
        sum[0] += 1;
        for (int c = 0; c < 3; ++c) sum[c + 1] += colours[top->gradient][c];
    }
    if (sum[0] == 0) return sum;
    return {sum[0] / 16, sum[1] / sum[0], sum[2] / sum[0], sum[3] / sum[0]};
}

TEST_F(SampleDepth, EverySampleKeepsTheTopPathsFirstFragmentOnly) {
    RoundMesh mesh;
    for (const Rect& r : RECTS) mesh.add_rect(r.x0, r.y0, r.x1, r.y1, r.order, 0, 0, r.gradient);
    for (int bit_depth : {8, 16, 32}) {
        SCOPED_TRACE(bit_depth);
        Frame frame(64, 36, bit_depth);
        frame.input.gradients = {gpu_test::solid(1, 1, 0, 0), gpu_test::solid(1, 0, 0, 1), gpu_test::solid(1, 0, 1, 0)};
        ASSERT_EQ(frame.draw(context, mesh.view()), PF_Err_NONE) << frame.message.value_or("");
        // One step of the output, or float rounding at 32 bits.
        const double tolerance = bit_depth == 8 ? 0.5 / 255 + 1e-7 : bit_depth == 16 ? 0.5 / 32768 + 1e-7 : 1e-6;
        for (int y = 0; y < 36; ++y) {
            for (int x = 0; x < 64; ++x) {
                const std::array<double, 4> expected = expected_pixel(x, y);
                for (int c = 0; c < 4; ++c) {
                    ASSERT_NEAR(frame.at(x, y, c), expected[c], tolerance) << x << "," << y << " channel " << c;
                }
            }
        }
    }
}

// Drawn per sample, a frame holds a 4-byte depth, a stroke texture and a sum texture;
// accumulated, a 2-byte depth and one accumulation target of the sum's format. At 32 bits
// both colour textures have 16 bytes a pixel, so the frames differ by 4 + 16 + 16 - 2 - 16
// bytes a pixel, everything else being the same.
TEST_F(SampleDepth, AccumulatedDepthHoldsTwoBytesAPixel) {
    RoundMesh mesh;
    mesh.add_rect(3.4, 2.1, 50.2, 30.8, 0);
    uint64_t bytes[2] = {};
    for (auto passes : {renderer::SamplePasses::PerSample, renderer::SamplePasses::Fastest}) {
        Frame frame(64, 36, 32);
        ASSERT_EQ(renderer::draw_stroke_geometry(context, mesh.view(), glm::dmat4(1.0), frame.input, frame.output(),
                                                 frame.message, frame.timer, passes),
                  PF_Err_NONE);
        bytes[passes == renderer::SamplePasses::Fastest] = context.last_frame_gpu_bytes.load();
    }
    EXPECT_EQ(bytes[0] - bytes[1], uint64_t{18} * 64 * 36);
}

}  // namespace
