// How a frame is laid out before the GPU draws it: the strokes' pixel bounds every pass is
// scissored to, the top-first draw order of the accumulated samples, the heap-held callback
// answers and the error scope's owner; and frames drawn one after another with the kept
// resources.
#include <algorithm>
#include <array>
#include <fstream>
#include <limits>
#include <new>
#include <sstream>

#include "error_scopes.hpp"
#include "frame_plan.hpp"
#include "gpu_frame.hpp"
#include "output_bytes.hpp"
#include "pixel_bounds.hpp"
#include "platform.hpp"
#include "test_env.hpp"

namespace {

using gpu_test::Frame;
using gpu_test::RoundMesh;
using renderer::DrawRange;
using renderer::PixelRect;

renderer::FrameOutput layer(int width, int height, int origin_x = 0, int origin_y = 0) {
    renderer::FrameOutput out;
    out.width = width;
    out.height = height;
    out.origin_x = origin_x;
    out.origin_y = origin_y;
    return out;
}

bool same(const PixelRect& a, const PixelRect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

TEST(StrokePixelBounds, WidenedByTheJitterAndClampedToTheOutput) {
    struct Case {
        const char* name;
        std::vector<std::pair<float, float>> points;
        int origin_x, origin_y;
        PixelRect expected;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        // floor(10.2 - 1.5) = 8, ceil(20.7 + 1.5) = 23; y: floor(5 - 1.5) = 3, ceil(9.5 + 1.5) = 11.
        {"inside", {{10.2f, 5.0f}, {20.7f, 9.5f}}, 0, 0, {8, 3, 23, 11}},
        {"origin", {{10.2f, 5.0f}, {20.7f, 9.5f}}, 4, -2, {4, 5, 19, 13}},
        {"clamped", {{-30.0f, -4.0f}, {200.0f, 90.0f}}, 0, 0, {0, 0, 64, 48}},
        {"outside", {{100.0f, 100.0f}, {120.0f, 110.0f}}, 0, 0, {64, 48, 64, 48}},
        {"not finite", {{10.0f, 5.0f}, {inf, 9.0f}}, 0, 0, {0, 0, 64, 48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoundMesh mesh;
        for (auto [x, y] : c.points) mesh.vertices.push_back({x, y, 0, 0, 0});
        const PixelRect r = renderer::stroke_pixel_bounds(mesh.view(), glm::dmat4(1.0), layer(64, 48, c.origin_x, c.origin_y));
        EXPECT_TRUE(same(r, c.expected)) << r.x0 << " " << r.y0 << " " << r.x1 << " " << r.y1;
    }
    // A sphere-pen vertex behind the viewer bounds nothing: the whole output.
    std::vector<gpu_test::SphereVertex3> sphere = {{10, 10, 0, 0, 0}, {12, 11, 0, 0, 0}};
    renderer::GpuGeometry g;
    g.pen_shape = PenShape::Sphere;
    g.vertices = sphere.data();
    g.vertex_count = sphere.size();
    g.vertex_bytes = sphere.size() * sizeof(gpu_test::SphereVertex3);
    glm::dmat4 behind(1.0);
    behind[3][3] = -1.0;  // w = -1 for every point
    EXPECT_TRUE(same(renderer::stroke_pixel_bounds(g, behind, layer(64, 48)), {0, 0, 64, 48}));
    EXPECT_TRUE(same(renderer::stroke_pixel_bounds(g, glm::dmat4(1.0), layer(64, 48)), {8, 8, 14, 13}));
}

// A sample's triangles the rasteriser holds: all of them while samples share a pass within its
// budget; past that, those whose box meets the bounds (widened by the jitter's 1.5 pixels), or
// that cannot be read, as it drops the others before it holds them.
TEST(HeldTriangles, PastWhatSamplesShareOnlyThoseMeetingTheBounds) {
    const PixelRect bounds{0, 0, 64, 48};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    RoundMesh mesh;
    mesh.add_rect(10, 10, 20, 20, 0);        // inside
    mesh.add_rect(-30, 5, -1.4, 9, 0);       // left of the bounds, within the jitter's reach
    mesh.add_rect(60, 40, 90, 70, 0);        // across the bottom-right corner
    mesh.add_rect(-30, 5, -1.6, 9, 0);       // just past the jitter's reach
    mesh.add_rect(1000, 1000, 1010, 1010, 0);  // far off
    EXPECT_EQ(renderer::held_triangles(mesh.view(), bounds, layer(64, 48)), 10u);

    // Far triangles past what samples share a pass with, sharing the far rectangle's corners.
    const auto far = static_cast<uint32_t>(mesh.vertices.size() - 4);
    while (mesh.indices.size() / 3 <= 400000) {
        for (uint32_t i : {0u, 1u, 2u}) mesh.indices.push_back(far + i);
    }
    EXPECT_EQ(renderer::held_triangles(mesh.view(), bounds, layer(64, 48)), 6u);
    // A corner not finite, and an index past the vertices: counted.
    mesh.vertices.push_back({nan, 1005, 0, 0, 0});
    for (uint32_t i : {far, far + 1, far + 4, far, far + 1, 999999u}) mesh.indices.push_back(i);
    EXPECT_EQ(renderer::held_triangles(mesh.view(), bounds, layer(64, 48)), 8u);
    // The bounds are in output pixels: with the output's origin at (990, 990) in the layer,
    // the far triangles are the ones inside.
    const uint64_t far_triangles = mesh.indices.size() / 3 - 8;
    EXPECT_EQ(renderer::held_triangles(mesh.view(), bounds, layer(64, 48, 990, 990)), far_triangles);

    // The flat pen's triangles are its vertices, three by three.
    std::vector<gpu_test::FlatVertex> flat;
    for (auto [x, y] : {std::pair{10.0f, 10.0f}, {20.0f, 10.0f}, {20.0f, 20.0f}}) flat.push_back({x, y, 0});
    while (flat.size() / 3 <= 400000) {
        for (auto [x, y] : {std::pair{1000.0f, 1000.0f}, {1010.0f, 1000.0f}, {1010.0f, 1010.0f}}) {
            flat.push_back({x, y, 0});
        }
    }
    EXPECT_EQ(renderer::held_triangles(gpu_test::flat_view(flat, nullptr, 0), bounds, layer(64, 48)), 1u);
}

// Triangles of paths 0, 1, 0 (runs of 2, 1 and 1 triangles): path 1 first, then path 0's runs
// in their own order; each range in items (indices).
TEST(TopFirstRanges, LatestPathFirstAndOnePathsRunsInOrder) {
    RoundMesh mesh;
    mesh.add_rect(0, 0, 4, 4, 0);  // triangles 0, 1: path 0
    mesh.add_rect(1, 1, 5, 5, 1);  // triangles 2, 3: path 1
    mesh.add_rect(2, 2, 6, 6, 0);  // triangles 4, 5: path 0 again
    const std::vector<DrawRange> ranges = renderer::top_first_ranges(mesh.view());
    ASSERT_EQ(ranges.size(), 3u);
    EXPECT_EQ(ranges[0].first, 6u);
    EXPECT_EQ(ranges[0].count, 6u);
    EXPECT_EQ(ranges[1].first, 0u);
    EXPECT_EQ(ranges[1].count, 6u);
    EXPECT_EQ(ranges[2].first, 12u);
    EXPECT_EQ(ranges[2].count, 6u);

    // Paths already latest first merge into one draw.
    RoundMesh descending;
    descending.add_rect(0, 0, 4, 4, 2);
    descending.add_rect(1, 1, 5, 5, 1);
    const std::vector<DrawRange> one = renderer::top_first_ranges(descending.view());
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].count, 12u);

    // An index out of range: no top-first order.
    RoundMesh broken = mesh;
    broken.indices[3] = 99;  // the first vertex of triangle 1, which carries its order
    EXPECT_TRUE(renderer::top_first_ranges(broken.view()).empty());
    // Any order is drawn, the largest included: the order is not part of the samples' depth.
    RoundMesh far;
    far.add_rect(0, 0, 4, 4, 0xFFFFFFFFu);
    far.add_rect(1, 1, 5, 5, 0x03F00000u);
    const std::vector<DrawRange> all = renderer::top_first_ranges(far.view());
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].count, 12u);
}

TEST(CallbackAnswer, LateAnswerWritesIntoLiveMemoryAndIsRefused) {
    using Answer = renderer::CallbackAnswer<int>;
    void* userdata = nullptr;
    {
        auto answer = std::make_shared<Answer>();
        userdata = Answer::share(answer);
        EXPECT_FALSE(answer->arrived());
        EXPECT_TRUE(answer->give_up());
    }
    // The waiter is gone; the callback's own reference keeps the answer alive.
    auto late = Answer::take(userdata);
    EXPECT_FALSE(late->deliver(7));
    EXPECT_FALSE(late->arrived());
    EXPECT_EQ(late.use_count(), 1);

    auto answer = std::make_shared<Answer>();
    Answer::take(Answer::share(answer))->deliver(5);
    EXPECT_TRUE(answer->arrived());
    EXPECT_FALSE(answer->give_up());
    EXPECT_EQ(answer->value(), 5);
}

class KeptResources : public ::testing::Test {
protected:
    ScopedTempHome home;
    renderer::WGPUContext context;
    void SetUp() override { ASSERT_TRUE(context.ok) << read_error_log(); }
};

// A scope left without closing is popped by its owner: the error is logged, and the next
// scope on this thread starts clean.
TEST_F(KeptResources, ErrorScopeLeftOpenIsPoppedByItsOwner) {
    auto prefix = std::make_shared<std::string>("owner test: ");
    {
        renderer::ErrorScope scope(context.instance.get(), context.device.get(),
                                   renderer::render_pop_error_scope_callback, prefix);
        WGPUBufferDescriptor descriptor{};
        descriptor.usage = WGPUBufferUsage_Vertex;
        descriptor.size = 6;
        descriptor.mappedAtCreation = 1;  // not a multiple of 4: rejected
        renderer::Buffer buffer(wgpuDeviceCreateBuffer(context.device.get(), &descriptor));
    }
    EXPECT_NE(read_error_log().find("owner test: pop error scope: status=Success, type=Validation"), std::string::npos);
    renderer::ErrorScope clean(context.instance.get(), context.device.get(), renderer::render_pop_error_scope_callback,
                               prefix);
    EXPECT_EQ(clean.close(), renderer::ScopeOutcome::NoError);
}

// A report that could not be logged (no memory) threw out of the pop, and the scope's owner
// then popped again, unreported: the enclosing scope, whose own pop found none. Each scope is
// popped once, by its own owner.
TEST_F(KeptResources, ErrorScopeWhoseReportThrowsPopsOnlyItself) {
    struct Popped {
        WGPUPopErrorScopeStatus status{};
        WGPUErrorType type{};
        int count = 0;
    };
    const renderer::ErrorScope::Report record = [](WGPUPopErrorScopeStatus status, WGPUErrorType type, WGPUStringView,
                                                   void* popped, void* had_error) {
        auto& p = *static_cast<Popped*>(popped);
        p.status = status;
        p.type = type;
        ++p.count;
        *static_cast<bool*>(had_error) = status != WGPUPopErrorScopeStatus_Success || type != WGPUErrorType_NoError;
    };
    auto outer_popped = std::make_shared<Popped>();
    renderer::ErrorScope outer(context.instance.get(), context.device.get(), record, outer_popped);
    {
        renderer::ErrorScope inner(context.instance.get(), context.device.get(),
                                   [](WGPUPopErrorScopeStatus, WGPUErrorType, WGPUStringView, void*, void*) {
                                       throw std::bad_alloc();
                                   },
                                   nullptr);
        WGPUBufferDescriptor descriptor{};
        descriptor.usage = WGPUBufferUsage_Vertex;
        descriptor.size = 6;
        descriptor.mappedAtCreation = 1;  // not a multiple of 4: rejected
        renderer::Buffer buffer(wgpuDeviceCreateBuffer(context.device.get(), &descriptor));
    }
    EXPECT_EQ(outer_popped->count, 0);
    auto clean_popped = std::make_shared<Popped>();
    renderer::ErrorScope clean(context.instance.get(), context.device.get(), record, clean_popped);
    EXPECT_EQ(clean.close(), renderer::ScopeOutcome::NoError);
    EXPECT_EQ(outer.close(), renderer::ScopeOutcome::NoError);
    EXPECT_EQ(outer_popped->count, 1);
    EXPECT_EQ(outer_popped->status, WGPUPopErrorScopeStatus_Success);
    EXPECT_EQ(outer_popped->type, WGPUErrorType_NoError);
}

// Frames drawn one after another reuse buffers and textures: a small frame after a large
// one keeps nothing of it, rows beyond the strokes included, at every depth and through
// both kinds of passes.
TEST_F(KeptResources, NothingOfTheLastFrameRemains) {
    for (int bit_depth : {8, 16, 32}) {
        for (auto passes : {renderer::SamplePasses::Fastest, renderer::SamplePasses::PerSample}) {
            SCOPED_TRACE(bit_depth);
            Frame big(40, 30, bit_depth);
            RoundMesh cover;
            cover.add_rect(-5, -5, 45, 35, 0);
            ASSERT_EQ(renderer::draw_stroke_geometry(context, cover.view(), glm::dmat4(1.0), big.input,
                                                     big.output(), big.message, big.timer, passes),
                      PF_Err_NONE);
            ASSERT_EQ(big.at(20, 15, 0), 1.0);
            Frame small(40, 30, bit_depth);
            small.world.fill_bytes(0x7F);
            RoundMesh dot;
            dot.add_rect(10.2, 12.4, 14.6, 15.3, 0);
            ASSERT_EQ(renderer::draw_stroke_geometry(context, dot.view(), glm::dmat4(1.0), small.input,
                                                     small.output(), small.message, small.timer, passes),
                      PF_Err_NONE);
            for (int y = 0; y < 30; ++y) {
                for (int x = 0; x < 40; ++x) {
                    const double expected = gpu_test::jittered_coverage(x, y, 10.2, 12.4, 14.6, 15.3);
                    ASSERT_NEAR(small.at(x, y, 0), expected, 0.5 / 255 + 1e-7) << x << "," << y;
                }
            }
            EXPECT_GT(context.last_frame_gpu_bytes.load(), 0u);
        }
    }
}

}  // namespace

// Every GPU allocation of a frame (textures, geometry, read-back) within four times the
// output buffer, for a frame large enough to be read back in eight bands; the staggered
// strokes end in every band, and every row comes back where it belongs.
TEST_F(KeptResources, FrameMemoryWithinFourOutputBuffers) {
    struct Case {
        int depth;
        renderer::SamplePasses passes;
    };
    const Case cases[] = {
        {8, renderer::SamplePasses::Fastest},
        {16, renderer::SamplePasses::Fastest},
        {32, renderer::SamplePasses::Fastest},
        {32, renderer::SamplePasses::PerSample},
    };
    // Rect i spans x [10 + 19i, 20 + 19i) and y [3 + 17i, 120 + 17i).
    auto rect = [](int i) { return std::array<double, 4>{10.0 + 19 * i, 3.0 + 17 * i, 20.0 + 19 * i, 120.0 + 17 * i}; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        Frame frame(1024, 1024, c.depth);
        RoundMesh mesh;
        for (int i = 0; i < 50; ++i) mesh.add_rect(rect(i)[0], rect(i)[1], rect(i)[2], rect(i)[3], i);
        ASSERT_EQ(renderer::draw_stroke_geometry(context, mesh.view(), glm::dmat4(1.0), frame.input,
                                                 frame.output(), frame.message, frame.timer, c.passes),
                  PF_Err_NONE);
        for (int y = 0; y < 1024; ++y) {
            for (int x = 0; x < 1024; ++x) {
                double expected = 0;
                for (int i = (x - 10) / 19 - 1; i <= (x - 10) / 19 + 1; ++i) {
                    if (i < 0 || i >= 50) continue;
                    const auto r = rect(i);
                    expected += gpu_test::jittered_coverage(x, y, r[0], r[1], r[2], r[3]);
                }
                ASSERT_NEAR(frame.at(x, y, 0), expected, 0.5 / 255 + 1e-7) << x << "," << y;
            }
        }
        const uint64_t output_buffer = renderer::read_back_row_stride(c.depth, 1024) * 1024;
        EXPECT_LE(context.last_frame_gpu_bytes.load(), 4 * output_buffer);
    }
}

// Only the rows and columns the strokes reach are cleared, drawn, divided and read back;
// every other byte of the image is cleared, whatever the kept textures and the world held
// before, and the rows' padding is left alone: a small stroke, strokes across the frame's
// edges and corners, strokes over several bands, and frames with nothing to draw, for the
// round pen through both kinds of passes and for the sphere pen (whose depth clears to
// the far end).
TEST_F(KeptResources, StrokesBoundsAreReadBackAndTheRestCleared) {
    constexpr int W = 512, H = 600, PADDING = 12;  // eight bands of 75 rows
    struct Rect {
        double x0, y0, x1, y1;
    };
    struct Case {
        const char* name;
        std::vector<Rect> rects;  // disjoint
    };
    const Case cases[] = {
        {"small", {{200.3, 310.6, 209.1, 318.2}}},
        {"top left corner", {{-20, -15, 13.5, 9.5}}},
        {"bottom right corner", {{W - 7.5, H - 11.25, W + 30, H + 30}}},
        {"left and right edges", {{-5, 140.5, 30, 150}, {W - 3.75, 400, W + 2, 420.5}}},
        {"two bands", {{100, 70, 140.5, 160}}},
        {"narrow and tall", {{300, 20, 310.5, 580}}},
        {"whole frame", {{-1, -1, W + 1, H + 1}}},
        {"outside", {{W + 10, 5, W + 40, 40}}},
        {"nothing", {}},
    };
    // The rectangles as round-pen geometry, or as sphere-pen geometry at one depth.
    struct Mesh {
        RoundMesh round;
        std::vector<gpu_test::SphereVertex3> sphere_vertices;
        std::vector<uint32_t> sphere_indices;
        renderer::GpuGeometry view(PenShape pen) const {
            if (pen == PenShape::Round) return round.view();
            renderer::GpuGeometry g;
            g.pen_shape = PenShape::Sphere;
            g.vertices = sphere_vertices.data();
            g.vertex_bytes = sphere_vertices.size() * sizeof(gpu_test::SphereVertex3);
            g.vertex_count = sphere_vertices.size();
            g.indices = sphere_indices.data();
            g.index_count = sphere_indices.size();
            return g;
        }
    };
    auto mesh_of = [](const std::vector<Rect>& rects) {
        auto mesh = std::make_unique<Mesh>();
        for (size_t i = 0; i < rects.size(); ++i) {
            const Rect& r = rects[i];
            mesh->round.add_rect(r.x0, r.y0, r.x1, r.y1, uint32_t(i));
            const auto base = static_cast<uint32_t>(mesh->sphere_vertices.size());
            for (auto [x, y] : {std::pair{r.x0, r.y0}, {r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}}) {
                mesh->sphere_vertices.push_back({float(x), float(y), 0.5f, 0.0f, 0});
            }
            for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) mesh->sphere_indices.push_back(base + k);
        }
        return mesh;
    };
    struct Run {
        PenShape pen;
        renderer::SamplePasses passes;
    };
    const Run runs[] = {{PenShape::Round, renderer::SamplePasses::Fastest},
                        {PenShape::Round, renderer::SamplePasses::PerSample},
                        {PenShape::Sphere, renderer::SamplePasses::PerSample}};
    for (int bit_depth : {8, 16, 32}) {
        for (const Run& run : runs) {
            SCOPED_TRACE(testing::Message() << bit_depth << " bits, pen " << int(run.pen) << ", passes "
                                            << int(run.passes));
            // The kept textures start out holding a frame covered all over.
            Frame cover(W, H, bit_depth);
            const auto all = mesh_of({{-1, -1, W + 1, H + 1}});
            ASSERT_EQ(renderer::draw_stroke_geometry(context, all->view(run.pen), glm::dmat4(1.0), cover.input,
                                                     cover.output(), cover.message, cover.timer, run.passes),
                      PF_Err_NONE);
            for (const Case& c : cases) {
                SCOPED_TRACE(c.name);
                Frame frame(W, H, bit_depth, 0, 0, PADDING);
                frame.world.fill_bytes(0x7F);
                const auto mesh = mesh_of(c.rects);
                ASSERT_EQ(renderer::draw_stroke_geometry(context, mesh->view(run.pen), glm::dmat4(1.0), frame.input,
                                                         frame.output(), frame.message, frame.timer, run.passes),
                          PF_Err_NONE);
                const size_t row_bytes = size_t(W) * sim::pixel_bytes(bit_depth);
                for (int y = 0; y < H; ++y) {
                    for (int x = 0; x < W; ++x) {
                        double expected = 0;
                        for (const Rect& r : c.rects) expected += gpu_test::jittered_coverage(x, y, r.x0, r.y0, r.x1, r.y1);
                        ASSERT_NEAR(frame.at(x, y, 0), expected, 0.5 / 255 + 1e-7) << x << "," << y;
                        for (int channel = 1; channel < 4; ++channel) {
                            ASSERT_EQ(frame.at(x, y, channel), expected > 0 ? 1.0 : 0.0) << x << "," << y;
                        }
                    }
                    const unsigned char* padding = frame.world.row(y) + row_bytes;
                    ASSERT_TRUE(std::all_of(padding, padding + PADDING, [](unsigned char b) { return b == 0x7F; }))
                        << "row " << y;
                }
            }
        }
    }
}

// The buffers kept between frames follow what the frame needs: after a frame with twice
// the geometry, the same frame again holds what it held the first time, and a flat-pen
// frame holds no index buffer of an earlier round-pen frame.
TEST_F(KeptResources, KeptBuffersFollowTheFrame) {
    // A flat-pen frame draws without indices.
    gpu_test::Patch patch{};
    patch.c0[0] = 3, patch.c0[1] = 30;
    patch.c1[1] = -25;
    patch.c2[0] = 40;
    patch.c4 = 1000;
    const gpu_test::FramePatch flat(patch, 64, 48);
    auto draw_flat = [&] {
        Frame frame(64, 48, 8);
        EXPECT_EQ(frame.draw(context, flat.view()), PF_Err_NONE) << frame.message.value_or("");
        return context.last_frame_gpu_bytes.load();
    };
    auto draw = [&](int rects) {
        Frame frame(64, 48, 8);
        RoundMesh mesh;
        for (int i = 0; i < rects; ++i) mesh.add_rect(2 + i % 50, 3, 10 + i % 50, 40, i);
        EXPECT_EQ(frame.draw(context, mesh.view()), PF_Err_NONE) << frame.message.value_or("");
        return context.last_frame_gpu_bytes.load();
    };
    const uint64_t flat_alone = draw_flat();
    const uint64_t first = draw(1000);
    EXPECT_GT(draw(2000), first);
    EXPECT_EQ(draw(1000), first);
    // A little more or less geometry keeps the buffers.
    const uint64_t kept = draw(1050);
    EXPECT_EQ(draw(950), kept);
    // The round pen's index buffer does not stay with a flat-pen frame.
    EXPECT_EQ(draw_flat(), flat_alone);
}
