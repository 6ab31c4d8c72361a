// Video output; see video.h for the model.
#include "screen/video.h"

#include <cstring>

#include "platform/pc.h"
#include "platform/text.h"

// Shared by the functions below; apart from reset_video they write only its cursor_state.
VideoState video_state;
ScreenAttrs screen_attrs;

namespace {

// The one-level saved cursor of save_cursor / restore_cursor.
struct SavedCursor {
    int state = 1;  // cursor_state at the save
    int row = 0;    // cursor row at the save
    int col = 0;    // cursor column at the save
};
SavedCursor saved_cursor;

// Screen memory is one 64 KiB segment; offsets past it address nothing.
constexpr long SEGMENT_END = 0x10000;
// A retrace wait gives up after this many status reads, so a status port that never
// toggles (no adapter initialised yet) cannot hang the program.
constexpr int RETRACE_READS = 4096;

// Byte offset of (row, col) after the column wrap, both taken as unsigned bytes.
long cell_offset(int row, int col) {
    // The casts keep odd coordinates inside the segment: column -1 becomes 255 and wraps to column
    // 15 three rows down. Row 2, column 85 becomes row 3, column 5, which is offset 490.
    int r = static_cast<uint8_t>(row);
    int c = static_cast<uint8_t>(col);
    while (c >= 80) {
        c -= 80;
        r += 1;
    }
    return r * 160L + c * 2L;
}

// Offsets from cell_offset stay far below the end; the test matters for callers that step on from
// there, such as a run going up from row 0, whose second offset is negative.
bool in_segment(long offset) {
    return offset >= 0 && offset < SEGMENT_END;
}

// Waits for the start of a retrace when the snow rule is in force. Interrupts need no
// disabling here: the keyboard interrupt is raised only from inside the BIOS calls.
void snow_guard() {
    if (video_state.snow_wait != 1) {
        return;
    }
    uint16_t status = static_cast<uint16_t>(video_state.crtc_port + 6);
    // The first loop lets a retrace already in progress end, the second waits for the next one to
    // begin. Without the first, the access could fall into the last moments of a retrace and run
    // over into the visible scan.
    for (int i = 0; i < RETRACE_READS && (port_in(status) & 1) != 0; i++) {
    }
    for (int i = 0; i < RETRACE_READS && (port_in(status) & 1) == 0; i++) {
    }
}

void write_cell(long offset, uint16_t cell) {
    if (!in_segment(offset)) {
        return;
    }
    snow_guard();
    video_poke(video_state.screen_segment, static_cast<uint16_t>(offset), cell);
}

// An offset outside the segment reads as a blank, so save_area fills every slot of its buffer.
uint16_t read_cell(long offset) {
    if (!in_segment(offset)) {
        return BLANK_CELL;
    }
    snow_guard();
    return video_peek(video_state.screen_segment, static_cast<uint16_t>(offset));
}

// The attribute goes into the high byte and the character into the low byte; bits of attr above
// the low 8 are dropped.
uint16_t make_cell(uint8_t ch, uint16_t attr) {
    return make_word(static_cast<uint8_t>(attr), ch);
}

void video_service(Registers& regs) {
    bios_interrupt(0x10, regs);
}

// Scan lines of the three shapes per display, and whether they bypass the BIOS scaling.
struct CursorLines {
    uint8_t normal_start, normal_end;
    uint8_t block_start, block_end;
    uint8_t upper_start, upper_end;
    bool exact;
};

const CursorLines& cursor_lines() {
    static const CursorLines MONO = {11, 13, 6, 13, 1, 7, true};
    static const CursorLines EGA35 = {7, 8, 4, 8, 1, 5, true};
    static const CursorLines EGA43 = {6, 7, 3, 7, 0, 3, true};
    static const CursorLines OTHER = {6, 7, 3, 6, 0, 3, false};
    // Monochrome is tested first, so ega_rows has no say on such a display.
    if (video_state.mono_display == 1) {
        return MONO;
    }
    if (video_state.ega_rows == 35) {
        return EGA35;
    }
    if (video_state.ega_rows == 43) {
        return EGA43;
    }
    return OTHER;
}

// With exact lines the EGA cursor emulation (bit 0 of BDA_EGA_INFO) is switched off around the
// call so the BIOS takes the lines unchanged.
void set_cursor_type(uint8_t start, uint8_t end, bool exact) {
    // The byte is read before the change and written back whole after the call, so the emulation
    // setting found here survives.
    uint8_t ega_info = bda_peek(BDA_EGA_INFO);
    if (exact) {
        bda_poke(BDA_EGA_INFO, static_cast<uint8_t>(ega_info | 1));
    }
    Registers regs;
    regs.ax = 0x0100;
    regs.cx = make_word(start, end);
    video_service(regs);
    if (exact) {
        bda_poke(BDA_EGA_INFO, ega_info);
    }
}

size_t bounded_length(const char* text) {
    return strnlen(text, TEXT_LIMIT);
}

}  // namespace

// --- Cells -----------------------------------------------------------------------------------

void put_string(const char* text, int row, int col, uint16_t attr) {
    long offset = cell_offset(row, col);
    for (const char* p = text; *p != '\0' && in_segment(offset); p++, offset += 2) {
        write_cell(offset, make_cell(static_cast<uint8_t>(*p), attr));
    }
}

uint16_t get_cell(int row, int col) {
    return read_cell(cell_offset(row, col));
}

void put_run(uint8_t ch, int row, int col, char direction, uint16_t attr, int count) {
    if (count <= 0) {
        return;
    }
    long offset = cell_offset(row, col);
    long step = 2;
    switch (direction) {
        case 'L':
        case 'l':
            // A run to the left is written from its far end rightwards: count 3 at column 10
            // covers columns 8, 9 and 10, with the given column as the last cell.
            offset -= (count - 1) * 2L;
            break;
        case 'D':
        case 'd':
            step = 160;
            break;
        case 'U':
        case 'u':
            step = -160;
            break;
        default:
            break;
    }
    uint16_t cell = make_cell(ch, attr);
    for (int i = 0; i < count; i++, offset += step) {
        write_cell(offset, cell);
    }
}

// Cells are stored row by row, left to right, one word each. The buffer needs (bottom - top + 1) *
// (right - left + 1) words, and restore_area must get the same rectangle to put them back in
// place.
void save_area(int top, int left, int bottom, int right, uint16_t* buffer) {
    if (top > bottom || left > right) {
        return;
    }
    for (int r = top; r <= bottom; r++) {
        for (int c = left; c <= right; c++) {
            *buffer++ = read_cell(cell_offset(r, c));
        }
    }
}

void restore_area(int top, int left, int bottom, int right, const uint16_t* buffer) {
    if (top > bottom || left > right) {
        return;
    }
    for (int r = top; r <= bottom; r++) {
        for (int c = left; c <= right; c++) {
            write_cell(cell_offset(r, c), *buffer++);
        }
    }
}

// Changes colours only: the character byte of each cell stays, and no cell has to be read first.
void fill_attr(int top, int left, int bottom, int right, uint16_t attr) {
    if (top > bottom || left > right) {
        return;
    }
    for (int r = top; r <= bottom; r++) {
        for (int c = left; c <= right; c++) {
            long offset = cell_offset(r, c);
            if (in_segment(offset)) {
                snow_guard();
                video_poke_attr(video_state.screen_segment, static_cast<uint16_t>(offset),
                                static_cast<uint8_t>(attr));
            }
        }
    }
}

int clear_area(int top, int left, int bottom, int right, uint16_t attr) {
    if (top > bottom || left > right) {
        return 0;
    }
    // A single row is written cell by cell through put_run; taller areas go to the BIOS scroll
    // service.
    if (top == bottom) {
        put_run(' ', top, left, 'R', attr, right - left + 1);
        return 0;
    }
    Registers regs;
    regs.ax = 0x0600;  // scroll up, 0 lines: blank the window
    regs.bx = make_word(static_cast<uint8_t>(attr), 0);
    regs.cx = make_word(static_cast<uint8_t>(top), static_cast<uint8_t>(left));
    regs.dx = make_word(static_cast<uint8_t>(bottom), static_cast<uint8_t>(right));
    video_service(regs);
    return 0;
}

// --- Cursor ----------------------------------------------------------------------------------

void set_cursor(int row, int col) {
    // Going through cell_offset gives the cursor the same column wrap as the text, so column 85 of
    // row 0 becomes column 5 of row 1.
    long offset = cell_offset(row, col);
    Registers regs;
    regs.ax = 0x0200;
    regs.bx = 0;  // page 0
    regs.dx = make_word(static_cast<uint8_t>(offset / 160), static_cast<uint8_t>(offset % 160 / 2));
    video_service(regs);
}

// Takes the position from the BIOS rather than from video_state, so moves made elsewhere are seen
// too.
void get_cursor(int& row, int& col) {
    Registers regs;
    regs.ax = 0x0300;
    regs.bx = 0;
    video_service(regs);
    row = high_byte(regs.dx);
    col = low_byte(regs.dx);
}

void get_and_hide_cursor(int& row, int& col) {
    get_cursor(row, col);
    hide_cursor();
}

void hide_cursor() {
    video_state.cursor_state = 0;
    // Rows are 0-based, so row screen_rows lies just below the last visible one. Hiding moves the
    // cursor instead of changing its shape; showing it again therefore needs a set_cursor as well
    // as a shape.
    set_cursor(video_state.screen_rows, video_state.screen_cols - 1);
}

void set_cursor_normal() {
    video_state.cursor_state = 1;
    const CursorLines& lines = cursor_lines();
    set_cursor_type(lines.normal_start, lines.normal_end, lines.exact);
}

void set_cursor_block() {
    video_state.cursor_state = 2;
    const CursorLines& lines = cursor_lines();
    set_cursor_type(lines.block_start, lines.block_end, lines.exact);
}

// cursor_state is left alone, so a later save and restore brings back the recorded shape, not this
// one.
void set_cursor_upper() {
    const CursorLines& lines = cursor_lines();
    set_cursor_type(lines.upper_start, lines.upper_end, lines.exact);
}

void set_cursor_shape(int state) {
    switch (state) {
        case 0:
            hide_cursor();
            break;
        case 1:
            set_cursor_normal();
            break;
        case 2:
            set_cursor_block();
            break;
        default:
            break;
    }
}

void save_cursor() {
    // The state must be copied first, because hiding the cursor sets cursor_state to 0. There is
    // one slot: a second save replaces the first.
    saved_cursor.state = video_state.cursor_state;
    get_and_hide_cursor(saved_cursor.row, saved_cursor.col);
}

void restore_cursor() {
    // The shape goes first, since state 0 moves the cursor; set_cursor then has the last word. A
    // cursor that was hidden at the save has its off-screen position saved too and stays hidden.
    set_cursor_shape(saved_cursor.state);
    set_cursor(saved_cursor.row, saved_cursor.col);
}

// --- Attributes ------------------------------------------------------------------------------

uint16_t make_attr(uint16_t fg, uint16_t bg) {
    // Foreground 7 on background 1 gives 0x17.
    return static_cast<uint16_t>(fg | bg << 4);
}

uint16_t reverse_attr(uint16_t attr) {
    // Swaps the two 3-bit colours but leaves the intensity bit (0x08) and the blink bit (0x80)
    // where they are: 0x17 becomes 0x71, and 0x1F becomes 0x79.
    return static_cast<uint16_t>(((attr << 4 | attr >> 4) & 0x77) | (attr & 0x88));
}

void compute_attributes() {
    ScreenAttrs& a = screen_attrs;
    a.attr_normal = make_attr(a.fg, a.bg);
    // Order matters from here on: attr_reverse is derived from attr_normal, and both serve as
    // fallbacks below. A colour pair of 0 and 0 counts as not set, so black on black cannot be
    // chosen for boxes or highlights.
    a.attr_reverse = reverse_attr(a.attr_normal);
    a.attr_box = a.box_fg + a.box_bg != 0 ? make_attr(a.box_fg, a.box_bg) : a.attr_reverse;
    a.attr_highlight = a.highlight_fg + a.highlight_bg != 0
                           ? make_attr(a.highlight_fg, a.highlight_bg)
                           : a.attr_normal;
}

// Exchanges the roles of fg and fg2 over the common background. Reverse, box and highlight
// attributes keep their values, and text already on the screen keeps its colours.
void use_second_colors() {
    screen_attrs.attr_normal = make_attr(screen_attrs.fg2, screen_attrs.bg);
    screen_attrs.attr_second = make_attr(screen_attrs.fg, screen_attrs.bg);
}

void use_normal_colors() {
    screen_attrs.attr_normal = make_attr(screen_attrs.fg, screen_attrs.bg);
    screen_attrs.attr_second = make_attr(screen_attrs.fg2, screen_attrs.bg);
}

// --- Speaker, clock and keyboard -------------------------------------------------------------

void beep(int frequency, int ticks) {
    // A frequency of 0 or less would divide by zero; the timer then gets divisor 0, which
    // it counts as 65536 (its lowest tone).
    uint16_t divisor = frequency > 0 ? static_cast<uint16_t>(1193180 / frequency) : 0;
    // Sets timer channel 2 to a square wave and announces the divisor as two bytes, low byte
    // first; the next two writes must keep that order. For 600 Hz the divisor is 1988, sent as
    // 0xC4 and then 0x07.
    port_out(0x43, 0xB6);
    port_out(0x42, low_byte(divisor));
    port_out(0x42, high_byte(divisor));
    // Bits 0 and 1 connect the timer to the speaker. The port is read first because its other bits
    // serve other hardware and must stay as they are.
    port_out(0x61, static_cast<uint8_t>(port_in(0x61) | 0x03));
    wait_ticks(ticks);
    port_out(0x61, static_cast<uint8_t>(port_in(0x61) & ~0x03));
}

namespace {
uint32_t read_ticks() {
    Registers regs;
    regs.ax = 0x0000;
    bios_interrupt(0x1A, regs);
    // The BIOS returns the high half of the count in CX and the low half in DX.
    return static_cast<uint32_t>(regs.cx) << 16 | regs.dx;
}
}  // namespace

void wait_ticks(int ticks) {
    if (ticks <= 0) {
        return;
    }
    uint32_t start = read_ticks();
    uint32_t end = start + static_cast<uint32_t>(ticks);
    for (;;) {
        uint32_t now = read_ticks();
        // The BIOS count starts again from 0 at midnight. A count below start therefore ends the
        // wait early; without this test the loop could run for nearly a day.
        if (now >= end || now < start) {
            return;
        }
        // The count is read again after each sleep, so waking too early does no harm.
        sleep_until_tick(end);
    }
}

// The word goes in with the service number in its high byte and is overwritten with the answer.
// For service 0 the keypad Enter (0xE00D) is turned into the main Enter (0x1C0D), so callers need
// to know just one code.
void key_service(uint16_t* io) {
    Registers regs;
    regs.ax = *io;
    uint8_t service = high_byte(*io);
    bios_interrupt(0x16, regs);
    if (service == 1) {
        *io = regs.carry ? 0xFFFF : regs.ax;
    } else if (service == 0) {
        *io = regs.ax == 0xE00D ? 0x1C0D : regs.ax;
    } else {
        *io = regs.ax;
    }
}

// --- Text helpers ----------------------------------------------------------------------------

char* pad_right(char* text, int width) {
    size_t n = bounded_length(text);
    // Text already at least width long is not cut. Otherwise the buffer must hold width + 1 bytes,
    // as the terminator is written after the padding.
    while (static_cast<long>(n) < width) {
        text[n++] = ' ';
    }
    text[n] = '\0';
    return text;
}

void overlay_text(char* dest, const char* src) {
    // The terminator is not copied, so whatever dest holds beyond the length of src remains: "AB"
    // over "12345" gives "AB345".
    memcpy(dest, src, bounded_length(src));
}

const char* skip_spaces(const char* text) {
    const char* p = text;
    // The terminator is not a space, so a text of blanks alone yields a pointer to its end.
    while (p - text < TEXT_LIMIT && *p == ' ') {
        p++;
    }
    return p;
}

// Resets the variables only; neither the screen nor the hardware cursor is touched.
void reset_video() {
    video_state = VideoState{};
    screen_attrs = ScreenAttrs{};
    saved_cursor = SavedCursor{};
}
