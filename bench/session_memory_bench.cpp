// A long session in one process, as a host keeps the plug-in loaded: 700 frames of the
// README's example (identical frames), and 700 of an animation of it whose trims, width and
// repeater switch between two states each second (bench/compositions/round-pen-cycle.json,
// a cycle of 50 frames), rendered through the render tool's session. Reports how much the
// heap in use (glibc's mallinfo2) and the resident set grow a frame over 500 frames after
// the first 100, and fails where the heap grows by 1 KB a frame or more. The normal suite's
// guard on small frames: tests/e2e/session_memory_test.cpp.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "render_session.hpp"

namespace {

// Each end of the measure is the least reading of the two cycles before it: frames of the
// two states hold different GPU buffers (the CPU rasteriser's memory is the heap's), and the
// device frees a replaced one some frames later.
constexpr int kCycleFrames = 50;
constexpr int kEndFrames = 2 * kCycleFrames;
// The measure's first end reads frames 100 to 199; its second, 500 frames later.
constexpr int kWarmUpFrames = 100 + kEndFrames;
constexpr int kMeasuredFrames = 500;
constexpr double kMostBytesPerFrame = 1024;

struct Reading {
    double heap = 0;  // bytes handed out by the C allocator, mapped chunks included
    double rss = 0;   // bytes resident
};

Reading read_memory() {
    const struct mallinfo2 info = mallinfo2();
    Reading r;
    r.heap = static_cast<double>(info.uordblks + info.hblkhd);
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    r.rss = static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
    return r;
}

void LongSession(benchmark::State& state, const char* composition) {
    render_tool::RenderSession session(ZARNIC_PLUGIN_PATH, std::string(ZARNIC_SOURCE_DIR) + "/" + composition);
    if (!session.ok() || !session.gpu_usable()) {
        state.SkipWithError(session.ok() ? "no usable GPU" : session.error().c_str());
        return;
    }
    std::vector<Reading> readings;
    for (auto _ : state) {
        for (int frame = 0; frame < kWarmUpFrames + kMeasuredFrames; ++frame) {
            // The example's own duration is shorter: its frames are identical at any time.
            if (!session.render(session.frame_seconds(frame), 8).ok()) {
                state.SkipWithError(("frame " + std::to_string(frame) + " failed").c_str());
                return;
            }
            readings.push_back(read_memory());
        }
    }
    const auto least_to = [&](int frames, double Reading::*what) {
        double least = readings[frames - 1].*what;
        for (int f = frames - kEndFrames; f < frames; ++f) least = std::min(least, readings[f].*what);
        return least;
    };
    const auto growth = [&](double Reading::*what) {
        return (least_to(kWarmUpFrames + kMeasuredFrames, what) - least_to(kWarmUpFrames, what)) / kMeasuredFrames;
    };
    const double heap_growth = growth(&Reading::heap);
    state.counters["heap_B_per_frame"] = heap_growth;
    state.counters["rss_B_per_frame"] = growth(&Reading::rss);
    state.counters["heap_MB"] = readings.back().heap / 1e6;
    state.counters["rss_MB"] = readings.back().rss / 1e6;
    if (heap_growth >= kMostBytesPerFrame) {
        state.SkipWithError(("the heap grows by " + std::to_string(heap_growth) + " bytes a frame").c_str());
    }
}
BENCHMARK_CAPTURE(LongSession, identical_frames, "examples/round-pen.json")
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(LongSession, two_state_cycle, "bench/compositions/round-pen-cycle.json")
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
