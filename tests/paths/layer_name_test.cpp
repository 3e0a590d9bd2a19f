// Layer names from UTF-16 blocks of any content.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LayerName.hpp"

namespace {

// Lays out each UTF-16 unit as two bytes, low byte first, then appends `extra` bytes; every byte
// not overwritten keeps 0xAB. So u"Ab" with extra 1 gives five bytes, and the converter sees an
// odd trailing byte.
std::vector<unsigned char> bytes_of(const std::u16string& s, size_t extra = 0) {
    std::vector<unsigned char> b(s.size() * 2 + extra, 0xAB);
    for (size_t i = 0; i < s.size(); ++i) {
        b[2 * i] = static_cast<unsigned char>(s[i] & 0xFF);
        b[2 * i + 1] = static_cast<unsigned char>(s[i] >> 8);
    }
    return b;
}

// Each case passes the whole byte block and its full size. Reading stops at the first zero unit.
// An unpaired surrogate becomes the three-byte replacement character EF BF BD, and a surrogate
// pair is joined into one four-byte UTF-8 sequence.
TEST(LayerName, ConvertsUpToTheFirstZeroAndReplacesDamage) {
    struct Case {
        const char* name;
        std::u16string units;
        size_t extra;
        std::string expected;
    };
    const Case cases[] = {
        {"plain with terminator", std::u16string(u"KeyLight\0", 9), 0, "KeyLight"},
        {"stops at the first zero", std::u16string(u"Key\0Fill", 8), 0, "Key"},
        {"no terminator", u"Fill", 0, "Fill"},
        {"odd trailing byte ignored", u"Ab", 1, "Ab"},
        {"surrogate pair", u"\U0001F600", 0, "\xF0\x9F\x98\x80"},
        {"lone high surrogate", std::u16string(1, char16_t(0xD800)) + u"x", 0, "\xEF\xBF\xBDx"},
        {"high surrogate at the end", std::u16string(1, char16_t(0xDBFF)), 0, "\xEF\xBF\xBD"},
        {"lone low surrogate", std::u16string(1, char16_t(0xDC00)), 0, "\xEF\xBF\xBD"},
        {"accented", u"Lumi\u00e8re", 0, "Lumi\xC3\xA8re"},
        {"empty", u"", 0, ""},
    };
    for (const Case& c : cases) {
        const std::vector<unsigned char> b = bytes_of(c.units, c.extra);
        EXPECT_EQ(utf16_name_to_utf8(b.data(), b.size()), c.expected) << c.name;
    }
    // A null buffer yields an empty string even when a nonzero size is passed.
    EXPECT_EQ(utf16_name_to_utf8(nullptr, 10), "");
}

}  // namespace
