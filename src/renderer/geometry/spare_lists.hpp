// Geometry lists of finished frames, emptied but keeping their memory, lent to the next
// frame: a frame that writes hundreds of thousands of records into fresh memory spends as
// long taking the operating system's page faults as it does computing them.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "geometry_lists.hpp"

namespace renderer {

// Bytes of emptied lists kept between frames at most; lists beyond it are freed.
inline constexpr uint64_t kSpareListBytes = uint64_t{128} << 20;
// Sets of lists kept at most: a frame of thousands of pieces gives back a set per share of
// its pieces, and searching or closing up a longer row would cost more than faulting memory.
inline constexpr size_t kSpareListSets = 64;

// The lists kept, for frames from any thread.
class SpareLists {
public:
    // Empty lists, with the most memory of those kept when `largest`, else any kept ones;
    // new lists when none is kept.
    StrokeGeometry take(bool largest = false);

    // Empties `g` and keeps its memory for a later frame, freeing the longest-kept lists
    // where all would pass kSpareListBytes or kSpareListSets.
    void give_back(StrokeGeometry&& g);

private:
    std::mutex mutex_;
    std::vector<StrokeGeometry> kept_;
    uint64_t bytes_ = 0;
};

}  // namespace renderer
