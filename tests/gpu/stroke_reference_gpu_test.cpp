// A few scenes drawn whole on the device, compared pixel by pixel with the true stroke and with
// the CPU sampling of the same pen's triangles at the sixteen jitter offsets.
#include <cmath>
#include <cstdio>
#include <numbers>

#include "gpu_frame.hpp"
#include "stroke_reference.hpp"
#include "test_env.hpp"
#include "trim_paths.hpp"

namespace {

using gpu_test::Frame;
using glm::dvec2;
using renderer::PathVertex2;
using stroke_reference::Pen;
using stroke_reference::Scene;

PathVertex2 corner(dvec2 p) { return {p, p, p}; }

// A closed circle of four cubic arcs, its first vertex repeated last.
std::vector<PathVertex2> circle(dvec2 c, double r) {
    const double k = 0.5522847498 * r;
    std::vector<PathVertex2> v;
    for (int i = 0; i <= 4; ++i) {
        const double a = i * std::numbers::pi / 2.0;
        const dvec2 p = c + r * dvec2(std::cos(a), std::sin(a));
        const dvec2 t = k * dvec2(-std::sin(a), std::cos(a));
        v.push_back({p, p - t, p + t});
    }
    return v;
}

renderer::PreRenderData data_for(const Scene& scene, Pen pen) {
    renderer::PreRenderData data;
    data.pen_shape = pen == Pen::Round ? PenShape::Round : PenShape::Flat;
    const PathVertex2 a{{0, 1}, {0, 1}, {0, 1}}, b{{1, 1}, {1, 1}, {1, 1}};
    data.thickness_graph = {a, b};
    data.trimmed_paths = renderer::trim_paths({renderer::Path2{scene.vertices, !scene.closed}},
                                              {renderer::Trim{0.0, 1.0, 0.0}},
                                              renderer::TrimMultiplePaths::Simultaneously, {0}, {0}, std::nullopt,
                                              renderer::Scope::IndividualPaths, renderer::Scope::IndividualPaths);
    data.path_configs = {{scene.width, 0}};
    data.cap = scene.style.cap;
    data.cap_limit = scene.style.cap_limit;
    data.join = scene.style.join;
    data.join_limit = scene.style.join_limit;
    data.path_tolerance = scene.tolerances.path;
    data.width_tolerance = scene.tolerances.width;
    return data;
}

struct Case {
    Scene scene;
    Pen pen;
};

class StrokeReferenceGpu : public ::testing::Test {
protected:
    ScopedTempHome home;
    renderer::WGPUContext context;
    void SetUp() override { ASSERT_TRUE(context.ok); }
};

TEST_F(StrokeReferenceGpu, FramesMatchTheCpuSamplingAndTheTrueStroke) {
    Scene disc{"closed_circle_r10_w40", circle({40, 40}, 10)};
    disc.closed = true;
    disc.width = 40;
    Scene turns{"two_turns_w40", {{{50, 40}, {50, 40}, {150, 40}}, {{80, 40}, {-20, 40}, {80, 40}}}};
    turns.width = 40;
    turns.style = {renderer::LineCap::Butt, 4.0, renderer::LineJoin::Miter, 4.0};
    Scene square{"closed_square_doubled_miter",
                 {corner({20, 20}), corner({70, 20}), corner({70, 70}), corner({20, 70}), corner({20, 20}),
                  corner({20, 20})}};
    square.closed = true;
    square.width = 12;
    square.style = {renderer::LineCap::Butt, 4.0, renderer::LineJoin::Miter, 4.0};
    const Case cases[] = {{disc, Pen::Round}, {turns, Pen::Round}, {turns, Pen::Flat}, {square, Pen::Flat}};

    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene.name);
        const stroke_reference::Frame around = stroke_reference::frame_around(c.scene);
        // The device frame starts at pixel (0, 0); the strokes lie at positive coordinates (the
        // frame around a scene also spans its handles, which may reach further).
        const stroke_reference::Frame f{0, 0, around.x0 + around.columns, around.y0 + around.rows};
        Frame frame(f.columns, f.rows, 32);
        ASSERT_EQ(renderer::render(context, data_for(c.scene, c.pen), frame.input, frame.output(), frame.message,
                                   frame.timer),
                  PF_Err_NONE)
            << frame.message.value_or("");
        std::vector<double> gpu(static_cast<std::size_t>(f.columns) * f.rows);
        for (int y = 0; y < f.rows; ++y) {
            for (int x = 0; x < f.columns; ++x) gpu[static_cast<std::size_t>(y) * f.columns + x] = frame.at(x, y, 0);
        }
        const std::vector<double> cpu = stroke_reference::pen_coverage(c.scene, c.pen, f);
        const std::vector<double> truth = stroke_reference::reference_coverage(c.scene, c.pen, f);
        // The device draws what the CPU sampling says, up to a sample at edges it rounds the
        // other way (positions are single precision on the device).
        double worst = 0.0;
        for (std::size_t i = 0; i < gpu.size(); ++i) worst = std::max(worst, std::abs(gpu[i] - cpu[i]));
        EXPECT_LE(worst, 1.0 / 16.0 + 1e-4);
        const stroke_reference::Comparison r = stroke_reference::compare(gpu, truth);
        std::printf("[reference gpu] %-36s area %+7.3f%%  short %5.3f  excess %5.3f\n", c.scene.name.c_str(),
                    100.0 * r.area_difference, r.worst_shortfall, r.worst_excess);
        EXPECT_NEAR(r.area_difference, 0.0, 0.01);
        EXPECT_LE(r.worst_shortfall, 2.0 / 16.0);
        EXPECT_LE(r.worst_excess, 2.0 / 16.0);
    }
}

}  // namespace
