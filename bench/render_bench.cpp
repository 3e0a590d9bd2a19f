// One 1920 x 1080 frame of many curved strokes, end to end on the WebGPU device, for each
// pen; the time split into geometry, upload, the sixteen passes and read-back; and the same
// paths stroked on the CPU by cairo in the same run for comparison.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cmath>
#include <map>
#include <random>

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

// Fixed curved strokes: smooth Bezier paths wandering across the frame.
std::vector<std::vector<renderer::PathVertex2>> scene_paths() {
    std::mt19937 random(20261216);
    std::uniform_real_distribution<double> x(60, kWidth - 60), y(60, kHeight - 60), handle(-120, 120);
    std::vector<std::vector<renderer::PathVertex2>> paths;
    for (int s = 0; s < kStrokes; ++s) {
        std::vector<renderer::PathVertex2> path;
        glm::dvec2 p(x(random), y(random));
        for (int v = 0; v < kVerticesPerStroke; ++v) {
            const glm::dvec2 h(handle(random), handle(random));
            renderer::PathVertex2 vertex;
            vertex.point = p;
            vertex.in = p - h;
            vertex.out = p + h;
            path.push_back(vertex);
            p = glm::clamp(p + glm::dvec2(handle(random) * 2, handle(random) * 2), glm::dvec2(40),
                           glm::dvec2(kWidth - 40, kHeight - 40));
        }
        paths.push_back(path);
    }
    return paths;
}

renderer::PreRenderData scene_data(PenShape pen) {
    renderer::PreRenderData data;
    data.pen_shape = pen;
    renderer::PathVertex2 a, b;
    a.point = a.in = {0.0, 1.0};
    a.out = {1.0 / 3, 1.0};
    b.point = b.out = {1.0, 1.0};
    b.in = {2.0 / 3, 1.0};
    data.thickness_graph = {a, b};
    const auto paths = scene_paths();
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
double cairo_stroke_ms() {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    const auto paths = scene_paths();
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

void BM_RenderFrame(benchmark::State& state) {
    const auto pen = static_cast<PenShape>(state.range(0));
    const int bit_depth = static_cast<int>(state.range(1));
    if (!context().ok) {
        state.SkipWithError("no usable GPU context");
        return;
    }
    sim::register_iterate_suite();
    sim::World world(kWidth, kHeight, bit_depth);
    PF_UtilCallbacks utils{};
    sim::install_world_utils(utils);
    PF_InData in_data{};
    in_data.utils = &utils;
    in_data.pica_basicP = sim::Suites::instance().basic();
    PF_OutData out_data{};
    renderer::RenderInput input;
    input.in_data = &in_data;
    input.out_data = &out_data;
    input.bit_depth = static_cast<int16_t>(bit_depth);
    input.gradients = {{{0.0, 1, 1, 0.8f, 0.1f}, {0.5, 1, 0.1f, 0.7f, 0.9f}, {1.0, 1, 0.9f, 0.1f, 0.6f}}};
    const renderer::PreRenderData data = scene_data(pen);

    std::map<std::string, double> totals;
    for (auto _ : state) {
        Timer timer;
        std::optional<std::string> message;
        const PF_Err err = renderer::render(context(), data, input, world.def(), message, timer);
        if (err != PF_Err_NONE) {
            state.SkipWithError(("render failed: " + message.value_or(std::to_string(err))).c_str());
            return;
        }
        for (const auto& [name, ms] : step_ms(timer)) totals[name] += ms;
    }
    const double n = static_cast<double>(state.iterations());
    const double geometry = totals["triangulate()"] / n;
    const double upload = totals["create resources"] / n;
    const double passes =
        (totals["record command_buffer"] + totals["queue.submit(command_buffer)"] + totals["out_buffer.mapAsync()"]) / n;
    const double read_back = totals["copy out_buffer to out.data"] / n;
    const double cairo = cairo_stroke_ms();
    state.counters["geometry_ms"] = geometry;
    state.counters["upload_ms"] = upload;
    state.counters["passes_ms"] = passes;
    state.counters["readback_ms"] = read_back;
    state.counters["total_ms"] = geometry + upload + passes + read_back;
    state.counters["cairo_ms"] = cairo;
    state.counters["gpu_to_cairo"] = (geometry + upload + passes + read_back) / cairo;
}

// Pens (round 1, flat 2, sphere 3) at 8 bits, and the round pen at 32-bit float.
BENCHMARK(BM_RenderFrame)
    ->Args({1, 8})
    ->Args({2, 8})
    ->Args({3, 8})
    ->Args({1, 32})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_CairoStroke(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(cairo_stroke_ms());
}
BENCHMARK(BM_CairoStroke)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
