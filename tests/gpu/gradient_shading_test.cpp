// Gradient shading against the shading that raised both stops to the gamma and the blend
// back to its inverse for every fragment, also where the gamma factor is 1: the same scenes
// of every pen rendered both ways in one run, in RGB, HSL and Oklab, with gamma off, the
// usual scene gamma and a custom one, at 8, 16 and 32 bits.
#include <cmath>
#include <random>
#include <string>

#include "gpu_frame.hpp"
#include "pen_test_name.hpp"
#include "random_strokes.hpp"
#include "shader_source.hpp"
#include "test_env.hpp"

namespace {

using gpu_test::Frame;
using renderer::PathVertex2;
using renderer::PreRenderData;

// The shading as the stroke shader had it, word for word.
constexpr const char* kPerFragmentShading = R"wgsl(
fn per_fragment_rgb_to_hsl(c: vec3f) -> vec3f {
    let max_c = max(max(c.r, c.g), c.b);
    let min_c = min(min(c.r, c.g), c.b);
    let delta = max_c - min_c;
    let l = (max_c + min_c) / 2.0;
    if (delta < 0.00001) {
        return vec3f(0.0, 0.0, l);
    }
    let s = select(delta / (max_c + min_c), delta / (2.0 - max_c - min_c), l > 0.5);
    var h: f32;
    if (max_c == c.r) {
        h = (((c.g - c.b) / delta + 6.0) % 6.0) * 60.0;
    } else if (max_c == c.g) {
        h = ((c.b - c.r) / delta + 2.0) * 60.0;
    } else {
        h = ((c.r - c.g) / delta + 4.0) * 60.0;
    }
    return vec3f(h, s, l);
}

fn per_fragment_linear_srgb_to_oklab(c: vec3f) -> vec3f {
    let l = 0.4122214708 * c.r + 0.5363325363 * c.g + 0.0514459929 * c.b;
    let m = 0.2119034982 * c.r + 0.6806995451 * c.g + 0.1073969566 * c.b;
    let s = 0.0883024619 * c.r + 0.2817188376 * c.g + 0.6299787005 * c.b;
    let l_ = pow(l, 1.0 / 3.0);
    let m_ = pow(m, 1.0 / 3.0);
    let s_ = pow(s, 1.0 / 3.0);
    return vec3f(0.2104542553 * l_ + 0.7936177850 * m_ - 0.0040720468 * s_,
                 1.9779984951 * l_ - 2.4285922050 * m_ + 0.4505937099 * s_,
                 0.0259040371 * l_ + 0.7827717662 * m_ - 0.8086757660 * s_);
}

fn interpolate_color_space(a: vec4f, b: vec4f, u: f32) -> vec4f {
    let la = pow(a.rgb, vec3f(su.gamma_factor));
    let lb = pow(b.rgb, vec3f(su.gamma_factor));
    var c: vec3f;
    if (su.color_space == COLOR_SPACE_HSL) {
        let ha = per_fragment_rgb_to_hsl(la);
        let hb = per_fragment_rgb_to_hsl(lb);
        c = hsl_to_rgb(vec3f(mix_hue(ha.x, hb.x, u), mix(ha.yz, hb.yz, u)));
    } else if (su.color_space == COLOR_SPACE_OKLAB) {
        c = oklab_to_linear_srgb(mix(per_fragment_linear_srgb_to_oklab(la), per_fragment_linear_srgb_to_oklab(lb), u));
    } else {
        c = mix(la, lb, u);
    }
    let encoded = pow(max(c, vec3f(0.0)), vec3f(1.0 / su.gamma_factor));
    return vec4f(encoded, a.a + (b.a - a.a) * u);
}
)wgsl";

// The stroke shader with the former shading in place of its own.
std::string per_fragment_shader() {
    std::string source = renderer::STROKE_SHADER_SOURCE;
    const std::string declaration = "fn interpolate_color_space(";
    const size_t at = source.find(declaration);
    if (at == std::string::npos) return {};
    source.replace(at, declaration.size(), "fn interpolate_color_space_now(");
    return source + kPerFragmentShading;
}

PathVertex2 graph_point(double x, double y) {
    PathVertex2 v;
    v.point = v.in = v.out = {x, y};
    return v;
}

// Curved strokes over a width × height frame, in the plane z = 0 for the sphere pen, with
// gradients that run the length of each stroke.
PreRenderData scene(PenShape pen, int width, int height, uint32_t seed) {
    std::mt19937 random(seed);
    PreRenderData data;
    data.pen_shape = pen;
    data.thickness_graph = {graph_point(0, 0.6), graph_point(1, 1)};
    for (int i = 0; i < 6; ++i) {
        data.path_configs.push_back({4.0 + 2.0 * (i % 3), static_cast<uint32_t>(i % 4)});
        renderer::TrimmedPath2 piece;
        piece.vertices = random_curve(random, 3, {4, 4}, {width - 4.0, height - 4.0}, 20);
        piece.width_end = piece.gradient_end = 1.0;
        piece.path_index = static_cast<uint32_t>(i);
        add_piece(data, piece);
    }
    data.path_to_screen = glm::dmat4(1.0);
    data.path_to_screen[2][2] = 0.001;
    data.path_to_screen[3][2] = 0.5;
    data.cap = renderer::LineCap::Round;
    data.join = renderer::LineJoin::Round;
    data.cap_limit = data.join_limit = 4;
    data.path_tolerance = 0.1;
    data.width_tolerance = 0.1;
    return data;
}

// Gradients with many stops, translucent stops, a grey stop (no hue in HSL), a hard step
// and, in RGB, a stop brighter than white (HSL divides its saturation by 0; Oklab carries
// the former power function's rounding at 1.3 times white past 1e-6).
std::vector<std::vector<ArbGradientPt>> gradients(renderer::ColorSpace space) {
    const float brightest = space == renderer::ColorSpace::RGB ? 1.3f : 0.95f;
    return {
        {{0.0, 1, 1, 0.8f, 0.1f}, {0.3, 1, 0.1f, 0.7f, 0.9f}, {0.6, 1, 0.9f, 0.1f, 0.6f}, {1.0, 1, 0.2f, 0.9f, 0.3f}},
        {{0.0, 0.4f, 1, 0, 0}, {1.0, 0.9f, 0, 0, 1}},
        {{0.0, 1, 0.5f, 0.5f, 0.5f}, {0.5, 1, 0.5f, 0.5f, 0.5f}, {0.5, 1, 0.1f, 0.9f, 0.2f}, {1.0, 1, 0.05f, 0.02f, 0.6f}},
        {{0.0, 1, 0.0f, 0.0f, 0.0f}, {1.0, 1, brightest, 1.0f, 0.7f}},
    };
}

// One pen a test, so that the pens' scenes are drawn side by side.
class GradientShadingTest : public ::testing::TestWithParam<PenShape> {
protected:
    ScopedTempHome home;
    renderer::WGPUContext context;
    std::string per_fragment_source = per_fragment_shader();
    renderer::WGPUContext per_fragment{per_fragment_source.c_str()};
    void SetUp() override {
        ASSERT_TRUE(context.ok) << read_error_log();
        ASSERT_FALSE(per_fragment_source.empty());
        ASSERT_TRUE(per_fragment.ok) << read_error_log();
    }
};

TEST_P(GradientShadingTest, ShadingShowsTheFormerShading) {
    constexpr int kWidth = 48, kHeight = 36;
    const std::pair<const char*, float> gammas[] = {{"off", 1.0f}, {"scene", 2.2f}, {"custom", 0.6f}};
    const PenShape pen = GetParam();
    const PreRenderData data = scene(pen, kWidth, kHeight, 5 + static_cast<uint32_t>(pen));
    for (renderer::ColorSpace space : {renderer::ColorSpace::RGB, renderer::ColorSpace::HSL,
                                       renderer::ColorSpace::Oklab}) {
        for (const auto& [gamma_name, gamma] : gammas) {
            for (int depth : {8, 16, 32}) {
                SCOPED_TRACE(testing::Message() << "pen " << int(pen) << ", space " << int(space) << ", gamma "
                                                << gamma_name << ", " << depth << " bits");
                auto render = [&](renderer::WGPUContext& with) {
                    auto frame = std::make_unique<Frame>(kWidth, kHeight, depth);
                    frame->input.gradients = gradients(space);
                    frame->input.gamma_factor = gamma;
                    frame->input.color_space = space;
                    EXPECT_EQ(renderer::render(with, data, frame->input, frame->output(), frame->message,
                                               frame->timer),
                              PF_Err_NONE);
                    return frame;
                };
                const auto now = render(context), before = render(per_fragment);
                // One step of the output's quantisation; 32-bit output to 1e-6.
                const double bound = depth == 8 ? 1.0 / 255 : depth == 16 ? 1.0 / 32768 : 1e-6;
                double largest = 0;
                int covered = 0;
                for (int y = 0; y < kHeight; ++y) {
                    for (int x = 0; x < kWidth; ++x) {
                        covered += before->at(x, y, 0) > 0;
                        for (int c = 0; c < 4; ++c) {
                            const double d = std::abs(now->at(x, y, c) - before->at(x, y, c));
                            largest = std::max(largest, d);
                        }
                    }
                }
                EXPECT_GT(covered, kWidth * kHeight / 20);
                EXPECT_LE(largest, bound * (1 + 1e-9));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPen, GradientShadingTest,
                         ::testing::Values(PenShape::Round, PenShape::Flat, PenShape::Sphere), pen_test_name);

}  // namespace
