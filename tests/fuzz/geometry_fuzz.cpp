// Feeds frames decoded from arbitrary bytes (paths of any float bit pattern, open and closed,
// every cap, join and limit, tolerances, trims, dashes, width graphs, the host's request and
// the frame's budget) to the pre-render and the frame's geometry of all three pens. A crash,
// a sanitizer report or a broken property (hostile_geometry.hpp) aborts the run; a slow
// frame is caught by -timeout.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "hostile_geometry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (const auto fault = hostile_geometry::run(data, size).fault) {
        std::fprintf(stderr, "geometry_fuzz: %s\n", fault->c_str());
        std::abort();
    }
    return 0;
}
