// The simulated host's colour settings: each comp's working space has an approximate
// gamma (2.2 unless a test or a composition file sets another).
#pragma once

#include "host_aegp.h"
#include "sim_comp.hpp"

namespace sim {

void set_working_space_gamma(Comp& comp, float gamma);
float working_space_gamma(const Comp& comp);
// Profiles handed out and not yet disposed of.
int live_color_profiles();

// Registers "PF Color Settings Suite" 3 with the suite registry (the comp's suites do it with
// theirs). Its calls go through the comp's call record, so Comp::fail reaches them by their
// names.
void register_color_settings_suite();

}  // namespace sim
