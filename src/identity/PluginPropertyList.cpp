/*
 * Serializes the effect's identity into a plug-in property list. `properties` builds each keyed
 * entry's data with a fresh `Bytes` builder in the requested byte order. `plugin_property_list`
 * then writes a header of 1, 0 and the entry count. Each entry follows as the vendor code, its
 * key, id 0, its padded length, and its data padded with zeros to whole words. Numbers follow
 * `order`; text is copied byte for byte.
 */
#include "PluginPropertyList.hpp"

#include <string_view>

#include "EffectIdentity.hpp"

namespace {

// Every property is stamped with this vendor code and id 0.
constexpr A_long kVendor = four_cc('8', 'B', 'I', 'M');
// The list's own version and info flags, not the effect's.
constexpr uint16_t kListVersionMajor = 2;
constexpr uint16_t kListVersionMinor = 0;
constexpr uint16_t kInfoFlags = 0;

// A Pascal string's length is one byte.
static_assert(std::string_view(kEffectName).size() <= 255);
static_assert(std::string_view(kEffectCategory).size() <= 255);
static_assert(std::string_view(kEffectMatchName).size() <= 255);

// Appends bytes in call order, writing integers in the chosen byte order; each call returns the
// builder so that calls chain.
class Bytes {
public:
    explicit Bytes(std::endian order) : order_(order) {}

    Bytes& u16(uint16_t value) { return word(value, 2); }
    Bytes& u32(uint32_t value) { return word(value, 4); }
    Bytes& pascal(std::string_view text) {
        // The single length byte is why the static assertions cap the names at 255 bytes.
        bytes_.push_back(uint8_t(text.size()));
        return chars(text);
    }
    // The text is followed by one zero, so a 10-byte name takes 11 bytes.
    Bytes& c_string(std::string_view text) { return chars(text).zeros(1); }
    Bytes& append(const std::vector<uint8_t>& more) {
        bytes_.insert(bytes_.end(), more.begin(), more.end());
        return *this;
    }
    Bytes& zeros(std::size_t count) {
        bytes_.insert(bytes_.end(), count, 0);
        return *this;
    }
    std::vector<uint8_t> take() { return std::move(bytes_); }

private:
    Bytes& word(uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            // 0x0102 as two bytes gives 02 01 little-endian and 01 02 big-endian.
            const int shift = order_ == std::endian::little ? 8 * i : 8 * (size - 1 - i);
            bytes_.push_back(uint8_t(value >> shift));
        }
        return *this;
    }
    Bytes& chars(std::string_view text) {
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return *this;
    }

    std::endian order_;
    std::vector<uint8_t> bytes_;
};

struct Property {
    A_long key;
    std::vector<uint8_t> data;
};

std::vector<Property> properties(std::endian order) {
    const auto data = [order] { return Bytes(order); };
    return {
        {four_cc('k', 'i', 'n', 'd'), data().u32(kEffectKind).take()},
        {four_cc('n', 'a', 'm', 'e'), data().pascal(kEffectName).take()},
        {four_cc('c', 'a', 't', 'g'), data().pascal(kEffectCategory).take()},
        // The entry point once per platform that looks it up: Windows x64, then macOS x86-64.
        {four_cc('w', 'a', '6', '4'), data().c_string(kEffectEntryPoint).take()},
        {four_cc('8', '6', '6', '4'), data().c_string(kEffectEntryPoint).take()},
        {four_cc('e', 'P', 'V', 'R'), data().u16(kListVersionMajor).u16(kListVersionMinor).take()},
        {four_cc('e', 'S', 'V', 'R'), data().u16(kEffectApiVersionMajor).u16(kEffectApiVersionMinor).take()},
        {four_cc('e', 'V', 'E', 'R'), data().u32(kEffectVersion).take()},
        {four_cc('e', 'I', 'N', 'F'), data().u16(kInfoFlags).take()},
        {four_cc('e', 'G', 'L', 'O'), data().u32(kGlobalOutFlags).take()},
        {four_cc('e', 'G', 'L', '2'), data().u32(kGlobalOutFlags2).take()},
        {four_cc('e', 'M', 'N', 'A'), data().pascal(kEffectMatchName).take()},
        {four_cc('a', 'e', 'F', 'L'), data().u32(kEffectReservedInfo).take()},
    };
}

}  // namespace

std::vector<uint8_t> plugin_property_list(std::endian order) {
    const std::vector<Property> list = properties(order);
    Bytes out(order);
    // Header: the 16-bit value 1, a zero 32-bit word, then the number of properties.
    out.u16(1).u32(0).u32(uint32_t(list.size()));
    for (const Property& property : list) {
        // Each property's data is padded to whole 32-bit words; its length counts the padding.
        const std::size_t padded = (property.data.size() + 3) / 4 * 4;
        out.u32(kVendor).u32(property.key).u32(0).u32(uint32_t(padded));
        out.append(property.data).zeros(padded - property.data.size());
    }
    return out.take();
}
