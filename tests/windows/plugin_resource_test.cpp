// The plug-in resource as a host that reads resources finds it in a Windows module: its
// type, id and language, its bytes, and the identity that registration and global setup
// declare.
#include <windows.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "EffectIdentity.hpp"
#include "property_list_reader.hpp"

namespace {

constexpr WORD kUsEnglish = 1033;
constexpr WORD kResourceId = 16000;

// Worked out by hand: a 16-bit 1, a 32-bit 0, the count, then each property as vendor, key,
// id 0, padded length and data. Four-character codes are little-endian words, so their
// characters read backwards.
const std::vector<uint8_t> kExpected = {
    1, 0, 0, 0, 0, 0, 13, 0, 0, 0,
    // 'kind' 'eFKT'
    'M', 'I', 'B', '8', 'd', 'n', 'i', 'k', 0, 0, 0, 0, 4, 0, 0, 0,
    'T', 'K', 'F', 'e',
    // 'name' "Zarnic Pro": 1 + 10 bytes, one of padding
    'M', 'I', 'B', '8', 'e', 'm', 'a', 'n', 0, 0, 0, 0, 12, 0, 0, 0,
    10, 'Z', 'a', 'r', 'n', 'i', 'c', ' ', 'P', 'r', 'o', 0,
    // 'catg' "Velquor": 1 + 7 bytes, no padding
    'M', 'I', 'B', '8', 'g', 't', 'a', 'c', 0, 0, 0, 0, 8, 0, 0, 0,
    7, 'V', 'e', 'l', 'q', 'u', 'o', 'r',
    // 'wa64' "EffectMain" and its NUL, one byte of padding
    'M', 'I', 'B', '8', '4', '6', 'a', 'w', 0, 0, 0, 0, 12, 0, 0, 0,
    'E', 'f', 'f', 'e', 'c', 't', 'M', 'a', 'i', 'n', 0, 0,
    // '8664' the same
    'M', 'I', 'B', '8', '4', '6', '6', '8', 0, 0, 0, 0, 12, 0, 0, 0,
    'E', 'f', 'f', 'e', 'c', 't', 'M', 'a', 'i', 'n', 0, 0,
    // 'ePVR' 2, 0
    'M', 'I', 'B', '8', 'R', 'V', 'P', 'e', 0, 0, 0, 0, 4, 0, 0, 0,
    2, 0, 0, 0,
    // 'eSVR' 13, 29
    'M', 'I', 'B', '8', 'R', 'V', 'S', 'e', 0, 0, 0, 0, 4, 0, 0, 0,
    13, 0, 29, 0,
    // 'eVER' 0x00080000
    'M', 'I', 'B', '8', 'R', 'E', 'V', 'e', 0, 0, 0, 0, 4, 0, 0, 0,
    0x00, 0x00, 0x08, 0x00,
    // 'eINF' a 16-bit 0 and two bytes of padding
    'M', 'I', 'B', '8', 'F', 'N', 'I', 'e', 0, 0, 0, 0, 4, 0, 0, 0,
    0, 0, 0, 0,
    // 'eGLO' 0x04008102
    'M', 'I', 'B', '8', 'O', 'L', 'G', 'e', 0, 0, 0, 0, 4, 0, 0, 0,
    0x02, 0x81, 0x00, 0x04,
    // 'eGL2' 0x0828140B
    'M', 'I', 'B', '8', '2', 'L', 'G', 'e', 0, 0, 0, 0, 4, 0, 0, 0,
    0x0B, 0x14, 0x28, 0x08,
    // 'eMNA' "VOXAZARNICPRO": 1 + 13 bytes, two of padding
    'M', 'I', 'B', '8', 'A', 'N', 'M', 'e', 0, 0, 0, 0, 16, 0, 0, 0,
    13, 'V', 'O', 'X', 'A', 'Z', 'A', 'R', 'N', 'I', 'C', 'P', 'R', 'O', 0, 0,
    // 'aeFL' 8
    'M', 'I', 'B', '8', 'L', 'F', 'e', 'a', 0, 0, 0, 0, 4, 0, 0, 0,
    8, 0, 0, 0,
};

// What a host reads from the module: the resource of type "PIPL" with the effect's id in
// US English, as the loader hands it out.
std::vector<uint8_t> resource_bytes() {
    const HMODULE module = GetModuleHandleW(nullptr);
    const HRSRC found = FindResourceExW(module, L"PIPL", MAKEINTRESOURCEW(kResourceId), kUsEnglish);
    if (!found) return {};
    const HGLOBAL loaded = LoadResource(module, found);
    const auto* data = static_cast<const uint8_t*>(LockResource(loaded));
    if (!data) return {};
    return std::vector<uint8_t>(data, data + SizeofResource(module, found));
}

BOOL CALLBACK collect_id(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR ids) {
    reinterpret_cast<std::vector<std::wstring>*>(ids)->push_back(
        IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name)) : name);
    return TRUE;
}

BOOL CALLBACK collect_language(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR languages) {
    reinterpret_cast<std::vector<WORD>*>(languages)->push_back(language);
    return TRUE;
}

uint32_t word_of(const char (&key)[5]) {
    const auto data = property_list::find(resource_bytes(), key, std::endian::little);
    if (!data || data->size() != 4) return 0;
    return property_list::read_u32(*data, 0, std::endian::little);
}

std::string text_of(const char (&key)[5]) {
    const auto data = property_list::find(resource_bytes(), key, std::endian::little);
    return data ? property_list::pascal_text(*data) : "(missing)";
}

TEST(PluginResource, OneResourceOfItsTypeWithTheEffectsIdInUsEnglish) {
    const HMODULE module = GetModuleHandleW(nullptr);
    std::vector<std::wstring> ids;
    EnumResourceNamesW(module, L"PIPL", &collect_id, reinterpret_cast<LONG_PTR>(&ids));
    EXPECT_EQ(ids, std::vector<std::wstring>{L"#16000"});
    std::vector<WORD> languages;
    EnumResourceLanguagesW(module, L"PIPL", MAKEINTRESOURCEW(kResourceId), &collect_language,
                           reinterpret_cast<LONG_PTR>(&languages));
    EXPECT_EQ(languages, std::vector<WORD>{kUsEnglish});
}

TEST(PluginResource, BytesAreTheTableWorkedOutByHand) {
    const std::vector<uint8_t> bytes = resource_bytes();
    ASSERT_EQ(kExpected.size(), 310u);
    ASSERT_EQ(bytes.size(), kExpected.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) EXPECT_EQ(int(bytes[i]), int(kExpected[i])) << "byte " << i;
}

TEST(PluginResource, GlobalFlagsAreThoseGlobalSetupReports) {
    EXPECT_EQ(word_of("eGLO"), uint32_t(kGlobalOutFlags));
    EXPECT_EQ(word_of("eGL2"), uint32_t(kGlobalOutFlags2));
}

TEST(PluginResource, NamesAreThoseOfTheRegistration) {
    EXPECT_EQ(text_of("name"), kEffectName);
    EXPECT_EQ(text_of("catg"), kEffectCategory);
    EXPECT_EQ(text_of("eMNA"), kEffectMatchName);
}

}  // namespace
