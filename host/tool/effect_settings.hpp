// The effect section of a composition file applied to an effect instance of the simulated
// host: parameter values and keyframes, by parameter name or index, over the defaults the
// instance holds (those its layer gives it: sim::Instance::apply_layer_defaults).
#pragma once

#include <string>

#include "composition_file.hpp"
#include "sim_comp.hpp"
#include "sim_effect.hpp"

namespace render_tool {

// Popups take a choice's number or its name, checkboxes true or false (also as strings, or
// 1 or 0). false, with `error` naming the file, the place in it and the problem, when a
// parameter is unknown (the nearest names offered) or ambiguous, is set twice (by its name
// and its index, or by both names of a labelled checkbox; both places named), a value has
// the wrong form (saying what the parameter takes), lies outside the parameter's valid
// range (a whole number's before it is rounded, others as the parameter stores them) or is
// a popup's separator line, a parameter that cannot vary over time has keyframes, or "Mask"
// names a mask the layer lacks while "Use All Masks" is off.
bool apply_effect_settings(const sim::CompositionFile& file, const std::string& file_name, sim::EffectHost& host,
                           sim::Instance& fx, sim::Effect& effect, std::string& error);

}  // namespace render_tool
