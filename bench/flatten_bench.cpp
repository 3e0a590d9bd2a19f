// Throughput of the two flatteners, in emitted points per second, on a fixed set of
// curves: random cubics over a 1000-pixel square (fixed seed), plus a near-cusp, a loop
// and a straight segment. The argument is 1 / tolerance.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "curve.hpp"

namespace {

using renderer::CubicCurve;
using renderer::PathVertex2;

std::vector<CubicCurve> bench_curves() {
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> u(0.0, 1000.0);
    std::vector<CubicCurve> curves;
    for (int i = 0; i < 61; ++i) {
        const PathVertex2 a{{u(rng), u(rng)}, {0, 0}, {u(rng), u(rng)}};
        const PathVertex2 b{{u(rng), u(rng)}, {u(rng), u(rng)}, {0, 0}};
        curves.emplace_back(a, b);
    }
    // x' and y' vanish 1e-6 apart: just too far apart to count as a cusp.
    const double k = 1000.0, tx = 0.5, ty = 0.5 + 1e-6;
    curves.emplace_back(glm::dvec2(0, 0), glm::dvec2(3 * k * tx * 0.9, 3 * k * ty * 0.1),
                        glm::dvec2(-1.5 * k * (tx + 0.9), -1.5 * k * (ty + 0.1)), glm::dvec2(k, k));
    curves.emplace_back(PathVertex2{{0, 0}, {0, 0}, {800, 600}}, PathVertex2{{10, 0}, {-700, 700}, {0, 0}});
    curves.emplace_back(PathVertex2{{0, 0}, {0, 0}, {100, 100}}, PathVertex2{{900, 900}, {800, 800}, {0, 0}});
    return curves;
}

void BM_Flatten(benchmark::State& state) {
    const std::vector<CubicCurve> curves = bench_curves();
    const double tolerance = 1.0 / static_cast<double>(state.range(0));
    std::vector<glm::dvec2> out;
    std::size_t points = 0;
    for (auto _ : state) {
        for (const CubicCurve& c : curves) {
            out.clear();
            c.flatten(tolerance, out);
            points += out.size();
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["points/s"] = benchmark::Counter(static_cast<double>(points), benchmark::Counter::kIsRate);
    state.counters["points/iter"] = static_cast<double>(points) / static_cast<double>(state.iterations());
}

void BM_FlattenWidth(benchmark::State& state) {
    const std::vector<CubicCurve> curves = bench_curves();
    const double tolerance = 1.0 / static_cast<double>(state.range(0));
    const double width = static_cast<double>(state.range(1));
    std::vector<renderer::PointNormal> out;
    std::size_t points = 0;
    for (auto _ : state) {
        for (const CubicCurve& c : curves) {
            out.clear();
            c.flatten_width(width, tolerance, out);
            points += out.size();
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["points/s"] = benchmark::Counter(static_cast<double>(points), benchmark::Counter::kIsRate);
    state.counters["points/iter"] = static_cast<double>(points) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_Flatten)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_FlattenWidth)->Args({10, 20})->Args({100, 20})->Args({1000, 20})->Args({100, 200});

}  // namespace
