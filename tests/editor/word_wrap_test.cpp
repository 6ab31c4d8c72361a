/*
 * Checks how the editor moves words between lines when typing overflows a paragraph or Del makes
 * room in it, and what comes back when a change is declined or undone. The first test runs a table
 * in which a case holds the text, its line limit and width, the starting cursor, the keys, and the
 * expected text, cursor and tones. The other two drive the fixture directly, loading a text and
 * then running keys from a given row and column.
 */
#include "editor/word_wrap.h"

#include <gtest/gtest.h>

#include "tests/editor/editor_fixture.h"

namespace {}  // namespace

using WordWrap = EditorTest;

// Rows and columns count from 0. In the first case x enters at column 4 of a full 11-character
// line and makes it 12, so ghi moves down in front of jkl and the cursor ends at column 5. When
// the line limit leaves no room for the pushed word, the word is dropped and tones are expected.
TEST_F(WordWrap, OverflowAndRefillFollowTheParagraph) {
    const std::string off = ctrl_key('A');
    // clang-format off
    const EditorCase cases[] = {
        {"the last word goes in front of the next line's text", {"abc def ghi", "jkl"}, 4, 11, 0, 4,
         INS + "x", {"abc xdef", "ghi jkl"}, 0, 5, ""},
        {"two spaces after a sentence end", {"abc def gh.", "jkl"}, 4, 11, 0, 4, INS + "x",
         {"abc xdef", "gh.  jkl"}, 0, 5, ""},
        {"without auto-wrap the word gets a line of its own", {"abc def ghi", "jkl"}, 4, 11, 0, 4,
         off + INS + "x", {"abc xdef", "ghi", "jkl"}, 0, 5, ""},
        {"a blank line after the paragraph stays", {"abc def ghi", "", "next"}, 5, 11, 0, 4,
         INS + "x", {"abc xdef", "ghi", "", "next"}, 0, 5, ""},
        {"the push runs on down the paragraph", {"abc def ghi", "jkl mno pqr", "stu"}, 4, 11, 0, 4,
         INS + "x", {"abc xdef", "ghi jkl", "mno pqr stu"}, 0, 5, ""},
        {"typing inside the last word follows it to the next line", {"abc def ghi"}, 3, 11, 0, 9,
         INS + "x", {"abc def", "gxhi"}, 1, 2, ""},
        {"wrapped text takes the indentation", {"    abc defg"}, 3, 12, 0, 4, INS + "x",
         {"    xabc", "    defg"}, 0, 5, ""},
        {"a space past the end goes to the indent of the next line", {"  abc"}, 3, 5, 0, 5, " ",
         {"  abc"}, 1, 2, ""},
        {"a letter past the end takes the last word along", {"abc def"}, 3, 7, 0, 7, "x",
         {"abc", "defx"}, 1, 4, ""},
        {"a letter past the end of the last line is lost with its word", {"a", "bbb ccc"}, 2, 7, 1,
         7, "x", {"a", "bbb"}, 1, 7, "800 600 600 "},
        {"an indented word too long for the indent fills the line", {"      abcd"}, 3, 10, 0, 10,
         "e", {"", "     abcde"}, 1, 10, ""},
        {"one line: the last word is lost", {"abc def ghi"}, 1, 11, 0, 4, INS + "x", {"abc xdef"},
         0, 5, "800 "},
        {"one line: the word typed in is lost with the character", {"abc def ghi"}, 1, 11, 0, 9,
         INS + "x", {"abc def"}, 0, 10, "800 "},
        {"one line without spaces: the rest from the cursor is lost", {"abcdefghijk"}, 1, 11, 0, 3,
         INS + "x", {"abcx"}, 0, 4, "800 "},
        {"Del pulls words up, two spaces after a sentence end", {"one.x", "two three four"}, 3, 14,
         0, 4, DEL, {"one.  two", "three four"}, 0, 4, ""},
        {"a blank next line is never pulled", {"ab", "", "cd"}, 3, 10, 0, 0, DEL, {"b", "", "cd"},
         0, 0, ""},
        {"a next line emptied by the refill is deleted", {"abc x", "de", "fg"}, 3, 10, 0, 4, DEL,
         {"abc de", "fg"}, 0, 4, ""},
        {"a first word that does not fit stays", {"abcdefg x", "hijklmn"}, 3, 10, 0, 8, DEL,
         {"abcdefg", "hijklmn"}, 0, 8, ""},
    };
    // clang-format on
    for (const EditorCase& c : cases)
        expect_case(c);
}

TEST_F(WordWrap, DecliningTheDataLossRestoresTheTextWithoutAutoWrap) {
    load({"abc def ghi", "z"}, 2, 11);
    // The limit of 2 lines is already used up, and with auto-wrap off ghi would need a line of its
    // own. N declines the loss, so the x must go too.
    run(ctrl_key('A') + INS + "x" + "N", 0, 4);
    EXPECT_EQ(text(), (std::vector<std::string>{"abc def ghi", "z"}));
    EXPECT_EQ(e.whoops_state, WhoopsState::InStep);
}

TEST_F(WordWrap, WhoopsUndoesAWrapThatSpreadOverSeveralLines) {
    // The typing pushed words into the line below and the cursor then left the line: whoops
    // must give back the text as it was after that typing, not a mixture.
    load({"abc def ghi", "jkl"}, 4, 11);
    // The x stays in the expected text: Ctrl-W returns to the wrapped lines, not to the text as
    // loaded.
    run(INS + "x" + DOWN + DOWN + ctrl_key('W'), 0, 4);
    EXPECT_EQ(text(), (std::vector<std::string>{"abc xdef", "ghi jkl"}));
}
