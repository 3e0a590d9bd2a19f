// The shared context over a whole session: a lost device rebuilt by the next render, a
// render caught by the loss, frames too large for the device refused before anything is
// allocated, and renders from many threads at once equal to renders one at a time.
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "gpu_frame.hpp"
#include "platform.hpp"
#include "test_env.hpp"

// The WebGPU library's own way to lose a device, as a driver reset would.
extern "C" void wgpuDeviceForceLoss(WGPUDevice device, WGPUDeviceLostReason type, WGPUStringView message);

namespace {

using gpu_test::Frame;
using renderer::PathVertex2;
using renderer::PreRenderData;
using renderer::TrimmedPath2;


// A curved stroke of pen `pen` across a 40 x 24 frame, varied by `seed`.
PreRenderData scene(PenShape pen, int seed) {
    PreRenderData data;
    data.pen_shape = pen;
    data.thickness_graph = {{{0, 0.4}, {0, 0.4}, {0.3, 1.2}}, {{1, 0.7}, {0.8, 0.7}, {1, 0.7}}};
    TrimmedPath2 piece;
    const double s = seed;
    piece.vertices = {{{3 + s, 4}, {3 + s, 4}, {15, 2 + s}}, {{36 - s, 19}, {25, 22 - s}, {36 - s, 19}}};
    piece.width_end = piece.gradient_end = 1.0;
    data.trimmed_paths = {piece};
    data.path_configs = {{5.0 + seed % 3, 0}};
    data.cap = renderer::LineCap::Round;
    data.join = renderer::LineJoin::Round;
    data.cap_limit = data.join_limit = 4;
    data.path_tolerance = data.width_tolerance = 0.05;
    return data;
}

// The scene's stroke cut into ten pieces of two paths, so that the frame's pieces are shared
// out among the geometry's threads.
PreRenderData pieces_scene(PenShape pen, int seed) {
    PreRenderData data = scene(pen, seed);
    const TrimmedPath2 whole = data.trimmed_paths.front();
    data.trimmed_paths.clear();
    constexpr int kPieces = 10;
    for (int k = 0; k < kPieces; ++k) {
        TrimmedPath2 piece = whole;
        for (PathVertex2& v : piece.vertices) v.point.y += 0.5 * k;
        piece.width_start = piece.gradient_start = double(k) / kPieces;
        piece.width_end = piece.gradient_end = double(k + 1) / kPieces;
        piece.path_index = k / 6;
        data.trimmed_paths.push_back(piece);
    }
    data.path_configs.push_back({3.0, 0});
    return data;
}

std::vector<unsigned char> bytes_of(const Frame& frame) {
    auto& world = const_cast<sim::World&>(frame.world);
    std::vector<unsigned char> bytes;
    for (int y = 0; y < frame.world_height(); ++y) {
        bytes.insert(bytes.end(), world.row(y), world.row(y) + world.def().rowbytes);
    }
    return bytes;
}

class SharedContext : public ::testing::Test {
protected:
    ScopedTempHome home;
    renderer::WGPUContext context;
    void SetUp() override { ASSERT_TRUE(context.ok) << read_error_log(); }

    PF_Err render(Frame& frame, const PreRenderData& data) {
        return renderer::render(context, data, frame.input, frame.output(), frame.message, frame.timer);
    }
    std::vector<unsigned char> image(const PreRenderData& data, int depth = 16) {
        Frame frame(40, 24, depth);
        frame.input.gradients = {{{0.0, 1, 1, 0.5f, 0}, {1.0, 0.6f, 0, 0.5f, 1}}};
        EXPECT_EQ(render(frame, data), PF_Err_NONE) << frame.message.value_or("");
        return bytes_of(frame);
    }
    void lose_device() {
        const char text[] = "lost on purpose";
        wgpuDeviceForceLoss(context.device.get(), WGPUDeviceLostReason_Unknown, {text, sizeof text - 1});
    }
};

// The device is lost between two frames, as after a driver reset: the next render rebuilds
// adapter, device and pipelines, says so in the log, and draws the same image as before.
TEST_F(SharedContext, ALostDeviceIsRebuiltByTheNextRender) {
    for (PenShape pen : {PenShape::Round, PenShape::Flat}) {
        SCOPED_TRACE(static_cast<int>(pen));
        const std::vector<unsigned char> before = image(scene(pen, 1));
        const uint64_t losses = context.device_losses.load();
        lose_device();
        EXPECT_EQ(context.device_losses.load(), losses + 1);
        EXPECT_EQ(image(scene(pen, 1)), before);
        EXPECT_TRUE(context.ok);
        EXPECT_EQ(image(scene(pen, 1)), before);
    }
    const std::string log = read_error_log();
    EXPECT_NE(log.find("device lost: reason=Unknown, message=lost on purpose"), std::string::npos) << log;
    EXPECT_NE(log.find("device lost: rebuilding adapter, device and pipelines"), std::string::npos) << log;
    EXPECT_NE(log.find("rebuilt adapter, device and pipelines after the device was lost"), std::string::npos) << log;
}

// The device is lost while a frame is on it: that render fails with its message and leaves
// the output as the caller prepared it; the next one draws again.
TEST_F(SharedContext, ARenderCaughtByTheLossLeavesTheOutputAlone) {
    const PreRenderData data = scene(PenShape::Round, 2);
    const std::vector<unsigned char> expected = image(data);
    Frame frame(40, 24, 16);
    frame.input.gradients = {{{0.0, 1, 1, 0.5f, 0}, {1.0, 0.6f, 0, 0.5f, 1}}};
    frame.world.fill_bytes(0x5A);
    const std::vector<unsigned char> prepared = bytes_of(frame);
    context.after_submit = [this](renderer::WGPUContext&) { lose_device(); };
    EXPECT_EQ(render(frame, data), PF_Err_INTERNAL_STRUCT_DAMAGED);
    context.after_submit = nullptr;
    EXPECT_EQ(frame.message.value_or(""),
              "the GPU device was lost during this render (it is rebuilt for the next render)");
    EXPECT_EQ(bytes_of(frame), prepared);
    EXPECT_EQ(image(data), expected);
}

// A frame whose textures fit the dimension limit but not one allocation, or whose
// allocations together pass the frame's memory bound, is refused with the limit named
// before anything is allocated: the device is not lost and the next frame renders. The
// output world's pixels are never reached, so a one-pixel stand-in serves as its memory.
TEST_F(SharedContext, FramesTooLargeForTheDeviceAreRefusedBeforeAllocating) {
    WGPULimits limits{};
    ASSERT_EQ(wgpuDeviceGetLimits(context.device.get(), &limits), WGPUStatus_Success);
    const uint32_t max = limits.maxTextureDimension2D;
    struct Case {
        int depth;
        float alpha;  // opaque round-pen frames at 32 bits accumulate in one 16-byte float texture
        uint64_t width, height;
        std::string start;
    };
    // 16 bytes a pixel: one row more than fits 2^31 bytes.
    const uint64_t rows = (uint64_t{1} << 31) / (16 * uint64_t{max}) + 1;
    std::vector<Case> cases;
    if (rows <= max) {
        cases.push_back({32, 1.0f, max, rows, "accumulation_texture size " + std::to_string(16 * max * rows) +
                                                  " bytes exceeds GPU limit of 2147483648 bytes for one allocation"});
    }
    // 32-bit per-sample frames: stroke and sum textures of 16 bytes a pixel (each under 2^31
    // bytes here), depth 4, and the read-back bands, an eighth of the frame in a texture and
    // in two buffers of 16 bytes a pixel: 42 bytes a pixel, 120 million pixels.
    if (max >= 12000) {
        cases.push_back({32, 0.5f, 12000, 10000, "frame needs "});
    }
    ASSERT_FALSE(cases.empty());
    std::vector<unsigned char> pixel(16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        gpu_test::RoundMesh mesh;
        mesh.add_rect(1, 1, 5, 3, 0);
        Frame frame(1, 1, c.depth);
        frame.input.gradients = {gpu_test::solid(c.alpha, 1, 1, 1)};
        PF_LayerDef& out = frame.world.def();
        out.width = static_cast<A_long>(c.width);
        out.height = static_cast<A_long>(c.height);
        out.rowbytes = static_cast<A_long>(c.width * (c.depth == 8 ? 4 : 16));
        out.data = pixel.data();
        EXPECT_EQ(frame.draw(context, mesh.view()), PF_Err_INTERNAL_STRUCT_DAMAGED);
        EXPECT_EQ(frame.message.value_or("").rfind(c.start, 0), 0u) << frame.message.value_or("");
        EXPECT_NE(frame.message.value_or("").find("(texture size too big)"), std::string::npos);
        if (c.start == "frame needs ") {
            EXPECT_NE(frame.message.value_or("").find(
                          "bytes of GPU memory, which exceeds the limit of 4294967296 bytes for one frame"),
                      std::string::npos);
        }
    }
    EXPECT_EQ(context.device_losses.load(), 0u);
    EXPECT_TRUE(context.ok);
    EXPECT_FALSE(image(scene(PenShape::Round, 0)).empty());
    EXPECT_EQ(read_error_log().find("device lost"), std::string::npos) << read_error_log();
}

// Eight render threads share the context, each drawing a few frames of the pens' scenes;
// every image is byte for byte the one a render on its own draws.
TEST_F(SharedContext, EightThreadsDrawWhatOneThreadDraws) {
    constexpr int kThreads = 8;
    constexpr int kFramesPerThread = 3;
    const PenShape pens[] = {PenShape::Round, PenShape::Flat};
    std::vector<PreRenderData> scenes;
    for (PenShape pen : pens) {
        for (int seed = 0; seed < 4; ++seed) scenes.push_back(scene(pen, seed));
        for (int seed = 0; seed < 2; ++seed) scenes.push_back(pieces_scene(pen, seed));
    }
    std::vector<std::vector<unsigned char>> alone;
    for (const PreRenderData& data : scenes) alone.push_back(image(data));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kFramesPerThread; ++i) {
                const size_t k = (t * kFramesPerThread + i) % scenes.size();
                if (image(scenes[k]) != alone[k]) ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
