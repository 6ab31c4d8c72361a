#include "platform/key_notation.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(KeyNotation, NumberBetweenTheBrackets) {
    struct Case {
        const char* text;  // what follows the "["
        int number;        // 0: no key number
        size_t length;     // characters taken, "]" included
    } cases[] = {
        {"13]x", 13, 3}, {" 13]", 13, 4},  {"+27]", 27, 4}, {"013]", 13, 4}, {"1600]", 1600, 5},
        {"1601]", 0, 0}, {"0]", 0, 0},     {"-13]", 0, 0},  {"1 3]", 0, 0},  {"]", 0, 0},
        {"x]", 0, 0},    {"12345]", 0, 0}, {"13", 0, 0},    {"1]2]", 1, 2},
    };
    for (const Case& c : cases) {
        size_t length = 0;
        EXPECT_EQ(key_number(c.text, std::strlen(c.text), &length), c.number) << c.text;
        EXPECT_EQ(length, c.length) << c.text;
    }
}

// A stream reader passes only what it has read ahead: a "]" beyond that closes nothing.
TEST(KeyNotation, OnlyTheAvailableCharactersCount) {
    size_t length = 0;
    EXPECT_EQ(key_number("13]", 2, &length), 0);
    EXPECT_EQ(key_number("13]", 3, &length), 13);
}

TEST(KeyNotation, NumbersFrom256AreExtendedCodes) {
    EXPECT_EQ(key_code_of_number(13), 13);
    EXPECT_EQ(key_code_of_number(255), 255);
    EXPECT_EQ(key_code_of_number(256), 0);
    EXPECT_EQ(key_code_of_number(324), -68);     // F10
    EXPECT_EQ(key_code_of_number(1259), -1003);  // the editor's Ctrl-C
}

}  // namespace
