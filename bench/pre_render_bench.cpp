// The pre-render command alone, as the host sends it to the loaded module: a layer of 60
// curved masks repeated five times (300 paths), with and without dashes. Reported in paths
// per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "ParamIndex.hpp"
#include "sim_comp.hpp"
#include "sim_effect.hpp"
#include "sim_smart_pre_render.hpp"

namespace {

// Together with kCopies, this gives 60 × 5 = 300 paths per pre-render, the figure reported as
// items and as paths.
constexpr int kMasks = 60;
constexpr int kCopies = 5;

// A closed wavy ring of eight curved segments around a centre.
sim::Outline ring(glm::dvec2 centre, double radius) {
    sim::Outline o;
    for (int i = 0; i < 8; ++i) {
        // Angles step by a quarter of π, giving eight points around the circle. Odd points sit at
        // 0.7 of the radius, which makes the ring wavy.
        const double a = i * 0.7853981633974483;
        const double r = radius * (i % 2 ? 0.7 : 1.0);
        const glm::dvec2 p = centre + r * glm::dvec2(std::cos(a), std::sin(a));
        const glm::dvec2 t = 0.3 * r * glm::dvec2(-std::sin(a), std::cos(a));
        // The in tangent is -t and the out tangent is t, so each point is a smooth curve through
        // the ring rather than a corner.
        o.vertices.push_back(AEGP_MaskVertex{p.x, p.y, -t.x, -t.y, t.x, t.y});
    }
    return o;
}

struct Scene {
    // A fixed name under the temp directory, shared by every Scene; the destructor removes it.
    std::filesystem::path state = std::filesystem::temp_directory_path() / "zarnic_pre_render_bench";
    std::unique_ptr<sim::EffectHost> host;
    std::unique_ptr<sim::Comp> comp;
    sim::Instance* fx = nullptr;

    explicit Scene(bool dashes) {
        // The GPU context logs its adapter at load: keep that out of the user's own log.
        std::filesystem::create_directories(state);
        ::setenv("XDG_STATE_HOME", state.c_str(), 1);
        host = std::make_unique<sim::EffectHost>(ZARNIC_PLUGIN_PATH);
        // If loading or setup fails, fx stays null, and run() checks this to skip the benchmark.
        if (!host->loaded() || host->setup() != PF_Err_NONE) return;
        fx = &host->create_instance();
        fx->set_time(48, 1, 24);
        comp = std::make_unique<sim::Comp>();
        sim::Layer& layer = comp->add_layer(AEGP_ObjectType_AV, u"Solid");
        for (int i = 0; i < kMasks; ++i) {
            // Masks sit in 10 columns 150 apart and 6 rows, with path ids starting at 1.
            layer.masks.push_back(sim::Mask{static_cast<PF_PathID>(i + 1), ring({100.0 + 150.0 * (i % 10), 100.0 + 150.0 * (i / 10)}, 60)});
        }
        comp->add_effect(layer, fx->in_data().effect_ref);
        fx->value(PARAM_STROKE_WIDTH).u.fs_d.value = 8;
        fx->value(PARAM_ENABLE_REPEATER).u.bd.value = 1;
        fx->value(PARAM_TOTAL_COPIES).u.sd.value = kCopies;
        fx->value(PARAM_PATH_OFFSET_INTERVAL).u.fs_d.value = 0.1;
        fx->value(PARAM_POSITION_X).u.fs_d.value = 12;
        // The angle is in 16.16 fixed point, so 5 << 16 is 5.
        fx->value(PARAM_ROTATION_Z).u.ad.value = 5 << 16;
        fx->value(PARAM_REPEATER_WIDTH_PERCENT).u.fs_d.value = 90;
        fx->value(PARAM_ENABLE_DASHES).u.bd.value = dashes ? 1 : 0;
        fx->value(PARAM_DASH).u.fs_d.value = 20;
        fx->value(PARAM_GAP).u.fs_d.value = 30;
    }
    // The comp is released before the host that loaded the module, and the state folder is removed
    // last.
    ~Scene() {
        comp.reset();
        host.reset();
        std::filesystem::remove_all(state);
    }
};

void run(benchmark::State& state, bool dashes) {
    Scene scene(dashes);
    if (!scene.fx) {
        state.SkipWithError("the simulated host could not set the effect up");
        return;
    }
    // Forwards each command to the host for this scene's instance, ignoring the in and out data
    // pointers it is given.
    const sim::EffectEntry entry = [&](PF_Cmd cmd, PF_InData*, PF_OutData*, PF_ParamDef** params, PF_LayerDef* output,
                                       void* extra) { return scene.host->send(cmd, scene.fx, params, output, extra); };
    for (auto _ : state) {
        sim::PreRenderCall call;
        // A full 1080p request each iteration.
        call.request.rect = {0, 0, 1920, 1080};
        if (sim::send_smart_pre_render(entry, &scene.fx->in_data(), &scene.fx->out_data(), call) != PF_Err_NONE) {
            state.SkipWithError("the pre-render command failed");
            return;
        }
        benchmark::DoNotOptimize(call.output.max_result_rect);
    }
    // Iterations times 300 paths, so the items rate reads as paths per second.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMasks * kCopies);
    state.counters["paths"] = kMasks * kCopies;
}

void BM_PreRenderDashedCopies(benchmark::State& state) { run(state, true); }
void BM_PreRenderSolidCopies(benchmark::State& state) { run(state, false); }

BENCHMARK(BM_PreRenderDashedCopies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreRenderSolidCopies)->Unit(benchmark::kMillisecond);

}  // namespace
