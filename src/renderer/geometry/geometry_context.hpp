// The CPU side of the renderer that lives as long as the plug-in is loaded: the threads that
// share out a frame's pieces, and the memory finished frames lend the next. Frames from any
// number of host threads share them: however many render at once, the geometry runs on the
// pool's threads and the host threads themselves, not on a core's worth of threads for each
// host thread, and no frame starts a thread.
#pragma once

#include <cstddef>

#include "spare_lists.hpp"
#include "spare_plans.hpp"
#include "worker_pool.hpp"

namespace renderer {

// Stack of each thread that draws or joins pieces: the deepest they go is a curve's
// subdivision, a few kilobytes.
constexpr size_t kWorkerStackBytes = size_t{512} << 10;
// The name the system lists the threads under.
constexpr const char* kWorkerThreadName = "zarnic-geometry";

struct GeometryContext {
    // One thread fewer than the machine has cores: the thread that asks for a frame works too.
    GeometryContext();
    explicit GeometryContext(size_t threads);

    WorkerPool pool;
    SpareLists lists;
    SparePlans plans;
};

}  // namespace renderer
