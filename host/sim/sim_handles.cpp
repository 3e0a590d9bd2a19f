/*
 * Keeps the simulated host's movable memory in one process-wide store. Each handle is a heap cell
 * holding the block's pointer, and blocks_ maps that cell to the block's size, lock count and
 * disposed flag. The suite and the in data's utility callbacks use the same static functions, so a
 * block made through one can be locked or disposed of through the other. Every entry point takes
 * mutex_ and looks handles up through find_live, which records a fault for unknown or disposed
 * handles.
 */
#include "sim_handles.hpp"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "sim_suites.hpp"

namespace sim {

namespace {
// Fault text: the call's name, then the handle's address.
std::string describe(const char* what, PF_Handle h) {
    std::ostringstream out;
    out << what << " " << static_cast<const void*>(h);
    return out.str();
}
}  // namespace

// The function-local static is built once, so the suite is registered with the registry only on
// the first call.
Handles& Handles::instance() {
    static Handles handles;
    return handles;
}

Handles::Handles() {
    suite_.host_new_handle = &Handles::new_handle;
    suite_.host_lock_handle = &Handles::lock;
    suite_.host_unlock_handle = &Handles::unlock;
    suite_.host_dispose_handle = &Handles::dispose;
    suite_.host_get_handle_size = &Handles::get_size;
    Suites::instance().add(kPFHandleSuite, kPFHandleSuiteVersion, &suite_);
}

Handles::~Handles() { free_all(); }

void Handles::install(PF_UtilCallbacks& utils) const {
    // Unlike the suite, the utility callbacks also get resize.
    utils.host_new_handle = &Handles::new_handle;
    utils.host_lock_handle = &Handles::lock;
    utils.host_unlock_handle = &Handles::unlock;
    utils.host_dispose_handle = &Handles::dispose;
    utils.host_get_handle_size = &Handles::get_size;
    utils.host_resize_handle = &Handles::resize;
}

// Skips first, then fails. With skip 2 and count 1, calls one and two return false, call three
// returns true, and every later call returns false because count is 0.
bool Handles::Failures::take() {
    if (count <= 0) return false;
    if (skip > 0) {
        --skip;
        return false;
    }
    --count;
    return true;
}

void Handles::free_all() {
    // Disposed blocks were already freed by dispose, so only live ones are freed here; every
    // handle cell is deleted either way. Callers hold mutex_, except the destructor.
    for (auto& [h, block] : blocks_) {
        if (!block.disposed) std::free(*h);
        delete h;
    }
    blocks_.clear();
    disposed_.clear();
}

void Handles::reset() {
    std::lock_guard<std::mutex> guard(mutex_);
    free_all();
    faults_.clear();
    new_failures_ = {};
    lock_failures_ = {};
}

void Handles::fail_new(int count, int skip) {
    std::lock_guard<std::mutex> guard(mutex_);
    new_failures_ = {skip, count};
}

void Handles::fail_lock(int count, int skip) {
    std::lock_guard<std::mutex> guard(mutex_);
    lock_failures_ = {skip, count};
}

size_t Handles::live() const {
    std::lock_guard<std::mutex> guard(mutex_);
    size_t n = 0;
    for (const auto& [h, block] : blocks_) n += block.disposed ? 0 : 1;
    return n;
}

size_t Handles::locked() const {
    std::lock_guard<std::mutex> guard(mutex_);
    size_t n = 0;
    for (const auto& [h, block] : blocks_) n += (!block.disposed && block.locks != 0) ? 1 : 0;
    return n;
}

std::vector<std::string> Handles::faults() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return faults_;
}

bool Handles::is_live(PF_Handle h) const {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = blocks_.find(h);
    return it != blocks_.end() && !it->second.disposed;
}

int Handles::lock_count(PF_Handle h) const {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = blocks_.find(h);
    return it == blocks_.end() ? 0 : it->second.locks;
}

Handles::Block* Handles::find_live(PF_Handle h, const char* call) {
    auto it = blocks_.find(h);
    if (it == blocks_.end()) {
        faults_.push_back(describe(call, h) + ": not a handle of this host");
        return nullptr;
    }
    if (it->second.disposed) {
        faults_.push_back(describe(call, h) + ": handle already disposed of");
        return nullptr;
    }
    return &it->second;
}

PF_Handle Handles::new_handle(uint64_t size) {
    Handles& self = instance();
    std::lock_guard<std::mutex> guard(self.mutex_);
    // An injected failure returns null before anything is allocated, so no record is made.
    if (self.new_failures_.take()) return nullptr;
    // Blocks get a byte even when empty so that every live block has an address.
    void* block = std::malloc(size ? size : 1);
    if (!block) return nullptr;
    // Fresh blocks hold garbage, as a real host's do, so that reads of unwritten bytes
    // show up as wrong values rather than as lucky zeros.
    std::memset(block, 0xA5, size);
    // The handle is a new cell, so its address is what blocks_ is keyed by and what the effect
    // holds.
    auto h = new void*(block);
    self.blocks_[h] = Block{size, 0, false};
    return h;
}

void* Handles::lock(PF_Handle h) {
    Handles& self = instance();
    std::lock_guard<std::mutex> guard(self.mutex_);
    Block* block = self.find_live(h, "lock");
    // find_live runs first, so an invalid handle records a fault without using up an injected lock
    // failure. A failed lock leaves the count unchanged.
    if (!block || self.lock_failures_.take()) return nullptr;
    ++block->locks;
    return *h;
}

void Handles::unlock(PF_Handle h) {
    Handles& self = instance();
    std::lock_guard<std::mutex> guard(self.mutex_);
    Block* block = self.find_live(h, "unlock");
    // Unlocking a block that is not locked is allowed and does nothing, as hosts do.
    if (block && block->locks > 0) --block->locks;
}

void Handles::dispose(PF_Handle h) {
    Handles& self = instance();
    std::lock_guard<std::mutex> guard(self.mutex_);
    Block* block = self.find_live(h, "dispose");
    if (!block) return;
    std::free(*h);
    *h = nullptr;
    block->disposed = true;
    block->locks = 0;
    self.disposed_.push_back(h);
    // Once more than kKeptDisposedHandles records are kept, the oldest is dropped. For example,
    // the 1025th dispose forgets the first, whose cell address may then be handed out again.
    if (self.disposed_.size() > kKeptDisposedHandles) {
        const PF_Handle oldest = self.disposed_.front();
        self.disposed_.pop_front();
        self.blocks_.erase(oldest);
        delete oldest;
    }
}

uint64_t Handles::get_size(PF_Handle h) {
    Handles& self = instance();
    std::lock_guard<std::mutex> guard(self.mutex_);
    Block* block = self.find_live(h, "get size");
    return block ? block->size : 0;
}

PF_Err Handles::resize(uint64_t new_size, PF_Handle* hp) {
    Handles& self = instance();
    std::lock_guard<std::mutex> guard(self.mutex_);
    if (!hp) return PF_Err_BAD_CALLBACK_PARAM;
    Block* block = self.find_live(*hp, "resize");
    if (!block) return PF_Err_BAD_CALLBACK_PARAM;
    // A locked block cannot move, because the effect may still be using the pointer that lock
    // returned.
    if (block->locks != 0) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    // Resizes use the same injected-failure counter as new allocations.
    if (self.new_failures_.take()) return PF_Err_OUT_OF_MEMORY;
    void* grown = std::realloc(**hp, new_size ? new_size : 1);
    if (!grown) return PF_Err_OUT_OF_MEMORY;
    **hp = grown;
    block->size = new_size;
    return PF_Err_NONE;
}

}  // namespace sim
