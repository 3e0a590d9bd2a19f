// The simulated host's angle and colour parameter suites.
#pragma once

namespace sim {

// Registers "PF AngleParamSuite" 1 and "PF ColorParamSuite" 1 with the suite registry;
// once is enough.
void register_param_suites();

}  // namespace sim
