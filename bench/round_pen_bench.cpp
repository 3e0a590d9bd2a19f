// Triangles per second of the round pen over a fixed 1080p scene of curved strokes.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "round_pen.hpp"

namespace {

using namespace renderer;

// 200 open paths of four random cubic segments inside 1920 × 1080, each with a width profile
// that swells from thin to thick and back, as a tapered brush stroke would. Fixed seed: every
// run draws the same scene.
struct Scene {
    std::vector<TrimmedPath2> pieces;
    std::vector<std::vector<PathVertex2>> profiles;
};

Scene make_scene(double max_radius) {
    std::mt19937_64 rng(1080);
    std::uniform_real_distribution<double> x(0, 1920), y(0, 1080), radius(0.2, 1.0);
    Scene scene;
    for (int path = 0; path < 200; ++path) {
        TrimmedPath2 piece;
        for (int k = 0; k < 5; ++k) {
            const glm::dvec2 p(x(rng), y(rng));
            const glm::dvec2 handle(x(rng) * 0.1 - 96, y(rng) * 0.1 - 54);
            piece.vertices.push_back({p, p - handle, p + handle});
        }
        piece.gradient_end = 1.0;
        scene.pieces.push_back(piece);
        const double r = radius(rng) * max_radius;
        scene.profiles.push_back({{{0, 0.1 * r}, {0, 0.1 * r}, {0.2, 0.6 * r}},
                                  {{0.5, r}, {0.35, r}, {0.65, r}},
                                  {{1, 0.1 * r}, {0.8, 0.6 * r}, {1, 0.1 * r}}});
    }
    return scene;
}

void run(benchmark::State& state, LineCap cap, LineJoin join) {
    const Scene scene = make_scene(static_cast<double>(state.range(0)));
    std::vector<CircleVertex> vertices;
    std::vector<uint32_t> indices;
    std::size_t triangles = 0;
    for (auto _ : state) {
        vertices.clear();
        indices.clear();
        for (std::size_t i = 0; i < scene.pieces.size(); ++i) {
            triangulate_circle(scene.pieces[i], scene.profiles[i], {cap, 2.0, join, 4.0}, {0.1, 0.01}, vertices, indices);
        }
        benchmark::DoNotOptimize(indices.data());
        triangles += indices.size() / 3;
    }
    state.SetItemsProcessed(static_cast<int64_t>(triangles));
    state.counters["triangles_per_scene"] = static_cast<double>(indices.size() / 3);
    state.counters["vertices_per_scene"] = static_cast<double>(vertices.size());
}

void BM_RoundPenRoundCapsMiterJoins(benchmark::State& state) { run(state, LineCap::Round, LineJoin::Miter); }
void BM_RoundPenProjectingCapsBevelJoins(benchmark::State& state) { run(state, LineCap::Projecting, LineJoin::Bevel); }

// Argument: the largest radius in pixels.
BENCHMARK(BM_RoundPenRoundCapsMiterJoins)->Arg(5)->Arg(20)->Arg(80)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundPenProjectingCapsBevelJoins)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace
