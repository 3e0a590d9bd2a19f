/*
 * Keeps text blocks behind made-up memory handles and serves them through a memory suite whose
 * four entry points first ask MemBlocks whether it made the handle. Handles made here, including
 * freed ones, are served and checked here. Any other handle goes to the suite that was registered
 * before, or is refused here as a fault when there was none. Each store call holds the mutex for
 * its whole body. register_memory_suite must run before the suite can be reached, and calling it
 * again changes nothing.
 */
#include "sim_memory.hpp"

#include "sim_suites.hpp"

namespace sim {

namespace {

constexpr const char* kMemorySuite = "AEGP Memory Suite";
constexpr int32_t kMemorySuiteVersion = 1;
// Returned for every call this store refuses.
constexpr int32_t kBadParam = 516;

// The memory suite's layout, as the effect calls it.
struct MemorySuite {
    int32_t (*FreeMemHandle)(AEGP_MemHandle mem);
    int32_t (*LockMemHandle)(AEGP_MemHandle mem, void** bytes);
    int32_t (*UnlockMemHandle)(AEGP_MemHandle mem);
    int32_t (*GetMemHandleSize)(AEGP_MemHandle mem, uint32_t* size);
};

// The suite registered under the same name and version before this one, or null when there was
// none; handles this store did not make are passed to it.
const MemorySuite* g_previous = nullptr;

int32_t free_mem(AEGP_MemHandle h) {
    // Handles made here start at 0x1000, so a null handle is never owned and goes to the previous
    // suite when one exists.
    if (!MemBlocks::instance().owns(h) && g_previous) return g_previous->FreeMemHandle(h);
    return MemBlocks::instance().free_handle(h);
}
int32_t lock_mem(AEGP_MemHandle h, void** bytes) {
    if (!MemBlocks::instance().owns(h) && g_previous) return g_previous->LockMemHandle(h, bytes);
    return MemBlocks::instance().lock(h, bytes);
}
int32_t unlock_mem(AEGP_MemHandle h) {
    if (!MemBlocks::instance().owns(h) && g_previous) return g_previous->UnlockMemHandle(h);
    return MemBlocks::instance().unlock(h);
}
int32_t size_mem(AEGP_MemHandle h, uint32_t* size) {
    if (!MemBlocks::instance().owns(h) && g_previous) return g_previous->GetMemHandleSize(h, size);
    return MemBlocks::instance().size(h, size);
}

const MemorySuite kSuite{&free_mem, &lock_mem, &unlock_mem, &size_mem};

}  // namespace

MemBlocks& MemBlocks::instance() {
    static MemBlocks blocks;
    return blocks;
}

AEGP_MemHandle MemBlocks::make_text(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Handles are counters, not addresses: 0x1000, 0x1010, 0x1020 and so on. They are only map
    // keys and are never dereferenced.
    auto h = reinterpret_cast<AEGP_MemHandle>(next_);
    next_ += 0x10;
    Block& b = blocks_[h];
    b.bytes.assign(text.begin(), text.end());
    // The NUL counts in size(), so "abc" reports 4 bytes.
    b.bytes.push_back('\0');
    return h;
}

bool MemBlocks::owns(AEGP_MemHandle h) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Freed handles stay ours, so that their misuse is recorded here rather than passed on.
    return blocks_.count(h) != 0 || freed_.count(h) != 0;
}

size_t MemBlocks::live() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return blocks_.size();
}

std::vector<std::string> MemBlocks::faults() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return faults_;
}

void MemBlocks::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    blocks_.clear();
    faults_.clear();
}

int32_t MemBlocks::free_handle(AEGP_MemHandle h) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = blocks_.find(h);
    if (it == blocks_.end()) {
        // A null handle is refused without recording a fault.
        if (h) faults_.push_back("AEGP_FreeMemHandle: not a live handle");
        return kBadParam;
    }
    if (it->second.locks != 0) faults_.push_back("AEGP_FreeMemHandle: freed while locked");
    blocks_.erase(it);
    // Remembering the handle keeps owns() true, so a later lock, unlock or size of it fails here
    // with a fault instead of reaching the previous suite.
    freed_.insert(h);
    return 0;
}

int32_t MemBlocks::lock(AEGP_MemHandle h, void** bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = blocks_.find(h);
    if (it == blocks_.end() || !bytes) {
        faults_.push_back("AEGP_LockMemHandle: not a live handle");
        return kBadParam;
    }
    // Locks nest, so two locks need two unlocks. The pointer stays valid until the handle is
    // freed, because the bytes are never resized after make_text.
    ++it->second.locks;
    *bytes = it->second.bytes.data();
    return 0;
}

int32_t MemBlocks::unlock(AEGP_MemHandle h) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = blocks_.find(h);
    if (it == blocks_.end() || it->second.locks == 0) {
        faults_.push_back("AEGP_UnlockMemHandle: not locked");
        return kBadParam;
    }
    --it->second.locks;
    return 0;
}

int32_t MemBlocks::size(AEGP_MemHandle h, uint32_t* size) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = blocks_.find(h);
    if (it == blocks_.end() || !size) {
        faults_.push_back("AEGP_GetMemHandleSize: not a live handle");
        return kBadParam;
    }
    *size = static_cast<uint32_t>(it->second.bytes.size());
    return 0;
}

void register_memory_suite() {
    Suites& suites = Suites::instance();
    const void* current = suites.registered(kMemorySuite, kMemorySuiteVersion);
    // Registering over itself would make g_previous this very suite, and an unowned handle would
    // then be forwarded to itself without end.
    if (current == &kSuite) return;
    // Null when nothing was registered before, in which case unowned handles are refused here.
    g_previous = static_cast<const MemorySuite*>(current);
    suites.add(kMemorySuite, kMemorySuiteVersion, &kSuite);
}

}  // namespace sim
