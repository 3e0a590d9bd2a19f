// Patches and triangles per second of the flat pen over a fixed 1080p scene of curved pieces
// with a swelling width profile, for each cap and join style, at the prepared tolerances.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "flat_pen.hpp"

namespace {

constexpr int kPieces = 200;
constexpr int kSegmentsPerPiece = 5;
constexpr double kFrameWidth = 1920.0;
constexpr double kFrameHeight = 1080.0;

// Deterministic curvy pieces spread over the frame: each winds around its own centre with
// smooth handles, turning through several corners on the way.
std::vector<renderer::TrimmedPath2> scene() {
    std::vector<renderer::TrimmedPath2> pieces;
    for (int p = 0; p < kPieces; ++p) {
        renderer::TrimmedPath2 piece;
        const glm::dvec2 centre(std::fmod(97.0 * p, kFrameWidth), std::fmod(61.0 * p, kFrameHeight));
        const double radius = 60.0 + std::fmod(13.0 * p, 120.0);
        for (int v = 0; v <= kSegmentsPerPiece; ++v) {
            const double a = 1.1 * v + 0.53 * p;
            const glm::dvec2 point = centre + radius * glm::dvec2(std::cos(a), std::sin(a) * 0.7);
            // Every other vertex is a corner: its handles do not line up.
            const glm::dvec2 handle = 0.4 * radius * glm::dvec2(-std::sin(a), std::cos(a));
            const glm::dvec2 in = v % 2 ? point - handle : point - glm::dvec2(handle.y, -handle.x);
            piece.vertices.push_back({point, in, point + handle});
        }
        piece.width_start = 0.0;
        piece.width_end = 1.0;
        piece.gradient_start = 0.0;
        piece.gradient_end = 1.0;
        pieces.push_back(piece);
    }
    return pieces;
}

// Half-width in pixels: 3 swelling to 20 and narrowing to 6.
std::vector<renderer::PathVertex2> profile() {
    return {{{0.0, 3.0}, {0.0, 3.0}, {0.2, 20.0}}, {{0.6, 16.0}, {0.5, 20.0}, {0.7, 10.0}},
            {{1.0, 6.0}, {0.9, 6.0}, {1.0, 6.0}}};
}

void BM_FlatPenScene(benchmark::State& state) {
    const auto cap = static_cast<renderer::LineCap>(state.range(0));
    const auto join = static_cast<renderer::LineJoin>(state.range(1));
    const std::vector<renderer::TrimmedPath2> pieces = scene();
    const std::vector<renderer::PathVertex2> widths = profile();
    std::vector<renderer::LineVertex> vertices;
    std::vector<renderer::BilinearPatch> patches;
    double patch_count = 0.0, triangle_count = 0.0;
    for (auto _ : state) {
        vertices.clear();
        patches.clear();
        for (const renderer::TrimmedPath2& piece : pieces) {
            // The lowest tolerances prepared data allows, as a render uses them by default.
            renderer::triangulate_line(piece, widths, {cap, 4.0, join, 4.0}, {0.01, 0.001}, vertices, patches);
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(patches.data());
        patch_count += static_cast<double>(patches.size());
        triangle_count += static_cast<double>(vertices.size() / 3);
    }
    state.counters["patches/s"] = benchmark::Counter(patch_count, benchmark::Counter::kIsRate);
    state.counters["triangles/s"] = benchmark::Counter(triangle_count, benchmark::Counter::kIsRate);
    state.counters["patches"] = static_cast<double>(patches.size());
    state.counters["triangles"] = static_cast<double>(vertices.size() / 3);
}
// (cap, join): butt/bevel, projecting/miter, round/round.
BENCHMARK(BM_FlatPenScene)->Args({3, 3})->Args({2, 1})->Args({1, 2})->Unit(benchmark::kMillisecond);

}  // namespace
