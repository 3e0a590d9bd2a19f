// The return message: what the host shows the user after a command, 255 bytes and a NUL.
#include "ReturnMessage.hpp"

#include <gtest/gtest.h>

#include <string>

#include "PreRenderHandoff.hpp"
#include "records.hpp"

namespace {

TEST(ReturnMessage, AMessageThatFitsIsCopiedWhole) {
    PF_OutData out{};
    const std::string text(kReturnMessageBytes, 'a');
    set_return_message(&out, text);
    EXPECT_EQ(std::string(out.return_msg), text);
    set_return_message(&out, "short");
    EXPECT_EQ(std::string(out.return_msg), "short");
}

// Every message is written to fit; should one not, the user still reads whole words.
TEST(ReturnMessage, AMessageTooLongEndsAfterItsLastWholeWord) {
    struct Case {
        std::string text;
        std::string kept;
    };
    const std::string words = std::string(250, 'w') + " and, more";  // the cut falls inside "more"
    const std::string one_word = std::string(254, 'x') + "\xC3\xA9" + "yy";  // é across the limit
    const Case cases[] = {
        {words, std::string(250, 'w') + " and"},
        {std::string(255, 'z') + " tail", std::string(255, 'z')},  // the space right after the limit
        {one_word, std::string(254, 'x')},
    };
    for (const Case& c : cases) {
        PF_OutData out{};
        set_return_message(&out, c.text);
        EXPECT_EQ(std::string(out.return_msg), c.kept) << c.text;
    }
}

// Showing a message is writing it and setting the flag that has the host show it; the
// effect's own words written in place read as effect_message's, cut the same way.
TEST(ReturnMessage, ShownMessagesSetTheDisplayFlag) {
    const std::string words = std::string(240, 'w') + " and, more";  // the cut falls inside "and,"
    const std::string space_past = std::string(243, 'w') + " tail";   // after the name, the space right after the limit
    for (const std::string& text : {std::string("short"), words, space_past, std::string(300, 'z')}) {
        PF_OutData expected{};
        set_return_message(&expected, effect_message(text));
        PF_OutData out{};
        show_effect_message(&out, text);
        EXPECT_STREQ(out.return_msg, expected.return_msg) << text;
        EXPECT_EQ(out.out_flags, PF_OutFlag_DISPLAY_ERROR_MESSAGE);

        PF_OutData plain{};
        show_return_message(&plain, text);
        EXPECT_EQ(std::string(plain.return_msg), fitted_return_message(text)) << text;
        EXPECT_EQ(plain.out_flags, PF_OutFlag_DISPLAY_ERROR_MESSAGE);
    }
    show_return_message(nullptr, "nowhere");
    show_effect_message(nullptr, "nowhere");
}

// The renderer keeps its words within its bound; with the effect's name before them they
// still fit whole, as do the effect's own longest messages.
TEST(ReturnMessage, TheLongestMessagesFitWhole) {
    const std::string longest_renderer_message(renderer::kMaxUserMessageBytes, 'r');
    EXPECT_EQ(effect_message(longest_renderer_message), "Zarnic Pro: " + longest_renderer_message);
    for (const std::string& text : {effect_message(longest_renderer_message), std::string(kParametricShapeMessage)}) {
        EXPECT_LE(text.size(), kReturnMessageBytes) << text;
        EXPECT_EQ(fitted_return_message(text), text);
    }
}

}  // namespace
