/*
 * Builds the context's worker pool, by default one thread fewer than the machine reports.
 */
#include "geometry_context.hpp"

#include <algorithm>
#include <thread>

namespace renderer {

// A hardware_concurrency of 0 becomes 1, which yields zero pool threads.
GeometryContext::GeometryContext() : GeometryContext(std::max(1u, std::thread::hardware_concurrency()) - 1) {}

GeometryContext::GeometryContext(size_t threads) : pool(threads, kWorkerStackBytes, kWorkerThreadName) {}

}  // namespace renderer
