// The sphere pen's plans of the latest frame, emptied but keeping their memory: a frame plans
// hundreds of kilobytes of shapes, and fresh memory for them is faulted in page by page.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "sphere_pen.hpp"

namespace renderer {

// Bytes of shapes the plans of the latest sphere frame keep for the next one at most.
inline constexpr uint64_t kSparePlanBytes = uint64_t{16} << 20;

// The plans kept, for frames from any thread.
class SparePlans {
public:
    // At least `count` plans, those kept from the latest frame first.
    std::vector<SpherePlan> take(size_t count);
    // Keeps `plans` for the next frame in place of those kept, unless they hold more than
    // kSparePlanBytes.
    void give_back(std::vector<SpherePlan>&& plans);

private:
    std::mutex mutex_;
    std::vector<SpherePlan> plans_;
};

}  // namespace renderer
