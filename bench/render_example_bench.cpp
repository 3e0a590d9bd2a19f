// The bundled 1920 x 1080 example rendered end to end through the plug-in module, as the
// render tool does it: the pre-render and render commands timed apart, the process's peak
// memory, and cairo stroking the same prepared pieces on the CPU for comparison.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <sys/resource.h>

#include <chrono>

#include "PreRenderHandoff.hpp"
#include "render_session.hpp"

namespace {

const std::string kExample = std::string(ZARNIC_SOURCE_DIR) + "/examples/hd-scene.json";

// getrusage gives the largest resident size since the process started, so this covers every case
// run before this one too; dividing kilobytes by 1024 gives megabytes.
double peak_rss_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

// The prepared pieces of one frame, as cairo strokes them: round caps and joins at the
// path's full width.
struct CairoScene {
    std::vector<std::vector<renderer::PathVertex2>> pieces;
    std::vector<double> widths;
};

// The result is empty when the handoff carries no data. widths[i] is the width of pieces[i],
// looked up through the piece's path_index; at() throws if that index is out of range.
CairoScene scene_of(const PreRenderHandoff& handoff) {
    CairoScene scene;
    if (!handoff.data) return scene;
    for (const auto& piece : handoff.data->trimmed_paths) {
        scene.pieces.push_back(piece.vertices);
        scene.widths.push_back(handoff.data->path_configs.at(piece.path_index).width);
    }
    return scene;
}

double cairo_seconds(const CairoScene& scene, int width, int height) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    // The clock starts after the surface is created and stops after the flush, so allocating and
    // freeing the surface are not timed.
    const auto start = std::chrono::steady_clock::now();
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_source_rgba(cr, 1, 0.5, 0, 1);
    for (size_t i = 0; i < scene.pieces.size(); ++i) {
        const auto& v = scene.pieces[i];
        cairo_new_path(cr);
        cairo_move_to(cr, v[0].point.x, v[0].point.y);
        for (size_t k = 1; k < v.size(); ++k)
            cairo_curve_to(cr, v[k - 1].out.x, v[k - 1].out.y, v[k].in.x, v[k].in.y, v[k].point.x, v[k].point.y);
        // Cairo uses the width in effect when cairo_stroke is called, so each piece's width is set
        // just before its stroke.
        cairo_set_line_width(cr, scene.widths[i]);
        cairo_stroke(cr);
    }
    cairo_surface_flush(surface);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return seconds;
}

// Argument: output bit depth, 8 or 32.
void EndToEnd1080p(benchmark::State& state) {
    const int depth = static_cast<int>(state.range(0));
    render_tool::RenderSession session(ZARNIC_PLUGIN_PATH, kExample);
    if (!session.ok() || !session.gpu_usable()) {
        state.SkipWithError(session.ok() ? "no usable GPU" : session.error().c_str());
        return;
    }
    const int w = session.comp().width, h = session.comp().height;
    CairoScene scene;
    double pre = 0, render = 0, cairo = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        const auto result = session.render(0.0, depth, [&](void* block) {
            // Only the first frame that hands over a block fills the scene; later frames skip the
            // copy because pieces is no longer empty.
            if (scene.pieces.empty() && block) scene = scene_of(*static_cast<const PreRenderHandoff*>(block));
        });
        if (!result.ok()) {
            state.SkipWithError("the frame failed");
            return;
        }
        pre += result.pre_render_seconds;
        render += result.render_seconds;
        ++frames;
    }
    // The mean of three cairo runs, taken after the loop so that cairo's time stays out of the
    // frame timings.
    for (int i = 0; i < 3; ++i) cairo += cairo_seconds(scene, w, h);
    cairo /= 3;
    // For example, with 5 frames totalling 0.05 s of pre-render and 0.15 s of render, per_frame is
    // 0.04 s; with cairo at 0.02 s, ratio_to_cairo is 2.
    const double per_frame = (pre + render) / static_cast<double>(frames);
    state.counters["pre_render_ms"] = 1e3 * pre / static_cast<double>(frames);
    state.counters["render_ms"] = 1e3 * render / static_cast<double>(frames);
    state.counters["cairo_ms"] = 1e3 * cairo;
    state.counters["ratio_to_cairo"] = per_frame / cairo;
    state.counters["pieces"] = static_cast<double>(scene.pieces.size());
    state.counters["peak_rss_MB"] = peak_rss_mb();
}
// Five frames at each depth, timed by wall clock.
BENCHMARK(EndToEnd1080p)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
