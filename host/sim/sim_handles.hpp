// The simulated host's movable memory blocks. Every handle records its size and lock
// count; disposed handles stay on record (their blocks freed) so that a later lock,
// unlock, size query or second dispose is caught as a fault instead of reaching freed
// memory: the latest kKeptDisposedHandles of them, as a session that renders for hours
// disposes of handles every frame. Tests can make the next allocations or locks fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host_effect.h"
#include "host_handles.h"

namespace sim {

// Older disposed handles are forgotten, and their addresses may be handed out again.
inline constexpr size_t kKeptDisposedHandles = 1024;

class Handles {
public:
    // Registers the handle suite with the suite registry on first use.
    static Handles& instance();

    const PF_HandleSuite1* suite() const { return &suite_; }
    // Points the in data's handle callbacks at the same blocks.
    void install(PF_UtilCallbacks& utils) const;

    // Frees every block and forgets every record, fault and pending failure.
    void reset();

    // The next `count` allocations (or locks) fail, after `skip` that succeed.
    void fail_new(int count = 1, int skip = 0);
    void fail_lock(int count = 1, int skip = 0);

    size_t live() const;    // handles made and not yet disposed
    size_t locked() const;  // live handles whose lock count is not zero
    std::vector<std::string> faults() const;
    bool is_live(PF_Handle h) const;
    int lock_count(PF_Handle h) const;

private:
    Handles();
    ~Handles();

    struct Block {
        uint64_t size = 0;
        int locks = 0;
        bool disposed = false;
    };
    struct Failures {
        int skip = 0;
        int count = 0;
        bool take();
    };

    static PF_Handle new_handle(uint64_t size);
    static void* lock(PF_Handle h);
    static void unlock(PF_Handle h);
    static void dispose(PF_Handle h);
    static uint64_t get_size(PF_Handle h);
    static PF_Err resize(uint64_t new_size, PF_Handle* h);

    // Looks up a live block; records a fault naming `call` otherwise.
    Block* find_live(PF_Handle h, const char* call);
    void free_all();

    mutable std::mutex mutex_;
    std::map<PF_Handle, Block> blocks_;
    std::deque<PF_Handle> disposed_;  // oldest first
    std::vector<std::string> faults_;
    Failures new_failures_, lock_failures_;
    PF_HandleSuite1 suite_{};
};

}  // namespace sim
