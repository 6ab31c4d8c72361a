/*
 * Checks the screen, cursor, attribute, sound, timing, key and DOS helpers by what they leave
 * behind in the emulated PC. A screen cell is one word with the character in the low byte and the
 * attribute in the high byte, and many checks compare whole cells. Tests of rectangles paint a
 * pattern first and compare with a copy taken before the call, so a stray write shows. Table tests
 * that look for a character over the whole page reset the PC before each case, or cells of the
 * previous case would be counted too.
 */
#include "screen/video.h"

#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "screen/dos_call.h"
#include "tests/screen/screen_fixture.h"

namespace {

using Cells = std::set<std::pair<int, int>>;

// Every cell of the page that holds ch, as (row, col).
Cells cells_holding(uint8_t ch) {
    // A set holds just the places, so the order in which a run was drawn does not matter to the
    // comparison.
    Cells found;
    for (int row = 0; row < video_rows(); row++) {
        for (int col = 0; col < SCREEN_COLS; col++) {
            if (low_byte(screen_cell(row, col)) == ch) {
                found.insert({row, col});
            }
        }
    }
    return found;
}

class VideoTest : public ScreenTest {};

TEST_F(VideoTest, PutStringWrapsColumnsIntoFollowingRows) {
    put_string("ABCDEFGHIJ", 0, 75, 0x1E);
    EXPECT_EQ(screen_chars(0, 75, 5), "ABCDE");
    EXPECT_EQ(screen_chars(1, 0, 5), "FGHIJ");
    EXPECT_EQ(screen_cell(1, 4), cell_of('J', 0x1E));
    EXPECT_EQ(screen_cell(1, 5), BLANK_CELL);
    EXPECT_EQ(cursor_view().row, 0) << "the cursor does not move";

    struct Case {
        int row, col;
        std::pair<int, int> expected;
    };
    // Row and column are joined to one cell number and split again. Row 2, column 85 is 2 * 80 +
    // 85 = 245, which is row 3, column 5; column 255 in row 0 is 3 * 80 + 15.
    const Case cases[] = {
        {2, 85, {3, 5}},
        {4, 160, {6, 0}},
        {0, -1, {3, 15}},  // -1 is column 255 as a byte
        {24, 79, {24, 79}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.col));
        reset_pc();
        put_string("#", c.row, c.col, 0x1E);
        EXPECT_EQ(cells_holding('#'), Cells{c.expected});
        EXPECT_EQ(get_cell(c.expected.first, c.expected.second), cell_of('#', 0x1E));
    }
}

TEST_F(VideoTest, PutRunDirections) {
    struct Case {
        char direction;
        int row, col, count;
        Cells expected;
    };
    // A left run ends at the given cell and continues into the row above: three cells from 5,1 are
    // numbers 401, 400 and 399, the last being 4,79. An unknown letter such as x runs to the
    // right, and a count of zero or less draws nothing.
    const Case cases[] = {
        {'l', 5, 20, 4, {{5, 17}, {5, 18}, {5, 19}, {5, 20}}},
        {'L', 5, 1, 3, {{4, 79}, {5, 0}, {5, 1}}},
        {'x', 5, 20, 2, {{5, 20}, {5, 21}}},
        {'R', 5, 79, 2, {{5, 79}, {6, 0}}},
        {'d', 5, 20, 3, {{5, 20}, {6, 20}, {7, 20}}},
        {'U', 5, 20, 3, {{5, 20}, {4, 20}, {3, 20}}},
        {'R', 5, 20, 0, {}},
        {'D', 5, 20, -2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.direction) + " count " + std::to_string(c.count));
        reset_pc();
        put_run(0xC4, c.row, c.col, c.direction, 0x4F, c.count);
        EXPECT_EQ(cells_holding(0xC4), c.expected);
        for (auto [row, col] : c.expected) {
            EXPECT_EQ(screen_cell(row, col), cell_of(0xC4, 0x4F));
        }
    }
}

TEST_F(VideoTest, SaveAndRestoreAreaAreExactInverses) {
    paint_pattern();
    ScreenCopy before = copy_screen();
    uint16_t buffer[4 * 6];
    save_area(3, 74, 6, 79, buffer);
    // The buffer is filled row by row, six cells each, so index 6 is the first cell of the second
    // row and 23 the last of the fourth.
    EXPECT_EQ(buffer[0], screen_cell(3, 74));
    EXPECT_EQ(buffer[5], screen_cell(3, 79));
    EXPECT_EQ(buffer[6], screen_cell(4, 74));
    EXPECT_EQ(buffer[23], screen_cell(6, 79));
    clear_area(0, 0, 24, 79, 0x07);
    restore_area(3, 74, 6, 79, buffer);
    for (int row = 3; row <= 6; row++) {
        for (int col = 74; col <= 79; col++) {
            EXPECT_EQ(screen_cell(row, col), before[row * SCREEN_COLS + col]);
        }
    }
    // The screen was cleared before the restore, so a blank just above the rectangle shows that
    // nothing was written there.
    EXPECT_EQ(screen_cell(2, 74), cell_of(' ', 0x07));
}

TEST_F(VideoTest, InvertedRectanglesChangeNothing) {
    paint_pattern();
    ScreenCopy before = copy_screen();
    // Four known values, so that a save_area that copied a cell in spite of the inverted rectangle
    // would be noticed.
    uint16_t buffer[4] = {1, 2, 3, 4};
    fill_attr(5, 10, 6, 9, 0x70);
    fill_attr(6, 10, 5, 12, 0x70);
    clear_area(5, 10, 6, 9, 0x70);
    clear_area(6, 10, 5, 12, 0x70);
    save_area(6, 10, 5, 10, buffer);
    restore_area(5, 11, 5, 10, buffer);
    EXPECT_EQ(copy_screen(), before) << changed_cells(copy_screen(), before);
    EXPECT_EQ(buffer[0], 1);
}

TEST_F(VideoTest, FillAttrKeepsTheCharacters) {
    paint_pattern();
    ScreenCopy before = copy_screen();
    fill_attr(2, 3, 4, 5, 0x70);
    for (int row = 0; row < 8; row++) {
        for (int col = 0; col < 8; col++) {
            uint16_t old = before[row * SCREEN_COLS + col];
            bool inside = row >= 2 && row <= 4 && col >= 3 && col <= 5;
            EXPECT_EQ(screen_cell(row, col), inside ? make_word(0x70, low_byte(old)) : old)
                << row << "," << col;
        }
    }
}

// One row goes through put_run, which wraps past column 79; several rows go through the
// BIOS scroll, which stops at the right edge.
TEST_F(VideoTest, ClearAreaOfOneRowWrapsOfSeveralRowsUsesTheBiosWindow) {
    paint_pattern();
    // Columns 78 to 81 are four cells, the last two of which land at 4,0 and 4,1. The pattern
    // holds no blanks, so the check of 4,2 shows that the run stopped there.
    EXPECT_EQ(clear_area(3, 78, 3, 81, 0x1F), 0);
    EXPECT_EQ(screen_cell(3, 78), cell_of(' ', 0x1F));
    EXPECT_EQ(screen_cell(3, 79), cell_of(' ', 0x1F));
    EXPECT_EQ(screen_cell(4, 1), cell_of(' ', 0x1F));
    EXPECT_NE(screen_cell(4, 2), cell_of(' ', 0x1F));

    paint_pattern();
    ScreenCopy before = copy_screen();
    clear_area(10, 78, 11, 81, 0x2F);
    for (int row : {10, 11}) {
        EXPECT_EQ(screen_cell(row, 78), cell_of(' ', 0x2F));
        EXPECT_EQ(screen_cell(row, 79), cell_of(' ', 0x2F));
    }
    // Columns 80 and 81 would wrap to these two rows if the clearing went on past the right edge.
    // Both cells must still hold the pattern.
    EXPECT_EQ(screen_cell(11, 1), before[11 * SCREEN_COLS + 1]);
    EXPECT_EQ(screen_cell(12, 0), before[12 * SCREEN_COLS + 0]);
}

TEST_F(VideoTest, SnowWaitWithAStatusPortThatNeverTogglesStillWrites) {
    video_state.snow_wait = 1;
    video_state.crtc_port = 0;  // status port 6 always reads 0xFF
    put_string("OK", 0, 0, 0x07);
    EXPECT_EQ(screen_chars(0, 0, 2), "OK");
    // Status is read six ports further on, at 0x3DA, for this value, so the second write goes
    // through the wait with a colour adapter's own port.
    video_state.crtc_port = 0x3D4;
    put_string("GO", 1, 0, 0x07);
    EXPECT_EQ(get_cell(1, 1), cell_of('O', 0x07));
}

TEST_F(VideoTest, CursorPositionWrapsAndHidesBelowTheLastRow) {
    set_cursor(4, 160);
    CursorView view = cursor_view();
    EXPECT_EQ(view.row, 6);
    EXPECT_EQ(view.col, 0);
    int row = -1, col = -1;
    // The place has to be read before the cursor is hidden, because hiding moves it to row 25,
    // column 79, just under the last row of the page.
    get_and_hide_cursor(row, col);
    EXPECT_EQ(row, 6);
    EXPECT_EQ(col, 0);
    EXPECT_EQ(video_state.cursor_state, 0);
    view = cursor_view();
    EXPECT_EQ(view.row, 25);
    EXPECT_EQ(view.col, 79);
}

uint16_t bios_cursor_type() {
    Registers regs;
    regs.ax = 0x0300;
    bios_interrupt(0x10, regs);
    return regs.cx;
}

TEST_F(VideoTest, CursorShapesUseTheScanLinesOfTheDisplay) {
    struct Case {
        const char* display;
        uint16_t mono_display, ega_rows;
        uint16_t normal, block, upper;
    };
    const Case cases[] = {
        {"mono", 1, 0, 0x0B0D, 0x060D, 0x0107},
        {"mono wins over ega 43", 1, 43, 0x0B0D, 0x060D, 0x0107},
        {"ega 35 rows", 0, 35, 0x0708, 0x0408, 0x0105},
        {"ega 43 rows", 0, 43, 0x0607, 0x0307, 0x0003},
        {"vga 25 rows", 0, 25, 0x0607, 0x0306, 0x0003},
        {"cga", 0, 0, 0x0607, 0x0306, 0x0003},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        video_state.mono_display = c.mono_display;
        video_state.ega_rows = c.ega_rows;
        // A known value is planted so that the check after the three shape calls can tell whether
        // the byte was altered.
        bda_poke(BDA_EGA_INFO, 0x60);
        set_cursor_normal();
        EXPECT_EQ(bios_cursor_type(), c.normal);
        EXPECT_EQ(video_state.cursor_state, 1);
        set_cursor_block();
        EXPECT_EQ(bios_cursor_type(), c.block);
        EXPECT_EQ(video_state.cursor_state, 2);
        set_cursor_upper();
        EXPECT_EQ(bios_cursor_type(), c.upper);
        // The upper cursor has the same state number as the block, so cursor_state alone cannot
        // tell the two apart.
        EXPECT_EQ(video_state.cursor_state, 2);
        EXPECT_EQ(bda_peek(BDA_EGA_INFO), 0x60) << "the EGA byte is given back unchanged";
    }
}

TEST_F(VideoTest, SetCursorShapeIgnoresUnknownStates) {
    set_cursor_block();
    set_cursor_shape(3);
    EXPECT_EQ(video_state.cursor_state, 2);
    set_cursor_shape(1);
    EXPECT_EQ(cursor_view().shape, CursorShape::Underline);
}

TEST_F(VideoTest, SaveCursorHidesAndRestoreCursorBringsShapeAndPlaceBack) {
    set_cursor_block();
    set_cursor(5, 7);
    save_cursor();
    EXPECT_EQ(video_state.cursor_state, 0);
    EXPECT_EQ(cursor_view().row, 25);
    // Shape and place are both changed while the cursor is saved, so the checks below pass only if
    // the restore uses the saved values.
    set_cursor_normal();
    set_cursor(20, 1);
    restore_cursor();
    CursorView view = cursor_view();
    EXPECT_EQ(video_state.cursor_state, 2);
    EXPECT_EQ(view.shape, CursorShape::Block);
    EXPECT_EQ(view.row, 5);
    EXPECT_EQ(view.col, 7);
}

TEST_F(VideoTest, AttributeArithmetic) {
    // The three low colour bits of foreground and background change places, while the bright bit 3
    // and the top bit 7 stay. For 0x1E the foreground 6 and background 1 swap around the bright
    // bit: 0x60 + 0x08 + 0x01 = 0x69.
    const std::pair<uint16_t, uint16_t> reversed[] = {{0x0F, 0x78}, {0x07, 0x70}, {0x1E, 0x69},
                                                      {0x70, 0x07}, {0x8F, 0xF8}, {0x00, 0x00}};
    for (auto [attr, expected] : reversed) {
        EXPECT_EQ(reverse_attr(attr), expected) << std::hex << attr;
    }
    EXPECT_EQ(make_attr(15, 0), 0x0F);
    EXPECT_EQ(make_attr(7, 1), 0x17);
    EXPECT_EQ(make_attr(15, 15), 0xFF);
}

TEST_F(VideoTest, ComputeAttributesFallsBackToReverseAndNormal) {
    screen_attrs.fg = 14;
    screen_attrs.bg = 1;
    compute_attributes();
    EXPECT_EQ(screen_attrs.attr_normal, 0x1E);
    EXPECT_EQ(screen_attrs.attr_reverse, 0x69);
    // While no box or highlight colours are set, the box takes the reversed attribute and the
    // highlight the normal one.
    EXPECT_EQ(screen_attrs.attr_box, 0x69);
    EXPECT_EQ(screen_attrs.attr_highlight, 0x1E);
    screen_attrs.box_fg = 0;
    screen_attrs.box_bg = 4;
    screen_attrs.highlight_fg = 15;
    compute_attributes();
    EXPECT_EQ(screen_attrs.attr_box, 0x40);
    // Only the highlight foreground was set. The result has background 0, so the screen's own
    // background 1 is not carried over.
    EXPECT_EQ(screen_attrs.attr_highlight, 0x0F);
}

TEST_F(VideoTest, SecondColorsSwapForegroundsAndBack) {
    screen_attrs.fg = 15;
    screen_attrs.fg2 = 3;
    screen_attrs.bg = 1;
    use_second_colors();
    // Only the foregrounds trade places; background 1 is in both attributes. The second call has
    // to bring back exactly the first pair.
    EXPECT_EQ(screen_attrs.attr_normal, 0x13);
    EXPECT_EQ(screen_attrs.attr_second, 0x1F);
    use_normal_colors();
    EXPECT_EQ(screen_attrs.attr_normal, 0x1F);
    EXPECT_EQ(screen_attrs.attr_second, 0x13);
}

TEST_F(VideoTest, BeepSoundsTheToneForItsTicksAndClosesTheGate) {
    beep(600, 1);
    beep(800, 3);
    ASSERT_EQ(tone_count(), 2);
    EXPECT_EQ(tone_at(0).frequency, 600);
    EXPECT_EQ(tone_at(0).ticks, 1);
    EXPECT_EQ(tone_at(1).frequency, 800);
    EXPECT_EQ(tone_at(1).ticks, 3);
    // The two low bits of port 0x61 open the speaker, so both must be zero once the tone has
    // ended.
    EXPECT_EQ(port_in(0x61) & 3, 0);
}

// The virtual clock moves only when something sleeps, so a wait that polled the clock
// instead of sleeping would never end here.
TEST_F(VideoTest, WaitTicksSleepsAndEndsAtMidnight) {
    uint32_t start = bios_ticks();
    wait_ticks(5);
    EXPECT_EQ(bios_ticks(), start + 5);
    wait_ticks(0);
    EXPECT_EQ(bios_ticks(), start + 5);

    constexpr uint32_t TICKS_PER_DAY = 0x1800B0;
    sleep_until_tick(TICKS_PER_DAY - 2);
    // From two ticks before midnight the end would lie 16 ticks past the highest count of the day,
    // which the clock never shows. The wait therefore has to notice that the count fell back to
    // zero.
    wait_ticks(18);
    EXPECT_LT(bios_ticks(), 18u) << "the wait ended after the count was reset at midnight";
}

// One word carries the service in its high byte on the way in and the answer on the way out.
uint16_t key_call(uint16_t service) {
    uint16_t io = service;
    key_service(&io);
    return io;
}

TEST_F(VideoTest, KeyServicePeeksWithoutWaitingAndReadsKeypadEnterAsEnter) {
    // With an empty buffer the peek returns 0xFFFF at once and does not wait for a key.
    EXPECT_EQ(key_call(0x0100), 0xFFFF);
    keyboard_event(0x1C, 0xE00D, 0);  // keypad Enter
    keyboard_event(0x1E, 0x1E61, 0);  // a
    // The keypad key arrives as 0xE00D and is turned into the code of the main Enter key, by the
    // peek as well as by the read.
    EXPECT_EQ(key_call(0x0100), 0x1C0D);
    EXPECT_EQ(key_call(0x0100), 0x1C0D) << "peek leaves the key in the buffer";
    EXPECT_EQ(key_call(0x0000), 0x1C0D);
    EXPECT_EQ(key_call(0x0000), 0x1E61);
    EXPECT_EQ(key_call(0x0100), 0xFFFF);
    bda_poke(BDA_SHIFT_FLAGS, SHIFT_ALT);
    EXPECT_EQ(key_call(0x0200) & 0xFF, SHIFT_ALT) << "other services pass through";
}

TEST(TextHelpers, PadRightOverlayAndSkipSpaces) {
    char text[16] = "ab";
    EXPECT_EQ(pad_right(text, 5), text);
    EXPECT_STREQ(text, "ab   ");
    strcpy(text, "abcdef");
    // Text that is already longer than the asked width is neither cut nor padded.
    pad_right(text, 5);
    EXPECT_STREQ(text, "abcdef");

    strcpy(text, "-----");
    // The characters are copied without the closing zero, so the rest of the old text stays; an
    // empty overlay changes nothing.
    overlay_text(text, "ab");
    EXPECT_STREQ(text, "ab---");
    overlay_text(text, "");
    EXPECT_STREQ(text, "ab---");

    const char* spaced = "   x y";
    EXPECT_EQ(skip_spaces(spaced), spaced + 3);
    EXPECT_EQ(skip_spaces("\tx")[0], '\t') << "only the space is skipped";
    EXPECT_EQ(*skip_spaces("  "), '\0');
}

// Nothing here calls it; its address is a recognisable value to store in an interrupt vector.
void marker_handler() {}

TEST_F(VideoTest, CallDosGetsAndSetsVectorsAndRefusesOtherFunctions) {
    // The high byte of ax is the DOS function and the low byte the interrupt: 0x25 sets vector
    // 0x60 and 0x35 below reads it back.
    uint16_t ax = 0x2560, bx = 0, cx = 0;
    void* pointer = reinterpret_cast<void*>(&marker_handler);
    EXPECT_EQ(call_dos(&ax, &bx, &cx, &pointer), 0);
    EXPECT_EQ(get_interrupt_vector(0x60), &marker_handler);

    ax = 0x3560;
    // Cleared so that the address can only come from the call.
    pointer = nullptr;
    EXPECT_EQ(call_dos(&ax, &bx, &cx, &pointer), 0);
    EXPECT_EQ(pointer, reinterpret_cast<void*>(&marker_handler));

    ax = 0x3000;
    EXPECT_EQ(call_dos(&ax, &bx, &cx, &pointer), 0);
    EXPECT_EQ(ax, 0x0005) << "DOS 5.0";

    ax = 0x7700;
    EXPECT_EQ(call_dos(&ax, &bx, &cx, &pointer), 1);
    // A refused function returns 1 and also leaves 1 in ax, the DOS error code for an invalid
    // function.
    EXPECT_EQ(ax, 1);
}

}  // namespace
