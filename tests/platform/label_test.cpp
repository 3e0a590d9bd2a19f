// Host label conversion; built into the normal tests and into the Windows tests under Wine.
#include "platform.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Nonzero, so it is never taken for a terminator; any unit still holding it after a conversion was
// not written.
constexpr LabelUnit SENTINEL = 0xBEEF;

// Converts into a buffer one unit longer than the host's and returns the units before the
// terminator; fails the test when the terminator is missing or the spare unit was written.
template <typename Text, typename Convert>
std::vector<LabelUnit> label_of(const Text& text, Convert convert) {
    std::vector<LabelUnit> buffer(LABEL_BUFFER_UNITS + 1, SENTINEL);
    convert(text, buffer.data());
    // Checked before the scan, so an overrun is reported even when a terminator is found earlier.
    EXPECT_EQ(buffer[LABEL_BUFFER_UNITS], SENTINEL) << "wrote past the host's buffer";
    std::vector<LabelUnit> units;
    for (std::size_t i = 0; i < LABEL_BUFFER_UNITS; ++i) {
        // Units after the first zero are ignored, which is how an embedded zero ends the label.
        if (buffer[i] == 0) return units;
        units.push_back(buffer[i]);
    }
    ADD_FAILURE() << "no terminator within the host's buffer";
    return units;
}

std::vector<LabelUnit> from_utf8(const std::string& text) {
    return label_of(text, [](const std::string& t, LabelUnit* b) { StringToWideCharArr(t, b); });
}

std::vector<LabelUnit> from_wide(const std::wstring& text) {
    return label_of(text, [](const std::wstring& t, LabelUnit* b) { WideStringToWideCharArr(t, b); });
}

// Builds count copies of unit followed by tail; repeated(253, 'x', {0xD83D, 0xDE00}) is 255 units,
// the most a label holds in these cases.
std::vector<LabelUnit> repeated(std::size_t count, LabelUnit unit, std::vector<LabelUnit> tail = {}) {
    std::vector<LabelUnit> units(count, unit);
    units.insert(units.end(), tail.begin(), tail.end());
    return units;
}

struct Utf8Case {
    const char* name;
    std::string text;
    std::vector<LabelUnit> expected;
};

TEST(Labels, Utf8TextIntoHostUnits) {
    const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600
    // The over-long cases show that a label keeps at most 255 units. A pair that needs units 254
    // and 255 fits; one starting at unit 255 would need a 256th, so it is dropped whole rather
    // than halved. Each malformed byte or cut sequence becomes one U+FFFD.
    const Utf8Case cases[] = {
        {"empty", "", {}},
        {"ascii", "Reset", {'R', 'e', 's', 'e', 't'}},
        {"two-byte", "Zo\xC3\xAB", {'Z', 'o', 0xEB}},
        {"three-byte", "\xE6\x97\xA5\xE6\x9C\xAC", {0x65E5, 0x672C}},
        {"four-byte", emoji, {0xD83D, 0xDE00}},
        {"invalid lead byte", "a\xFF" "b", {'a', 0xFFFD, 'b'}},
        {"stray continuation", "a\x80" "b", {'a', 0xFFFD, 'b'}},
        {"sequence cut at the end", "a\xC3", {'a', 0xFFFD}},
        {"sequence cut by ascii", "\xE6\x97" "x", {0xFFFD, 'x'}},
        {"embedded zero ends the label", std::string("ab\0cd", 5), {'a', 'b'}},
        {"over-long ascii", std::string(300, 'x'), repeated(255, 'x')},
        {"over-long two-byte", [] { std::string s; for (int i = 0; i < 300; ++i) s += "\xC3\xA9"; return s; }(),
         repeated(255, 0xE9)},
        {"pair that just fits", std::string(253, 'x') + emoji, repeated(253, 'x', {0xD83D, 0xDE00})},
        {"pair not split at the cut", std::string(254, 'x') + emoji, repeated(254, 'x')},
    };
    // The case name is streamed into the failure message to tell which row failed.
    for (const auto& c : cases) EXPECT_EQ(from_utf8(c.text), c.expected) << c.name;
}

struct WideCase {
    const char* name;
    std::wstring text;
    std::vector<LabelUnit> expected;
};

TEST(Labels, WideTextIntoHostUnits) {
    // Whether the host's wchar_t holds U+1F600 as one unit or already as a pair, the expected
    // output is the same surrogate pair.
    const WideCase cases[] = {
        {"empty", L"", {}},
        {"left arrow", L"\u2190 Shift", {0x2190, ' ', 'S', 'h', 'i', 'f', 't'}},
        {"right arrow", L"Shift \u2192", {'S', 'h', 'i', 'f', 't', ' ', 0x2192}},
        {"beyond the basic plane", L"\U0001F600", {0xD83D, 0xDE00}},
        {"over-long", std::wstring(300, L'x'), repeated(255, 'x')},
        {"pair not split at the cut", std::wstring(254, L'x') + L"\U0001F600", repeated(254, 'x')},
    };
    for (const auto& c : cases) EXPECT_EQ(from_wide(c.text), c.expected) << c.name;
}

}  // namespace
