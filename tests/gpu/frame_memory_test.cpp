// A frame's memory on the GPU side: the draws it records stay bounded however many pieces it
// holds, and an allocation that cannot be made (the process's memory, the device's, or the
// CPU's in the middle of a render) fails that frame alone, in words, releasing what it holds,
// while the next frame on the same context is drawn as before.
#include <new>
#include <random>
#include <string>

#include "frame_messages.hpp"
#include "frame_plan.hpp"
#include "gpu_frame.hpp"
#include "pass_budget.hpp"
#include "random_strokes.hpp"
#include "records.hpp"
#include "test_env.hpp"

namespace {

using gpu_test::Frame;
using gpu_test::RoundMesh;
using gpu_test::same_rows;

class FrameMemory : public ::testing::Test {
protected:
    ScopedTempHome home;
    renderer::WGPUContext context;
    void SetUp() override { ASSERT_TRUE(context.ok) << read_error_log(); }
};

// Rectangles of many paths whose drawing orders are shuffled, so that hardly two neighbours
// in the lists share a run of the top-first order: each would be a draw of its own.
RoundMesh shuffled_paths(uint32_t rects, uint32_t seed) {
    RoundMesh mesh;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> x(-2, 46), y(-2, 30), size(1, 6);
    for (uint32_t i = 0; i < rects; ++i) {
        const double x0 = x(random), y0 = y(random);
        mesh.add_rect(x0, y0, x0 + size(random), y0 + size(random), i * 7919u % rects, 0.0f, 1.0f, i % 2);
    }
    return mesh;
}

// Flat-pen rectangles, each its own patch under two triangles, in shuffled drawing orders.
struct FlatRects {
    std::vector<gpu_test::Patch> patches;
    std::vector<gpu_test::FlatVertex> vertices;

    FlatRects(uint32_t rects, uint32_t seed) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> x(-2, 46), y(-2, 30), size(1, 6);
        for (uint32_t i = 0; i < rects; ++i) {
            const float x0 = x(random), y0 = y(random), x1 = x0 + size(random), y1 = y0 + size(random);
            gpu_test::Patch patch{};
            patch.c0[0] = x0, patch.c0[1] = y1;  // p00
            patch.c1[1] = y0 - y1;               // p01 - p00
            patch.c2[0] = x1 - x0;               // p10 - p00
            patch.c4 = patch.c1[0] * patch.c2[1] - patch.c1[1] * patch.c2[0];
            patch.z_index = i * 7919u % rects;
            const auto index = static_cast<uint32_t>(patches.size());
            patches.push_back(patch);
            for (auto [px, py] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}}) {
                vertices.push_back({px, py, index});
            }
        }
    }

    renderer::GpuGeometry view() const { return gpu_test::flat_view(vertices, patches.data(), patches.size()); }
};

const std::vector<std::vector<ArbGradientPt>> kTwoColours = {gpu_test::solid(1, 1, 0.5f, 0),
                                                              gpu_test::solid(1, 0, 0.3f, 1)};

// 3000 runs of the drawing order were recorded as 3000 draws for each of the sixteen samples;
// the WebGPU implementation and the driver held every one until the frame was done. The
// top-first order is now uploaded as it is drawn: one draw a sample, whatever the pieces.
TEST_F(FrameMemory, ManyPiecesRecordOneDrawPerSample) {
    const RoundMesh mesh = shuffled_paths(3000, 5);
    Frame accumulated(48, 32, 8), per_sample(48, 32, 8);
    for (Frame* frame : {&accumulated, &per_sample}) frame->input.gradients = kTwoColours;
    ASSERT_EQ(accumulated.draw(context, mesh.view()), PF_Err_NONE) << accumulated.message.value_or("");
    EXPECT_EQ(context.last_frame_stroke_draws.load(), renderer::SAMPLE_COUNT);
    ASSERT_EQ(renderer::draw_stroke_geometry(context, mesh.view(), glm::dmat4(1.0), per_sample.input,
                                             per_sample.output(), per_sample.message, per_sample.timer,
                                             renderer::SamplePasses::PerSample),
              PF_Err_NONE);
    EXPECT_EQ(context.last_frame_stroke_draws.load(), renderer::SAMPLE_COUNT);
    // The top-first order drawn in one draw gives the per-sample picture.
    EXPECT_TRUE(same_rows(per_sample, accumulated));
}

// The flat pen's runs of the top-first order are drawn as they lie, a draw each, while they
// are no more than a sample may draw; past that, uploaded in their order and drawn in one.
// Either way the picture is the per-sample passes'.
TEST_F(FrameMemory, FlatPenRunsAreDrawsUpToTheBoundThenOne) {
    for (uint32_t rects : {40u, 3000u}) {
        SCOPED_TRACE(rects);
        const FlatRects mesh(rects, 5);
        const size_t runs = renderer::top_first_ranges(mesh.view()).size();
        ASSERT_GT(runs, 1u);
        Frame accumulated(48, 32, 8), per_sample(48, 32, 8);
        for (Frame* frame : {&accumulated, &per_sample}) frame->input.gradients = kTwoColours;
        ASSERT_EQ(accumulated.draw(context, mesh.view()), PF_Err_NONE) << accumulated.message.value_or("");
        EXPECT_EQ(context.last_frame_stroke_draws.load(),
                  renderer::SAMPLE_COUNT * (runs <= renderer::kMostDrawsPerSample ? runs : 1));
        ASSERT_EQ(renderer::draw_stroke_geometry(context, mesh.view(), glm::dmat4(1.0), per_sample.input,
                                                 per_sample.output(), per_sample.message, per_sample.timer,
                                                 renderer::SamplePasses::PerSample),
                  PF_Err_NONE);
        EXPECT_TRUE(same_rows(accumulated, per_sample));
    }
}

// The rasteriser holds all of a pass's triangles until it draws them: a flat-pen path of a
// hundred thousand vertices held 1.4 GB with four samples to a pass. Past the triangles a pass
// may draw, fewer samples share one, and a sample's own triangles are split over several, each
// going on from what the one before stored: the same picture, accumulated or per sample.
TEST_F(FrameMemory, TrianglesPastAPassAreDrawnInSeveralAsInOne) {
    const RoundMesh mesh = shuffled_paths(300, 9);
    for (renderer::SamplePasses passes : {renderer::SamplePasses::Fastest, renderer::SamplePasses::PerSample}) {
        SCOPED_TRACE(static_cast<int>(passes));
        Frame whole(48, 32, 8), split(48, 32, 8);
        for (Frame* frame : {&whole, &split}) frame->input.gradients = kTwoColours;
        for (uint64_t most : {renderer::kMaxPassTriangles, uint64_t{97}}) {
            context.pass_triangles = most;
            Frame& frame = most == 97 ? split : whole;
            ASSERT_EQ(renderer::draw_stroke_geometry(context, mesh.view(), glm::dmat4(1.0), frame.input,
                                                     frame.output(), frame.message, frame.timer, passes),
                      PF_Err_NONE)
                << frame.message.value_or("");
            // 600 triangles: one draw a sample, or seven of at most 97 triangles.
            EXPECT_EQ(context.last_frame_stroke_draws.load(), renderer::SAMPLE_COUNT * (most == 97 ? 7 : 1));
        }
        context.pass_triangles = UINT64_MAX;
        EXPECT_TRUE(same_rows(whole, split));
    }
}

// Triangles wholly outside the frame are dropped by the rasteriser before it holds them: a
// sample of a few hundred triangles in the frame and four hundred thousand beside it is drawn
// whole, samples sharing a pass as far as the ones in the frame allow, not split over passes
// for the ones it never holds. The picture is the one drawn with no bound on a pass.
TEST_F(FrameMemory, TrianglesOutsideTheFrameTakeNoPassesOfTheirOwn) {
    RoundMesh mesh = shuffled_paths(200, 11);
    mesh.add_rect(1000, 1000, 1010, 1010, 0);
    const auto far = static_cast<uint32_t>(mesh.vertices.size() - 4);
    while (mesh.indices.size() / 3 <= 400000) {
        for (uint32_t i : {0u, 1u, 2u}) mesh.indices.push_back(far + i);
    }
    Frame whole(48, 32, 8), bounded(48, 32, 8);
    for (Frame* frame : {&whole, &bounded}) frame->input.gradients = kTwoColours;
    for (uint64_t most : {renderer::kMaxPassTriangles, uint64_t{1000}}) {
        context.pass_triangles = most;
        Frame& frame = most == 1000 ? bounded : whole;
        ASSERT_EQ(frame.draw(context, mesh.view()), PF_Err_NONE) << frame.message.value_or("");
        EXPECT_EQ(context.last_frame_stroke_draws.load(), renderer::SAMPLE_COUNT);
    }
    context.pass_triangles = UINT64_MAX;
    EXPECT_TRUE(same_rows(whole, bounded));
}

// Sphere-pen triangles, every other one in a range drawn with back faces culled, each range a
// draw of its own: more ranges than a sample may draw are drawn from both sides in one draw
// instead (which changes no 8-bit pixel of the closed pieces whose ranges they are). Some of
// these triangles face away, so only a frame drawn from both sides equals the plain one.
TEST_F(FrameMemory, SphereRangesPastTheBoundAreOneDraw) {
    std::vector<gpu_test::SphereVertex3> vertices;
    std::vector<uint32_t> indices;
    std::vector<renderer::IndexRange> culled;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> at(0, 40), depth(0.1f, 0.9f);
    for (uint32_t i = 0; i < 2400; ++i) {
        const float x = at(random), y = at(random) * 0.7f, z = depth(random);
        const auto base = static_cast<uint32_t>(vertices.size());
        // Wound one way or the other on screen: culled ranges hold front and back faces.
        vertices.push_back({x, y, z, 0.2f, 0});
        vertices.push_back({x + 3, y + (i % 3 == 0 ? -2.0f : 2.0f), z, 0.5f, 0});
        vertices.push_back({x + 1, y + 4, z, 0.8f, 0});
        const uint64_t first = indices.size();
        for (uint32_t k = 0; k < 3; ++k) indices.push_back(base + k);
        if (i % 2 == 0) culled.push_back({first, first + 3});
    }
    renderer::GpuGeometry g;
    g.pen_shape = PenShape::Sphere;
    g.vertices = vertices.data();
    g.vertex_count = vertices.size();
    g.vertex_bytes = vertices.size() * sizeof(gpu_test::SphereVertex3);
    g.indices = indices.data();
    g.index_count = indices.size();
    glm::dmat4 path_to_screen(1.0);
    Frame with_ranges(48, 32, 8), without(48, 32, 8);
    renderer::GpuGeometry plain = g;
    g.culled_ranges = culled;
    ASSERT_EQ(with_ranges.draw(context, g, path_to_screen), PF_Err_NONE) << with_ranges.message.value_or("");
    EXPECT_EQ(context.last_frame_stroke_draws.load(), renderer::SAMPLE_COUNT);
    ASSERT_EQ(without.draw(context, plain, path_to_screen), PF_Err_NONE);
    EXPECT_TRUE(same_rows(without, with_ranges));
}

// Where an allocation fails, and what the frame says.
struct FailureCase {
    const char* name;
    const char* failing;  // the buffer or texture the device cannot make; null: the process's memory
    const char* message;
};

const FailureCase kFailureCases[] = {
    {"vertex_buffer", "vertex_buffer", "the GPU ran out of memory for this frame's buffers and textures"},
    {"index_buffer", "index_buffer", "the GPU ran out of memory for this frame's buffers and textures"},
    {"color_stops_buffer", "color_stops_buffer", "the GPU ran out of memory for this frame's buffers and textures"},
    {"accumulation_texture", "accumulation_texture",
     "the GPU ran out of memory for this frame's buffers and textures"},
    {"out_buffer", "out_buffer", "the GPU ran out of memory for this frame's buffers and textures"},
    {"process_memory", nullptr, "there is not enough free memory to draw this frame (it needs "},
};

class AllocationFailure : public FrameMemory, public ::testing::WithParamInterface<size_t> {};

std::string failure_case_name(const testing::TestParamInfo<size_t>& info) { return kFailureCases[info.param].name; }

TEST_P(AllocationFailure, FailsTheFrameInWordsAndTheNextFrameDraws) {
    const FailureCase& c = kFailureCases[GetParam()];
    const RoundMesh mesh = shuffled_paths(200, 9);
    Frame reference(48, 32, 8);
    reference.input.gradients = kTwoColours;
    ASSERT_EQ(reference.draw(context, mesh.view()), PF_Err_NONE);

    // A frame larger in every list and texture, so that it cannot keep what the reference's
    // frame left and allocates each anew.
    const RoundMesh larger = shuffled_paths(260, 9);
    Frame failed(50, 40, 8);
    failed.input.gradients = kTwoColours;
    failed.input.gradients.push_back(gpu_test::solid(1, 0, 1, 0));
    failed.world.fill_bytes(0x5A);
    uint64_t asked = 0;
    if (c.failing) {
        context.fail_allocation = [&](std::string_view label) { return label == c.failing; };
    } else {
        context.memory_available = [&](uint64_t bytes) {
            asked = bytes;
            return false;
        };
    }
    EXPECT_EQ(failed.draw(context, larger.view()), PF_Err_INTERNAL_STRUCT_DAMAGED);
    context.fail_allocation = nullptr;
    context.memory_available = renderer::can_map_frame_memory;
    ASSERT_TRUE(failed.message.has_value());
    EXPECT_EQ(failed.message->rfind(c.message, 0), 0u) << *failed.message;
    EXPECT_LE(failed.message->size(), renderer::kMaxUserMessageBytes);
    // The output is left as the caller prepared it.
    EXPECT_EQ(failed.world.row(0)[0], 0x5A);
    EXPECT_EQ(failed.world.row(39)[4 * 49], 0x5A);
    const std::string log = read_error_log();
    if (c.failing) {
        EXPECT_NE(log.find("type=OutOfMemory, message=could not allocate " + std::string(c.failing)),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("out of GPU memory, aborting render now"), std::string::npos) << log;
    } else {
        // Asked before anything was allocated: at least the new textures and the uploads,
        // once in their buffers and once staged.
        EXPECT_GT(asked, 2u * 50 * 40 * 4 + 2u * 260 * (4 * 20 + 6 * 4));
        EXPECT_NE(log.find("not enough free memory for the frame's " + std::to_string(asked) + " bytes"),
                  std::string::npos)
            << log;
    }

    // The next frame, on the same context, is drawn as before.
    Frame next(48, 32, 8);
    next.input.gradients = kTwoColours;
    ASSERT_EQ(next.draw(context, mesh.view()), PF_Err_NONE) << next.message.value_or("");
    EXPECT_TRUE(same_rows(reference, next));
}

INSTANTIATE_TEST_SUITE_P(FrameMemory, AllocationFailure, testing::Range<size_t>(0, std::size(kFailureCases)),
                         failure_case_name);

// Memory the CPU cannot give in the middle of a render (here where the frame asks for its GPU
// memory, with its error scopes open and its resources leased) fails the frame in words and
// releases what it held; the next frame is drawn as before.
TEST_F(FrameMemory, CpuAllocationFailureInsideTheRenderIsAWordedRefusal) {
    renderer::PreRenderData data;
    data.pen_shape = PenShape::Round;
    renderer::PathVertex2 a, b;
    a.point = a.in = a.out = {0.0, 1.0};
    b.point = b.in = b.out = {1.0, 1.0};
    data.thickness_graph = {a, b};
    data.path_configs = {{6.0, 0}};
    renderer::TrimmedPath2 piece;
    piece.vertices.resize(2);
    piece.vertices[0].point = piece.vertices[0].in = piece.vertices[0].out = {6.0, 8.0};
    piece.vertices[1].point = piece.vertices[1].in = piece.vertices[1].out = {40.0, 20.0};
    piece.width_end = piece.gradient_end = 1.0;
    add_piece(data, piece);
    data.path_to_screen = glm::dmat4(0.0);
    data.cap = renderer::LineCap::Round;
    data.join = renderer::LineJoin::Round;
    data.cap_limit = data.join_limit = 4;
    data.path_tolerance = data.width_tolerance = 0.1;

    Frame reference(48, 32, 8);
    ASSERT_EQ(renderer::render(context, data, reference.input, reference.output(), reference.message,
                               reference.timer),
              PF_Err_NONE)
        << reference.message.value_or("");
    Frame failed(48, 32, 8);
    failed.world.fill_bytes(0x5A);
    context.memory_available = [](uint64_t) -> bool { throw std::bad_alloc(); };
    EXPECT_EQ(renderer::render(context, data, failed.input, failed.output(), failed.message, failed.timer),
              PF_Err_INTERNAL_STRUCT_DAMAGED);
    context.memory_available = renderer::can_map_frame_memory;
    EXPECT_EQ(failed.message.value_or(""), renderer::out_of_memory_message());
    EXPECT_EQ(failed.world.row(10)[80], 0x5A);

    Frame next(48, 32, 8);
    ASSERT_EQ(renderer::render(context, data, next.input, next.output(), next.message, next.timer), PF_Err_NONE);
    EXPECT_TRUE(same_rows(reference, next));
}

}  // namespace
