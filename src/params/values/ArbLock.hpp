// A locked view of an arbitrary-data handle: the block's address and its real size as
// the host reports it. Stored values come from project files, so every reader bounds
// itself by this size, never by a count the bytes claim.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "host_handles.h"

static_assert(std::endian::native == std::endian::little, "stored forms are little-endian");

class ArbLock {
public:
    ArbLock(const PF_HandleSuite1* suite, PF_Handle handle) : suite_(suite), handle_(handle) {
        if (!suite_ || !handle_) return;
        data_ = static_cast<uint8_t*>(suite_->host_lock_handle(handle_));
        if (data_) size_ = suite_->host_get_handle_size(handle_);
    }
    // Only a lock that succeeded is undone: unlocking after a failed lock could release
    // a lock someone else holds.
    ~ArbLock() {
        if (data_) suite_->host_unlock_handle(handle_);
    }
    ArbLock(const ArbLock&) = delete;
    ArbLock& operator=(const ArbLock&) = delete;

    bool locked() const { return data_ != nullptr; }
    uint8_t* data() const { return data_; }
    uint64_t size() const { return size_; }

    // The little-endian word at `offset`, or `fallback` when the block is too short.
    uint32_t u32_at(uint64_t offset, uint32_t fallback = 0) const {
        if (!data_ || size_ < offset + 4) return fallback;
        uint32_t value;
        std::memcpy(&value, data_ + offset, sizeof value);
        return value;
    }

private:
    const PF_HandleSuite1* suite_;
    PF_Handle handle_;
    uint8_t* data_ = nullptr;
    uint64_t size_ = 0;
};

// How many whole records of `record_size` bytes a value holds: the count it claims,
// limited to what lies between the header and the end of the block.
inline uint64_t whole_records(uint64_t claimed_bytes, uint64_t block_size, uint64_t header_size,
                              uint64_t record_size) {
    if (block_size < header_size) return 0;
    const uint64_t available = block_size - header_size;
    return (claimed_bytes < available ? claimed_bytes : available) / record_size;
}
