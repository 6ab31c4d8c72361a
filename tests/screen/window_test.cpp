/*
 * Opens, moves, nests and closes windows over a painted screen and checks that the covered cells
 * come back. Each open window keeps a copy of what it hides in its slot, so windows that overlap
 * are closed in the reverse order of opening. Handles count up from 1, and one extra reserve slot
 * with its own buffer is used when use_reserve is set beforehand. Refused calls are checked as
 * well: they return a negative number and must leave screen and slots as they were. The last tests
 * draw frames and their titles directly.
 */
#include "screen/window.h"

#include <string>

#include "tests/screen/screen_fixture.h"

namespace {

class WindowTest : public ScreenTest {};

// All four edges belong to the rectangle, so top equal to bottom means one row, not none.
struct Rect {
    int top, left, bottom, right;
};

bool inside(const Rect& r, int row, int col) {
    return row >= r.top && row <= r.bottom && col >= r.left && col <= r.right;
}

// Every cell outside shown is as in before.
void expect_untouched_outside(const ScreenCopy& before, const Rect& shown) {
    // The copy takes in the rows below the visible page, so a window that writes past the last row
    // is caught too.
    ScreenCopy now = copy_screen();
    for (int row = 0; row < MAX_SCREEN_ROWS; row++) {
        for (int col = 0; col < SCREEN_COLS; col++) {
            size_t i = static_cast<size_t>(row * SCREEN_COLS + col);
            if (!inside(shown, row, col) && now[i] != before[i]) {
                ADD_FAILURE() << "cell " << row << "," << col << " changed outside the window";
                return;
            }
        }
    }
}

// The drawn window: frame on the border, blanks inside, all in attr.
void expect_window(const Rect& r, const char* box, uint16_t attr) {
    for (int row = r.top; row <= r.bottom; row++) {
        for (int col = r.left; col <= r.right; col++) {
            uint8_t ch = ' ';
            bool border = row == r.top || row == r.bottom || col == r.left || col == r.right;
            // The frame string goes clockwise from the top left corner: 0 to 2 along the top, 3
            // the right side, 4 to 6 along the bottom from right to left, and 7 the left side. An
            // empty string means no frame, and the border is then blank like the inside.
            if (box[0] != '\0' && border) {
                if (row == r.bottom) {
                    ch = static_cast<uint8_t>(col == r.left    ? box[6]
                                              : col == r.right ? box[4]
                                                               : box[5]);
                } else if (row == r.top) {
                    ch = static_cast<uint8_t>(col == r.left    ? box[0]
                                              : col == r.right ? box[2]
                                                               : box[1]);
                } else {
                    ch = static_cast<uint8_t>(col == r.left ? box[7] : box[3]);
                }
            }
            ASSERT_EQ(screen_cell(row, col), cell_of(ch, attr)) << row << "," << col;
        }
    }
}

TEST_F(WindowTest, OpenDrawsInsideItsRectangleAndCloseRestoresEveryByte) {
    struct Case {
        const char* what;
        Rect asked;
        Rect shown;
    };
    const Case cases[] = {
        {"middle", {5, 10, 12, 40}, {5, 10, 12, 40}},
        {"one column wide", {5, 10, 12, 10}, {5, 10, 12, 10}},
        {"one row high", {5, 10, 5, 40}, {5, 10, 5, 40}},
        {"one cell", {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"two by two", {3, 3, 4, 4}, {3, 3, 4, 4}},
        {"ten columns", {2, 0, 6, 9}, {2, 0, 6, 9}},
        {"eleven columns", {2, 69, 7, 79}, {2, 69, 7, 79}},
        {"whole screen", {0, 0, 24, 79}, {0, 0, 24, 79}},
        {"past the right edge", {5, 70, 8, 90}, {5, 70, 8, 79}},
        {"below the last row", {20, 10, 40, 20}, {20, 10, 24, 20}},
        {"above and left of the screen", {-3, -5, 2, 4}, {0, 0, 2, 4}},
    };
    for (bool instant : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (instant ? " (instant)" : " (growing)"));
            paint_pattern();
            ScreenCopy before = copy_screen();
            // A negative bottom row asks for the window to be drawn at once, a positive one lets
            // it grow. Row 0 has no negative, so the one-cell case opens the same way in both
            // rounds.
            int bottom = instant ? -c.asked.bottom : c.asked.bottom;
            int handle =
                open_window(BOX_DOUBLE, c.asked.top, c.asked.left, bottom, c.asked.right, 0x1E);
            ASSERT_EQ(handle, 1);
            const WindowSlot& slot = window_slot(handle);
            EXPECT_EQ(slot.used, 1);
            EXPECT_EQ(slot.top, c.shown.top);
            EXPECT_EQ(slot.left, c.shown.left);
            EXPECT_EQ(slot.bottom, c.shown.bottom);
            EXPECT_EQ(slot.right, c.shown.right);
            expect_untouched_outside(before, c.shown);
            // With one row or one column the corners fall on top of each other, so the frame is
            // checked only for windows of at least two by two.
            if (c.shown.top < c.shown.bottom && c.shown.left < c.shown.right) {
                expect_window(c.shown, BOX_DOUBLE, 0x1E);
            }
            EXPECT_EQ(close_window(handle), 0);
            EXPECT_EQ(copy_screen(), before) << changed_cells(copy_screen(), before);
        }
    }
}

TEST_F(WindowTest, WindowEntirelyOffTheScreenDoesNotOpen) {
    paint_pattern();
    ScreenCopy before = copy_screen();
    EXPECT_EQ(open_window(BOX_SINGLE, 30, 0, 35, 10, 0x07), -1);
    EXPECT_EQ(open_window(BOX_SINGLE, 0, 85, 3, 90, 0x07), -1);
    // The slot of a failed open must stay free, which the check of slot 1 confirms after all three
    // refusals.
    EXPECT_EQ(open_window(BOX_SINGLE, 8, 0, 5, 10, 0x07), -1) << "top below bottom";
    EXPECT_EQ(copy_screen(), before);
    EXPECT_EQ(window_slot(1).used, 0);
}

TEST_F(WindowTest, NoFrameLeavesTheWindowBlank) {
    ASSERT_EQ(open_window("", 2, 2, -6, 20, 0x70), 1);
    expect_window({2, 2, 6, 20}, "", 0x70);
    close_window(1);
}

TEST_F(WindowTest, NestedWindowsCloseInReverseOrder) {
    paint_pattern();
    ScreenCopy before = copy_screen();
    int outer = open_window(BOX_SINGLE, 2, 2, 15, 60, 0x07);
    // Written between the two opens, so the inner window has to save and bring back the outer
    // window's text and not just the painted background.
    put_string("outer text", 3, 3, 0x07);
    ScreenCopy with_outer = copy_screen();
    int inner = open_window(BOX_DOUBLE, 5, 20, 20, 70, 0x70);
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(inner, 2);
    close_window(inner);
    EXPECT_EQ(copy_screen(), with_outer);
    close_window(outer);
    EXPECT_EQ(copy_screen(), before);
}

TEST_F(WindowTest, TenWindowsThenTheReserveSlot) {
    paint_pattern();
    ScreenCopy before = copy_screen();
    for (int i = 1; i <= 10; i++) {
        // Starting each window one row and column further on makes them overlap, so the last loop
        // must close them from 10 down to 1 to get the first screen back.
        ASSERT_EQ(open_window(BOX_SINGLE, i, i, -(i + 5), i + 20, 0x07), i);
    }
    ScreenCopy with_ten = copy_screen();
    EXPECT_EQ(open_window(BOX_SINGLE, 1, 1, -3, 10, 0x07), -1);
    EXPECT_EQ(copy_screen(), with_ten) << "a refused open draws nothing";

    long in_use = far_memory_in_use();
    // The flag holds for one open and is cleared even when that open is refused because the
    // reserve slot is taken, so it has to be set again each time.
    use_reserve = 1;
    EXPECT_EQ(open_window(BOX_DOUBLE, 12, 30, -20, 70, 0x70), RESERVE_SLOT);
    EXPECT_EQ(use_reserve, 0);
    EXPECT_EQ(far_memory_in_use(), in_use) << "the reserve slot allocates nothing";
    use_reserve = 1;
    EXPECT_EQ(open_window(BOX_DOUBLE, 1, 1, -3, 10, 0x70), -1) << "reserve slot busy";
    EXPECT_EQ(use_reserve, 0);

    EXPECT_EQ(close_window(RESERVE_SLOT), 0);
    // An ordinary window's buffer is given back on closing, but this one stays allocated, so it is
    // there when memory has run out.
    EXPECT_NE(window_slot(RESERVE_SLOT).buffer, nullptr) << "the reserve keeps its buffer";
    EXPECT_EQ(copy_screen(), with_ten);
    for (int i = 10; i >= 1; i--) {
        EXPECT_EQ(close_window(i), 0);
    }
    EXPECT_EQ(copy_screen(), before);
    // memory_at_start was noted before init_display, so the one block that remains after closing
    // is the reserve buffer.
    EXPECT_EQ(far_memory_in_use(), memory_at_start + RESERVE_SIZE);
}

// The clip to the screen keeps every reserve window within its buffer: 80 x 50 cells are
// 8000 bytes, the largest any window can save.
TEST_F(WindowTest, ReserveSlotTakesAWholeFiftyRowScreen) {
    // The fixture has already started up with a 25-row screen. Window and video state are set back
    // and the adapter is changed before init_display runs again, so that it finds the 50 rows.
    reset_window();
    reset_pc();
    select_adapter(Adapter::Vga, 3, 50);
    reset_video();
    ASSERT_EQ(init_display(), 1);
    ASSERT_EQ(video_state.screen_rows, 50);
    paint_pattern();
    ScreenCopy before = copy_screen();
    // Row 60 is cut to 49, so both rounds save the same 80 x 50 cells.
    for (int bottom : {49, 60}) {
        SCOPED_TRACE(bottom);
        use_reserve = 1;
        ASSERT_EQ(open_window(BOX_DOUBLE, 0, 0, -bottom, 79, 0x07), RESERVE_SLOT);
        EXPECT_EQ(window_slot(RESERVE_SLOT).bottom, 49);
        EXPECT_EQ(screen_cell(49, 0), cell_of(0xC8, 0x07));
        close_window(RESERVE_SLOT);
        EXPECT_EQ(copy_screen(), before);
    }
}

TEST_F(WindowTest, NoMemoryForTheBufferOpensNothing) {
    paint_pattern();
    ScreenCopy before = copy_screen();
    // Nothing beyond what is in use may be allocated, so the very next request fails. Setting the
    // limit to -1 further down lifts it, and the same open then gets slot 1.
    set_far_memory_limit(far_memory_in_use());
    EXPECT_EQ(open_window(BOX_SINGLE, 5, 5, 10, 30, 0x07), -1);
    EXPECT_EQ(copy_screen(), before);
    EXPECT_EQ(window_slot(1).used, 0);
    set_far_memory_limit(-1);
    EXPECT_EQ(open_window(BOX_SINGLE, 5, 5, 10, 30, 0x07), 1);
    close_window(1);
}

TEST_F(WindowTest, CloseHandles) {
    // A handle outside the slots is an error and gives -1, while closing a slot that is not open
    // does nothing and gives 0.
    EXPECT_EQ(close_window(12), -1);
    EXPECT_EQ(close_window(0), -1);
    EXPECT_EQ(close_window(-1), -1);
    EXPECT_EQ(close_window(3), 0) << "a free slot";
    ASSERT_EQ(open_window(BOX_SINGLE, 5, 5, -10, 30, 0x07), 1);
    // Painting over the open window makes the first close visible, because the cells it puts back
    // differ from the pattern now in their place.
    paint_pattern();
    ScreenCopy covered = copy_screen();
    EXPECT_EQ(close_window(1), 0);
    ScreenCopy closed = copy_screen();
    EXPECT_NE(closed, covered);
    EXPECT_EQ(close_window(1), 0) << "closing twice";
    EXPECT_EQ(copy_screen(), closed);
}

TEST_F(WindowTest, MoveCarriesTheContentsAndRestoresBothPlaces) {
    paint_pattern();
    ScreenCopy before = copy_screen();
    int handle = open_window(BOX_SINGLE, 2, 2, -6, 20, 0x07);
    put_string("inside", 3, 3, 0x0F);
    // Rows 2 to 6 and columns 2 to 20 are 5 by 19 cells, copied with frame and text to compare
    // with each new place.
    uint16_t window_cells[5 * 19];
    save_area(2, 2, 6, 20, window_cells);

    EXPECT_EQ(move_window(10, 30, handle), 0);
    uint16_t moved_cells[5 * 19];
    save_area(10, 30, 14, 48, moved_cells);
    EXPECT_EQ(memcmp(window_cells, moved_cells, sizeof moved_cells), 0);
    expect_untouched_outside(before, {10, 30, 14, 48});

    // Rows 12 to 14 and columns 35 to 48 belong to both places. The copy kept for the new place
    // must hold the background there and not the window's old picture, or the final close would
    // leave parts of it behind.
    EXPECT_EQ(move_window(12, 35, handle), 0);  // overlapping its own old place
    save_area(12, 35, 16, 53, moved_cells);
    EXPECT_EQ(memcmp(window_cells, moved_cells, sizeof moved_cells), 0);
    expect_untouched_outside(before, {12, 35, 16, 53});

    EXPECT_EQ(close_window(handle), 0);
    EXPECT_EQ(copy_screen(), before) << changed_cells(copy_screen(), before);
}

TEST_F(WindowTest, MoveStaysOnTheScreen) {
    paint_pattern();
    ScreenCopy before = copy_screen();
    int handle = open_window(BOX_SINGLE, 2, 2, -6, 20, 0x07);
    struct Case {
        int top, left;
        Rect expected;
    };
    // The window keeps its 5 rows and 19 columns and is pushed back onto the screen instead of
    // being cut. The last possible top row is 24 - 4 = 20 and the last left column 79 - 18 = 61.
    const Case cases[] = {
        {30, 70, {20, 61, 24, 79}},
        {-4, -9, {0, 0, 4, 18}},
        {200, 0, {20, 0, 24, 18}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.top) + "," + std::to_string(c.left));
        EXPECT_EQ(move_window(c.top, c.left, handle), 0);
        const WindowSlot& slot = window_slot(handle);
        EXPECT_EQ(slot.top, c.expected.top);
        EXPECT_EQ(slot.left, c.expected.left);
        EXPECT_EQ(slot.bottom, c.expected.bottom);
        EXPECT_EQ(slot.right, c.expected.right);
        expect_untouched_outside(before, c.expected);
    }
    close_window(handle);
    EXPECT_EQ(copy_screen(), before);
}

TEST_F(WindowTest, MoveFailures) {
    // A handle that names no open window gives -2; running out of memory gives -1 and leaves the
    // window where it is, still open and usable.
    EXPECT_EQ(move_window(1, 1, 0), -2);
    EXPECT_EQ(move_window(1, 1, 12), -2);
    EXPECT_EQ(move_window(1, 1, 4), -2) << "free slot";
    int handle = open_window(BOX_SINGLE, 2, 2, -6, 20, 0x07);
    ScreenCopy shown = copy_screen();
    set_far_memory_limit(far_memory_in_use());
    EXPECT_EQ(move_window(10, 10, handle), -1);
    EXPECT_EQ(copy_screen(), shown);
    EXPECT_EQ(window_slot(handle).top, 2);
    set_far_memory_limit(-1);
    close_window(handle);
}

TEST_F(WindowTest, DrawFrameRunOrder) {
    // Two by two is the smallest full frame: just corners, with edges of length zero between them.
    // The blanks around it show that such an edge draws nothing.
    draw_frame(3, 10, 4, 11, BOX_SINGLE, 0x07);
    EXPECT_EQ(screen_chars(3, 9, 4), " \xDA\xBF ");
    EXPECT_EQ(screen_chars(4, 9, 4), " \xC0\xD9 ");
    EXPECT_EQ(screen_chars(2, 10, 2), "  ");
    EXPECT_EQ(screen_chars(5, 10, 2), "  ");

    // A frame of one row works as a rule across a box, here with junction characters at its ends.
    draw_frame(8, 10, 8, 15, BOX_TEE, 0x07);
    EXPECT_EQ(screen_chars(8, 9, 8), " \xC3\xC4\xC4\xC4\xC4\xB4 ");
    draw_frame(9, 0, 9, 3, BOX_DOUBLE_RULE, 0x07);
    EXPECT_EQ(screen_chars(9, 0, 5), "\xCD\xCD\xCD\xCD ");
}

TEST_F(WindowTest, FrameTitles) {
    struct Case {
        const char* box_tail;  // alignment letter and title after the eight frame characters
        int left, right;
        int column;  // -1: not shown
    };
    // A centred title starts at left + 1 + (inner width - length) / 2, so AB and ABC both start at
    // 11 + 3 = 14 between columns 10 and 20. Help fits exactly into four inner columns and is
    // dropped with three. L and R leave one frame character at their own end, and an unknown
    // letter shows no title.
    const Case cases[] = {
        {"CHelp", 0, 79, 38},  {"CHelp", 10, 15, 11}, {"CHelp", 10, 14, -1}, {"LHelp", 10, 20, 12},
        {"LHelp", 10, 15, -1}, {"RHelp", 10, 20, 15}, {"RHelp", 10, 14, -1}, {"XHelp", 0, 79, -1},
        {"C", 0, 79, -1},      {"CAB", 10, 20, 14},   {"CABC", 10, 20, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box_tail) + " " + std::to_string(c.left) + "-" +
                     std::to_string(c.right));
        reset_pc();
        std::string box = std::string(BOX_SINGLE) + c.box_tail;
        draw_frame(4, c.left, 8, c.right, box.c_str(), 0x07);
        std::string title = std::string(c.box_tail).substr(1);
        std::string top = screen_chars(4, c.left + 1, c.right - c.left - 1);
        if (c.column < 0) {
            // A title that does not fit is left out as a whole, so the edge must be an unbroken
            // line.
            EXPECT_EQ(top, std::string(c.right - c.left - 1, '\xC4'));
        } else {
            EXPECT_EQ(screen_chars(4, c.column, static_cast<int>(title.size())), title);
            EXPECT_EQ(top.find(title), static_cast<size_t>(c.column - c.left - 1));
        }
    }
}

TEST_F(WindowTest, MoveBoxTitleShowsTheArrowsUntilHidden) {
    ASSERT_EQ(open_window(BOX_MOVE, 0, 0, -4, 79, 0x07), 1);
    EXPECT_EQ(screen_chars(0, 38, 4), "\x1B\x18\x19\x1A");
    close_window(1);
    // The ninth character is the alignment letter in front of the arrows. A zero there ends the
    // string after the frame characters, which hides the title for later windows until
    // reset_window puts the letter back.
    BOX_MOVE[8] = '\0';
    ASSERT_EQ(open_window(BOX_MOVE, 0, 0, -4, 79, 0x07), 1);
    EXPECT_EQ(screen_chars(0, 38, 4), "\xC4\xC4\xC4\xC4");
    close_window(1);
    reset_window();
    EXPECT_EQ(BOX_MOVE[8], 'C');
}

}  // namespace
