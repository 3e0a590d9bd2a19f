// Draw, hover and click events of the width-graph editor through the plug-in module in the
// simulated panel: the usual 350 x 150 control, a large control whose image is capped, and
// a graph of 128 points.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ArbGraph.hpp"
#include "GraphEdit.hpp"
#include "ParamIndex.hpp"
#include "sim_effect.hpp"
#include "sim_panel.hpp"

namespace {

// Loads the plug-in module, sets up one instance and places the graph control at the given frame.
// The panel is 10 pixels larger than the frame's right and bottom edges.
struct Editor {
    explicit Editor(PF_LRect frame) : host(ZARNIC_PLUGIN_PATH), panel(frame.right + 10, frame.bottom + 10) {
        host.setup();
        fx = &host.create_instance();
        fx->set_time(0, 1, 30);
        panel.place(PARAM_ZARNICNESS_GRAPH, frame);
    }
    // Destroys the instance the constructor created; the host and panel members are destroyed
    // after this body runs.
    ~Editor() { host.destroy_instance(*fx); }
    // Starts from defaultGraph5 and repeatedly splits the widest span at parameter 0.5 until n
    // points exist. Span 0 is the starting candidate. An n at or below the starting size leaves
    // the graph as is.
    void set_points(size_t n) {
        std::vector<ArbGraphPt> g(defaultGraph5.begin(), defaultGraph5.end());
        while (g.size() < n) {
            size_t widest = 0;
            for (size_t i = 1; i + 1 < g.size(); ++i)
                if (g[i + 1].vertex.x - g[i].vertex.x > g[widest + 1].vertex.x - g[widest].vertex.x) widest = i;
            InsertBezierPoint(g, static_cast<int>(widest), 0.5);
        }
        // Layout: a 4-byte version (2), a 4-byte byte count of the points, the raw points, then
        // one trailing zero byte. For 128 points the count is 128 · sizeof(ArbGraphPt).
        std::vector<uint8_t> bytes(8 + g.size() * sizeof(ArbGraphPt) + 1, 0);
        const uint32_t version = 2, count = static_cast<uint32_t>(g.size() * sizeof(ArbGraphPt));
        std::memcpy(bytes.data(), &version, 4);
        std::memcpy(bytes.data() + 4, &count, 4);
        std::memcpy(bytes.data() + 8, g.data(), g.size() * sizeof(ArbGraphPt));
        fx->set_arb_bytes(PARAM_ZARNICNESS_GRAPH, bytes);
    }
    sim::EffectHost host;
    sim::Instance* fx = nullptr;
    sim::Panel panel;
};

void BM_Draw(benchmark::State& state) {
    const A_long w = static_cast<A_long>(state.range(0)), h = static_cast<A_long>(state.range(1));
    Editor e({0, 0, w, h});
    e.set_points(static_cast<size_t>(state.range(2)));
    for (auto _ : state) benchmark::DoNotOptimize(e.panel.draw(e.host, *e.fx, PARAM_ZARNICNESS_GRAPH));
    state.counters["panel_pixels"] = static_cast<double>(w) * h;
}
// Width, height and point count: the usual control with 5 and with 128 points, and a 2100 x 2100
// control.
BENCHMARK(BM_Draw)->Args({350, 150, 5})->Args({350, 150, 128})->Args({2100, 2100, 5})->Unit(benchmark::kMillisecond);

void BM_Hover(benchmark::State& state) {
    Editor e({0, 0, 350, 150});
    e.set_points(static_cast<size_t>(state.range(0)));
    // Hovers at the same point (150, 90) in every iteration.
    for (auto _ : state) benchmark::DoNotOptimize(e.panel.hover(e.host, *e.fx, PARAM_ZARNICNESS_GRAPH, {150, 90}));
}
BENCHMARK(BM_Hover)->Arg(5)->Arg(128)->Unit(benchmark::kMicrosecond);

}  // namespace
