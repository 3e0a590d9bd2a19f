// Reads fields out of a plug-in property list, for tests that compare one field with what
// the effect declares elsewhere. Header only: the Windows test tree includes it as well.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace property_list {

inline uint32_t read_u32(std::span<const uint8_t> bytes, std::size_t at, std::endian order) {
    uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t shift = order == std::endian::little ? 8 * i : 8 * (3 - i);
        value |= uint32_t(bytes[at + i]) << shift;
    }
    return value;
}

inline uint32_t four_cc(const char (&code)[5]) {
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

// The data of the property with this key (its padding included), or nothing when the list
// has no such property or is cut short.
inline std::optional<std::vector<uint8_t>> find(std::span<const uint8_t> list, const char (&key)[5],
                                                std::endian order) {
    constexpr std::size_t kListHeader = 10, kPropertyHeader = 16;
    if (list.size() < kListHeader) return std::nullopt;
    const uint32_t count = read_u32(list, 6, order);
    std::size_t at = kListHeader;
    for (uint32_t i = 0; i < count && list.size() - at >= kPropertyHeader; ++i) {
        const uint32_t length = read_u32(list, at + 12, order);
        const std::size_t data = at + kPropertyHeader;
        if (list.size() - data < length) return std::nullopt;
        if (read_u32(list, at + 4, order) == four_cc(key))
            return std::vector<uint8_t>(list.begin() + data, list.begin() + data + length);
        at = data + length;
    }
    return std::nullopt;
}

// A length byte and that many characters; whatever pads it is not part of the text.
inline std::string pascal_text(const std::vector<uint8_t>& data) {
    if (data.empty() || data.size() - 1 < data[0]) return {};
    return std::string(data.begin() + 1, data.begin() + 1 + data[0]);
}

}  // namespace property_list
