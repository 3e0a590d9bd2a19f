// Palette parsing, attribute reading, the paste warning and the button grid.
#include <gtest/gtest.h>

#include <string>

#include "GradientButtons.hpp"

namespace {

std::vector<double> positions(const std::vector<ArbGradientPt>& s) {
    std::vector<double> p;
    for (const auto& x : s) p.push_back(x.position);
    return p;
}

TEST(Palette, FiveElementsSpreadOverTheGradient) {
    std::string text;
    for (int i = 0; i < 5; ++i) text += "<color r='" + std::to_string(i * 50) + "' g='0' b='0'/>";
    std::vector<ArbGradientPt> s;
    ASSERT_TRUE(ParseAdobeColorXML(text, s));
    EXPECT_EQ(positions(s), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
    EXPECT_EQ(s[4].red, 200 / 255.0f);
    EXPECT_EQ(s[4].alpha, 1.0f);
}

TEST(Palette, AnElementWithoutAColourKeepsItsPlace) {
    const std::string text =
        "<color r='1' g='2' b='3'/><color name='x'/><color rgb='000000'/><color rgb='ffffff'/><color rgb='FFFFFF'/>";
    std::vector<ArbGradientPt> s;
    ASSERT_TRUE(ParseAdobeColorXML(text, s));
    EXPECT_EQ(positions(s), (std::vector<double>{0, 0.5, 0.75, 1}));
}

TEST(Palette, TableOfElements) {
    struct Case {
        const char* text;
        bool ok;
        size_t count;
        float red, green, blue;  // of the first stop
    } cases[] = {
        {"<color r='255' g='128' b='0'/>", true, 1, 1, 128 / 255.0f, 0},
        {"<color rgb='ff8000'/>", true, 1, 1, 128 / 255.0f, 0},
        {"<color rgb=\"FF8000\"/>", true, 1, 1, 128 / 255.0f, 0},
        {"<color rgb='#ff8000'/>", false, 0, 0, 0, 0},
        {"<color r=' +12.7' g='0' b='0'/>", true, 1, 12 / 255.0f, 0, 0},
        // Out of range and signed values are clamped to a channel.
        {"<color r='300' g='-5' b='99999999999999999999'/>", true, 1, 1, 0, 1},
        // A value without a number, or hexadecimal that is not, gives no colour.
        {"<color r='x' g='1' b='1'/>", false, 0, 0, 0, 0},
        {"<color r='-' g='1' b='1'/>", false, 0, 0, 0, 0},
        {"<color r='' g='1' b='1'/>", false, 0, 0, 0, 0},
        {"<color rgb='gg0000'/>", false, 0, 0, 0, 0},
        {"<color\tr='1' g='1' b='1'/>", false, 0, 0, 0, 0},
        {"<color r = '1' g='1' b='1'/>", false, 0, 0, 0, 0},
        {"<color r='1' g='1' b='1", false, 0, 0, 0, 0},
        {"no palette here", false, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0},
        // The single-quoted form wins when both are there.
        {"<color r=\"9\" r='255' g='0' b='0'/>", true, 1, 1, 0, 0},
        // An element ending in ">" swallows everything up to a later "/>".
        {"<colorgroup><color r='255' g='0' b='0'/>", true, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<ArbGradientPt> s;
        EXPECT_EQ(ParseAdobeColorXML(c.text, s), c.ok) << c.text;
        ASSERT_EQ(s.size(), c.count) << c.text;
        if (c.count) {
            EXPECT_EQ(s[0].red, c.red) << c.text;
            EXPECT_EQ(s[0].green, c.green) << c.text;
            EXPECT_EQ(s[0].blue, c.blue) << c.text;
        }
    }
}

TEST(Palette, AMalformedElementIsSkippedAndTheRestStillRead) {
    // The malformed element keeps its place (N = 3), and the parse goes on past it.
    const std::string text = "<color r='x' g='1' b='1'/><color r='2147483648' g='0' b='0'/><color rgb='0000ff'/>";
    std::vector<ArbGradientPt> s;
    ASSERT_TRUE(ParseAdobeColorXML(text, s));
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].position, 0.5);
    EXPECT_EQ(s[0].red, 1.0f);
    EXPECT_EQ(s[1].position, 1.0);
    EXPECT_EQ(s[1].blue, 1.0f);
}

TEST(Palette, ManyUnclosedElementsAreReadInOnePass) {
    // Without any "/>" every element ends at its ">"; the text is still scanned once.
    std::string text;
    for (int i = 0; i < 200000; ++i) text += "<color rgb='0a0b0c'>";
    std::vector<ArbGradientPt> s;
    ASSERT_TRUE(ParseAdobeColorXML(text, s));
    EXPECT_EQ(s.size(), 200000u);
}

TEST(Palette, ExtractAttributeNeedsOneSpaceAndAClosingQuote) {
    EXPECT_EQ(ExtractAttribute("<color r='12'/>", "r"), "12");
    EXPECT_EQ(ExtractAttribute("<color r=\"12\"/>", "r"), "12");
    EXPECT_EQ(ExtractAttribute("<color r='12/>", "r"), "");
    EXPECT_EQ(ExtractAttribute("<color\nr='12'/>", "r"), "");
    EXPECT_EQ(ExtractAttribute("<color rgb='12'/>", "r"), "");
}

TEST(Palette, WarningCutsNeverSplitACharacter) {
    EXPECT_EQ(NoPaletteMessage("abc"), "No valid Adobe Color XML found on clipboard.\n\nClipboard contents:\nabc");
    const std::string head = "No valid Adobe Color XML found on clipboard.\n\nClipboard contents:\n";
    EXPECT_EQ(NoPaletteMessage(std::string(250, 'x')), head + std::string(200, 'x') + "...");
    // A character that would be cut is left out whole.
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {std::string(199, 'a') + "\xC3\xA9" + "zzz", std::string(199, 'a')},                    // 2 bytes
        {std::string(198, 'a') + "\xE2\x86\x90" + "zzz", std::string(198, 'a')},                // 3 bytes
        {std::string(199, 'a') + "\xE2\x86\x90" + "zzz", std::string(199, 'a')},
        {std::string(197, 'a') + "\xF0\x9F\x98\x80" + "zzz", std::string(197, 'a')},           // 4 bytes
        {std::string(196, 'a') + "\xF0\x9F\x98\x80" + "zzz", std::string(196, 'a') + "\xF0\x9F\x98\x80"},
        // Bytes that are no character at all are cut at the limit, not searched back through.
        {std::string(250, '\x80'), std::string(200, '\x80')},
    };
    for (const auto& c : cases) EXPECT_EQ(NoPaletteMessage(c.text), head + c.shown + "...") << c.shown.size();
}

TEST(Buttons, NoStopsStayValid) {
    const DRAWBOT_RectF32 bar{12, 18, 325, 32};
    for (int button : {0, 1, 2}) {
        std::vector<ArbGradientPt> none;
        const DRAWBOT_RectF32 r = GradientButtonRect(bar, button);
        EXPECT_TRUE(HandleButtonClick(nullptr, nullptr, nullptr, {r.left + 1, r.top + 1}, bar, none)) << button;
        EXPECT_TRUE(none.empty()) << button;
    }
    // "Reset" gives the default stops, position 1 first.
    std::vector<ArbGradientPt> none;
    const DRAWBOT_RectF32 r = GradientButtonRect(bar, 5);
    EXPECT_TRUE(HandleButtonClick(nullptr, nullptr, nullptr, {r.left + 1, r.top + 1}, bar, none));
    ASSERT_EQ(none.size(), 4u);
    EXPECT_EQ(none[0].position, 1.0);
    EXPECT_EQ(none[3].position, 0.0);
}

TEST(ButtonGrid, PointsMapToButtonsAndGapsToNone) {
    const DRAWBOT_RectF32 bar{12, 18, 325, 32};  // first button {3, 75.2, 111, 16}
    EXPECT_EQ(GradientButtonAt(bar, 3, 75.2f), 0);
    EXPECT_EQ(GradientButtonAt(bar, 114, 91.2f), 0);
    EXPECT_EQ(GradientButtonAt(bar, 116, 80), -1);
    EXPECT_EQ(GradientButtonAt(bar, 119, 80), 1);
    EXPECT_EQ(GradientButtonAt(bar, 240, 80), 2);
    EXPECT_EQ(GradientButtonAt(bar, 10, 94), -1);
    EXPECT_EQ(GradientButtonAt(bar, 10, 97), 3);
    EXPECT_EQ(GradientButtonAt(bar, 340, 110), 5);
}

}  // namespace
