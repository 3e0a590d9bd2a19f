// The list every message and the reference name several things with.
#include <gtest/gtest.h>

#include "word_list.hpp"

namespace {

// An empty list gives empty text and a single item stands alone; two items take the joiner with no
// comma, and three or more are comma-separated with the joiner, not a comma, before the last.
TEST(WordList, CommasBetweenAndTheJoinerBeforeTheLast) {
    struct Case {
        std::vector<std::string> items;
        const char* joiner;
        const char* text;
    };
    const Case cases[] = {
        {{}, "or", ""},
        {{"1 Solid"}, "or", "1 Solid"},
        {{"1 Solid", "2 Gradient"}, "or", "1 Solid or 2 Gradient"},
        {{"1", "5", "9"}, "and", "1, 5 and 9"},
        {{"a", "b", "c", "d"}, "or", "a, b, c or d"},
    };
    for (const Case& c : cases) EXPECT_EQ(sim::word_list(c.items, c.joiner), c.text);
}

}  // namespace
