// Memory handles of texts the simulated host hands out (script results and errors),
// served by the "AEGP Memory Suite" alongside whatever memory handles other parts of the
// simulated host give out: a handle this store did not make is passed on to the memory
// suite that was registered before it.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host_utility.h"

namespace sim {

class MemBlocks {
public:
    static MemBlocks& instance();

    // A new handle holding the text and a terminating NUL.
    AEGP_MemHandle make_text(const std::string& text);
    // True for every handle this store made, also after it was freed.
    bool owns(AEGP_MemHandle h) const;

    // Handles not yet freed, and faults (freed while locked, unlocked when not locked,
    // use after free).
    size_t live() const;
    std::vector<std::string> faults() const;
    void reset();

    int32_t free_handle(AEGP_MemHandle h);
    int32_t lock(AEGP_MemHandle h, void** bytes);
    int32_t unlock(AEGP_MemHandle h);
    int32_t size(AEGP_MemHandle h, uint32_t* size);

private:
    MemBlocks() = default;
    struct Block {
        std::vector<char> bytes;
        int locks = 0;
    };
    mutable std::mutex mutex_;
    std::map<AEGP_MemHandle, Block> blocks_;
    std::set<AEGP_MemHandle> freed_;
    std::vector<std::string> faults_;
    uintptr_t next_ = 0x1000;
};

// Registers the memory suite over the one registered before, if any (idempotent).
void register_memory_suite();

}  // namespace sim
