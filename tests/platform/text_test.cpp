/*
 * Checks the helpers that trim trailing spaces and copy C strings into bounded buffers, using
 * small case tables and buffers whose leftover bytes reveal a write too far.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(TextHelpers, TrimRight) {
    struct Case {
        const char* text;
        const char* trimmed;
        int length;
    };
    // Only spaces are trimmed: "x\t " keeps its tab and has length 2.
    const Case cases[] = {
        {"ab  ", "ab", 2}, {"   ", "", 0}, {"", "", 0}, {" a b", " a b", 4}, {"x\t ", "x\t", 2},
    };
    for (const Case& c : cases) {
        char buffer[16];
        std::strcpy(buffer, c.text);
        EXPECT_EQ(trim_right(buffer), c.length) << '"' << c.text << '"';
        EXPECT_STREQ(buffer, c.trimmed);
        EXPECT_EQ(trimmed_length(c.text), c.length) << '"' << c.text << '"';
    }
    EXPECT_EQ(trimmed_length(nullptr), 0);
    // The 12 characters are NAME and 8 spaces; the colon behind them would otherwise stop the
    // trimming.
    EXPECT_EQ(trimmed_length("NAME        :MASK:", 12), 4) << "only the counted characters";
    EXPECT_EQ(trimmed_length("    ", 4), 0);
}

TEST(TextHelpers, CopyTextCutsToTheBufferAndTerminates) {
    struct Case {
        const char* source;
        std::size_t size;
        const char* copied;
    };
    const Case cases[] = {
        {"abcdef", 4, "abc"},
        {"ab", 4, "ab"},
        {"abc", 4, "abc"},
        {"abc", 1, ""},
    };
    for (const Case& c : cases) {
        char buffer[8] = "xxxxxxx";
        copy_text(buffer, c.source, c.size);
        EXPECT_STREQ(buffer, c.copied) << c.source << " into " << c.size;
        EXPECT_EQ(buffer[c.size], 'x') << "nothing written past the buffer";
    }
    char untouched[2] = "x";
    copy_text(untouched, "abc", 0);
    EXPECT_STREQ(untouched, "x") << "a buffer of no bytes gets nothing";
    char overlap[8] = "abcdef";
    // Source and target overlap, and the size of 8 exceeds what is left of the source, so the copy
    // must run forwards and stop at the terminator.
    copy_text(overlap, overlap + 2, sizeof overlap);
    EXPECT_STREQ(overlap, "cdef");
}

}  // namespace
