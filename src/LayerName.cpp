/*
 * Reads the block as 16-bit units in the machine's byte order and appends each resulting code
 * point as UTF-8 through utf8::append.
 */
#include "LayerName.hpp"

#include <cstdint>
#include <cstring>
#include <iterator>

#include <utf8.h>

std::string utf16_name_to_utf8(const void* bytes, size_t size) {
    std::string out;
    if (!bytes) return out;
    // A size of 7 gives three units, and the odd byte is never read.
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
        if (u == 0) break;
        uint32_t cp = u;
        if (u >= 0xD800 && u <= 0xDBFF) {
            const uint32_t next = i + 1 < count ? unit(i + 1) : 0;
            if (next >= 0xDC00 && next <= 0xDFFF) {
                // Units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the extra
                // increment skips the low unit just consumed.
                cp = 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00);
                ++i;
            } else {
                cp = kReplacement;
            }
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            cp = kReplacement;
        }
        utf8::append(cp, std::back_inserter(out));
    }
    return out;
}
