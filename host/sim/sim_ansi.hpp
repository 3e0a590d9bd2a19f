// The simulated host's "PF ANSI Suite". It records every format it is handed, so that a
// test can tell a text passed as an argument from a text used as the format.
#pragma once

#include <string>
#include <vector>

namespace sim {

// Registers the suite with the suite registry (once is enough).
void register_ansi_suite();
std::vector<std::string> ansi_formats();
void clear_ansi_formats();

}  // namespace sim
