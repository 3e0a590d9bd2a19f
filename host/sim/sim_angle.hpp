// The simulated host's "PF AngleParamSuite". Angles are kept as 16.16 fixed degrees in
// their definitions; the suite turns one into a double.
#pragma once

#include "host_effect.h"

namespace sim {

// Registers the suite with the suite registry; once is enough, later calls do nothing.
void register_angle_suite();

// Makes the next `count` reads fail with `err` (0 stops), for every thread.
void fail_angle_reads(PF_Err err, int count = 1);

}  // namespace sim
