// Trimming and dashing: one frame's pieces from typical and dash-heavy inputs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "pre_render.hpp"
#include "trim_paths.hpp"

namespace {

using namespace renderer;

// A wavy open path of `segments` curved segments, about 100 units each.
Path2 wave(int segments, double y) {
    Path2 path;
    // The loop runs segments + 1 times, so the path has that many segments: 3 gives vertices at x
    // 0, 100, 200 and 300, each raised by 30·sin(i).
    for (int i = 0; i <= segments; ++i) {
        const glm::dvec2 p(100.0 * i, y + 30.0 * std::sin(i));
        // The two handles sit 33 across and 20 up or down on either side of the vertex, mirrored
        // about it, so each vertex is smooth.
        path.vertices.push_back({p, p - glm::dvec2(33, 20), p + glm::dvec2(33, 20)});
    }
    return path;
}

std::vector<Path2> paths_of(int count, int segments) {
    std::vector<Path2> paths;
    // Path i runs along y = 50·i, so the paths are stacked 50 units apart.
    for (int i = 0; i < count; ++i) paths.push_back(wave(segments, 50.0 * i));
    return paths;
}

std::vector<uint64_t> order_of(std::size_t n) {
    std::vector<uint64_t> order(n);
    // The identity order, in which path i comes i-th.
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    return order;
}

// Arguments: number of paths, segments per path, dash period (0: no dashes).
void BM_TrimPathsSimultaneously(benchmark::State& state) {
    const auto paths = paths_of(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const double period = static_cast<double>(state.range(2));
    const std::vector<Trim> trims(paths.size(), Trim{0.1, 0.9, 0.25});
    const auto order = order_of(paths.size());
    // Dash and gap split the period 60 to 40, so period 20 gives Dash{12, 8, 3}; period 0 leaves
    // dashing off.
    const std::optional<Dash> dash = period > 0 ? std::optional<Dash>(Dash{period * 0.6, period * 0.4, 3.0})
                                                : std::nullopt;
    std::size_t pieces = 0;
    for (auto _ : state) {
        auto out = trim_paths(paths, trims, TrimMultiplePaths::Simultaneously, {}, order, dash,
                              Scope::IndividualDashes, Scope::MultiplePaths);
        // The inputs never change, so each iteration yields the same count, and the last one is
        // kept.
        pieces = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["pieces"] = static_cast<double>(pieces);
    // kIsRate divides this total over all iterations by the elapsed time.
    state.counters["pieces/s"] = benchmark::Counter(static_cast<double>(pieces) * state.iterations(),
                                                    benchmark::Counter::kIsRate);
}
// The {1, 1000, 1} case spreads dashes of period 1 over one path of about 100,000 units before
// trimming.
BENCHMARK(BM_TrimPathsSimultaneously)
    ->Args({10, 10, 0})
    ->Args({10, 10, 20})
    ->Args({100, 10, 20})
    ->Args({10, 100, 5})
    ->Args({1, 1000, 1})
    ->Args({100, 2000, 0})
    ->Unit(benchmark::kMicrosecond);

void BM_TrimPathsIndividually(benchmark::State& state) {
    const auto paths = paths_of(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const auto order = order_of(paths.size());
    const Dash dash{12, 8, 3};
    std::size_t pieces = 0;
    for (auto _ : state) {
        // Only one Trim is passed here, where the simultaneous benchmark passes one per path, and
        // the identity order is passed twice.
        auto out = trim_paths(paths, {Trim{0.2, 0.8, 0.5}}, TrimMultiplePaths::Individually, order, order, dash,
                              Scope::IndividualTrims, Scope::MultiplePaths);
        pieces = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["pieces"] = static_cast<double>(pieces);
}
BENCHMARK(BM_TrimPathsIndividually)->Args({10, 10})->Args({100, 10})->Unit(benchmark::kMicrosecond);

// The whole pre-render of a dash-heavy frame, bounds included.
void BM_PreRenderDashed(benchmark::State& state) {
    PreRenderInput in;
    in.pen_shape = PenShape::Flat;
    in.paths = paths_of(static_cast<int>(state.range(0)), 10);
    in.path_configs.assign(in.paths.size(), PathConfig{8.0, 0});
    in.trims.assign(in.paths.size(), Trim{0.0, 1.0, 0.0});
    in.path_progression_order = order_of(in.paths.size());
    in.thickness_graph = {{{0, 0}, {0, 0}, {0.2, 0}}, {{1, 0.5}, {-0.2, 0}, {0, 0}}};
    in.dash = Dash{6, 4, 0};
    in.cap = LineCap::Round;
    in.join = LineJoin::Miter;
    in.join_limit = 4;
    for (auto _ : state) {
        Timer timer;
        auto r = pre_render(in, timer);
        // Handing r.rect to DoNotOptimize keeps the pre-render's result from being dropped as
        // unused.
        benchmark::DoNotOptimize(r.rect);
    }
}
BENCHMARK(BM_PreRenderDashed)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

// The frame cap: a path asking for 50 million dashes.
void BM_TrimPathsAtTheCap(benchmark::State& state) {
    Path2 line;
    line.vertices = {{{0, 0}, {0, 0}, {0, 0}}, {{1e8, 0}, {1e8, 0}, {1e8, 0}}};
    for (auto _ : state) {
        auto out = trim_paths({line}, {Trim{0, 1, 0}}, TrimMultiplePaths::Simultaneously, {}, {0}, Dash{1, 1, 0},
                              Scope::IndividualDashes, Scope::IndividualPaths);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_TrimPathsAtTheCap)->Unit(benchmark::kMillisecond);

}  // namespace
