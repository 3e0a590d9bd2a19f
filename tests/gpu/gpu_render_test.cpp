// The GPU half of a frame on the real device, fed with hand-made geometry whose image is
// known exactly: coverage by the sixteen jittered samples, depth order, formats, colour
// spaces, limits, failures and concurrent renders.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "gpu_frame.hpp"
#include "platform.hpp"
#include "test_env.hpp"

namespace {

using gpu_test::Frame;
using gpu_test::jittered_coverage;
using gpu_test::RoundMesh;
using renderer::WGPUContext;

class GpuRender : public ::testing::Test {
protected:
    ScopedTempHome home;
    WGPUContext context;
    void SetUp() override { ASSERT_TRUE(context.ok) << read_error_log(); }
};

// Pixel by pixel equal to the sixteen-sample model of an opaque white rectangle, at every
// output depth and for an output whose upper-left pixel is not at the layer's origin.
TEST_F(GpuRender, RectangleCoverageMatchesTheSixteenSampleModel) {
    struct Case {
        int bit_depth;
        int origin_x, origin_y;
        double tolerance;
    };
    const Case cases[] = {{32, 0, 0, 1e-6}, {16, 0, 0, 0.5 / 32768 + 1e-7}, {8, 0, 0, 0.5 / 255 + 1e-7},
                          {32, 7, -3, 1e-6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bit_depth);
        Frame frame(24, 16, c.bit_depth, c.origin_x, c.origin_y, /*row_padding=*/12);
        RoundMesh mesh;
        const double x0 = c.origin_x + 3.3, y0 = c.origin_y + 2.7, x1 = c.origin_x + 17.7, y1 = c.origin_y + 11.3;
        mesh.add_rect(x0, y0, x1, y1, 0);
        ASSERT_EQ(frame.draw(context, mesh.view()), PF_Err_NONE) << frame.message.value_or("");
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 24; ++x) {
                const double expected = jittered_coverage(x, y, x0, y0, x1, y1, c.origin_x, c.origin_y);
                ASSERT_NEAR(frame.at(x, y, 0), expected, c.tolerance) << x << "," << y;
                // Straight colour: white wherever anything was drawn.
                ASSERT_NEAR(frame.at(x, y, 1), expected > 0 ? 1.0 : 0.0, c.tolerance) << x << "," << y;
            }
        }
        if (c.bit_depth == 32 && c.origin_x == 0) frame.save_png("rectangle_coverage");
    }
}

// One path overlapping itself covers each pixel once; a later path blends over an earlier one.
TEST_F(GpuRender, DepthKeepsOnePathFromDarkeningItself) {
    Frame frame(16, 8, 32);
    frame.input.gradients = {gpu_test::solid(0.5f, 1, 1, 1)};
    RoundMesh mesh;
    mesh.add_rect(1.3, 1.3, 9.7, 6.7, 0);   // path 0
    mesh.add_rect(4.3, 1.3, 12.7, 6.7, 0);  // path 0 again, overlapping itself
    RoundMesh two_paths;
    two_paths.add_rect(1.3, 1.3, 9.7, 6.7, 0);
    two_paths.add_rect(4.3, 1.3, 12.7, 6.7, 1);
    ASSERT_EQ(frame.draw(context, mesh.view()), PF_Err_NONE);
    EXPECT_NEAR(frame.at(7, 4, 0), 0.5, 1e-6);
    EXPECT_NEAR(frame.at(2, 4, 0), 0.5, 1e-6);
    frame.save_png("self_overlap");
    ASSERT_EQ(frame.draw(context, two_paths.view()), PF_Err_NONE);
    EXPECT_NEAR(frame.at(7, 4, 0), 0.75, 1e-6);
    EXPECT_NEAR(frame.at(2, 4, 0), 0.5, 1e-6);
    EXPECT_NEAR(frame.at(11, 4, 0), 0.5, 1e-6);
}

// A later path (greater z index) lies on top whatever the order of its triangles.
TEST_F(GpuRender, LaterPathIsOnTop) {
    Frame frame(16, 8, 32);
    frame.input.gradients = {gpu_test::solid(1, 1, 0, 0), gpu_test::solid(1, 0, 0, 1)};
    RoundMesh mesh;
    mesh.add_rect(4.3, 1.3, 12.7, 6.7, 1, 0, 0, /*gradient=*/1);  // blue, path 1, drawn first
    mesh.add_rect(1.3, 1.3, 9.7, 6.7, 0, 0, 0, /*gradient=*/0);   // red, path 0
    ASSERT_EQ(frame.draw(context, mesh.view()), PF_Err_NONE);
    EXPECT_NEAR(frame.at(7, 4, 3), 1.0, 1e-6);  // blue over red
    EXPECT_NEAR(frame.at(7, 4, 1), 0.0, 1e-6);
    EXPECT_NEAR(frame.at(2, 4, 1), 1.0, 1e-6);
}

// A gradient along a strip, sampled in each colour space under a gamma, against the same
// formulas evaluated on the CPU at the sixteen jittered positions.
struct Rgb {
    double r, g, b;
};
Rgb to_hsl(Rgb c) {
    const double mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b}), d = mx - mn, l = (mx + mn) / 2;
    if (d < 0.00001) return {0, 0, l};
    const double s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    double h;
    if (mx == c.r) h = std::fmod((c.g - c.b) / d + 6, 6) * 60;
    else if (mx == c.g) h = ((c.b - c.r) / d + 2) * 60;
    else h = ((c.r - c.g) / d + 4) * 60;
    return {h, s, l};
}
double hue_to_rgb(double p, double q, double x) {
    if (x < 0) x += 1;
    if (x > 1) x -= 1;
    if (x < 1.0 / 6) return p + (q - p) * 6 * x;
    if (x < 0.5) return q;
    if (x < 2.0 / 3) return p + (q - p) * (2.0 / 3 - x) * 6;
    return p;
}
Rgb from_hsl(Rgb hsl) {
    const double h = hsl.r, s = hsl.g, l = hsl.b;
    if (s < 0.00001) return {l, l, l};
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
    return {hue_to_rgb(p, q, h / 360 + 1.0 / 3), hue_to_rgb(p, q, h / 360), hue_to_rgb(p, q, h / 360 - 1.0 / 3)};
}
Rgb to_oklab(Rgb c) {
    const double l = std::cbrt(0.4122214708 * c.r + 0.5363325363 * c.g + 0.0514459929 * c.b);
    const double m = std::cbrt(0.2119034982 * c.r + 0.6806995451 * c.g + 0.1073969566 * c.b);
    const double s = std::cbrt(0.0883024619 * c.r + 0.2817188376 * c.g + 0.6299787005 * c.b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s, 1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}
Rgb from_oklab(Rgb lab) {
    const double l = std::pow(lab.r + 0.3963377774 * lab.g + 0.2158037573 * lab.b, 3);
    const double m = std::pow(lab.r - 0.1055613458 * lab.g - 0.0638541728 * lab.b, 3);
    const double s = std::pow(lab.r - 0.0894841775 * lab.g - 1.2914855480 * lab.b, 3);
    return {4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s, -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
            -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s};
}
Rgb interpolate(Rgb a, Rgb b, double u, int space, double gamma) {
    auto lin = [&](Rgb c) { return Rgb{std::pow(c.r, gamma), std::pow(c.g, gamma), std::pow(c.b, gamma)}; };
    auto mix = [](Rgb x, Rgb y, double u) { return Rgb{x.r + (y.r - x.r) * u, x.g + (y.g - x.g) * u, x.b + (y.b - x.b) * u}; };
    const Rgb la = lin(a), lb = lin(b);
    Rgb c;
    if (space == 1) {
        const Rgb ha = to_hsl(la), hb = to_hsl(lb);
        double d = hb.r - ha.r;
        if (d > 180) d -= 360;
        if (d < -180) d += 360;
        double h = ha.r + d * u;
        if (h < 0) h += 360;
        if (h >= 360) h -= 360;
        c = from_hsl({h, ha.g + (hb.g - ha.g) * u, ha.b + (hb.b - ha.b) * u});
    } else if (space == 2) {
        c = from_oklab(mix(to_oklab(la), to_oklab(lb), u));
    } else {
        c = mix(la, lb, u);
    }
    auto enc = [&](double v) { return std::pow(std::max(v, 0.0), 1 / gamma); };
    return {enc(c.r), enc(c.g), enc(c.b)};
}

TEST_F(GpuRender, GradientIsInterpolatedInTheChosenColourSpace) {
    struct Case {
        renderer::ColorSpace space;
        float gamma;
    };
    const Rgb red{1, 0.1, 0}, blue{0, 0.2, 1};
    const double x0 = 0.3, x1 = 32.3;  // t runs from 0 at x0 to 1 at x1
    for (const Case& c : {Case{renderer::ColorSpace::RGB, 1.0f}, Case{renderer::ColorSpace::HSL, 1.0f},
                          Case{renderer::ColorSpace::Oklab, 1.0f}, Case{renderer::ColorSpace::RGB, 2.2f},
                          Case{renderer::ColorSpace::HSL, 2.2f}}) {
        SCOPED_TRACE(static_cast<int>(c.space) * 10 + c.gamma);
        Frame frame(33, 4, 32);
        frame.input.color_space = c.space;
        frame.input.gamma_factor = c.gamma;
        frame.input.gradients = {{{0.0, 1, float(red.r), float(red.g), float(red.b)},
                                  {1.0, 1, float(blue.r), float(blue.g), float(blue.b)}}};
        RoundMesh mesh;
        mesh.add_rect(x0, -1, x1, 5, 0, 0.0f, 1.0f);
        ASSERT_EQ(frame.draw(context, mesh.view()), PF_Err_NONE);
        for (int x = 2; x < 31; x += 4) {
            Rgb expected{0, 0, 0};
            for (const auto& offset : renderer::SAMPLE_OFFSETS) {
                const double t = (x + 0.5 - offset[0] - x0) / (x1 - x0);
                const Rgb s = interpolate(red, blue, t, static_cast<int>(c.space), c.gamma);
                expected = {expected.r + s.r / 16, expected.g + s.g / 16, expected.b + s.b / 16};
            }
            EXPECT_NEAR(frame.at(x, 2, 1), expected.r, 2e-3) << x;
            EXPECT_NEAR(frame.at(x, 2, 2), expected.g, 2e-3) << x;
            EXPECT_NEAR(frame.at(x, 2, 3), expected.b, 2e-3) << x;
        }
        if (c.gamma == 1.0f) frame.save_png("gradient_space_" + std::to_string(static_cast<int>(c.space)));
    }
}

// A hard step: two stops at one position; t beyond it takes the second colour.
TEST_F(GpuRender, HardGradientStep) {
    Frame frame(32, 2, 32);
    frame.input.gradients = {{{0.0, 1, 1, 0, 0}, {0.5, 1, 1, 0, 0}, {0.5, 1, 0, 0, 1}, {1.0, 1, 0, 0, 1}}};
    RoundMesh mesh;
    mesh.add_rect(0, -1, 32, 3, 0, 0.0f, 1.0f);
    ASSERT_EQ(frame.draw(context, mesh.view()), PF_Err_NONE);
    EXPECT_NEAR(frame.at(8, 1, 1), 1.0, 1e-6);
    EXPECT_NEAR(frame.at(24, 1, 3), 1.0, 1e-6);
    EXPECT_NEAR(frame.at(24, 1, 1), 0.0, 1e-6);
}

// The flat pen draws what its patch covers, not what its (larger) triangles cover.
TEST_F(GpuRender, FlatPenClipsTrianglesToTheirPatch) {
    Frame frame(24, 16, 32);
    const double x0 = 3.3, y0 = 2.7, x1 = 17.7, y1 = 11.3;
    gpu_test::Patch patch{};
    patch.c0[0] = float(x0), patch.c0[1] = float(y1);                 // p00: start, right of the centre line
    patch.c1[0] = 0, patch.c1[1] = float(y0 - y1);                      // p01 - p00
    patch.c2[0] = float(x1 - x0), patch.c2[1] = 0;                      // p10 - p00
    patch.c4 = patch.c1[0] * patch.c2[1] - patch.c1[1] * patch.c2[0];  // wedge(c1, c2)
    patch.c5 = 0;
    const gpu_test::FramePatch g(patch, 24, 16);
    ASSERT_EQ(frame.draw(context, g.view()), PF_Err_NONE) << frame.message.value_or("");
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 24; ++x) {
            ASSERT_NEAR(frame.at(x, y, 0), jittered_coverage(x, y, x0, y0, x1, y1), 1e-6) << x << "," << y;
        }
    }
}

// Sphere geometry is projected by the path-to-screen matrix and the nearest surface wins,
// whichever is drawn first.
TEST_F(GpuRender, SphereNearestSurfaceWins) {
    Frame frame(16, 8, 32);
    frame.input.gradients = {gpu_test::solid(1, 1, 0, 0), gpu_test::solid(1, 0, 0, 1)};
    std::vector<gpu_test::SphereVertex3> vertices;
    std::vector<uint32_t> indices;
    auto quad = [&](double x0, double y0, double x1, double y1, float z, uint32_t gradient) {
        const auto base = static_cast<uint32_t>(vertices.size());
        vertices.push_back({float(x0), float(y0), z, 0, gradient});
        vertices.push_back({float(x1), float(y0), z, 0, gradient});
        vertices.push_back({float(x1), float(y1), z, 0, gradient});
        vertices.push_back({float(x0), float(y1), z, 0, gradient});
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(base + i);
    };
    // Path units are half pixels: the matrix doubles x and y.
    quad(0.65, 0.65, 4.85, 3.35, 0.25f, 1);  // blue, nearer, drawn first
    quad(2.15, 0.65, 6.35, 3.35, 0.75f, 0);  // red, farther
    glm::dmat4 path_to_screen(1.0);
    path_to_screen[0][0] = 2.0;
    path_to_screen[1][1] = 2.0;
    renderer::GpuGeometry g;
    g.pen_shape = PenShape::Sphere;
    g.vertices = vertices.data();
    g.vertex_bytes = vertices.size() * sizeof vertices[0];
    g.vertex_count = vertices.size();
    g.indices = indices.data();
    g.index_count = indices.size();
    ASSERT_EQ(frame.draw(context, g, path_to_screen), PF_Err_NONE) << frame.message.value_or("");
    EXPECT_NEAR(frame.at(7, 4, 3), 1.0, 1e-6);   // overlap: blue is nearer
    EXPECT_NEAR(frame.at(11, 4, 1), 1.0, 1e-6);  // red alone
    EXPECT_NEAR(frame.at(2, 4, 3), 1.0, 1e-6);
    EXPECT_NEAR(frame.at(14, 4, 0), jittered_coverage(14, 4, 4.3, 1.3, 12.7, 6.7), 1e-6);
}

// 8-, 16- and 32-bit outputs of one frame agree within their quantisation.
TEST_F(GpuRender, DepthsAgreeWithinQuantisation) {
    RoundMesh mesh;
    mesh.add_rect(1.3, 1.3, 20.7, 10.7, 0, 0.0f, 1.0f);
    mesh.add_rect(6.4, 3.2, 14.6, 13.9, 1, 1.0f, 0.0f);
    auto render_at = [&](int depth) {
        auto frame = std::make_unique<Frame>(22, 15, depth);
        frame->input.gradients = {{{0.0, 0.9f, 1, 0.5f, 0}, {1.0, 0.3f, 0, 0.2f, 1}}};
        EXPECT_EQ(frame->draw(context, mesh.view()), PF_Err_NONE);
        return frame;
    };
    const auto f32 = render_at(32), f16 = render_at(16), f8 = render_at(8);
    // Each sample is stored premultiplied in the stroke texture (step q_sample at most) and
    // the straight result in the output (step q_out): alpha is off by half of each at most,
    // a colour by the sample step over the pixel's alpha (un-premultiplying magnifies it).
    struct Depth {
        const Frame* frame;
        double q_sample, q_out;
    };
    for (const Depth& d : {Depth{f16.get(), 1.0 / 65535, 1.0 / 32768}, Depth{f8.get(), 1.0 / 255, 1.0 / 255}}) {
        for (int y = 0; y < 15; ++y) {
            for (int x = 0; x < 22; ++x) {
                const double alpha = f32->at(x, y, 0);
                ASSERT_NEAR(d.frame->at(x, y, 0), alpha, (d.q_sample + d.q_out) / 2 + 1e-6) << x << "," << y;
                if (alpha == 0) continue;
                for (int c = 1; c < 4; ++c) {
                    ASSERT_NEAR(d.frame->at(x, y, c), f32->at(x, y, c), d.q_sample / alpha + d.q_out / 2 + 1e-6)
                        << x << "," << y << "," << c << " at " << d.q_out;
                }
            }
        }
    }
    f8->save_png("depths_8bit");
}

TEST_F(GpuRender, OutputOverTheTextureLimitIsRefusedWithItsSize) {
    WGPULimits limits{};
    ASSERT_EQ(wgpuDeviceGetLimits(context.device.get(), &limits), WGPUStatus_Success);
    const int too_wide = static_cast<int>(limits.maxTextureDimension2D) + 1;
    Frame frame(too_wide, 1, 8);
    RoundMesh mesh;
    mesh.add_rect(0, 0, 1, 1, 0);
    EXPECT_EQ(frame.draw(context, mesh.view()), PF_Err_INTERNAL_STRUCT_DAMAGED);
    const std::string limit = std::to_string(limits.maxTextureDimension2D);
    EXPECT_EQ(frame.message.value_or(""), "this frame's output is " + std::to_string(too_wide) +
                                              " x 1 pixels, more than the " + limit +
                                              " pixels a side the GPU draws; render a smaller frame or at a lower "
                                              "resolution");
    EXPECT_EQ(context.render_count.load(), 1u);
    EXPECT_EQ(read_error_log().find("renderer::render"), std::string::npos);
}

TEST_F(GpuRender, MissingIterateSuiteThrowsAndSaysSo) {
    Frame frame(8, 4, 8);
    RoundMesh mesh;
    mesh.add_rect(1, 1, 5, 3, 0);
    sim::Suites::instance().withhold(kAEGPIterateSuite);
    int thrown = 0;
    try {
        frame.draw(context, mesh.view());
    } catch (int code) {
        thrown = code;
    }
    sim::Suites::instance().withhold(kAEGPIterateSuite, false);
    EXPECT_EQ(thrown, 13);
    EXPECT_STREQ(frame.out_data.return_msg, "Not able to acquire AEFX Suite.");
    EXPECT_TRUE(frame.out_data.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE);
}

TEST_F(GpuRender, RejectedFrameIsLoggedAndNotSubmitted) {
    Frame frame(8, 4, 32);
    frame.world.fill_bytes(0x5A);
    // A vertex buffer created mapped must be a multiple of 4 bytes: WebGPU rejects this one.
    const uint8_t bytes[6] = {};
    renderer::GpuGeometry g;
    g.pen_shape = PenShape::Round;
    g.vertices = bytes;
    g.vertex_bytes = 6;
    EXPECT_EQ(frame.draw(context, g), PF_Err_OUT_OF_MEMORY);
    EXPECT_FALSE(frame.message.has_value());
    const std::string log = read_error_log();
    EXPECT_NE(log.find("renderer::render(id=0): pop error scope: status=Success, type=Validation, message="),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("renderer::render(id=0): had_error=true, aborting render now"), std::string::npos) << log;
    // The output is left as the caller prepared it.
    EXPECT_EQ(frame.world.row(0)[0], 0x5A);
}

TEST_F(GpuRender, WorldTooSmallForItsRowsIsRefused) {
    Frame frame(8, 4, 32);
    frame.world.def().rowbytes = 8 * 16 - 1;
    RoundMesh mesh;
    mesh.add_rect(1, 1, 5, 3, 0);
    EXPECT_EQ(frame.draw(context, mesh.view()), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(context.render_count.load(), 0u);
}

// Renders from several threads share the context without a lock; one of them is rejected
// by WebGPU, and its error reaches neither the others' scopes nor their results.
TEST_F(GpuRender, ConcurrentRendersStayApart) {
    constexpr int kThreads = 4;
    constexpr int kFramesPerThread = 3;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kFramesPerThread; ++i) {
                Frame frame(20, 12, 32);
                if (t == 0 && i == 1) {
                    const uint8_t bytes[6] = {};
                    renderer::GpuGeometry g;
                    g.vertices = bytes;
                    g.vertex_bytes = 6;
                    if (frame.draw(context, g) != PF_Err_OUT_OF_MEMORY) ++wrong;
                    continue;
                }
                const float shade = 0.1f * float(t + 1);
                frame.input.gradients = {gpu_test::solid(1, shade, 0, 1 - shade)};
                RoundMesh mesh;
                const double x0 = 1.3 + t, x1 = 15.7 - i;
                mesh.add_rect(x0, 2.3, x1, 9.7, 0);
                if (frame.draw(context, mesh.view()) != PF_Err_NONE) {
                    ++wrong;
                    continue;
                }
                for (int y = 0; y < 12; ++y) {
                    for (int x = 0; x < 20; ++x) {
                        const double a = jittered_coverage(x, y, x0, 2.3, x1, 9.7);
                        if (std::abs(frame.at(x, y, 0) - a) > 1e-6 ||
                            (a > 0 && std::abs(frame.at(x, y, 1) - shade) > 1e-6)) {
                            ++wrong;
                        }
                    }
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(context.render_count.load(), uint64_t{kThreads * kFramesPerThread});
    const std::string log = read_error_log();
    // Only the rejected render logged: its scope's error and its abort. A read-back that
    // is slow to map on a loaded machine logs its retries too; they are not failures.
    int render_lines = 0;
    for (size_t at = log.find("renderer::render("); at != std::string::npos; at = log.find("renderer::render(", at + 1)) {
        const std::string line = log.substr(at, log.find('\n', at) - at);
        if (line.find("retrying") != std::string::npos) continue;
        ++render_lines;
    }
    EXPECT_EQ(render_lines, 2) << log;
    EXPECT_NE(log.find("had_error=true"), std::string::npos);
}

}  // namespace
