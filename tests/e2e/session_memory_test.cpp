// A host keeps the plug-in loaded for hours and renders frame after frame: once the first
// frames have warmed the caches, the process's heap stays as it is. Rendered in one process
// through the render tool's session (the simulated host, the plug-in, the renderer).
#include <malloc.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "render_session.hpp"
#include "render_tool_fixture.hpp"

namespace {

// Bytes the C allocator has handed out and not got back, mapped chunks included.
uint64_t heap_in_use() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The animation below switches between two states: a cycle of kCycleFrames frames.
constexpr int kCycleFrames = 10;
// Each end of the measure is the least reading of the frames before it: frames of the
// animation's two states hold different GPU buffers (the CPU rasteriser's memory is the
// heap's), and the device frees a replaced one up to a cycle or two later.
constexpr int kEndFrames = 3 * kCycleFrames;
// Frames drawn to the measure's first end (which reads frames 60 to 89: the simulated host's
// records of the latest calls fill in about 50), and frames between its two ends: whole
// cycles, so that both ends fall at the same point of the animation.
constexpr int kWarmUpFrames = 90;
constexpr int kMeasuredFrames = 60;
static_assert(kWarmUpFrames % kCycleFrames == 0 && kMeasuredFrames % kCycleFrames == 0);
static_assert(kMeasuredFrames >= kEndFrames);
// The growth allowed a frame: the leaks this guards against kept kilobytes a frame. The whole
// session's memory over longer runs: bench/session_memory_bench.cpp.
constexpr uint64_t kBytesPerFrame = 1024;
constexpr int kFrames = kWarmUpFrames + kMeasuredFrames;
constexpr int kFrameRate = 25;

// A small frame of the round pen: its cost is the frame's fixed work, which is what repeats.
std::string composition(const std::string& params) {
    return R"({"version": 1, "width": 96, "height": 54, "frame_rate": )" + std::to_string(kFrameRate) +
           R"(, "duration": )" + std::to_string(kFrames / kFrameRate + 1) + R"(, "layers": [{"name": "S",
        "type": "solid", "masks": [{"closed": false, "vertices": [[8, 27, -3, -4, 3, 4], [28, 40, -6, -3, 6, 3],
        [48, 13, -6, 0, 6, 0], [68, 40, -6, 3, 6, -3], [88, 27, -3, 4, 3, -4]]}]}], "effect": {"layer": 0,
        "params": {"Pen Shape": 1, "Color Gradient": {"gradient": [{"position": 0, "color": [1, 1, 0.2, 0.1]},
        {"position": 1, "color": [1, 0.1, 0.3, 1]}]}, )" +
           params + "}}}";
}

// Keyframes that hold `a` for half a cycle, then `b` for half a cycle, and so on; each value
// is held to half a frame before the next takes over.
std::string switching(double a, double b) {
    const double half_cycle = kCycleFrames / 2.0 / kFrameRate;
    std::ostringstream keys;
    keys << R"({"keys": [)";
    for (int step = 0; step < kFrames * 2 / kCycleFrames + 2; ++step) {
        const double v = step % 2 ? b : a;
        keys << (step ? ", " : "") << R"({"t": )" << step * half_cycle << R"(, "v": )" << v << R"(}, {"t": )"
             << (step + 1) * half_cycle - 0.5 / kFrameRate << R"(, "v": )" << v << "}";
    }
    keys << "]}";
    return keys.str();
}

struct SessionCase {
    const char* name;
    std::string params;
};

class SessionMemory : public RenderTool, public ::testing::WithParamInterface<SessionCase> {};

TEST_P(SessionMemory, TheHeapStaysFlatFromFrameToFrame) {
    const std::string path = out("session.json");
    std::ofstream(path) << composition(GetParam().params);
    render_tool::RenderSession session(ZARNIC_PLUGIN_PATH, path);
    ASSERT_TRUE(session.ok()) << session.error();
    if (!session.gpu_usable()) GTEST_SKIP() << "no usable GPU";
    std::vector<uint64_t> heap;  // after each frame
    for (int frame = 0; frame < kFrames; ++frame) {
        ASSERT_TRUE(session.render(session.frame_seconds(frame), 8).ok()) << "frame " << frame;
        heap.push_back(heap_in_use());
    }
    const auto least_to = [&](int frames) {
        return static_cast<int64_t>(*std::min_element(heap.begin() + frames - kEndFrames, heap.begin() + frames));
    };
    const int64_t growth = least_to(kFrames) - least_to(kWarmUpFrames);
    EXPECT_LT(growth, static_cast<int64_t>(kBytesPerFrame * kMeasuredFrames))
        << "the heap grew by " << growth / kMeasuredFrames << " bytes a frame";
}

INSTANTIATE_TEST_SUITE_P(
    Frames, SessionMemory,
    ::testing::Values(SessionCase{"identical", R"("Stroke Width": 6)"},
                      // Trims, width and the repeater switch between two states.
                      SessionCase{"cycle", R"("Trim Start": )" + switching(0, 20) + R"(, "Trim End": )" +
                                               switching(100, 75) + R"(, "Stroke Width": )" + switching(5, 9) +
                                               R"(, "Enable Repeater": true, "Total Copies": )" + switching(2, 5) +
                                               R"(, "Rotation Z": )" + switching(10, 25) + R"(, "Position Y": )" +
                                               switching(0, 3)}),
    [](const ::testing::TestParamInfo<SessionCase>& info) { return std::string(info.param.name); });

}  // namespace
