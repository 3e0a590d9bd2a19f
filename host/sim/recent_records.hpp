// The latest entries of what the simulated host records for tests to read (the calls the
// effect made, the parameters it checked out). A session renders frames for hours: it keeps
// the last `Kept` entries, which hold every entry of the frames a test sends, and no more.
#pragma once

#include <cstddef>
#include <deque>
#include <utility>
#include <vector>

namespace sim {

template <typename Entry, std::size_t Kept>
class RecentRecords {
public:
    static_assert(Kept > 0);

    void push(Entry entry) {
        if (entries_.size() == Kept) entries_.pop_front();
        entries_.push_back(std::move(entry));
    }
    void clear() { entries_.clear(); }
    // The entries kept, oldest first.
    std::vector<Entry> list() const { return {entries_.begin(), entries_.end()}; }

private:
    std::deque<Entry> entries_;
};

}  // namespace sim
