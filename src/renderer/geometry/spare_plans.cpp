#include "spare_plans.hpp"

#include <utility>

namespace renderer {

std::vector<SpherePlan> SparePlans::take(size_t count) {
    std::vector<SpherePlan> plans;
    {
        std::lock_guard lock(mutex_);
        plans.swap(plans_);
    }
    if (plans.size() < count) plans.resize(count);
    return plans;
}

void SparePlans::give_back(std::vector<SpherePlan>&& given) {
    std::vector<SpherePlan> plans = std::move(given);
    uint64_t bytes = 0;
    for (const SpherePlan& plan : plans) bytes += plan.shapes.capacity() * sizeof(SphereShape);
    if (bytes > kSparePlanBytes) return;
    std::lock_guard lock(mutex_);
    // Swapped so that the plans let go of are freed once the lock is let go.
    plans_.swap(plans);
}

}  // namespace renderer
