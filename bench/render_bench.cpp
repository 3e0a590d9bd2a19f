// One 1920 x 1080 frame of many curved strokes, end to end on the WebGPU device, for each
// pen and output depth, both with the frame's fastest passes and with one stroke texture per
// sample; the time split into geometry, upload, the sixteen passes and read-back, the GPU
// memory the frame holds and the process's peak growth during it; and the same paths
// stroked on the CPU by cairo in the same run for comparison. Also a sparse scene (a few
// strokes in one corner) and a 3840 x 2160 frame, and how far the fastest passes' picture
// is from the per-sample one; frames and their geometry from several host threads at once.
// Each case draws its frame RENDER_BENCH_FRAMES times (2 by default): the means count every
// frame, first_frame_ms the first alone and later_* the median of the others.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

#include "HostFrameOutput.hpp"
#include "frame_geometry_budget.hpp"
#include "output_bytes.hpp"
#include "render.hpp"
#include "sim_suites.hpp"
#include "sim_world.hpp"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kStrokes = 150;
constexpr int kVerticesPerStroke = 4;
constexpr double kStrokeWidth = 12.0;

using Clock = std::chrono::steady_clock;

// A frame size and the region its strokes wander in.
struct Scene {
    int width = kWidth;
    int height = kHeight;
    int strokes = kStrokes;
    double x0 = 0, y0 = 0, x1 = kWidth, y1 = kHeight;  // the strokes' region
};

// The benchmark scene; the sparse one has 10 strokes in a 240 x 160 corner of the frame;
// the large one the benchmark scene's strokes spread over a 3840 x 2160 frame.
Scene scene_of(int kind) {
    switch (kind) {
        case 1: return {kWidth, kHeight, 10, 40, 40, 280, 200};
        case 2: return {3840, 2160, kStrokes, 0, 0, 3840, 2160};
        default: return {};
    }
}

// Fixed curved strokes: smooth Bezier paths wandering across the scene's region.
std::vector<std::vector<renderer::PathVertex2>> scene_paths(const Scene& scene = {}) {
    std::mt19937 random(20261216);
    const double sx = (scene.x1 - scene.x0) / kWidth, sy = (scene.y1 - scene.y0) / kHeight;
    const double margin = 60 * std::min(sx, sy);
    std::uniform_real_distribution<double> x(scene.x0 + margin, scene.x1 - margin),
        y(scene.y0 + margin, scene.y1 - margin), handle(-120 * std::min(sx, sy), 120 * std::min(sx, sy));
    std::vector<std::vector<renderer::PathVertex2>> paths;
    for (int s = 0; s < scene.strokes; ++s) {
        std::vector<renderer::PathVertex2> path;
        glm::dvec2 p(x(random), y(random));
        for (int v = 0; v < kVerticesPerStroke; ++v) {
            const glm::dvec2 h(handle(random), handle(random));
            renderer::PathVertex2 vertex;
            vertex.point = p;
            vertex.in = p - h;
            vertex.out = p + h;
            path.push_back(vertex);
            p = glm::clamp(p + glm::dvec2(handle(random) * 2, handle(random) * 2),
                           glm::dvec2(scene.x0 + margin, scene.y0 + margin),
                           glm::dvec2(scene.x1 - margin, scene.y1 - margin));
        }
        paths.push_back(path);
    }
    return paths;
}

renderer::PreRenderData scene_data(PenShape pen, const Scene& scene = {}) {
    renderer::PreRenderData data;
    data.pen_shape = pen;
    renderer::PathVertex2 a, b;
    a.point = a.in = {0.0, 1.0};
    a.out = {1.0 / 3, 1.0};
    b.point = b.out = {1.0, 1.0};
    b.in = {2.0 / 3, 1.0};
    data.thickness_graph = {a, b};
    const auto paths = scene_paths(scene);
    for (size_t i = 0; i < paths.size(); ++i) {
        data.path_configs.push_back({kStrokeWidth, 0});
        if (pen == PenShape::Sphere) {
            renderer::TrimmedPath3 piece;
            for (const auto& v : paths[i]) {
                renderer::PathVertex3 v3;
                v3.point = glm::dvec3(v.point, 0.0);
                v3.in = glm::dvec3(v.in, 0.0);
                v3.out = glm::dvec3(v.out, 0.0);
                piece.vertices.push_back(v3);
            }
            piece.width_end = piece.gradient_end = 1.0;
            piece.path_index = i;
            data.trimmed_paths_3d.push_back(piece);
        } else {
            renderer::TrimmedPath2 piece;
            piece.vertices = paths[i];
            piece.width_end = piece.gradient_end = 1.0;
            piece.path_index = i;
            data.trimmed_paths.push_back(piece);
        }
    }
    // Orthographic for the sphere pen: path units are pixels, depth a thin slab.
    data.path_to_screen = glm::dmat4(1.0);
    data.path_to_screen[2][2] = 0.0005;
    data.path_to_screen[3][2] = 0.5;
    data.cap = renderer::LineCap::Round;
    data.cap_limit = 4;
    data.join = renderer::LineJoin::Round;
    data.join_limit = 4;
    data.path_tolerance = 0.1;
    data.width_tolerance = 0.1;
    return data;
}

// Milliseconds cairo takes to stroke the scene's paths with round caps and joins.
double cairo_stroke_once(const Scene& scene) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, scene.width, scene.height);
    cairo_t* cr = cairo_create(surface);
    const auto paths = scene_paths(scene);
    const auto start = Clock::now();
    cairo_set_line_width(cr, kStrokeWidth);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_source_rgba(cr, 0.2, 0.6, 1.0, 1.0);
    for (const auto& path : paths) {
        cairo_save(cr);
        cairo_move_to(cr, path[0].point.x, path[0].point.y);
        for (size_t i = 1; i < path.size(); ++i) {
            cairo_curve_to(cr, path[i - 1].out.x, path[i - 1].out.y, path[i].in.x, path[i].in.y, path[i].point.x,
                           path[i].point.y);
        }
        cairo_stroke(cr);
        cairo_restore(cr);
    }
    cairo_surface_flush(surface);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return ms;
}

// The fastest of three runs: the machine is shared, and cairo runs on one thread.
double cairo_stroke_ms(const Scene& scene = {}) {
    double best = cairo_stroke_once(scene);
    for (int i = 0; i < 2; ++i) best = std::min(best, cairo_stroke_once(scene));
    return best;
}

// Kilobytes from a line of /proc/self/status ("VmRSS:", "VmHWM:").
double status_kb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::string(key).size()));
    }
    return 0;
}

// Sets the process's peak resident size back to its current size.
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// CPU time the process's threads have run so far, in milliseconds, by kind: the driver's
// rasteriser threads ("llvmpipe-N"), this thread, and the rest (the driver's queue thread,
// which shades vertices and sets up triangles, and any helper). On a shared machine these
// vary far less with load than wall time.
struct ThreadTimes {
    double rasteriser = 0, caller = 0, other = 0;
};
ThreadTimes thread_cpu_ms() {
    ThreadTimes times;
    const std::string self = std::to_string(getpid());
    const std::string caller = std::to_string(gettid());
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream schedstat(task.path() / "schedstat"), comm(task.path() / "comm");
        double ns = 0;
        std::string name;
        schedstat >> ns;
        std::getline(comm, name);
        const double ms = ns / 1e6;
        if (name.rfind("llvmpipe", 0) == 0) {
            times.rasteriser += ms;
        } else if (task.path().filename() == caller) {
            times.caller += ms;
        } else {
            times.other += ms;
        }
    }
    return times;
}

renderer::WGPUContext& context() {
    // Built once for the whole run, like the effect's global context.
    static renderer::WGPUContext* shared = new renderer::WGPUContext();
    return *shared;
}

// Sums of the timer's steps by name, in milliseconds.
std::map<std::string, double> step_ms(const Timer& timer) {
    std::map<std::string, double> ms;
    std::vector<std::pair<std::string, Clock::time_point>> open;
    for (const auto& action : timer.get_actions()) {
        if (action.name) {
            open.emplace_back(*action.name, action.time);
        } else if (!open.empty()) {
            ms[open.back().first] += std::chrono::duration<double, std::milli>(action.time - open.back().second).count();
            open.pop_back();
        }
    }
    return ms;
}

// The host side of one frame: an output world and the in and out data that reach it.
struct HostFrame {
    sim::World world;
    PF_UtilCallbacks utils{};
    PF_InData in_data{};
    PF_OutData out_data{};
    renderer::RenderInput input;
    renderer::FrameOutput out;

    HostFrame(int width, int height, int bit_depth) : world(width, height, bit_depth) {
        sim::register_iterate_suite();
        sim::install_world_utils(utils);
        in_data.utils = &utils;
        in_data.pica_basicP = sim::Suites::instance().basic();
        out = host_frame_output(&in_data, &out_data, world.def());
        input.bit_depth = static_cast<int16_t>(bit_depth);
        input.gradients = {{{0.0, 1, 1, 0.8f, 0.1f}, {0.5, 1, 0.1f, 0.7f, 0.9f}, {1.0, 1, 0.9f, 0.1f, 0.6f}}};
    }
};

// The steps a frame's time is the sum of: geometry, upload, passes and read-back.
constexpr const char* kFrameSteps[] = {"triangulate()", "create resources", "record command_buffer",
                                       "queue.submit(command_buffer)", "out_buffer.mapAsync()",
                                       "copy out_buffer to out.data"};

// Arguments: pen (round 1, flat 2, sphere 3), bit depth, passes (0 fastest, 1 per sample),
// scene (0 benchmark, 1 sparse, 2 large).
void BM_RenderFrame(benchmark::State& state) {
    const auto pen = static_cast<PenShape>(state.range(0));
    const int bit_depth = static_cast<int>(state.range(1));
    const auto passes = state.range(2) ? renderer::SamplePasses::PerSample : renderer::SamplePasses::Fastest;
    const Scene scene = scene_of(static_cast<int>(state.range(3)));
    if (!context().ok) {
        state.SkipWithError("no usable GPU context");
        return;
    }
    HostFrame frame(scene.width, scene.height, bit_depth);
    const renderer::PreRenderData data = scene_data(pen, scene);

    std::map<std::string, double> totals;
    double peak_growth_kb = 0;
    ThreadTimes cpu;
    // The first frame of a kind pays for what the frames before it left (resources of
    // another size or format); the frames after it are what a host rendering one frame
    // after another sees.
    std::vector<double> frame_ms, geometry_ms, read_back_ms;
    for (auto _ : state) {
        const ThreadTimes before = thread_cpu_ms();
        Timer timer;
        std::optional<std::string> message;
        reset_peak_rss();
        const double rss_before = status_kb("VmRSS:");
        const PF_Err err =
            renderer::render(context(), data, frame.input, frame.out, message, timer, passes);
        peak_growth_kb = std::max(peak_growth_kb, status_kb("VmHWM:") - rss_before);
        if (err != PF_Err_NONE) {
            state.SkipWithError(("render failed: " + message.value_or(std::to_string(err))).c_str());
            return;
        }
        std::map<std::string, double> steps = step_ms(timer);
        for (const auto& [name, ms] : steps) totals[name] += ms;
        // The frame's own steps; others are parts of these.
        double frame = 0;
        for (const char* step : kFrameSteps) frame += steps[step];
        frame_ms.push_back(frame);
        geometry_ms.push_back(steps["triangulate()"]);
        read_back_ms.push_back(steps["copy out_buffer to out.data"]);
        const ThreadTimes after = thread_cpu_ms();
        cpu.rasteriser += after.rasteriser - before.rasteriser;
        cpu.caller += after.caller - before.caller;
        cpu.other += after.other - before.other;
    }
    const double n = static_cast<double>(state.iterations());
    const double geometry = totals["triangulate()"] / n;
    const double upload = totals["create resources"] / n;
    const double passes_ms =
        (totals["record command_buffer"] + totals["queue.submit(command_buffer)"] + totals["out_buffer.mapAsync()"]) / n;
    const double read_back = totals["copy out_buffer to out.data"] / n;
    const double total = geometry + upload + passes_ms + read_back;
    const double cairo = cairo_stroke_ms(scene);
    const double output_buffer =
        static_cast<double>(renderer::read_back_row_stride(bit_depth, scene.width)) * scene.height;
    const double gpu_bytes = static_cast<double>(context().last_frame_gpu_bytes.load());
    // The triangles each sample draws, as the frame assembles them (indexed pens only).
    Timer count_timer;
    const PF_LayerDef& out = frame.world.def();
    renderer::BudgetedGeometry counted = renderer::assemble_within_budget(
        data, out.width, out.height, count_timer,
        {renderer::kFrameGeometryBudget, renderer::frame_cull_window(out.origin_x, out.origin_y, out.width, out.height),
         &context().geometry});
    state.counters["triangles_k"] = static_cast<double>(counted.geometry.indices.size()) / 3e3;
    // Given back as a render gives back its lists, so that the next case's first frame finds
    // the lists a host drawing frame after frame would have, not fresh memory.
    context().geometry.lists.give_back(std::move(counted.geometry));
    state.counters["geometry_ms"] = geometry;
    state.counters["upload_ms"] = upload;
    state.counters["passes_ms"] = passes_ms;
    state.counters["readback_ms"] = read_back;
    state.counters["total_ms"] = total;
    state.counters["cairo_ms"] = cairo;
    state.counters["frame_to_cairo"] = total / cairo;
    state.counters["first_frame_ms"] = frame_ms.front();
    state.counters["first_geometry_ms"] = geometry_ms.front();
    if (frame_ms.size() > 1) {
        auto later_median = [](const std::vector<double>& ms) {
            std::vector<double> later(ms.begin() + 1, ms.end());
            std::nth_element(later.begin(), later.begin() + later.size() / 2, later.end());
            return later[later.size() / 2];
        };
        state.counters["later_frame_ms"] = later_median(frame_ms);
        state.counters["later_to_cairo"] = later_median(frame_ms) / cairo;
        state.counters["later_readback_ms"] = later_median(read_back_ms);
        state.counters["later_geometry_ms"] = later_median(geometry_ms);
        state.counters["later_geometry_to_cairo"] = later_median(geometry_ms) / cairo;
    }
    state.counters["geometry_to_cairo"] = geometry / cairo;
    state.counters["gpu_MB"] = gpu_bytes / 1e6;
    state.counters["gpu_to_output"] = gpu_bytes / output_buffer;
    state.counters["peak_growth_MB"] = peak_growth_kb / 1e3;
    state.counters["cpu_rasteriser_ms"] = cpu.rasteriser / n;
    state.counters["cpu_caller_ms"] = cpu.caller / n;
    state.counters["cpu_queue_ms"] = cpu.other / n;
    // The last frame's pixels, for comparing two builds byte for byte.
    if (const char* dir = std::getenv("RENDER_BENCH_DUMP_DIR")) {
        const std::string name = "pen" + std::to_string(state.range(0)) + "_depth" + std::to_string(bit_depth) +
                                 "_per_sample" + std::to_string(state.range(2)) + "_scene" +
                                 std::to_string(state.range(3));
        std::ofstream file(std::string(dir) + "/" + name + ".raw", std::ios::binary);
        const auto row_bytes = static_cast<std::streamsize>(scene.width * 4 * (bit_depth / 8));
        for (int y = 0; y < scene.height; ++y) file.write(reinterpret_cast<const char*>(frame.world.row(y)), row_bytes);
    }
}

void frame_arguments(benchmark::internal::Benchmark* b) {
    for (int passes : {0, 1}) {
        for (int pen : {1, 2, 3}) {
            for (int depth : {8, 16, 32}) b->Args({pen, depth, passes, 0});
        }
        b->Args({1, 8, passes, 1});
        b->Args({1, 32, passes, 1});
        b->Args({1, 8, passes, 2});
        b->Args({1, 32, passes, 2});
    }
    b->ArgNames({"pen", "depth", "per_sample", "scene"});
}
// RENDER_BENCH_FRAMES sets the frames of each case (2 by default).
int frames_per_case() {
    const char* frames = std::getenv("RENDER_BENCH_FRAMES");
    return frames && std::atoi(frames) > 0 ? std::atoi(frames) : 2;
}
BENCHMARK(BM_RenderFrame)->Apply(frame_arguments)->Unit(benchmark::kMillisecond)->Iterations(frames_per_case());

// The benchmark scene through both kinds of passes: the largest difference of a channel in
// steps of the output's quantisation (1/255, 1/32768; 32-bit: bit patterns that differ).
void BM_SamePicture(benchmark::State& state) {
    const auto pen = static_cast<PenShape>(state.range(0));
    const int bit_depth = static_cast<int>(state.range(1));
    if (!context().ok) {
        state.SkipWithError("no usable GPU context");
        return;
    }
    const renderer::PreRenderData data = scene_data(pen);
    HostFrame fastest(kWidth, kHeight, bit_depth), per_sample(kWidth, kHeight, bit_depth);
    double max_steps = 0, differing = 0;
    for (auto _ : state) {
        for (auto [frame, passes] : {std::pair{&fastest, renderer::SamplePasses::Fastest},
                                     std::pair{&per_sample, renderer::SamplePasses::PerSample}}) {
            Timer timer;
            std::optional<std::string> message;
            if (renderer::render(context(), data, frame->input, frame->out, message, timer, passes) !=
                PF_Err_NONE) {
                state.SkipWithError("render failed");
                return;
            }
        }
        const double step = bit_depth == 8 ? 1.0 / 255 : 1.0 / 32768;
        for (int y = 0; y < kHeight; ++y) {
            if (bit_depth == 32) {
                const auto* a = reinterpret_cast<const uint32_t*>(fastest.world.row(y));
                const auto* b = reinterpret_cast<const uint32_t*>(per_sample.world.row(y));
                for (int i = 0; i < kWidth * 4; ++i) differing += a[i] != b[i];
                continue;
            }
            for (int x = 0; x < kWidth; ++x) {
                bool differs = false;
                for (int c = 0; c < 4; ++c) {
                    const double d = std::abs(fastest.world.channel(x, y, c) - per_sample.world.channel(x, y, c));
                    max_steps = std::max(max_steps, d / step);
                    differs |= d > 0;
                }
                differing += differs;
            }
        }
    }
    state.counters["max_steps"] = max_steps;
    state.counters["differing"] = differing;
}
BENCHMARK(BM_SamePicture)
    ->ArgsProduct({{1, 2, 3}, {8, 32}})
    ->ArgNames({"pen", "depth"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Frames each host thread draws in one iteration of the host-thread benchmarks.
constexpr int kFramesPerHostThread = 3;

// Calls `frame`(t) kFramesPerHostThread times on each of `threads` threads at once, as a host
// with several render threads sends frames, and returns when all are done.
template <typename Frame>
void on_host_threads(int threads, Frame&& frame) {
    std::vector<std::thread> host;
    for (int t = 0; t < threads; ++t) {
        host.emplace_back([&frame, t] {
            for (int k = 0; k < kFramesPerHostThread; ++k) frame(t);
        });
    }
    for (std::thread& thread : host) thread.join();
}

// Whole frames of the benchmark scene from several host threads at once, each into an output
// of its own: the wall time of them all, frames a second and the geometry's mean time in a
// frame. Arguments: pen, host threads.
void BM_FramesFromHostThreads(benchmark::State& state) {
    const auto pen = static_cast<PenShape>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    if (!context().ok) {
        state.SkipWithError("no usable GPU context");
        return;
    }
    const renderer::PreRenderData data = scene_data(pen);
    std::vector<std::unique_ptr<HostFrame>> frames;
    for (int t = 0; t < threads; ++t) frames.push_back(std::make_unique<HostFrame>(kWidth, kHeight, 8));
    std::atomic<int> failures{0};
    std::mutex mutex;
    double geometry_ms = 0;
    for (auto _ : state) {
        on_host_threads(threads, [&](int t) {
            Timer timer;
            std::optional<std::string> message;
            if (renderer::render(context(), data, frames[t]->input, frames[t]->out, message, timer) != PF_Err_NONE) {
                ++failures;
            }
            const double ms = step_ms(timer)["triangulate()"];
            std::lock_guard lock(mutex);
            geometry_ms += ms;
        });
    }
    if (failures) state.SkipWithError("a frame failed");
    const double frames_drawn = static_cast<double>(state.iterations()) * threads * kFramesPerHostThread;
    state.counters["frames_per_s"] =
        benchmark::Counter(threads * kFramesPerHostThread, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["geometry_ms"] = geometry_ms / frames_drawn;
}
BENCHMARK(BM_FramesFromHostThreads)
    ->ArgsProduct({{1, 2, 3}, {1, 4}})
    ->ArgNames({"pen", "host_threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// The benchmark scene's geometry alone (within the frame's budget) from several host threads
// at once, given back as a render gives it back: frames a second and the mean time of one.
// Arguments: pen, host threads.
void BM_FrameGeometryFromHostThreads(benchmark::State& state) {
    const auto pen = static_cast<PenShape>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    const renderer::PreRenderData data = scene_data(pen);
    context();  // built before the timing, as the effect builds it at global setup
    std::mutex mutex;
    double geometry_ms = 0;
    for (auto _ : state) {
        on_host_threads(threads, [&](int) {
            Timer timer;
            renderer::BudgetedGeometry budgeted = renderer::assemble_within_budget(
                data, kWidth, kHeight, timer,
                {renderer::kFrameGeometryBudget, renderer::frame_cull_window(0, 0, kWidth, kHeight),
                 &context().geometry});
            context().geometry.lists.give_back(std::move(budgeted.geometry));
            const double ms = step_ms(timer)["triangulate()"];
            std::lock_guard lock(mutex);
            geometry_ms += ms;
        });
    }
    const double frames_drawn = static_cast<double>(state.iterations()) * threads * kFramesPerHostThread;
    state.counters["frames_per_s"] =
        benchmark::Counter(threads * kFramesPerHostThread, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["geometry_ms"] = geometry_ms / frames_drawn;
}
BENCHMARK(BM_FrameGeometryFromHostThreads)
    ->ArgsProduct({{1, 2, 3}, {1, 4}})
    ->ArgNames({"pen", "host_threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// CPU time of all the process's threads so far, finished ones included, in milliseconds.
double process_cpu_ms() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// FNV-1a over bytes, continued from `hash`.
uint64_t fnv1a(const void* data, size_t bytes, uint64_t hash = 14695981039346656037ull) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < bytes; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
    return hash;
}

// The benchmark scene's geometry alone (within the frame's budget), frame after frame: the first
// frame and the mean of the rest (wall and CPU time of all threads), and a hash of the lists (the label) to tell
// whether two builds make the same geometry.
void BM_FrameGeometry(benchmark::State& state) {
    const auto pen = static_cast<PenShape>(state.range(0));
    const renderer::PreRenderData data = scene_data(pen);
    double first = -1, rest = 0, rest_cpu = 0;
    uint64_t hash = 0;
    for (auto _ : state) {
        Timer timer;
        const double cpu_before = process_cpu_ms();
        renderer::BudgetedGeometry budgeted = renderer::assemble_within_budget(
            data, kWidth, kHeight, timer,
            {renderer::kFrameGeometryBudget, renderer::frame_cull_window(0, 0, kWidth, kHeight), &context().geometry});
        const double ms = step_ms(timer)["triangulate()"];
        if (first < 0) {
            first = ms;
        } else {
            rest += ms;
            rest_cpu += process_cpu_ms() - cpu_before;
        }
        const renderer::StrokeGeometry& g = budgeted.geometry;
        hash = fnv1a(g.circle_vertices.data(), g.circle_vertices.size() * sizeof(renderer::CircleVertex));
        hash = fnv1a(g.line_vertices.data(), g.line_vertices.size() * sizeof(renderer::LineVertex), hash);
        hash = fnv1a(g.sphere_vertices.data(), g.sphere_vertices.size() * sizeof(renderer::SphereVertex), hash);
        hash = fnv1a(g.patches.data(), g.patches.size() * sizeof(renderer::BilinearPatch), hash);
        hash = fnv1a(g.indices.data(), g.indices.size() * sizeof(uint32_t), hash);
        // As a render does once the frame is drawn.
        context().geometry.lists.give_back(std::move(budgeted.geometry));
    }
    const double cairo = cairo_stroke_ms();
    const double steady = rest / std::max<double>(1, static_cast<double>(state.iterations()) - 1);
    state.counters["first_ms"] = first;
    state.counters["geometry_ms"] = steady;
    state.counters["geometry_cpu_ms"] = rest_cpu / std::max<double>(1, static_cast<double>(state.iterations()) - 1);
    state.counters["cairo_ms"] = cairo;
    state.counters["geometry_to_cairo"] = steady / cairo;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    state.SetLabel(std::string("geometry hash ") + hex);
}
BENCHMARK(BM_FrameGeometry)->Arg(1)->Arg(2)->Arg(3)->ArgName("pen")->Unit(benchmark::kMillisecond)->Iterations(9);

void BM_CairoStroke(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(cairo_stroke_ms());
}
BENCHMARK(BM_CairoStroke)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
