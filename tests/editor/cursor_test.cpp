/*
 * Checks where the cursor and the scrolled window end up after cursor keys. A table gives the
 * text, its size, the window's size, a start and the keys; the loop loads the text, runs the
 * editor and compares cursor, window and tones. load has to come before run, because run points
 * the editor at the buffers load made.
 */
#include "editor/cursor.h"

#include <gtest/gtest.h>

#include "tests/editor/editor_fixture.h"

namespace {

// Rows and columns count from 0. A column equal to width is valid: it is the place past the end of
// a line.
struct MoveCase {
    const char* what;
    std::vector<std::string> text;
    int lines, width, visible_rows, visible_cols;
    int row, col;  // start
    // May be empty: run adds F10, so the editor then only places the window around the start.
    std::string keys;
    int end_row, end_col, first_line, first_column;
    // Expected result of tones(): "600 600 " is two one-tick tones, with a blank after the last
    // one too; an empty string demands silence.
    const char* tones;
};

}  // namespace

using CursorMovement = EditorTest;

// With 10 visible columns, a start at column 12 puts first_column at 12 - 9 = 3; ten Lefts reach
// column 2 and pull it to 2. It stops at width - visible_cols, so past the end of a 20-column line
// it is 10, not 11. A page is one row less than the window: 4 rows give 0, 3, 6, and 6 is the last
// first_line for 10 lines.
TEST_F(CursorMovement, KeysMoveAndScrollAsTheTableSays) {
    // The words start at columns 0 and 6. Ctrl-Left from column 8 is expected at 0, not at 6.
    const std::vector<std::string> two_words = {"alpha beta"};
    const std::vector<std::string> para = {"one two", "", "  three"};
    // clang-format off
    const MoveCase cases[] = {
        {"Right at the last column goes past the end", {}, 3, 20, 3, 10, 0, 19, RIGHT, 0, 20, 0, 10,
         ""},
        {"Right past the end goes to the next line", {}, 3, 20, 3, 10, 0, 20, RIGHT, 1, 0, 0, 0,
         ""},
        {"Right past the end of one line: two tones", {}, 1, 20, 1, 10, 0, 20, RIGHT, 0, 20, 0, 10,
         "600 600 "},
        {"A start past the end shows the last columns", {}, 3, 20, 3, 10, 0, 20, "", 0, 20, 0, 10,
         ""},
        {"Left at the very start: two tones", {}, 3, 20, 3, 10, 0, 0, LEFT, 0, 0, 0, 0, "600 600 "},
        {"Left at column 0 goes past the end of the line above", {}, 3, 20, 3, 10, 1, 0, LEFT, 0,
         20, 0, 10, ""},
        {"Left scrolls one column at the window's edge", {}, 3, 20, 3, 10, 0, 12,
         LEFT + LEFT + LEFT + LEFT + LEFT + LEFT + LEFT + LEFT + LEFT + LEFT, 0, 2, 0, 2, ""},
        {"Up at line 0 and Down at the last line", {}, 2, 20, 2, 10, 0, 0, UP + DOWN + DOWN, 1, 0,
         0, 0, "600 600 "},
        {"Down scrolls one line", {}, 5, 20, 2, 10, 1, 0, DOWN, 2, 0, 1, 0, ""},
        {"Tab stops", {}, 1, 20, 1, 10, 0, 0, TAB + TAB, 0, 16, 0, 7, ""},
        {"Tab stops at the last column", {}, 1, 20, 1, 10, 0, 17, TAB, 0, 19, 0, 10, ""},
        {"Shift-Tab from 9 and from 8", {}, 1, 20, 1, 10, 0, 9, SHIFT_TAB + SHIFT_TAB, 0, 0, 0, 0,
         ""},
        {"End after the text", {"abc"}, 1, 20, 1, 10, 0, 0, END, 0, 3, 0, 0, ""},
        {"End on a full line goes past the end", {"abcdefghij"}, 1, 10, 1, 5, 0, 0, END, 0, 10, 0,
         5, ""},
        {"End left of the window scrolls left", {"ab"}, 1, 30, 1, 10, 0, 25, END, 0, 2, 0, 2, ""},
        {"Home", {"abc"}, 1, 30, 1, 10, 0, 25, HOME, 0, 0, 0, 0, ""},
        {"PgDn and PgUp move by a window less one", {}, 10, 10, 4, 10, 0, 0, PGDN, 3, 0, 3, 0, ""},
        {"PgDn stops at the end", {}, 10, 10, 4, 10, 0, 0, PGDN + PGDN + PGDN, 6, 0, 6, 0, ""},
        {"PgUp at the top does nothing", {}, 10, 10, 4, 10, 2, 0, PGUP, 2, 0, 0, 0, ""},
        {"Ctrl-End: bottom-left of the window", {}, 10, 10, 4, 10, 5, 3, CTRL_END, 5, 0, 2, 0, ""},
        {"Ctrl-Home: top-left of the window", {}, 10, 10, 4, 10, 5, 3, CTRL_HOME, 2, 0, 2, 0, ""},
        {"Ctrl-PgUp: start of the text", {}, 10, 10, 4, 10, 7, 3, CTRL_PGUP, 0, 0, 0, 0, ""},
        {"Ctrl-PgDn: line of the last character", {"", "", "", "", "x"}, 10, 10, 4, 10, 0, 0,
         CTRL_PGDN, 4, 0, 1, 0, ""},
        {"Ctrl-PgDn: a character in the last column counts the next line",
         {"", "", "", "", "", "         x"}, 10, 10, 4, 10, 0, 0, CTRL_PGDN, 6, 0, 3, 0, ""},
        {"Ctrl-PgDn on a blank text", {}, 10, 10, 4, 10, 5, 5, CTRL_PGDN, 0, 0, 0, 0, ""},
        {"Ctrl-Right to the next word", two_words, 1, 20, 1, 20, 0, 1, CTRL_RIGHT, 0, 6, 0, 0, ""},
        {"Ctrl-Right on the last word goes after it", two_words, 1, 20, 1, 20, 0, 7, CTRL_RIGHT, 0,
         10, 0, 0, ""},
        {"Ctrl-Right on blanks to the end: 900 Hz", two_words, 1, 20, 1, 20, 0, 12, CTRL_RIGHT, 0,
         12, 0, 0, "900 "},
        {"Ctrl-Right on the blank last column stays: 900 Hz", two_words, 1, 20, 1, 20, 0, 19,
         CTRL_RIGHT, 0, 19, 0, 0, "900 "},
        {"Ctrl-Right past the end of the text: 900 Hz", two_words, 2, 20, 2, 20, 1, 20, CTRL_RIGHT,
         1, 20, 0, 0, "900 "},
        {"Ctrl-Right runs across lines", para, 3, 10, 3, 10, 0, 4, CTRL_RIGHT, 2, 2, 0, 0, ""},
        {"Ctrl-Left inside the second word: start of the first", two_words, 1, 20, 1, 20, 0, 8,
         CTRL_LEFT, 0, 0, 0, 0, ""},
        {"Ctrl-Left on a word's first letter", para, 3, 10, 3, 10, 2, 2, CTRL_LEFT, 0, 4, 0, 0, ""},
    };
    // clang-format on
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.what);
        load(c.text, c.lines, c.width, c.visible_rows, c.visible_cols);
        run(c.keys, c.row, c.col);
        EXPECT_EQ(e.cursor_row, c.end_row);
        EXPECT_EQ(e.cursor_col, c.end_col);
        EXPECT_EQ(e.first_line, c.first_line);
        EXPECT_EQ(e.first_column, c.first_column);
        EXPECT_EQ(tones(), c.tones);
    }
}

TEST_F(CursorMovement, StartingCursorBeyondTheWindowSitsOnItsLastColumn) {
    load({}, 1, 200, 1, 74);
    // No key but F10 is run, so this tests placement alone: column 150 sits on the last of 74
    // columns, index 73, and the window begins at 150 - 73 = 77.
    run("", 0, 150);
    EXPECT_EQ(e.first_column, 77);
    EXPECT_EQ(e.cursor_col - e.first_column, 73);
}

TEST_F(CursorMovement, OneLineTextRefusesTheVerticalKeys) {
    load({"abc"}, 1, 20, 1, 10);
    // The four vertical keys give one tone each. Enter then ends the loop, leaving x and the added
    // F10 unread.
    run(UP + DOWN + PGDN + CTRL_PGDN + ENTER + "x", 0, 1);
    EXPECT_EQ(tones(), "600 600 600 600 ");
    EXPECT_EQ(line(0), "abc") << "Enter finished the edit before the x";
}
