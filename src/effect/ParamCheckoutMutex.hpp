// The one lock the render commands take: it makes the render threads' checkouts and reads
// of the two arbitrary-data parameters read while rendering (the width graph and the
// colour gradient) one at a time. No other lock of the effect is taken while it is held.
#pragma once

#include <mutex>

extern std::mutex param_checkout_mutex;
