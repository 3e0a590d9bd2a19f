#include "spare_lists.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

namespace renderer {

namespace {

struct SpareLists {
    std::mutex mutex;
    std::vector<StrokeGeometry> kept;
    uint64_t bytes = 0;
};

SpareLists& spare() {
    // Lives as long as the module: frames may still give lists back during static destruction.
    static SpareLists* lists = new SpareLists();
    return *lists;
}

}  // namespace

StrokeGeometry take_spare_lists(bool largest) {
    SpareLists& s = spare();
    std::lock_guard lock(s.mutex);
    if (s.kept.empty()) return {};
    auto pick = s.kept.end() - 1;
    if (largest) {
        pick = std::max_element(s.kept.begin(), s.kept.end(), [](const StrokeGeometry& a, const StrokeGeometry& b) {
            return capacity_bytes(a) < capacity_bytes(b);
        });
    }
    StrokeGeometry g = std::move(*pick);
    s.kept.erase(pick);
    s.bytes -= capacity_bytes(g);
    return g;
}

void give_back_lists(StrokeGeometry&& given) {
    StrokeGeometry g = std::move(given);
    g.circle_vertices.clear();
    g.line_vertices.clear();
    g.patches.clear();
    g.sphere_vertices.clear();
    g.indices.clear();
    g.index_run_starts.clear();
    g.line_vertex_run_starts.clear();
    g.culled_ranges.clear();
    const uint64_t bytes = capacity_bytes(g);
    if (bytes == 0 || bytes > kSpareListBytes) return;
    std::vector<StrokeGeometry> freed;  // freed once the lock is let go
    SpareLists& s = spare();
    std::lock_guard lock(s.mutex);
    // The latest frames' lists are the likeliest to fit the next: the oldest make room.
    size_t oldest = 0;
    while ((s.bytes + bytes > kSpareListBytes || s.kept.size() - oldest >= kSpareListSets) && oldest < s.kept.size()) {
        s.bytes -= capacity_bytes(s.kept[oldest]);
        freed.push_back(std::move(s.kept[oldest++]));
    }
    s.kept.erase(s.kept.begin(), s.kept.begin() + static_cast<std::ptrdiff_t>(oldest));
    s.bytes += bytes;
    s.kept.push_back(std::move(g));
}

}  // namespace renderer
