/*
 * Checks that text output keeps its own position, counted from 1, in step with the screen cursor,
 * which counts from 0.
 */
#include "screen/text_cursor.h"

#include <gtest/gtest.h>

#include "input/library.h"
#include "platform/pc.h"
#include "screen/video.h"
#include "tests/support/headless_run.h"

namespace {

void start() {
    start_headless_run("");
    reset_library();
    video_state.snow_wait = 0;
    screen_attrs.attr_normal = 0x1E;
}

TEST(TextCursor, PrintTextAdvancesAndPrintLineGoesToTheNextRow) {
    start();
    text_row = 3;
    text_column = 5;
    print_text("abc");
    EXPECT_EQ(text_column, 8);
    // Three characters from column 5 leave text_column at 8, which is cursor column 7; text row 3
    // is cursor row 2.
    EXPECT_EQ(cursor_view().row, 2);
    EXPECT_EQ(cursor_view().col, 7);
    print_line("de");
    EXPECT_EQ(text_row, 4);
    EXPECT_EQ(text_column, 1);
    EXPECT_EQ(screen_row_text(2), "    abcde");
    // The attribute 0x1E is the high byte and the letter a, 0x61, the low one.
    EXPECT_EQ(screen_cell(2, 4), 0x1E61);
}

TEST(TextCursor, CentreLineStartsAt40MinusHalfTheLength) {
    start();
    text_row = 1;
    centre_line("abcde");  // 40 - 2 = column 38
    EXPECT_EQ(screen_chars(0, 37, 5), "abcde");
    EXPECT_EQ(text_row, 2);
}

TEST(TextCursor, ClearScreenBlanksInNormalAttributeAndHomes) {
    start();
    // Written in another attribute, so the check below shows that both character and colour were
    // cleared.
    put_string("junk", 10, 10, 0x70);
    text_row = 9;
    text_column = 9;
    clear_screen();
    EXPECT_EQ(screen_cell(10, 10), 0x1E20);
    EXPECT_EQ(screen_cell(24, 79), 0x1E20);
    EXPECT_EQ(text_row, 1);
    EXPECT_EQ(text_column, 1);
    EXPECT_EQ(cursor_view().row, 0);
    EXPECT_EQ(cursor_view().col, 0);
}

}  // namespace
