// Triangles per second of the sphere pen over a fixed scene of curved 3D pieces with
// varying radius, at the tolerances a typical render uses.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "sphere_pen.hpp"

namespace {

constexpr int kPieces = 40;
constexpr int kSegmentsPerPiece = 6;

// Deterministic curvy pieces: each wanders around a helix with handles off the chord.
std::vector<renderer::TrimmedPath3> scene() {
    std::vector<renderer::TrimmedPath3> pieces;
    for (int p = 0; p < kPieces; ++p) {
        renderer::TrimmedPath3 piece;
        for (int v = 0; v <= kSegmentsPerPiece; ++v) {
            const double a = 0.9 * v + 0.37 * p;
            const glm::dvec3 point(200.0 * std::cos(a) + 10.0 * p, 200.0 * std::sin(a), 40.0 * v - 5.0 * p);
            const glm::dvec3 handle(-80.0 * std::sin(a), 80.0 * std::cos(a), 30.0 * std::sin(2.0 * a));
            piece.vertices.push_back({point, point - handle, point + handle});
        }
        piece.width_start = 0.0;
        piece.width_end = 1.0;
        piece.gradient_start = 0.0;
        piece.gradient_end = 1.0;
        pieces.push_back(piece);
    }
    return pieces;
}

// A profile that swells and narrows: radius 4 to 16 path units.
std::vector<renderer::PathVertex2> widths() {
    return {{{0.0, 4.0}, {0.0, 4.0}, {0.2, 16.0}}, {{0.6, 12.0}, {0.5, 16.0}, {0.7, 8.0}},
            {{1.0, 6.0}, {0.9, 6.0}, {1.0, 6.0}}};
}

void BM_SpherePenScene(benchmark::State& state) {
    const double tolerance = static_cast<double>(state.range(0)) / 100.0;
    const std::vector<renderer::TrimmedPath3> pieces = scene();
    const std::vector<renderer::PathVertex2> profile = widths();
    std::vector<renderer::SphereVertex> vertices;
    std::vector<uint32_t> indices;
    size_t triangles = 0;
    for (auto _ : state) {
        vertices.clear();
        indices.clear();
        for (const renderer::TrimmedPath3& piece : pieces) {
            renderer::triangulate_sphere(piece, profile, {tolerance, tolerance}, vertices, indices);
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        triangles += indices.size() / 3;
    }
    state.counters["triangles/s"] = benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsRate);
    state.counters["triangles"] = static_cast<double>(indices.size() / 3);
    state.counters["vertices"] = static_cast<double>(vertices.size());
}
// Tolerances in hundredths of a path unit: 1.0, 0.25 and 0.05.
BENCHMARK(BM_SpherePenScene)->Arg(100)->Arg(25)->Arg(5)->Unit(benchmark::kMillisecond);

// One ball per call at the finest level: the table copy that dominates short pieces.
void BM_SphereBall(benchmark::State& state) {
    std::vector<renderer::SphereVertex> vertices;
    std::vector<uint32_t> indices;
    size_t triangles = 0;
    for (auto _ : state) {
        vertices.clear();
        indices.clear();
        renderer::triangulate_sphere_at_point({1, 2, 3}, 50.0, 0.5f, 0.001, vertices, indices);
        benchmark::DoNotOptimize(vertices.data());
        triangles += indices.size() / 3;
    }
    state.counters["triangles/s"] = benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SphereBall);

}  // namespace
