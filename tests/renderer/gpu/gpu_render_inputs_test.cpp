// What a frame uploads besides geometry: gradients as the shader reads them and the
// screen-to-clip transform.
#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <vector>

#include "frame_upload.hpp"
#include "gpu_gradients.hpp"

namespace {

TEST(GpuGradients, EndStopsAndEmptyGradients) {
    const auto g = renderer::build_gpu_gradients({
        {{0.5, 1, 0.2f, 0.4f, 0.6f}},                          // one stop at 0.5
        {{1.3, 1, 0, 0, 1}, {-0.2, 1, 1, 0, 0}},                // beyond both ends, unsorted
        {},                                                    // empty
    });
    ASSERT_EQ(g.records.size(), 3u);
    EXPECT_EQ(g.records[0].head_start, 0u);
    EXPECT_EQ(g.records[0].head_end, 3u);
    EXPECT_EQ(g.records[1].head_end, 5u);
    EXPECT_EQ(g.records[2].head_end, 7u);
    // A list is all head: no run, no tail.
    for (const auto& r : g.records) {
        EXPECT_EQ(r.tail_start, r.head_end);
        EXPECT_EQ(r.tail_end, r.head_end);
        EXPECT_EQ(r.run_begin, r.run_end);
    }
    ASSERT_EQ(g.stops.size(), 7u);
    const float expected_t[] = {0, 0.5f, 1, -0.2f, 1.3f, 0, 1};
    for (size_t i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(g.stops[i].t, expected_t[i]) << i;
    EXPECT_FLOAT_EQ(g.stops[0].color[0], 0.2f);  // red first, alpha last
    EXPECT_FLOAT_EQ(g.stops[0].color[3], 1.0f);
    EXPECT_FLOAT_EQ(g.stops[3].color[0], 1.0f);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(g.stops[5].color[c], 0.0f);
}

// The shader looks up each gradient between two of its own stops: every uploaded gradient
// spans [0, 1] in ascending finite positions, whatever positions it was given.
TEST(GpuGradients, StopsWithoutFinitePositionAreDropped) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::vector<ArbGradientPt> stops;
        std::vector<float> expected_t;
        float expected_red;  // of every uploaded stop
    };
    const Case cases[] = {
        {{{nan, 1, 0.7f, 0, 0}}, {0, 1}, 0.0f},
        {{{0.2, 1, 0.7f, 0, 0}, {nan, 1, 0.1f, 0, 0}}, {0, 0.2f, 1}, 0.7f},
        {{{nan, 1, 0.1f, 0, 0}, {0.6, 1, 0.7f, 0, 0}, {inf, 1, 0.1f, 0, 0}, {-inf, 1, 0.1f, 0, 0}}, {0, 0.6f, 1}, 0.7f},
    };
    std::vector<std::vector<ArbGradientPt>> input;
    for (const Case& c : cases) input.push_back(c.stops);
    input.push_back({{0.5, 1, 0.3f, 0, 0}});  // a finite neighbour keeps its own range
    const auto g = renderer::build_gpu_gradients(input);
    ASSERT_EQ(g.records.size(), std::size(cases) + 1);
    for (size_t k = 0; k < std::size(cases); ++k) {
        const uint32_t start = g.records[k].head_start, end = g.records[k].head_end;
        ASSERT_EQ(end - start, cases[k].expected_t.size()) << k;
        for (uint32_t i = start; i < end; ++i) {
            EXPECT_FLOAT_EQ(g.stops[i].t, cases[k].expected_t[i - start]) << k << " " << i;
            EXPECT_FLOAT_EQ(g.stops[i].color[0], cases[k].expected_red) << k << " " << i;
        }
    }
    EXPECT_EQ(g.records.back().head_end - g.records.back().head_start, 3u);
    EXPECT_EQ(g.records.back().head_end, g.stops.size());
}

TEST(StrokeUniforms, ScreenToClip) {
    auto clip = [](const renderer::StrokeUniforms& su, double x, double y) {
        const float* m = su.screen_to_clip;
        return std::pair{m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13]};
    };
    const auto su = renderer::make_stroke_uniforms(1920, 1080, 0, 0, glm::dmat4(1.0), 0.0f, renderer::ColorSpace::HSL);
    EXPECT_EQ(clip(su, 0, 0), (std::pair{-1.0, 1.0}));
    EXPECT_NEAR(clip(su, 1920, 1080).first, 1.0, 1e-6);
    EXPECT_NEAR(clip(su, 1920, 1080).second, -1.0, 1e-6);
    EXPECT_EQ(su.gamma_factor, 1.0f);  // not above 0: no gamma
    EXPECT_EQ(su.color_space, 1);
    const auto shifted = renderer::make_stroke_uniforms(1920, 1080, 100, 50, glm::dmat4(1.0), 2.2f,
                                                        renderer::ColorSpace::RGB);
    EXPECT_NEAR(clip(shifted, 100, 50).first, -1.0, 1e-6);
    EXPECT_NEAR(clip(shifted, 100, 50).second, 1.0, 1e-6);
}

}  // namespace
