// Fuzz target for the composition reader: any bytes must give a composition or an error
// naming the place, never a crash, a hang or undefined behaviour. A composition that reads
// is then walked as the effect walks it (paths of its layer, light paths, transforms), so a
// hostile file cannot reach the effect through the simulated host either.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "PathAcquisition.hpp"
#include "composition_file.hpp"
#include "sim_suites.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sim::CompositionFile file;
    std::string error;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!sim::parse_composition(text, "fuzz.json", file, error)) {
        // Every error names the file and a place in the document.
        if (error.rfind("fuzz.json: $", 0) != 0) std::abort();
        return 0;
    }
    sim::Comp& comp = *file.comp;
    if (file.effect_layer >= comp.num_layers()) std::abort();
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
    if (comp.outstanding().total() != 0 || !comp.faults().empty()) std::abort();
    return 0;
}
