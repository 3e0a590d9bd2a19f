// The host's movable memory blocks as the "PF Handle Suite" serves them.
#pragma once

#include <cstdint>

#include "host_effect.h"

extern "C" {

constexpr const char* kPFHandleSuite = "PF Handle Suite";
constexpr int32_t kPFHandleSuiteVersion = 2;

// A block is reached through its handle; its address is valid only between a lock and
// the matching unlock. Lock yields null when the block cannot be locked.
struct PF_HandleSuite1 {
    PF_Handle (*host_new_handle)(uint64_t size);
    void* (*host_lock_handle)(PF_Handle h);
    void (*host_unlock_handle)(PF_Handle h);
    void (*host_dispose_handle)(PF_Handle h);
    uint64_t (*host_get_handle_size)(PF_Handle h);
};

}  // extern "C"
