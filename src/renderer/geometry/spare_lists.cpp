/*
 * Keeps emptied stroke lists under one mutex, newest at the back. give_back clears a set, drops it
 * if it holds no memory or more than the byte cap, then evicts from the front until it fits both
 * caps and appends it; take removes the newest set, or the one with most capacity.
 */
#include "spare_lists.hpp"

#include <algorithm>

namespace renderer {

StrokeGeometry SpareLists::take(bool largest) {
    std::lock_guard lock(mutex_);
    if (kept_.empty()) return {};
    // The back is the newest set, and erasing there moves nothing.
    auto pick = kept_.end() - 1;
    if (largest) {
        pick = std::max_element(kept_.begin(), kept_.end(), [](const StrokeGeometry& a, const StrokeGeometry& b) {
            return capacity_bytes(a) < capacity_bytes(b);
        });
    }
    StrokeGeometry g = std::move(*pick);
    kept_.erase(pick);
    bytes_ -= capacity_bytes(g);
    return g;
}

void SpareLists::give_back(StrokeGeometry&& given) {
    StrokeGeometry g = std::move(given);
    g.circle_vertices.clear();
    g.line_vertices.clear();
    g.patches.clear();
    g.sphere_vertices.clear();
    g.indices.clear();
    g.index_run_starts.clear();
    g.line_vertex_run_starts.clear();
    g.culled_ranges.clear();
    g.left_out_vertices = 0;
    g.unjoined = {};
    const uint64_t bytes = capacity_bytes(g);
    if (bytes == 0 || bytes > kSpareListBytes) return;
    std::vector<StrokeGeometry> freed;  // freed once the lock is let go
    std::lock_guard lock(mutex_);
    // The latest frames' lists are the likeliest to fit the next: the oldest make room.
    size_t oldest = 0;
    // With 64 sets kept and bytes to spare, one is dropped: 64−0 ≥ 64, then 64−1 < 64, so after
    // the push 64 remain.
    while ((bytes_ + bytes > kSpareListBytes || kept_.size() - oldest >= kSpareListSets) && oldest < kept_.size()) {
        bytes_ -= capacity_bytes(kept_[oldest]);
        freed.push_back(std::move(kept_[oldest++]));
    }
    // One erase closes the gap once rather than per evicted set.
    kept_.erase(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(oldest));
    bytes_ += bytes;
    kept_.push_back(std::move(g));
}

}  // namespace renderer
