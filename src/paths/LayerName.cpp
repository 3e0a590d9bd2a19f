/*
 * Turns the UTF-16 bytes of a layer name into UTF-8 and reads that name from the host, holding the
 * memory handle locked only while its bytes are copied and unlocking and freeing it once it was
 * obtained.
 */
#include "LayerName.hpp"

#include <cstdint>
#include <cstring>
#include <iterator>

#include <utf8.h>

#include "HostCounts.hpp"
#include "host_suite_handler.h"

std::string utf16_name_to_utf8(const void* bytes, size_t size) {
    std::string out;
    if (!bytes) return out;
    // A trailing odd byte is dropped: 5 bytes give 2 units.
    const size_t count = size / 2;
    const auto* p = static_cast<const unsigned char*>(bytes);
    // Units are read bytewise: the block need not be aligned for char16_t.
    auto unit = [p](size_t i) {
        char16_t u;
        std::memcpy(&u, p + 2 * i, 2);
        return static_cast<uint32_t>(u);
    };
    constexpr uint32_t kReplacement = 0xFFFD;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t u = unit(i);
        // The first zero unit ends the name even when more bytes follow it.
        if (u == 0) break;
        uint32_t cp = u;
        // A high surrogate joins only a low one right after it: D83D DE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600, and the low unit is consumed.
        if (u >= 0xD800 && u <= 0xDBFF) {
            const uint32_t next = i + 1 < count ? unit(i + 1) : 0;
            if (next >= 0xDC00 && next <= 0xDFFF) {
                cp = 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00);
                ++i;
            } else {
                // A lone high surrogate becomes U+FFFD and the unit after it is read on its own.
                cp = kReplacement;
            }
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            cp = kReplacement;
        }
        utf8::append(cp, std::back_inserter(out));
    }
    return out;
}

A_Err read_layer_name(AEGP_SuiteHandler& suites, AEGP_PluginID plugin_id, AEGP_LayerH layer, std::string& name) {
    const AEGP_MemorySuite1* memory = suites.MemorySuite1();
    AEGP_MemHandle handle = nullptr;
    PF_Err err = suites.LayerSuite14()->AEGP_GetLayerName(plugin_id, layer, &handle);
    void* bytes = nullptr;
    bool locked = false;
    // No handle and no error leaves name untouched and returns 0.
    if (!err && handle) {
        err = memory->AEGP_LockMemHandle(handle, &bytes);
        locked = !err;
    }
    AEGP_MemSize size = 0;
    if (locked) err = memory->AEGP_GetMemHandleSize(handle, &size);
    // A size outside the host-count range leaves the name unread, but the handle is still unlocked
    // and freed.
    if (!err && locked) err = check_host_count(size);
    if (!err && locked) name = utf16_name_to_utf8(bytes, size);
    if (locked) {
        const PF_Err unlock_err = memory->AEGP_UnlockMemHandle(handle);
        if (!err) err = unlock_err;
    }
    // The handle is freed even when locking failed; the first error in the sequence is the one
    // returned.
    if (handle) {
        const PF_Err free_err = memory->AEGP_FreeMemHandle(handle);
        if (!err) err = free_err;
    }
    return err;
}
