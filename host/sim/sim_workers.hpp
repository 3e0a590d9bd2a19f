// The simulated host's worker threads: started when first needed and kept for the life of
// the process, as a host keeps its render threads, so that a call of the iterate suite does
// not pay for starting and ending threads.
#pragma once

#include <functional>

namespace sim {

// Runs `work(thread_index)` on the calling thread (index 0) and on up to `helpers` kept
// worker threads (indices 1 to `helpers`), and returns once every call of `work` has
// returned. `work` shares the items out itself: a worker still busy with another caller's
// work joins late or not at all, and then the callers that did start finish the items.
void run_on_workers(int helpers, const std::function<void(int)>& work);

}  // namespace sim
