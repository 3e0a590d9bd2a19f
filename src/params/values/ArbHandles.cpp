/*
 * Makes, fills and drops host handles for arbitrary-data values, locking each new block through
 * ArbLock to confirm its real size before handing it out. Arb_Replace puts a finished handle in
 * place first and only then disposes of the old one through Arb_Dispose.
 */
#include "ArbHandles.hpp"

#include <cstring>
#include <limits>

#include "ArbLock.hpp"

PF_Err Arb_MakeFromBytes(const PF_HandleSuite1* suite, const void* source, uint64_t n, PF_Handle* out) {
    if (!suite || !out) return PF_Err_BAD_CALLBACK_PARAM;
    PF_Handle fresh = suite->host_new_handle(n);
    if (!fresh) return PF_Err_OUT_OF_MEMORY;
    {
        // A block that cannot be locked, or that the host made smaller than asked, is
        // dropped rather than handed out half-made.
        ArbLock lock(suite, fresh);
        if (!lock.locked() || lock.size() != n) {
            suite->host_dispose_handle(fresh);
            return PF_Err_OUT_OF_MEMORY;
        }
        if (n != 0) std::memcpy(lock.data(), source, n);
    }
    *out = fresh;
    return PF_Err_NONE;
}

PF_Err Arb_Default(const PF_HandleSuite1* suite, PF_Handle* handle, const void* source, uint64_t n) {
    if (!handle || !suite) return PF_Err_BAD_CALLBACK_PARAM;
    // At the largest count, n + 1 would wrap to 0, so that count is refused.
    if (n == std::numeric_limits<uint64_t>::max()) return PF_Err_OUT_OF_MEMORY;
    PF_Handle fresh = suite->host_new_handle(n + 1);
    if (!fresh) return PF_Err_OUT_OF_MEMORY;
    {
        ArbLock lock(suite, fresh);
        if (!lock.locked() || lock.size() != n + 1) {
            suite->host_dispose_handle(fresh);
            return PF_Err_OUT_OF_MEMORY;
        }
        // The whole block is zeroed first, so a null source gives n zeros and the last byte is
        // always the closing zero.
        std::memset(lock.data(), 0, n + 1);
        if (source && n != 0) std::memcpy(lock.data(), source, n);
    }
    *handle = fresh;
    return PF_Err_NONE;
}

PF_Err Arb_Dispose(const PF_HandleSuite1* suite, PF_Handle* handle) {
    if (!handle) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    if (!suite) return PF_Err_BAD_CALLBACK_PARAM;
    if (*handle) {
        suite->host_unlock_handle(*handle);
        suite->host_dispose_handle(*handle);
        *handle = nullptr;
    }
    return PF_Err_NONE;
}

void Arb_Replace(const PF_HandleSuite1* suite, PF_Handle* value, PF_Handle fresh) {
    PF_Handle old = *value;
    *value = fresh;
    // When old equals fresh, nothing is disposed of, since that would free the value just stored.
    if (old && old != fresh) Arb_Dispose(suite, &old);
}
