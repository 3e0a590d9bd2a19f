// Fuzz target for the composition reader: any bytes must give a composition or an error
// naming the place, never a crash, a hang or undefined behaviour. A composition that reads
// is then walked as the effect walks it (paths of its layer, light paths, transforms), so a
// hostile file cannot reach the effect through the simulated host either, and its effect
// settings are applied as the render tool applies them before its first frame: to an
// instance of the plug-in module, which unflattens the arbitrary-data values itself; the
// width graph and the gradient it then holds read back as they were given.
#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "PathAcquisition.hpp"
#include "arb_bytes.hpp"
#include "composition_file.hpp"
#include "effect_settings.hpp"
#include "param_names.hpp"
#include "sim_effect.hpp"
#include "sim_handles.hpp"
#include "sim_suites.hpp"

namespace composition_fuzz {

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "composition_fuzz: %s\n", what);
    std::abort();
}

// A value the tool set lies in its parameter's valid range, compared as the slider keeps its
// bounds: a float slider's bounds are floats, so its value is taken at float precision.
inline bool within_range(const PF_ParamDef& def, const PF_ParamDef& value) {
    switch (def.param_type) {
        case PF_Param_SLIDER: return value.u.sd.value >= def.u.sd.valid_min && value.u.sd.value <= def.u.sd.valid_max;
        case PF_Param_FIX_SLIDER: return value.u.fd.value >= def.u.fd.valid_min && value.u.fd.value <= def.u.fd.valid_max;
        case PF_Param_FLOAT_SLIDER:
            return static_cast<float>(value.u.fs_d.value) >= def.u.fs_d.valid_min &&
                   static_cast<float>(value.u.fs_d.value) <= def.u.fs_d.valid_max;
        case PF_Param_POPUP: return value.u.pd.value >= 1 && value.u.pd.value <= def.u.pd.num_choices;
        case PF_Param_CHECKBOX: return value.u.bd.value == 0 || value.u.bd.value == 1;
        case PF_Param_ARBITRARY_DATA: return value.u.arb_d.value != nullptr;
        default: return true;
    }
}

inline bool same_graph(const std::vector<sim::GraphPoint>& a, const std::vector<sim::GraphPoint>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].in_x != b[i].in_x || a[i].in_y != b[i].in_y ||
            a[i].out_x != b[i].out_x || a[i].out_y != b[i].out_y || a[i].linear != b[i].linear)
            return false;
    }
    return true;
}

// Channels are stored as 32-bit floats.
inline bool same_gradient(const std::vector<sim::GradientStop>& given, const std::vector<sim::GradientStop>& stored) {
    if (given.size() != stored.size()) return false;
    auto f = [](double c) { return static_cast<double>(static_cast<float>(c)); };
    for (size_t i = 0; i < given.size(); ++i) {
        if (given[i].position != stored[i].position || f(given[i].alpha) != stored[i].alpha ||
            f(given[i].red) != stored[i].red || f(given[i].green) != stored[i].green || f(given[i].blue) != stored[i].blue)
            return false;
    }
    return true;
}

// A width graph or gradient the settings gave last, without keyframes, is what the instance
// then holds: the bytes the host reads back from the effect hold the same points or stops.
inline void check_stored_values(const sim::CompositionFile& file, const sim::EffectHost& host, const sim::Instance& fx) {
    const render_tool::ParamNames names(host.definitions());
    std::map<int, const sim::EffectParam*> last;
    for (const sim::EffectParam& p : file.params) {
        std::string problem;
        last[p.index != 0 ? p.index : names.find(p.name, problem)] = &p;
    }
    for (const auto& [index, param] : last) {
        const sim::EffectParam& p = *param;
        if (!p.keys.empty()) continue;
        const render_tool::ArbKind kind = render_tool::arb_kind(host.definitions()[index]);
        if (kind == render_tool::ArbKind::Graph &&
            !same_graph(p.value.graph, render_tool::graph_points(fx.arb_bytes(index))))
            fail("the width graph set is not the one stored");
        if (kind == render_tool::ArbKind::Gradient &&
            !same_gradient(p.value.gradient, render_tool::gradient_stops(fx.arb_bytes(index))))
            fail("the gradient set is not the one stored");
    }
}

// The render tool's settings on an instance of the effect. Global setup is not sent: it
// would start the GPU, which the settings do not need. Whatever the instance and the host
// took is given back, and every value set lies in its parameter's range.
inline void apply_tool_settings(const sim::CompositionFile& file, sim::Comp& comp) {
    // Kept loaded for the process, so that each input's host only takes a reference to it.
    static void* const module = ::dlopen(ZARNIC_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!module) fail("the plug-in module does not load");
    const size_t live_before = sim::Handles::instance().live();
    const size_t faults_before = sim::Handles::instance().faults().size();
    const int suites_before = sim::Suites::instance().outstanding();
    {
        sim::EffectHost host(ZARNIC_PLUGIN_PATH);
        if (!host.loaded() || host.register_effect() != PF_Err_NONE || host.params_setup() != PF_Err_NONE)
            fail("the plug-in does not set up");
        sim::Instance& fx = host.create_instance();
        sim::Effect& effect = comp.add_effect(comp.layer(file.effect_layer), fx.in_data().effect_ref);
        // As the render tool applies it: the layer fills the comp, and its defaults follow it.
        fx.in_data().width = comp.width;
        fx.in_data().height = comp.height;
        fx.apply_layer_defaults(comp.layer(file.effect_layer));
        std::string error;
        if (render_tool::apply_effect_settings(file, "fuzz.json", host, fx, effect, error)) {
            const std::vector<PF_ParamDef>& defs = host.definitions();
            for (size_t i = 1; i < defs.size(); ++i) {
                if (!within_range(defs[i], fx.value(static_cast<int>(i)))) fail("a value outside its range");
            }
            check_stored_values(file, host, fx);
        } else if (error.rfind("fuzz.json: $", 0) != 0) {
            fail("a settings error does not name the file and the place");
        }
        if (host.leftovers().checkouts_outstanding != 0) fail("a checkout was not checked in");
        if (host.destroy_instance(fx) != PF_Err_NONE || host.teardown() != PF_Err_NONE)
            fail("the plug-in does not take down");
    }
    if (sim::Handles::instance().live() != live_before) fail("a handle was leaked");
    if (sim::Handles::instance().faults().size() != faults_before) fail("handle misuse");
    if (sim::Suites::instance().outstanding() != suites_before) fail("a suite was not released");
}

}  // namespace composition_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sim::CompositionFile file;
    std::string error;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!sim::parse_composition(text, "fuzz.json", file, error)) {
        // Every error names the file and a place in the document.
        if (error.rfind("fuzz.json: $", 0) != 0) composition_fuzz::fail("a reader error does not name the file and the place");
        return 0;
    }
    sim::Comp& comp = *file.comp;
    if (file.effect_layer >= comp.num_layers()) composition_fuzz::fail("the effect's layer is not in the comp");
    sim::Effect& effect = comp.add_effect(comp.layer(file.effect_layer));
    PF_InData in_data{};
    in_data.effect_ref = effect.ref();
    in_data.time_step = 1;
    in_data.time_scale = 24;
    in_data.downsample_x = {1, 2};
    in_data.width = comp.width;
    in_data.height = comp.height;
    AEGP_SuiteHandler suites(sim::Suites::instance().basic());
    for (bool sphere : {false, true}) {
        std::vector<renderer::PF_Path> paths;
        std::vector<renderer::Path3> paths_3d;
        PathExtractionWarnings warnings;
        get_paths(&in_data, nullptr, suites, 0, A_Time{24, 24}, std::nullopt, sphere, sphere, "", paths, paths_3d,
                  &warnings);
    }
    for (size_t i = 0; i < comp.num_layers(); ++i) comp.layer_to_world(comp.layer(i), 1.0);
    comp.camera_to_world(1.0, nullptr);
    // Whatever the effect took, it gave back.
    if (comp.outstanding().total() != 0 || !comp.faults().empty()) composition_fuzz::fail("the effect left the comp unbalanced");
    composition_fuzz::apply_tool_settings(file, comp);
    return 0;
}
