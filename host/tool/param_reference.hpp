// The reference of the effect's parameters as a composition file sets them, in Markdown:
// index, name, type, range, default and popup choices, made from the definitions the
// effect declares so that it cannot drift from them. docs/parameters.md is its output.
#pragma once

#include <string>

#include "sim_effect.hpp"

namespace render_tool {

// `fx`: a fresh instance, whose values are the defaults (the arbitrary-data ones are read
// from it).
std::string parameter_reference(const sim::EffectHost& host, const sim::Instance& fx);

// A number as the reference and the tool's messages write it: at most six significant
// digits ("0.1", "-0.04", "3000").
std::string number_text(double value);

}  // namespace render_tool
