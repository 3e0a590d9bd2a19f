// The return message: what the host shows the user after a command, 255 bytes and a NUL.
#include "ReturnMessage.hpp"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
