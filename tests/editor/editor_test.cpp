/*
 * Tests the editor from the outside and under random load. The first kind calls edit_text on a
 * caller's buffer and checks the cancel flag, the text handed back and the screens stored before
 * each key. The random test works a level lower: it prepares an editor state, paints a known
 * pattern over the screen, runs the main loop on it and then checks the limits of the text,
 * cursor, view, mark and window. In both, start comes first, because it resets the library and the
 * settings that the test then changes or measures.
 */
#include "editor/editor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "input/keys.h"
#include "input/library.h"
#include "platform/pc.h"
#include "screen/far_memory.h"
#include "screen/key_trap.h"
#include "screen/video.h"
#include "screen/window.h"
#include "tests/editor/editor_fixture.h"
#include "tests/support/headless_run.h"

namespace {

std::string repeat(const char* s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// A caller's buffer: lines * width characters of text, the byte the editor zeroes, and a
// marker after it that must survive.
struct CallerText {
    std::vector<char> bytes;
    // The start text is copied without its terminating zero, so blanks follow it; it must fit in
    // the buffer. The 'Q' sits where the editor writes its zero and so tells whether that write
    // took place: with 1 line of 200 characters it is bytes[200], and the marker is bytes[201].
    CallerText(int lines, int width, const char* start = "")
        : bytes(static_cast<size_t>(lines) * width + 2, ' ') {
        std::memcpy(bytes.data(), start, std::strlen(start));
        bytes[bytes.size() - 2] = 'Q';
        bytes[bytes.size() - 1] = '!';
    }
    // Lines have no separators: row r begins at r * width. Blanks at the end count as padding, so
    // a blank line gives an empty string.
    std::string line(int row, int width) const {
        std::string s(bytes.data() + row * width, width);
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    }
};

}  // namespace

// For tests that call edit_text, which opens and closes its own window. The key trap, the library
// and the editor keep global state, so it is reset after each test; start() may also be called
// again within a test for a fresh run.
class WholeEditor : public ::testing::Test {
  protected:
    void start(const std::string& keys) { start_editor_ui(keys); }
    void TearDown() override {
        remove_key_trap();
        reset_library();
        reset_editor();
    }
};

// The last four arguments are the window's row and column and the cursor's starting row and
// column. Both frame rows must fill the 76 cells: at the top 1 + 1 + 6 + 2 + 7 + 58 + 1, at the
// bottom 1 + 60 + 9 + 5 + 1. Each frame character takes three bytes in UTF-8, so the rows are
// built from strings, not counted in bytes.
TEST_F(WholeEditor, CalculatorWindowShowsTitleSizeAndStatus) {
    start("12+3" + F10);
    CallerText text(1, 200);
    edit_text(" Calc ", text.bytes.data(), 1, 200, 3, 76, 11, 0, 0, 0);
    EXPECT_EQ(cancel_flag, 0);
    EXPECT_EQ(text.line(0, 200), "12+3");
    EXPECT_EQ(text.bytes[200], '\0');
    const auto screens = snapshots();
    ASSERT_GE(screens.size(), 5u);
    const std::string frame = "\xE2\x95\x90";  // the double horizontal line
    EXPECT_EQ(screens[0][11], "\xE2\x95\x94" + frame + " Calc " + frame + frame + " 1:200 " +
                                  repeat(frame.c_str(), 58) + "\xE2\x95\x97");
    EXPECT_EQ(screens[0][12], "\xE2\x95\x91" + std::string(74, ' ') + "\xE2\x95\x91");
    EXPECT_EQ(screens[0][13], "\xE2\x95\x9A" + repeat(frame.c_str(), 60) + " r:1 c:1 " +
                                  repeat(frame.c_str(), 5) + "\xE2\x95\x9D");
    // Four characters have been typed by the time F10 is taken, so the cursor is at column 4,
    // shown as 5.
    EXPECT_NE(screens[4][13].find(" r:1 c:5 " + repeat(frame.c_str(), 4)), std::string::npos);
    EXPECT_NE(screens[4][12].find("12+3"), std::string::npos);
    EXPECT_EQ(screen_row_text(11), "") << "the window gave the screen back";
}

// The x must stay unread. Had Enter not ended the edit, the x could have reached the text, and the
// keys would have run out, which raises the cancel flag.
TEST_F(WholeEditor, EnterFinishesAOneLineEditLikeF10) {
    start("7*6" + ENTER + "x");
    CallerText text(1, 200);
    edit_text(" Calc ", text.bytes.data(), 1, 200, 3, 76, 11, 0, 0, 0);
    EXPECT_EQ(cancel_flag, 0);
    EXPECT_EQ(text.line(0, 200), "7*6");
}

// The title, the size and the status appear or vanish together, so one expected value serves the
// three checks. The two widths lie on either side of the limit without fixing where it is.
TEST_F(WholeEditor, NarrowWindowsHideTitleAndStatus) {
    struct Case {
        int win_width;
        bool shown;
    };
    for (const Case c : {Case{32, true}, Case{27, false}}) {
        SCOPED_TRACE(c.win_width);
        start(F10);
        CallerText text(3, 40);
        edit_text("Notes", text.bytes.data(), 3, 40, 5, c.win_width, 0, 0, 0, 0);
        const auto screens = snapshots();
        ASSERT_GE(screens.size(), 1u);
        EXPECT_EQ(screen_shows(screens[0], "Notes"), c.shown);
        EXPECT_EQ(screen_shows(screens[0], " 3:40 "), c.shown);
        EXPECT_EQ(screen_shows(screens[0], " r:1 c:1 "), c.shown);
    }
}

TEST_F(WholeEditor, ALongTitleIsCutToLeaveRoomForTheSize) {
    start(F10);
    CallerText text(3, 40);
    edit_text("A very long title for a narrow window", text.bytes.data(), 3, 40, 5, 40, 0, 0, 0, 0);
    const auto screens = snapshots();
    ASSERT_GE(screens.size(), 1u);
    // The 37 cells between column 2 and the corner less the size text " 3:40 " and the two
    // cells after the title: 29 characters; the corner stays.
    const std::string line = "\xE2\x95\x90";
    EXPECT_EQ(screens[0][0], "\xE2\x95\x94" + line + "A very long title for a narro" + line + line +
                                 " 3:40 \xE2\x95\x97");
}

TEST_F(WholeEditor, ATitleThatWouldReachTheCornerIsCutToo) {
    // 30 characters would end the size text on the corner cell: one fewer is shown.
    start(F10);
    CallerText text(3, 40);
    edit_text("A very long title for a narrow", text.bytes.data(), 3, 40, 5, 40, 0, 0, 0, 0);
    const auto screens = snapshots();
    ASSERT_GE(screens.size(), 1u);
    const std::string line = "\xE2\x95\x90";
    EXPECT_EQ(screens[0][0], "\xE2\x95\x94" + line + "A very long title for a narro" + line + line +
                                 " 3:40 \xE2\x95\x97");
}

// Row 5 holds the top of the frame, rows 6 and 7 the text and row 8 the bottom with the hint and
// the status. Typing replaces characters, so "hi" over "top" leaves the p. Before F10, the sixth
// key, the cursor stands behind "yo" at row 1, column 2, shown as r:2 c:3.
TEST_F(WholeEditor, MultiLineTextIsDrawnWithItsStatusAndHint) {
    start("hi" + ENTER + "yo" + F10);
    // Must follow start(), which resets the editor's settings.
    editor_hint_narrow = "F3 menu";  // an inner width of 40 takes the narrow hint
    CallerText text(4, 40, "top");
    edit_text("", text.bytes.data(), 4, 40, 4, 42, 5, 10, 0, 0);
    EXPECT_EQ(text.line(0, 40), "hip") << "typed over";
    EXPECT_EQ(text.line(1, 40), "yo");
    EXPECT_EQ(text.line(2, 40), "");
    const auto screens = snapshots();
    ASSERT_GE(screens.size(), 6u);
    // The 16 bytes are ten blanks left of the window, three for the frame character and three for
    // "top".
    EXPECT_EQ(screens[0][6].substr(0, 16), std::string(10, ' ') + "\xE2\x95\x91" + "top");
    EXPECT_NE(screens[5][7].find("\xE2\x95\x91yo"), std::string::npos);
    EXPECT_NE(screens[5][8].find("F3 menu"), std::string::npos);
    EXPECT_NE(screens[5][8].find(" r:2 c:3 "), std::string::npos);
}

TEST_F(WholeEditor, EscEndsTheEditOnlyWhenConfirmed) {
    start("ab" + ESC + "y");
    CallerText text(2, 20);
    edit_text(" T ", text.bytes.data(), 2, 20, 4, 30, 0, 0, 0, 0);
    EXPECT_EQ(cancel_flag, 1);
    EXPECT_EQ(text.line(0, 20), "ab") << "the text as edited so far";

    // The same buffer goes in again, so "ab" is typed over "ab". After the n the edit goes on and
    // the Esc character itself lands in the text at column 2.
    start("ab" + ESC + "n" + F10);
    edit_text(" T ", text.bytes.data(), 2, 20, 4, 30, 0, 0, 0, 0);
    EXPECT_EQ(cancel_flag, 0);
    EXPECT_EQ(text.line(0, 20), "ab\x1b");
}

// No question is put here, unlike with Esc: the loop ends, the letters typed so far stay in the
// caller's text, and the editor no longer counts as active.
TEST_F(WholeEditor, HardCancelEndsAtOnce) {
    start("ab");  // then the input ends: Ctrl-Break from there on
    CallerText text(2, 20);
    edit_text(" T ", text.bytes.data(), 2, 20, 4, 30, 0, 0, 0, 0);
    EXPECT_GE(cancel_flag, 1);
    EXPECT_EQ(text.line(0, 20), "ab");
    EXPECT_EQ(editor_active, 0);
}

TEST_F(WholeEditor, FailedSetUpLeavesTheTextAlone) {
    start(F10);
    // Measured after start(), so that the limit equals what the library already holds and the next
    // far memory request fails. The same figure serves at the end to show that the failed call
    // kept nothing.
    const long in_use = far_memory_in_use();
    set_far_memory_limit(in_use);
    CallerText text(2, 20, "keep");
    const std::vector<char> before = text.bytes;
    edit_text(" T ", text.bytes.data(), 2, 20, 4, 30, 0, 0, 0, 0);
    // The limit is global, so it is taken off before the checks and does not reach later tests.
    set_far_memory_limit(-1);
    EXPECT_GE(cancel_flag, 1);
    // The comparison covers the 'Q' and the marker as well as the text.
    EXPECT_EQ(text.bytes, before) << "not even the zero byte was written";
    EXPECT_EQ(far_memory_in_use(), in_use);
    EXPECT_EQ(screen_row_text(0), "") << "no window stayed open";
}

// Long random key sequences on texts of several shapes: nothing may be written outside the
// text, its copy and work buffers (canaries, and the sanitizers), nor outside the window on
// the screen; the cursor and the view stay inside the text.
using RandomEditing = EditorTest;

// Runs 20 sequences, four for each of the five shapes, with seeds 1 to 20. The seed is in the
// trace of a failure, and std::mt19937 gives the same numbers for a seed everywhere, so the
// failing keys can be produced again as long as the pool keeps its order and size.
TEST_F(RandomEditing, NeverWritesOutsideTheTextWindowOrBuffers) {
    // An entry listed twice is drawn twice as often. The letters are more than text: after a
    // command key or F3 they answer questions and choose menu items, so that sequences get through
    // the boxes as well as into them. Changing this list changes what each seed does.
    const std::vector<std::string> pool = {"a",
                                           "b",
                                           "x",
                                           " ",
                                           ".",
                                           "Y",
                                           "N",
                                           "O",
                                           "I",
                                           "y",
                                           "n",
                                           "M",
                                           "U",
                                           "L",
                                           "X",
                                           "*",
                                           ENTER,
                                           DEL,
                                           BKSP,
                                           BKSP,
                                           UP,
                                           DOWN,
                                           LEFT,
                                           RIGHT,
                                           RIGHT,
                                           HOME,
                                           END,
                                           PGUP,
                                           PGDN,
                                           TAB,
                                           SHIFT_TAB,
                                           CTRL_RIGHT,
                                           CTRL_LEFT,
                                           CTRL_HOME,
                                           CTRL_END,
                                           CTRL_PGUP,
                                           CTRL_PGDN,
                                           INS,
                                           F5,
                                           F6,
                                           CTRL_BACKSLASH,
                                           F3,
                                           ESC,
                                           ctrl_key('E'),
                                           ctrl_key('A'),
                                           ctrl_key('V'),
                                           ctrl_key('W'),
                                           ctrl_key('R'),
                                           ctrl_key('B'),
                                           ctrl_key('L'),
                                           ctrl_key('U'),
                                           ctrl_key('C'),
                                           ctrl_key('O'),
                                           ctrl_key('D'),
                                           ctrl_key('F'),
                                           key(-59),
                                           key(200)};
    struct Shape {
        int lines, width, visible_rows, visible_cols;
    };
    // The shapes include a single line, a text larger than its view in both directions, and two
    // that their view shows whole, where nothing can scroll.
    const Shape shapes[] = {
        {1, 20, 1, 10}, {6, 12, 3, 8}, {14, 30, 6, 28}, {3, 3, 3, 3}, {2, 40, 2, 40}};
    const std::vector<std::string> start_text = {"The quick brown fox jumps over",
                                                 "  the lazy dog.",
                                                 "",
                                                 "Pack my box with five",
                                                 "dozen liquor jugs",
                                                 "",
                                                 "end"};
    int seed = 1;
    for (const Shape& shape : shapes) {
        for (int round = 0; round < 4; ++round, ++seed) {
            SCOPED_TRACE("seed " + std::to_string(seed));
            std::mt19937 random(seed);
            std::string keys;
            for (int i = 0; i < 1500; ++i)
                keys += pool[random() % pool.size()];
            // Keys in the pool switch both settings, so each round sets them afresh.
            auto_wrap = 1;
            data_protection = 1;
            load(start_text, shape.lines, shape.width, shape.visible_rows, shape.visible_cols);
            // The column may equal the width: the cursor can stand one place past the last
            // character.
            start(keys, static_cast<int>(random() % shape.lines),
                  static_cast<int>(random() % (shape.width + 1)));
            // Paints the whole screen, window included, after start() so that the set-up cannot
            // wipe it. The letter depends on row + col, so neighbours differ and a row shifted by
            // one cell, or moved up or down by one, shows up as a change. A row is 160 bytes, two
            // for each of its 80 cells, with the attribute in the high byte.
            for (int row = 0; row < video_rows(); ++row)
                for (int col = 0; col < SCREEN_COLS; ++col)
                    video_poke(video_state.screen_segment,
                               static_cast<uint16_t>(row * 160 + col * 2),
                               make_word(0x1E, static_cast<uint8_t>('A' + (row + col) % 26)));
            std::vector<uint16_t> screen_before(screen_memory(),
                                                screen_memory() + video_rows() * SCREEN_COLS);
            // The loop is called directly because run() would go through start() again.
            run_editor_loop(e);
            expect_guards_intact();
            // The text begins behind the leading canary bytes. A length of exactly lines * width
            // shows two things: no zero got in among the characters, and the one behind the last
            // is still there.
            const char* text_start = buffer.data() + GUARD;
            EXPECT_EQ(std::strlen(text_start), static_cast<size_t>(lines * width))
                << "a zero byte inside the text";
            EXPECT_GE(e.cursor_row, 0);
            EXPECT_LT(e.cursor_row, lines);
            EXPECT_GE(e.cursor_col, 0);
            EXPECT_LE(e.cursor_col, width);
            EXPECT_GE(e.first_line, 0);
            // The view may touch the end of the text but not pass it: with 14 lines and 6 visible,
            // first_line is at most 8.
            EXPECT_LE(e.first_line + e.visible_rows, lines);
            EXPECT_GE(e.first_column, 0);
            EXPECT_LE(e.first_column + e.visible_cols, width);
            // The edges of a mark are inclusive, hence less than lines and width, while the cursor
            // column may equal the width. Without a mark they have no meaning and are not checked.
            if (e.mark_kind != 0) {
                EXPECT_LE(0, e.mark_top);
                EXPECT_LE(e.mark_top, e.mark_bottom);
                EXPECT_LT(e.mark_bottom, lines);
                EXPECT_LE(0, e.mark_left);
                EXPECT_LE(e.mark_left, e.mark_right);
                EXPECT_LT(e.mark_right, width);
            }
            // The bounds are inclusive and take in the frame: three visible rows give rows 2 to 6,
            // with the text on 3 to 5.
            const int top = 2, left = 2, bottom = 2 + visible_rows + 1,
                      right = 2 + visible_cols + 1;
            int outside = 0;
            for (int row = 0; row < video_rows(); ++row)
                for (int col = 0; col < SCREEN_COLS; ++col) {
                    const bool inside = row >= top && row <= bottom && col >= left && col <= right;
                    // Menus and questions may cover cells beyond a small window while they are
                    // open. As the comparison comes after the loop, it passes only if closing them
                    // put those cells back.
                    if (!inside && screen_cell(row, col) != screen_before[row * SCREEN_COLS + col])
                        ++outside;
                }
            EXPECT_EQ(outside, 0) << "cells changed outside the window";
            EXPECT_EQ(window_slot(1).used, 0) << "a box stayed open";
        }
    }
}

// The edit starts on the last character, column 199, and the one key moves the cursor to column
// 200, which equals the width. The status counts from 1 and so reads 200, then 201.
TEST_F(WholeEditor, StatusShowsThePastTheEndColumnAsWidthPlusOne) {
    start(key(-77) + F10);
    CallerText text(1, 200);
    edit_text(" Calc ", text.bytes.data(), 1, 200, 3, 76, 11, 0, 0, 199);
    const auto screens = snapshots();
    ASSERT_GE(screens.size(), 2u);
    EXPECT_NE(screens[0][13].find(" r:1 c:200 "), std::string::npos);
    EXPECT_NE(screens[1][13].find(" r:1 c:201 "), std::string::npos);
}

// The title "\x01" asks for a window without a frame. Two lines then need a height of just 2, and
// the text begins in the window's own first cell, at row 5, column 7.
TEST_F(WholeEditor, UnframedWindowShowsTextOnEveryCell) {
    start(F10);
    CallerText text(2, 30, "left edge");
    edit_text("\x01", text.bytes.data(), 2, 30, 2, 30, 5, 7, 0, 0);
    const auto screens = snapshots();
    ASSERT_GE(screens.size(), 1u);
    EXPECT_EQ(screens[0][5], std::string(7, ' ') + "left edge");
    EXPECT_EQ(screens[0][6], "") << "the second line covers the frame's bottom row";
    EXPECT_EQ(screens[0][7], "") << "no status below it";
}
