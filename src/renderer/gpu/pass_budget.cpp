#include "pass_budget.hpp"

#include <algorithm>

namespace renderer {

uint64_t pass_triangle_budget(uint64_t most, const std::function<bool(uint64_t bytes)>& can_map, uint64_t budget) {
    uint64_t bytes = budget;
    // Twice the pass's own bytes, so that what the driver and the frame allocate beside them
    // still finds room.
    while (bytes > kLeastPassBytes && can_map && !can_map(2 * bytes)) bytes /= 2;
    return std::max<uint64_t>(std::min(most, std::max(bytes, kLeastPassBytes) / kRasterBytesPerTriangle), 1);
}

}  // namespace renderer
