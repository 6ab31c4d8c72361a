/*
 * Drives the emulated PC through the interfaces a DOS program would use (video memory, ports,
 * interrupts and the BIOS data area) and reads the effect back. Most tests begin with a headless
 * run that has no keys to type, so the keyboard holds only what the test itself feeds in. The
 * machine is shared global state: what one call changes, such as the adapter, a vector or the
 * cursor, is seen by the calls after it.
 */
#include "platform/pc.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/headless_run.h"

namespace {

// Uses the BIOS keystroke check, which leaves the key in the buffer. Carry set means that no key
// is waiting; the word is stored even then, and callers see 0xFFFF.
bool peek_key_word(uint16_t& word) {
    Registers r;
    r.ax = 0x0100;
    bios_interrupt(0x16, r);
    word = r.ax;
    return !r.carry;
}

TEST(ScreenMemory, WritesOutsideThePageOrSegmentTouchNothing) {
    start_headless_run("");
    video_poke(COLOUR_SEGMENT, 0, 0x1E41);
    EXPECT_EQ(screen_cell(0, 0), 0x1E41);
    EXPECT_EQ(video_peek(COLOUR_SEGMENT, 0), 0x1E41);
    video_poke(MONO_SEGMENT, 2, 0x0742);  // no mono adapter in mode 3
    EXPECT_EQ(screen_cell(0, 1), BLANK_CELL);
    // The offset lies far beyond the 4000 bytes of an 80 by 25 page, so the write is dropped and
    // the read gives a blank cell.
    video_poke(COLOUR_SEGMENT, 0xFFFE, 0x0743);
    EXPECT_EQ(video_peek(COLOUR_SEGMENT, 0xFFFE), BLANK_CELL);
    // Only the high byte of the cell changes: 0x1E41 becomes 0x7041 and the character 'A' stays.
    video_poke_attr(COLOUR_SEGMENT, 0, 0x70);
    EXPECT_EQ(screen_cell(0, 0), 0x7041);
    EXPECT_EQ(screen_cell(25, 0), BLANK_CELL);
}

TEST(Keyboard, RingKeepsFifteenWordsAndStoresNoReleases) {
    start_headless_run("");
    // The words run from 0x1E61 upwards. The first 15 are kept, up to 0x1E6F, and the last five
    // are dropped because the ring is full.
    for (int i = 0; i < 20; ++i)
        keyboard_event(0x1E, static_cast<uint16_t>(0x1E00 + 'a' + i), 0);
    // 0x9E is 0x1E with the release bit 0x80 set.
    keyboard_event(0x9E, 0, 0);
    uint16_t word = 0;
    ASSERT_TRUE(peek_key_word(word));
    EXPECT_EQ(word, 0x1E61);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(read_key_word(), 0x1E61 + i);
    EXPECT_FALSE(peek_key_word(word));
    EXPECT_EQ(word, 0xFFFF);
}

TEST(Keyboard, KeypadEnterReadsAsMainEnter) {
    start_headless_run("");
    // The grey key arrives with 0xE0 as its high byte; the plain read turns that into the scan
    // code of the main key.
    keyboard_event(0x1C, 0xE00D, 0);
    EXPECT_EQ(read_key_word(), 0x1C0D);
}

int trapped = 0;
InterruptHandler saved_vector = nullptr;
// Has to chain to the saved handler, which stores the key; without that call the word would never
// reach the buffer. The handler takes no arguments, so the old vector is kept in a global.
void counting_trap() {
    ++trapped;
    call_interrupt_handler(saved_vector);
}

TEST(Keyboard, EventsGoThroughTheHookedVector) {
    start_headless_run("");
    saved_vector = get_interrupt_vector(9);
    set_interrupt_vector(9, counting_trap);
    trapped = 0;
    keyboard_event(0x2E, 0x2E03, SHIFT_CTRL);
    EXPECT_EQ(trapped, 1);
    EXPECT_EQ(port_in(0x60), 0x2E);
    EXPECT_EQ(bda_peek(BDA_SHIFT_FLAGS), SHIFT_CTRL);
    EXPECT_EQ(read_key_word(), 0x2E03);
    // Puts the old handler back so that later keyboard events no longer pass through the counter.
    set_interrupt_vector(9, saved_vector);
}

TEST(Speaker, RecordsFrequencyAndTicksWhileTheGateIsOpen) {
    start_headless_run("");
    port_out(0x43, 0xB6);
    // The division gives 1491 (0x05D3), sent as 0xD3 and then 0x05. Dividing the clock by 1491
    // gives 800.25, recorded as 800.
    uint16_t divisor = static_cast<uint16_t>(1193180 / 800);
    port_out(0x42, low_byte(divisor));
    port_out(0x42, high_byte(divisor));
    // Bits 0 and 1 of port 61h connect the timer to the speaker. The tone lasts from setting them
    // to clearing them, here three ticks.
    port_out(0x61, port_in(0x61) | 3);
    sleep_until_tick(bios_ticks() + 3);
    port_out(0x61, port_in(0x61) & ~3);
    ASSERT_EQ(tone_count(), 1);
    EXPECT_EQ(tone_at(0).frequency, 800);
    EXPECT_EQ(tone_at(0).ticks, 3);
}

TEST(VideoBios, AdapterQueriesAnswerAsTheChosenCard) {
    struct Case {
        Adapter adapter;
        int mode;
        int rows;
        uint8_t vga_al;   // AL after int 10h AX=1A00h
        uint8_t ega_bl;   // BL after AH=12h BL=10h
        uint8_t rows_dl;  // DL after AX=1130h (0 when not answered)
        uint16_t crtc;    // BDA_CRTC_PORT
    } cases[] = {
        {Adapter::Vga, 3, 25, 0x1A, 3, 24, 0x3D4},   {Adapter::Vga, 3, 50, 0x1A, 3, 49, 0x3D4},
        {Adapter::Ega, 3, 43, 0x00, 3, 42, 0x3D4},   {Adapter::Cga, 3, 25, 0x00, 0x10, 0, 0x3D4},
        {Adapter::Mda, 7, 25, 0x00, 0x10, 0, 0x3B4},
    };
    for (const Case& c : cases) {
        start_headless_run("");
        select_adapter(c.adapter, c.mode, c.rows);
        Registers r;
        r.ax = 0x1A00;
        bios_interrupt(0x10, r);
        EXPECT_EQ(low_byte(r.ax), c.vga_al) << c.rows;
        // Cleared before each query, so that a register the BIOS leaves alone shows the value put
        // in here. That is how an unanswered call is recognised: BL stays 0x10 and DL stays 0.
        r = {};
        r.ax = 0x1200;
        r.bx = 0x0010;
        bios_interrupt(0x10, r);
        EXPECT_EQ(low_byte(r.bx), c.ega_bl) << c.rows;
        r = {};
        r.ax = 0x1130;
        r.bx = 0x0300;
        bios_interrupt(0x10, r);
        EXPECT_EQ(low_byte(r.dx), c.rows_dl) << c.rows;
        EXPECT_EQ(bda_peek_word(BDA_CRTC_PORT), c.crtc);
        r = {};
        r.ax = 0x0F00;
        bios_interrupt(0x10, r);
        EXPECT_EQ(low_byte(r.ax), c.mode);
        EXPECT_EQ(video_rows(),
                  c.adapter == Adapter::Vga || c.adapter == Adapter::Ega ? c.rows : 25);
    }
}

TEST(VideoBios, ScrollWithZeroLinesBlanksTheWindow) {
    start_headless_run("");
    for (int i = 0; i < 80 * 25; ++i)
        video_poke(COLOUR_SEGMENT, static_cast<uint16_t>(i * 2), 0x0758);
    Registers r;
    r.ax = 0x0600;
    r.bx = 0x1E00;
    // Row is the high byte and column the low byte. Both corners belong to the window, so (4, 10)
    // is blanked while (4, 11) keeps its 'X'. Blank cells take the attribute from BH, giving
    // 0x1E20.
    r.cx = make_word(2, 3);
    r.dx = make_word(4, 10);
    bios_interrupt(0x10, r);
    EXPECT_EQ(screen_cell(2, 3), 0x1E20);
    EXPECT_EQ(screen_cell(4, 10), 0x1E20);
    EXPECT_EQ(screen_cell(4, 11), 0x0758);
    EXPECT_EQ(screen_cell(1, 3), 0x0758);
}

TEST(VideoBios, CursorShapeFollowsTheScanLines) {
    struct Case {
        uint16_t cx;
        CursorShape shape;
    } cases[] = {
        {0x0607, CursorShape::Underline}, {0x0306, CursorShape::Block},
        {0x0003, CursorShape::UpperHalf}, {0x0B0D, CursorShape::Underline},
        {0x060D, CursorShape::Block},     {0x2000, CursorShape::Hidden},
    };
    // CH holds the first scan line and CL the last. Bit 5 of CH, as in 0x2000, hides the cursor
    // whatever the lines are.
    for (const Case& c : cases) {
        Registers r;
        r.ax = 0x0100;
        r.cx = c.cx;
        bios_interrupt(0x10, r);
        EXPECT_EQ(cursor_view().shape, c.shape) << std::hex << c.cx;
    }
}

TEST(Console, TeletypeWrapsAndScrollsAtTheBottom) {
    start_headless_run("");
    Registers r;
    r.ax = 0x0200;
    // Two columns before the end of the last row, so that the third character has to wrap.
    r.dx = make_word(24, 78);
    bios_interrupt(0x10, r);
    for (char c : std::string("abc"))
        dos_console_output(static_cast<uint8_t>(c));
    // "ab" fill row 24 and the wrap scrolls the page: they move up to row 23.
    EXPECT_EQ(low_byte(screen_cell(23, 78)), 'a');
    EXPECT_EQ(low_byte(screen_cell(23, 79)), 'b');
    EXPECT_EQ(low_byte(screen_cell(24, 0)), 'c');
    EXPECT_EQ(cursor_view().row, 24);
    EXPECT_EQ(cursor_view().col, 1);
    dos_console_output('\r');
    // The line feed on the bottom row scrolls once more, which moves 'c' from row 24 to row 23.
    dos_console_output('\n');
    EXPECT_EQ(low_byte(screen_cell(23, 0)), 'c');
    EXPECT_EQ(cursor_view().col, 0);
}

TEST(BiosDataArea, ReachesTheDosByteOfTheSingleDisketteDrive) {
    // 0050:0004 is 0040:0104: the drive (0 A, 1 B) a single diskette drive stands for.
    start_headless_run("");
    EXPECT_EQ(bda_peek(BDA_SINGLE_DRIVE), 0) << "power-on: drive A";
    bda_poke(BDA_SINGLE_DRIVE, 1);
    EXPECT_EQ(bda_peek(BDA_SINGLE_DRIVE), 1);
    reset_pc();
    EXPECT_EQ(bda_peek(BDA_SINGLE_DRIVE), 0);
}

}  // namespace
