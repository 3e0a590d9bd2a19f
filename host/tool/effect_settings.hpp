// The effect section of a composition file applied to an effect instance of the simulated
// host: parameter values and keyframes, by parameter name or index, over the defaults the
// instance holds (those its layer gives it: sim::Instance::apply_layer_defaults).
#pragma once

#include <string>

#include "composition_file.hpp"
#include "sim_comp.hpp"
#include "sim_effect.hpp"

namespace render_tool {

// false, with `error` naming the file, the place in it and the problem, when a parameter
// is unknown (the nearest names offered) or ambiguous, a value has the wrong form, lies
// outside the parameter's valid range as the parameter stores it or is a popup's separator
// line, a parameter that cannot vary over time has keyframes, or "Mask" names a mask the
// layer lacks while "Use All Masks" is off.
bool apply_effect_settings(const sim::CompositionFile& file, const std::string& file_name, sim::EffectHost& host,
                           sim::Instance& fx, sim::Effect& effect, std::string& error);

}  // namespace render_tool
