// The property list as the macOS bundle's resource holds it: big-endian, as Mac resources are,
// so four-character codes read forwards. Its fields are compared with what the module itself
// says when the host registers it and sends global setup. (The Windows form is checked in
// the module's compiled resource, under Wine.)
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "PluginPropertyList.hpp"
#include "property_list_reader.hpp"
#include "sim_effect_fixture.hpp"

namespace {

// Worked out by hand: a 16-bit 1, a 32-bit 0, the count, then each property as vendor, key,
// id 0, padded length and data.
const std::vector<uint8_t> kExpected = {
    0, 1, 0, 0, 0, 0, 0, 0, 0, 13,
    // 'kind' 'eFKT'
    '8', 'B', 'I', 'M', 'k', 'i', 'n', 'd', 0, 0, 0, 0, 0, 0, 0, 4,
    'e', 'F', 'K', 'T',
    // 'name' "Zarnic Pro": 1 + 10 bytes, one of padding
    '8', 'B', 'I', 'M', 'n', 'a', 'm', 'e', 0, 0, 0, 0, 0, 0, 0, 12,
    10, 'Z', 'a', 'r', 'n', 'i', 'c', ' ', 'P', 'r', 'o', 0,
    // 'catg' "Velquor": 1 + 7 bytes, no padding
    '8', 'B', 'I', 'M', 'c', 'a', 't', 'g', 0, 0, 0, 0, 0, 0, 0, 8,
    7, 'V', 'e', 'l', 'q', 'u', 'o', 'r',
    // 'wa64' "EffectMain" and its NUL, one byte of padding
    '8', 'B', 'I', 'M', 'w', 'a', '6', '4', 0, 0, 0, 0, 0, 0, 0, 12,
    'E', 'f', 'f', 'e', 'c', 't', 'M', 'a', 'i', 'n', 0, 0,
    // '8664' the same
    '8', 'B', 'I', 'M', '8', '6', '6', '4', 0, 0, 0, 0, 0, 0, 0, 12,
    'E', 'f', 'f', 'e', 'c', 't', 'M', 'a', 'i', 'n', 0, 0,
    // 'ePVR' 2, 0
    '8', 'B', 'I', 'M', 'e', 'P', 'V', 'R', 0, 0, 0, 0, 0, 0, 0, 4,
    0, 2, 0, 0,
    // 'eSVR' 13, 29
    '8', 'B', 'I', 'M', 'e', 'S', 'V', 'R', 0, 0, 0, 0, 0, 0, 0, 4,
    0, 13, 0, 29,
    // 'eVER' 0x00080000
    '8', 'B', 'I', 'M', 'e', 'V', 'E', 'R', 0, 0, 0, 0, 0, 0, 0, 4,
    0x00, 0x08, 0x00, 0x00,
    // 'eINF' a 16-bit 0 and two bytes of padding
    '8', 'B', 'I', 'M', 'e', 'I', 'N', 'F', 0, 0, 0, 0, 0, 0, 0, 4,
    0, 0, 0, 0,
    // 'eGLO' 0x04008102
    '8', 'B', 'I', 'M', 'e', 'G', 'L', 'O', 0, 0, 0, 0, 0, 0, 0, 4,
    0x04, 0x00, 0x81, 0x02,
    // 'eGL2' 0x0828140B
    '8', 'B', 'I', 'M', 'e', 'G', 'L', '2', 0, 0, 0, 0, 0, 0, 0, 4,
    0x08, 0x28, 0x14, 0x0B,
    // 'eMNA' "VOXAZARNICPRO": 1 + 13 bytes, two of padding
    '8', 'B', 'I', 'M', 'e', 'M', 'N', 'A', 0, 0, 0, 0, 0, 0, 0, 16,
    13, 'V', 'O', 'X', 'A', 'Z', 'A', 'R', 'N', 'I', 'C', 'P', 'R', 'O', 0, 0,
    // 'aeFL' 8
    '8', 'B', 'I', 'M', 'a', 'e', 'F', 'L', 0, 0, 0, 0, 0, 0, 0, 4,
    0, 0, 0, 8,
};

const std::vector<uint8_t>& mac_list() {
    static const std::vector<uint8_t> list = plugin_property_list(std::endian::big);
    return list;
}

uint32_t word_of(const char (&key)[5]) {
    const auto data = property_list::find(mac_list(), key, std::endian::big);
    if (!data || data->size() != 4) return 0;
    return property_list::read_u32(*data, 0, std::endian::big);
}

std::string text_of(const char (&key)[5]) {
    const auto data = property_list::find(mac_list(), key, std::endian::big);
    return data ? property_list::pascal_text(*data) : "(missing)";
}

TEST(PluginPropertyList, MacBytesAreTheTableWorkedOutByHand) {
    ASSERT_EQ(kExpected.size(), 310u);
    ASSERT_EQ(mac_list().size(), kExpected.size());
    for (std::size_t i = 0; i < kExpected.size(); ++i)
        EXPECT_EQ(int(mac_list()[i]), int(kExpected[i])) << "byte " << i;
}

using PluginPropertyListAndModule = SimEffectTest;

TEST_F(PluginPropertyListAndModule, NamesAreThoseTheModuleRegisters) {
    ASSERT_EQ(host().register_effect(), PF_Err_NONE);
    const sim::Registration& reg = host().registration();
    EXPECT_EQ(text_of("name"), reg.name);
    EXPECT_EQ(text_of("catg"), reg.category);
    EXPECT_EQ(text_of("eMNA"), reg.match_name);
}

TEST_F(PluginPropertyListAndModule, FlagsAreThoseTheModulesGlobalSetupReports) {
    ASSERT_EQ(host().global_setup(), PF_Err_NONE);
    EXPECT_EQ(word_of("eGLO"), uint32_t(host().global_out_data().out_flags));
    EXPECT_EQ(word_of("eGL2"), uint32_t(host().global_out_data().out_flags2));
    EXPECT_EQ(host().teardown(), PF_Err_NONE);
}

}  // namespace
