// Paths whose gradient is transparent at every stop are left out before their geometry is
// made, where that keeps every pixel: drawn through renderer::render against the same frame
// whose transparent gradient carries a colour past white (which the leave-out never takes for
// one that draws nothing, so it is drawn, adding nothing but its depth).
#include <gtest/gtest.h>

#include <string>

#include "gpu_frame.hpp"
#include "pen_test_name.hpp"
#include "random_strokes.hpp"
#include "test_env.hpp"

namespace {

using gpu_test::Frame;
using gpu_test::same_rows;
using renderer::PathVertex2;
using renderer::PreRenderData;

PathVertex2 point(double x, double y) {
    PathVertex2 v;
    v.point = v.in = v.out = {x, y};
    return v;
}

// Three crossing strokes, paths 0 to 2 with gradients 0 to 2, drawn in `order`.
PreRenderData crossing(PenShape pen, const std::vector<uint32_t>& order) {
    PreRenderData data;
    data.pen_shape = pen;
    data.thickness_graph = {point(0, 1), point(1, 1)};
    const glm::dvec2 ends[3][2] = {{{4, 6}, {44, 26}}, {{4, 16}, {44, 16}}, {{24, 2}, {24, 30}}};
    for (uint32_t p = 0; p < 3; ++p) data.path_configs.push_back({9.0, p});
    for (uint32_t p : order) {
        renderer::TrimmedPath2 piece;
        piece.vertices = {point(ends[p][0].x, ends[p][0].y), point(ends[p][1].x, ends[p][1].y)};
        piece.width_end = piece.gradient_end = 1.0;
        piece.path_index = p;
        add_piece(data, piece);
    }
    data.path_to_screen = glm::dmat4(1.0);
    data.cap = renderer::LineCap::Round;
    data.join = renderer::LineJoin::Round;
    data.cap_limit = data.join_limit = 4;
    data.path_tolerance = data.width_tolerance = 0.1;
    return data;
}

// The frame with path 1's gradient transparent, its colour `red` (past 1: not left out).
PF_Err draw(renderer::WGPUContext& context, const PreRenderData& data, Frame& frame, float red) {
    frame.input.gradients = {gpu_test::solid(1, 1, 0.2f, 0.1f), gpu_test::solid(0, red, 0.5f, 0.5f),
                             gpu_test::solid(0.6f, 0.1f, 0.3f, 1)};
    return renderer::render(context, data, frame.input, frame.output(), frame.message, frame.timer);
}

class TransparentPaths : public ::testing::TestWithParam<PenShape> {
protected:
    ScopedTempHome home;
    renderer::WGPUContext context;
    void SetUp() override { ASSERT_TRUE(context.ok) << read_error_log(); }
};

// Drawn in their order, the transparent path's depth turns away nothing drawn after it: left
// out, the same pixels at every depth.
TEST_P(TransparentPaths, LeftOutWhereItsDepthHidesNothing) {
    const PreRenderData data = crossing(GetParam(), {0, 1, 2});
    for (int depth : {8, 16, 32}) {
        SCOPED_TRACE(depth);
        Frame left_out(48, 32, depth), drawn(48, 32, depth);
        ASSERT_EQ(draw(context, data, left_out, 0.5f), PF_Err_NONE) << left_out.message.value_or("");
        ASSERT_EQ(draw(context, data, drawn, 1.5f), PF_Err_NONE) << drawn.message.value_or("");
        EXPECT_TRUE(same_rows(left_out, drawn));
    }
}

// Drawn before path 0, the transparent path 1 hides path 0 where they cross (a fragment passes
// only above the depth stored): the frame without it differs, so it is kept and drawn.
TEST_P(TransparentPaths, KeptWhereItsDepthHidesALaterPath) {
    const PreRenderData data = crossing(GetParam(), {2, 1, 0});
    Frame kept(48, 32, 8), drawn(48, 32, 8), without(48, 32, 8);
    ASSERT_EQ(draw(context, data, kept, 0.5f), PF_Err_NONE);
    ASSERT_EQ(draw(context, data, drawn, 1.5f), PF_Err_NONE);
    EXPECT_TRUE(same_rows(kept, drawn));
    PreRenderData no_path_1 = crossing(GetParam(), {2, 0});
    ASSERT_EQ(draw(context, no_path_1, without, 0.5f), PF_Err_NONE);
    EXPECT_FALSE(same_rows(without, drawn));
}

INSTANTIATE_TEST_SUITE_P(RoundAndFlat, TransparentPaths, ::testing::Values(PenShape::Round, PenShape::Flat),
                         pen_test_name);

}  // namespace
