// The heaviest frame a single path can ask for: a straight path 10,000 units long, 100 wide,
// dashed at the shortest period, for each pen. Pre-render and geometry on the CPU, then the
// whole render on the WebGPU device; the frame's geometry budget decides how coarse it is.
// Peak memory is the process's: run one pen per process to read it. Also the largest frames
// the GPU memory bounds let through.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>

#include "HostFrameOutput.hpp"
#include "frame_fill.hpp"
#include "frame_geometry_budget.hpp"
#include "pre_render.hpp"
#include "render.hpp"
#include "sim_suites.hpp"
#include "sim_world.hpp"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

using Clock = std::chrono::steady_clock;

renderer::PathVertex2 corner(glm::dvec2 p) { return {p, p, p}; }

renderer::PreRenderInput dashed_path(PenShape pen) {
    renderer::PreRenderInput in;
    in.pen_shape = pen;
    renderer::Path2 path;
    path.open = true;
    path.vertices = {corner({100, 540}), corner({10100, 540})};
    if (pen == PenShape::Sphere) {
        renderer::Path3 lifted;
        lifted.open = true;
        for (const auto& v : path.vertices) lifted.vertices.push_back({{v.point, 0}, {v.in, 0}, {v.out, 0}});
        in.paths_3d = {lifted};
        in.path_to_screen = glm::dmat4(1.0);
        in.path_to_screen[2][2] = 0.0005;
        in.path_to_screen[3][2] = 0.5;
    } else {
        in.paths = {path};
    }
    in.path_configs = {PathConfig{100.0, 0}};
    in.trims = {renderer::Trim{0.0, 1.0, 0.0}};
    in.path_progression_order = {0};
    in.thickness_graph = {corner({0, 0}), corner({1, 0})};
    in.cap = renderer::LineCap::Round;
    in.join = renderer::LineJoin::Round;
    in.cap_limit = in.join_limit = 4.0;
    in.dash = renderer::Dash{0.05, 0.05, 0.0};
    in.path_tolerance = 0.1;
    in.width_tolerance = 0.1;
    return in;
}

double peak_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

renderer::WGPUContext& context();

void BM_DashedPathGeometry(benchmark::State& state) {
    const auto pen = static_cast<PenShape>(state.range(0));
    Timer timer;
    const renderer::PreRenderData data = renderer::pre_render(dashed_path(pen), timer).data;
    renderer::BudgetedGeometry b;
    for (auto _ : state) {
        b = renderer::assemble_within_budget(data, kWidth, kHeight, timer,
                                             {renderer::kFrameGeometryBudget, std::nullopt, &context().geometry});
        benchmark::DoNotOptimize(b.geometry.indices.data());
    }
    const renderer::GeometryBudget size = renderer::geometry_size(b.geometry);
    state.counters["pieces"] = static_cast<double>(data.trimmed_paths.size() + data.trimmed_paths_3d.size());
    state.counters["tolerance_scale"] = b.tolerance_scale;
    state.counters["vertices"] = static_cast<double>(size.vertices);
    state.counters["geometry_MiB"] = static_cast<double>(size.bytes) / (1 << 20);
    state.counters["fill_Mpx"] = renderer::frame_fill(b.geometry, pen, data.path_to_screen, {0, 0, kWidth, kHeight}) / 1e6;
    state.counters["peak_MiB"] = peak_mib();
}
BENCHMARK(BM_DashedPathGeometry)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(1);

renderer::WGPUContext& context() {
    static renderer::WGPUContext* shared = new renderer::WGPUContext();
    return *shared;
}

// Eight wide curved strokes across a frame of the given size, each from beyond the left edge
// to beyond the right one.
renderer::PreRenderInput crossing_strokes(PenShape pen, int width, int height) {
    renderer::PreRenderInput in = dashed_path(pen);
    in.paths.clear();
    in.paths_3d.clear();
    in.path_configs.clear();
    in.trims.clear();
    in.path_progression_order.clear();
    in.dash.reset();
    for (int k = 0; k < 8; ++k) {
        const double y = height * (k + 0.5) / 8;
        renderer::Path2 path;
        path.open = true;
        path.vertices = {corner({-50, y}), corner({width * 0.5, height - y}), corner({width + 50.0, y})};
        if (pen == PenShape::Sphere) {
            renderer::Path3 lifted;
            lifted.open = true;
            for (const auto& v : path.vertices) lifted.vertices.push_back({{v.point, 0}, {v.in, 0}, {v.out, 0}});
            in.paths_3d.push_back(lifted);
        } else {
            in.paths.push_back(path);
        }
        in.path_configs.push_back(PathConfig{200.0, 0});
        in.trims.push_back(renderer::Trim{0.0, 1.0, 0.0});
        in.path_progression_order.push_back(k);
    }
    return in;
}

// Pre-render and render of the frame through to the output world.
void render_frame(benchmark::State& state, const renderer::PreRenderInput& in, int width, int height, int bit_depth) {
    if (!context().ok) {
        state.SkipWithError("no usable GPU context");
        return;
    }
    sim::register_iterate_suite();
    sim::World world(width, height, bit_depth);
    PF_UtilCallbacks utils{};
    sim::install_world_utils(utils);
    PF_InData in_data{};
    in_data.utils = &utils;
    in_data.pica_basicP = sim::Suites::instance().basic();
    PF_OutData out_data{};
    const renderer::FrameOutput out = host_frame_output(&in_data, &out_data, world.def());
    renderer::RenderInput input;
    input.bit_depth = static_cast<int16_t>(bit_depth);
    input.gradients = {{{0.0, 1, 1, 0.8f, 0.1f}, {1.0, 1, 0.1f, 0.7f, 0.9f}}};
    double pre_ms = 0, render_ms = 0;
    for (auto _ : state) {
        Timer timer;
        auto start = Clock::now();
        const renderer::PreRenderData data = renderer::pre_render(in, timer).data;
        pre_ms += ms_since(start);
        start = Clock::now();
        std::optional<std::string> message;
        const PF_Err err = renderer::render(context(), data, input, out, message, timer);
        render_ms += ms_since(start);
        if (err != PF_Err_NONE) {
            state.SkipWithError(("render failed: " + message.value_or(std::to_string(err))).c_str());
            return;
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["pre_render_ms"] = pre_ms / n;
    state.counters["render_ms"] = render_ms / n;
    state.counters["peak_MiB"] = peak_mib();
}

void BM_DashedPathRender(benchmark::State& state) {
    const auto pen = static_cast<PenShape>(state.range(0));
    render_frame(state, dashed_path(pen), kWidth, kHeight, 8);
}
BENCHMARK(BM_DashedPathRender)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(1);

// The largest frames the GPU memory bounds let through: 16384 x 16384 at 8 bits and 16384 x
// 8192 at 32 bits for the round pen; the sphere pen's one-sample-per-pass textures are
// larger, so 16384 x 8192 at 8 bits and 8192 x 8192 at 32. Several GiB each: run one per
// process.
void BM_LargeFrameRender(benchmark::State& state) {
    const auto pen = static_cast<PenShape>(state.range(0));
    const int width = static_cast<int>(state.range(1)), height = static_cast<int>(state.range(2));
    render_frame(state, crossing_strokes(pen, width, height), width, height, static_cast<int>(state.range(3)));
}
BENCHMARK(BM_LargeFrameRender)
    ->Args({1, 16384, 16384, 8})
    ->Args({1, 16384, 8192, 32})
    ->Args({3, 16384, 8192, 8})
    ->Args({3, 8192, 8192, 32})
    ->ArgNames({"pen", "width", "height", "depth"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
