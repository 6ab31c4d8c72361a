// The emulated PC. One global PcState holds screen memory, the BIOS data area, the port
// latches, the interrupt vectors and the speaker; reset_pc() puts it back to power-on.
//
// The BIOS data area is kept as real bytes (offsets of segment 0x40), so the library reads and
// writes the keyboard ring, shift flags, CRT port and EGA byte exactly where a PC has them.
#include "platform/pc.h"

#include <ctime>

#include <cerrno>
#include <cstring>

#include "platform/cancel.h"

namespace {

// The buffer is sized for the tallest screen, so shown rows are a prefix of it: row r starts at
// cell r * 80 whatever the current row count.
constexpr int SCREEN_CELLS = MAX_SCREEN_ROWS * SCREEN_COLS;
// 1573040 ticks. A full day at PIT_HZ / 65536 comes to about 1573040.04, so the last milliseconds
// before midnight reach this value and real_ticks must wrap them to 0.
constexpr uint32_t TICKS_PER_DAY = 0x1800B0;
constexpr uint32_t PIT_HZ = 1193180;
// Offsets of segment 0x40 that are kept: the BIOS data area and, from 0x100 on, the DOS
// bytes of segment 0x50 (BDA_SINGLE_DRIVE among them).
constexpr uint16_t BDA_SIZE = 0x200;

// reset_pc clears this with memset, so members must stay plain data for which all-zero bytes are a
// valid state.
struct PcState {
    uint16_t cells[SCREEN_CELLS];   // screen memory, row-major, 80 cells a row
    uint8_t bda[BDA_SIZE];          // BIOS data area (segment 0x40) and DOS's bytes after it
    InterruptHandler vectors[256];  // interrupt vector table
    Adapter adapter;                // the emulated display adapter
    bool char_generator_query;      // the BIOS answers int 10h AX=1130h
    uint8_t keyboard_port;          // port 0x60: the last scan code
    // Set only while keyboard_event runs vector 9. The word travels here because a scan code alone
    // does not tell the handler which word to store.
    uint16_t pending_word;          // BIOS word of the key being delivered by keyboard_event
    uint8_t status_toggle;          // CRT status port: bit 0 flips on every read
    uint16_t timer_divisor;         // timer channel 2 divisor
    bool timer_low_next;            // the next port 0x42 write is the low byte
    uint8_t speaker_port;           // port 0x61
    uint32_t tone_start;            // tick at which the speaker gate opened
    Tone tones[MAX_TONES];          // sounded tones, oldest first
    int tone_total;                 // number of entries in tones
    bool virtual_clock;             // ticks move only by sleeping
    uint32_t virtual_ticks;         // the virtual clock's count
    // Set when sleep_until_tick carries the virtual clock past the end of the day; clock_service
    // reports it once and clears it.
    bool midnight;                  // the count wrapped since the last read
};

PcState pc;

bool mono_mode() {
    return pc.bda[BDA_VIDEO_MODE] == 7;
}
// Only the segment of the current mode is backed by cells: reads of the other give blanks and
// writes to it vanish, which lets a program probe for the adapter.
uint16_t active_segment() {
    return mono_mode() ? MONO_SEGMENT : COLOUR_SEGMENT;
}
// The BIOS byte holds the row count minus one, so 24 means 25 rows.
int rows_shown() {
    return pc.bda[BDA_ROWS] + 1;
}

bool is_vga() {
    return pc.adapter == Adapter::Vga || pc.adapter == Adapter::VgaMono;
}
bool is_ega_class() {
    return is_vga() || pc.adapter == Adapter::Ega;
}

// Turns a byte offset into a cell index, or -1 when nothing is there. Two bytes make a cell, so
// offset 160 is cell 80, the start of row 1; an odd offset gives the cell it falls inside.
int cell_index(uint16_t segment, uint16_t offset) {
    if (segment != active_segment())
        return -1;
    int index = offset / 2;
    return index < SCREEN_CELLS ? index : -1;
}

// Little-endian, as on a PC. There is no range check here: offset + 1 must lie inside bda. The
// public bda_poke_word checks before it calls.
void set_bda_word(uint16_t offset, uint16_t value) {
    pc.bda[offset] = low_byte(value);
    pc.bda[offset + 1] = high_byte(value);
}
uint16_t bda_word(uint16_t offset) {
    return make_word(pc.bda[offset + 1], pc.bda[offset]);
}

void clear_page() {
    for (uint16_t& cell : pc.cells)
        cell = BLANK_CELL;
}

// The mode byte has to be written first, because mono_mode() reads it back for the character
// height, the CRT port, the equipment bits and the cursor shape below.
void set_mode(int mode, int rows) {
    pc.bda[BDA_VIDEO_MODE] = static_cast<uint8_t>(mode);
    pc.bda[BDA_COLUMNS] = SCREEN_COLS;
    pc.bda[BDA_ROWS] = static_cast<uint8_t>(rows - 1);
    // Mono characters have 14 lines. On EGA and VGA the height follows the rows: 25 rows give 16
    // lines, 50 rows give 8. Other colour adapters have 8.
    pc.bda[BDA_CHAR_HEIGHT] = mono_mode() ? 14 : (is_ega_class() ? (rows > 25 ? 8 : 16) : 8);
    set_bda_word(BDA_CRTC_PORT, mono_mode() ? 0x3B4 : 0x3D4);
    // Bits 4 and 5 of the equipment word name the start-up video mode: both set for mono, 0x20 for
    // 80-column colour. The other bits, such as the diskette count, are kept.
    uint16_t equipment = bda_word(BDA_EQUIPMENT) & ~0x30;
    set_bda_word(BDA_EQUIPMENT, equipment | (mono_mode() ? 0x30 : 0x20));
    set_bda_word(BDA_CURSOR_TYPE, mono_mode() ? 0x0B0C : 0x0607);  // start, end line
    set_bda_word(BDA_CURSOR_POS, 0);
    clear_page();
}

// --- The BIOS's own keyboard handler (interrupt 9) ----------------------------------------------
// The ring position after offset.
uint16_t ring_next(uint16_t offset) {
    uint16_t next = static_cast<uint16_t>(offset + 2);
    return next >= KEY_RING_END ? KEY_RING_START : next;
}

// The default vector 9. It takes the scan code from the port latch and the word from pending_word,
// so keyboard_event must have set both, and the shift flags, before it runs.
void bios_keyboard_handler() {
    uint8_t scan = pc.keyboard_port;
    if (scan & SCAN_RELEASE)
        return;  // releases store nothing
    uint8_t shift = pc.bda[BDA_SHIFT_FLAGS];
    // Tested before the ordinary store: Ctrl-Break carries word 0 with a nonzero scan code, which
    // the last test below would drop.
    if (scan == SCAN_BREAK && (shift & SHIFT_CTRL)) {
        // Ctrl-Break: the BIOS empties the buffer, stores word 0 and DOS notes the break.
        set_bda_word(BDA_KEY_HEAD, KEY_RING_START);
        set_bda_word(BDA_KEY_TAIL, KEY_RING_START);
        key_ring_store(0);
        request_cancel();
        return;
    }
    // Word 0 with a real scan code is a key or combination that stores nothing. With scan code 0
    // there is no physical key, so the word is stored even when it is 0.
    if (pc.pending_word != 0 || scan == 0)
        key_ring_store(pc.pending_word);
}

// Returns the word at the head without taking it. Like ring_take it does not test for an empty
// ring, so callers check ring_empty() first.
uint16_t ring_peek() {
    return bda_word(bda_word(BDA_KEY_HEAD));
}
bool ring_empty() {
    return bda_word(BDA_KEY_HEAD) == bda_word(BDA_KEY_TAIL);
}
// On an empty ring this would return a stale word and move the head past the tail, making the ring
// look filled.
uint16_t ring_take() {
    uint16_t head = bda_word(BDA_KEY_HEAD);
    uint16_t word = bda_word(head);
    set_bda_word(BDA_KEY_HEAD, ring_next(head));
    return word;
}

void poll_backend() {
    if (backend_ops.poll)
        backend_ops.poll();
}

// Int 16h functions 0 and 1 report the keys of an enhanced keyboard as a standard one does.
uint16_t standard_word(uint16_t word) {
    // Keypad Enter, plain and with Ctrl, becomes the main Enter key's word.
    if (word == 0xE00D)
        return 0x1C0D;
    if (word == 0xE00A)
        return 0x1C0A;
    // Grey keys lose their 0xE0 mark: 0x48E0 becomes 0x4800. A zero high byte means the character
    // 0xE0 itself, typed without a scan code, and must stay.
    if (low_byte(word) == 0xE0 && high_byte(word) != 0)
        return make_word(high_byte(word), 0);
    return word;
}

// --- Clock --------------------------------------------------------------------------------------
uint32_t real_ticks() {
    // Ticks come from local time of day, so they restart at local midnight and follow changes to
    // the system clock.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    time_t secs = now.tv_sec;
    localtime_r(&secs, &local);
    double since_midnight =
        local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + now.tv_nsec / 1e9;
    return static_cast<uint32_t>(since_midnight * PIT_HZ / 65536.0) % TICKS_PER_DAY;
}

// --- Video BIOS ---------------------------------------------------------------------------------
void scroll_up(Registers& r) {
    // The window is CH, CL (top left) to DH, DL (bottom right), both inclusive; AL is the number
    // of lines and BH the attribute of the blank ones.
    int top = high_byte(r.cx), left = low_byte(r.cx);
    int bottom = high_byte(r.dx), right = low_byte(r.dx);
    int lines = low_byte(r.ax);
    uint16_t blank = make_word(high_byte(r.bx), ' ');
    if (right >= SCREEN_COLS)
        right = SCREEN_COLS - 1;
    if (bottom >= rows_shown())
        bottom = rows_shown() - 1;
    // Also catches a window that clipping has emptied, such as one whose top lies below the last
    // shown row.
    if (top > bottom || left > right)
        return;
    int height = bottom - top + 1;
    // Zero lines means clear the window, as in the BIOS. Scrolling by the full height does the
    // same, since every source row then lies below the window.
    if (lines == 0 || lines > height)
        lines = height;
    // Rows must go from top to bottom: each copies from a lower row, which has to be read before
    // it is overwritten. With top 0, bottom 4 and 2 lines, rows 0 to 2 take rows 2 to 4, and rows
    // 3 and 4 become blank.
    for (int row = top; row <= bottom; ++row) {
        for (int col = left; col <= right; ++col) {
            int from = row + lines;
            pc.cells[row * SCREEN_COLS + col] =
                from <= bottom ? pc.cells[from * SCREEN_COLS + col] : blank;
        }
    }
}

// Int 10h, with the function in AH. Results go back in the same registers; functions or adapters
// not handled leave them unchanged, which is how a caller detects that a service is absent.
void video_service(Registers& r) {
    switch (high_byte(r.ax)) {
        case 0x00:
            // Bit 7 of AL is the BIOS flag for keeping the screen contents; it is masked off so
            // that it does not end up in the mode number. A mode set always returns to 25 rows.
            set_mode(low_byte(r.ax) & 0x7F, 25);
            break;
        case 0x01:
            set_bda_word(BDA_CURSOR_TYPE, r.cx);
            break;
        case 0x02:
            // Only page 0 has a cursor; a position for another page is ignored.
            if (high_byte(r.bx) == 0)
                set_bda_word(BDA_CURSOR_POS, make_word(high_byte(r.dx), low_byte(r.dx)));
            break;
        case 0x03:
            r.dx = bda_word(BDA_CURSOR_POS);
            r.cx = bda_word(BDA_CURSOR_TYPE);
            break;
        case 0x06:
            scroll_up(r);
            break;
        case 0x0F:
            r.ax = make_word(SCREEN_COLS, pc.bda[BDA_VIDEO_MODE]);
            r.bx = static_cast<uint16_t>(r.bx & 0x00FF);
            break;
        case 0x11:
            if (low_byte(r.ax) == 0x30 && is_ega_class() && pc.char_generator_query) {
                r.dx = static_cast<uint16_t>((r.dx & 0xFF00) | (rows_shown() - 1));
                r.cx = pc.bda[BDA_CHAR_HEIGHT];
            }
            break;
        case 0x12:
            // The EGA information call. BH tells colour (0) from mono (1), and BL 3 means 256K of
            // video memory.
            if (low_byte(r.bx) == 0x10 && is_ega_class()) {
                r.bx = make_word(mono_mode() ? 1 : 0, 3);
                r.cx = 0x0009;
            }
            break;
        case 0x1A:
            // AL = 1Ah tells the caller that the function exists; BL is the display code, 7 for
            // VGA mono and 8 for VGA colour.
            if (low_byte(r.ax) == 0 && is_vga()) {
                r.ax = make_word(high_byte(r.ax), 0x1A);
                r.bx = pc.adapter == Adapter::VgaMono ? 0x0007 : 0x0008;
            }
            break;
        default:
            break;
    }
}

void keyboard_service(Registers& r) {
    switch (high_byte(r.ax)) {
        case 0x00:
        case 0x10:
            // Blocks until a word arrives. Function 0 takes the word out of the ring, while
            // function 1 below only looks at it.
            while (ring_empty())
                bios_wait_for_key();
            r.ax = ring_take();
            r.ax = standard_word(r.ax);
            r.carry = false;
            break;
        case 0x01:
        case 0x11:
            // The backend is polled only when the ring is empty, so words already waiting are
            // served first.
            if (ring_empty())
                poll_backend();
            // Carry stands in for the BIOS zero flag here: set means no key is waiting.
            r.carry = ring_empty();
            r.ax = r.carry ? 0xFFFF : standard_word(ring_peek());
            break;
        case 0x02:
            r.ax = make_word(high_byte(r.ax), pc.bda[BDA_SHIFT_FLAGS]);
            break;
        default:
            break;
    }
}

void clock_service(Registers& r) {
    if (high_byte(r.ax) != 0)
        return;
    // The count is split with its high word in CX: 0x10000 gives CX 1 and DX 0. Reading it also
    // clears the midnight flag, so a day change is reported to one caller only.
    uint32_t t = bios_ticks();
    r.cx = static_cast<uint16_t>(t >> 16);
    r.dx = static_cast<uint16_t>(t & 0xFFFF);
    r.ax = pc.midnight ? 1 : 0;
    pc.midnight = false;
}

// --- Speaker ------------------------------------------------------------------------------------
void speaker_changed(uint8_t old_value, uint8_t new_value) {
    // The speaker sounds only while bit 0 (timer gate) and bit 1 (speaker data) are both set. A
    // tone is recorded when this state ends, not when it begins.
    bool was_on = (old_value & 3) == 3;
    bool is_on = (new_value & 3) == 3;
    if (!was_on && is_on) {
        pc.tone_start = bios_ticks();
        if (backend_ops.bell)
            backend_ops.bell();
    } else if (was_on && !is_on) {
        uint32_t now = bios_ticks();
        // A count below the start means midnight passed during the tone, so a day's ticks are
        // added.
        uint32_t length =
            now >= pc.tone_start ? now - pc.tone_start : now + TICKS_PER_DAY - pc.tone_start;
        // Divisor 1193 gives 1193180 / 1193, or 1000 Hz. The divisor is read as the tone ends; a
        // divisor of 0 is recorded as frequency 0 to avoid dividing by it.
        int frequency = pc.timer_divisor ? static_cast<int>(PIT_HZ / pc.timer_divisor) : 0;
        // When the list is full the oldest tone is dropped, so it holds the latest MAX_TONES in
        // order.
        if (pc.tone_total == MAX_TONES) {
            memmove(pc.tones, pc.tones + 1, sizeof(Tone) * (MAX_TONES - 1));
            --pc.tone_total;
        }
        pc.tones[pc.tone_total++] = {frequency, static_cast<int>(length)};
    }
}

}  // namespace

// Any hook may be null: each call here tests it first. It lives outside PcState, so reset_pc()
// leaves the backend installed.
BackendOps backend_ops = {};

// --- Screen memory ------------------------------------------------------------------------------
uint16_t video_peek(uint16_t segment, uint16_t offset) {
    int i = cell_index(segment, offset);
    return i < 0 ? BLANK_CELL : pc.cells[i];
}

void video_poke(uint16_t segment, uint16_t offset, uint16_t cell) {
    int i = cell_index(segment, offset);
    if (i >= 0)
        pc.cells[i] = cell;
}

void video_poke_attr(uint16_t segment, uint16_t offset, uint8_t attr) {
    int i = cell_index(segment, offset);
    if (i >= 0)
        pc.cells[i] = make_word(attr, low_byte(pc.cells[i]));
}

const uint16_t* screen_memory() {
    return pc.cells;
}
int video_rows() {
    return rows_shown();
}

uint16_t screen_cell(int row, int col) {
    // Bounded by the rows shown, unlike video_peek, which reaches the whole buffer.
    if (row < 0 || col < 0 || row >= rows_shown() || col >= SCREEN_COLS)
        return BLANK_CELL;
    return pc.cells[row * SCREEN_COLS + col];
}

CursorView cursor_view() {
    uint16_t pos = bda_word(BDA_CURSOR_POS);
    uint16_t type = bda_word(BDA_CURSOR_TYPE);
    int start = high_byte(type), end = low_byte(type);
    CursorShape shape = CursorShape::Underline;
    // Bit 5 of the start line switches the cursor off, and a start below the end line hides it
    // too. For a visible one, 0x0607 spans 2 lines and is an underline, while 0x0407 spans 4 and
    // is a block.
    if (start & 0x20 || start > end) {
        shape = CursorShape::Hidden;
    } else if (start <= 1) {
        shape = CursorShape::UpperHalf;
    } else if (end - start + 1 >= 4) {
        shape = CursorShape::Block;
    }
    return {high_byte(pos), low_byte(pos), shape};
}

// --- Adapter ------------------------------------------------------------------------------------
void select_adapter(Adapter adapter, int mode, int rows) {
    // Stored first, since both the row check and set_mode ask is_ega_class(). Adapters below EGA
    // are held to 25 rows, as is an impossible row count.
    pc.adapter = adapter;
    if (!is_ega_class() || rows < 1 || rows > MAX_SCREEN_ROWS)
        rows = 25;
    set_mode(mode, rows);
    // Repeats the port choice of set_mode because an MDA has its CRT controller at 0x3B4 whatever
    // mode was asked for.
    set_bda_word(BDA_CRTC_PORT, (adapter == Adapter::Mda || mode == 7) ? 0x3B4 : 0x3D4);
    pc.bda[BDA_EGA_INFO] = is_ega_class() ? 0x60 : 0;
}

int current_video_mode() {
    return pc.bda[BDA_VIDEO_MODE];
}

void set_character_generator_query(bool answered) {
    // reset_pc() turns the answer back on, so call this after a reset.
    pc.char_generator_query = answered;
}

// --- Ports --------------------------------------------------------------------------------------
uint8_t port_in(uint16_t port) {
    switch (port) {
        case 0x3DA:
        case 0x3BA:
            // Bits 0 and 3, the retrace bits, flip together on each read, so a loop waiting for
            // either state of them ends within two reads.
            pc.status_toggle ^= 0x09;
            return pc.status_toggle;
        case 0x60:
            return pc.keyboard_port;
        case 0x61:
            return pc.speaker_port;
        default:
            return 0xFF;
    }
}

void port_out(uint16_t port, uint8_t value) {
    switch (port) {
        case 0x43:
            // 0xB6 selects channel 2 with the low byte first, so the byte order is brought back in
            // step even after a half-written divisor.
            if (value == 0xB6)
                pc.timer_low_next = true;
            break;
        case 0x42:
            // Two writes make a divisor: 0xA9 then 0x04 gives 0x04A9, or 1193. Each write replaces
            // only its own half.
            if (pc.timer_low_next) {
                pc.timer_divisor = (pc.timer_divisor & 0xFF00) | value;
            } else {
                pc.timer_divisor = static_cast<uint16_t>((pc.timer_divisor & 0x00FF) | value << 8);
            }
            pc.timer_low_next = !pc.timer_low_next;
            break;
        case 0x61: {
            // The old value is kept because speaker_changed works on the change between the two.
            uint8_t old = pc.speaker_port;
            pc.speaker_port = value;
            speaker_changed(old, value);
            break;
        }
        default:
            break;
    }
}

// --- BIOS data area ------------------------------------------------------------------------------
uint8_t bda_peek(uint16_t offset) {
    return offset < BDA_SIZE ? pc.bda[offset] : 0;
}
uint16_t bda_peek_word(uint16_t offset) {
    // The word's second byte must also be inside the area, so the last valid offset is BDA_SIZE -
    // 2.
    return offset < BDA_SIZE - 1 ? bda_word(offset) : 0;
}
void bda_poke(uint16_t offset, uint8_t value) {
    if (offset < BDA_SIZE)
        pc.bda[offset] = value;
}
void bda_poke_word(uint16_t offset, uint16_t value) {
    if (offset < BDA_SIZE - 1)
        set_bda_word(offset, value);
}

// Returns false and drops the word when the ring is full. The word is written at the tail before
// the tail moves on, both as bytes of the BIOS data area that a program can inspect.
bool key_ring_store(uint16_t word) {
    if (key_ring_full())
        return false;
    uint16_t tail = bda_word(BDA_KEY_TAIL);
    set_bda_word(tail, word);
    set_bda_word(BDA_KEY_TAIL, ring_next(tail));
    return true;
}

bool key_ring_full() {
    // One slot stays unused: filling it would make tail equal head, which means empty.
    return ring_next(bda_word(BDA_KEY_TAIL)) == bda_word(BDA_KEY_HEAD);
}

// --- Interrupts ---------------------------------------------------------------------------------
InterruptHandler get_interrupt_vector(uint8_t number) {
    return pc.vectors[number];
}
void set_interrupt_vector(uint8_t number, InterruptHandler handler) {
    pc.vectors[number] = handler;
}
void call_interrupt_handler(InterruptHandler handler) {
    if (handler)
        handler();
}

void bios_interrupt(uint8_t number, Registers& regs) {
    switch (number) {
        case 0x10:
            video_service(regs);
            break;
        case 0x16:
            keyboard_service(regs);
            break;
        case 0x1A:
            clock_service(regs);
            break;
        default:
            break;
    }
}

void dos_console_output(uint8_t ch) {
    // The cursor word holds the column in its low byte and the row in its high byte.
    int row = pc.bda[BDA_CURSOR_POS + 1], col = pc.bda[BDA_CURSOR_POS];
    int last_row = rows_shown() - 1;
    switch (ch) {
        case '\r':
            col = 0;
            break;
        case '\n':
            ++row;
            break;
        case '\b':
            if (col > 0)
                --col;
            break;
        case 7:
            break;
        default:
            // Int 10h can place the cursor on any row, so a row beyond the buffer must not be
            // written. The cell keeps its attribute; only the character changes.
            if (row < MAX_SCREEN_ROWS) {
                uint16_t& cell = pc.cells[row * SCREEN_COLS + col];
                cell = make_word(high_byte(cell), ch);
            }
            if (++col == SCREEN_COLS) {
                col = 0;
                ++row;
            }
            break;
    }
    if (row > last_row) {
        Registers r;
        r.ax = 0x0601;
        // The new bottom line takes the attribute of the old last line's first cell, so the
        // background colour carries on. The scroll covers the whole screen by one line.
        r.bx = make_word(high_byte(pc.cells[last_row * SCREEN_COLS]), 0);
        r.cx = 0;
        r.dx = make_word(static_cast<uint8_t>(last_row), SCREEN_COLS - 1);
        scroll_up(r);
        row = last_row;
    }
    set_bda_word(BDA_CURSOR_POS, make_word(static_cast<uint8_t>(row), static_cast<uint8_t>(col)));
}

// --- Keyboard hardware --------------------------------------------------------------------------
void keyboard_event(uint8_t scan_code, uint16_t bios_word, uint8_t shift_flags) {
    // Flags, port and word must all be in place before vector 9 is called, since a handler,
    // whether the BIOS's or a program's own, reads them from there.
    pc.bda[BDA_SHIFT_FLAGS] = shift_flags;
    pc.keyboard_port = scan_code;
    pc.pending_word = bios_word;
    call_interrupt_handler(pc.vectors[9]);
    // Cleared so that a handler run later without a key does not store this word again.
    pc.pending_word = 0;
}

bool bios_key_waiting() {
    if (ring_empty())
        poll_backend();
    return !ring_empty();
}

void bios_wait_for_key() {
    while (ring_empty()) {
        if (backend_ops.wait) {
            backend_ops.wait();
            continue;
        }
        // No backend can ever deliver a key: act as the hard cancel so no loop hangs.
        keyboard_event(SCAN_BREAK, 0, SHIFT_CTRL);
        keyboard_event(SCAN_BREAK | SCAN_RELEASE, 0, SHIFT_CTRL);
        // The release event above leaves the Ctrl flag set, so it is cleared here by hand.
        pc.bda[BDA_SHIFT_FLAGS] = 0;
        // A program's own vector 9 may have swallowed the break; storing word 0 directly makes
        // sure the loop ends.
        if (ring_empty())
            key_ring_store(0);
    }
}

void flush_screen() {
    if (backend_ops.flush)
        backend_ops.flush(true);
}

// --- Clock and speaker --------------------------------------------------------------------------
uint32_t bios_ticks() {
    if (pc.virtual_clock)
        return pc.virtual_ticks;
    return real_ticks();
}

void sleep_until_tick(uint32_t target) {
    if (pc.virtual_clock) {
        // A target past the end of the day wraps: TICKS_PER_DAY + 5 sets the count to 5 and raises
        // the midnight flag. A target already passed leaves the clock alone, so it never runs
        // backwards here.
        if (target >= TICKS_PER_DAY) {
            pc.virtual_ticks = target - TICKS_PER_DAY;
            pc.midnight = true;
        } else if (target > pc.virtual_ticks) {
            pc.virtual_ticks = target;
        }
        return;
    }
    if (backend_ops.flush)
        backend_ops.flush(false);
    uint32_t start = real_ticks();
    for (;;) {
        uint32_t now = real_ticks();
        // A count below the start means midnight came, and the sleep ends there. This is also what
        // ends a wait for a target of TICKS_PER_DAY or more, which the wrapped count cannot reach.
        if (now >= target || now < start)
            return;
        // One tick is about 54.9 ms. The loop reads the clock again after each pause, so a short
        // or interrupted sleep is made up for.
        double ms = (target - now) * 65536.0 * 1000.0 / PIT_HZ;
        if (backend_ops.sleep) {
            backend_ops.sleep(static_cast<int>(ms) + 1);
            continue;
        }
        timespec pause{static_cast<time_t>(ms / 1000), static_cast<long>(ms * 1e6) % 1000000000L};
        // At least 1 ms, so the loop does not spin when the target is very close.
        if (pause.tv_sec == 0 && pause.tv_nsec < 1000000)
            pause.tv_nsec = 1000000;
        // A signal interrupts nanosleep, which writes the time left back into pause, so the retry
        // sleeps only the remainder.
        while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
        }
    }
}

void use_virtual_clock(bool on) {
    pc.virtual_clock = on;
    // Switching either way restarts the count at 0x10000, the same value reset_pc() uses, so runs
    // start from an identical time.
    pc.virtual_ticks = 0x10000;
}

int tone_count() {
    return pc.tone_total;
}
Tone tone_at(int index) {
    if (index < 0 || index >= pc.tone_total)
        return {0, 0};
    return pc.tones[index];
}
void clear_tones() {
    pc.tone_total = 0;
}

void reset_pc() {
    // The choice of clock is the one setting that survives the memset, so a reset does not put a
    // program back on real time.
    bool virtual_clock = pc.virtual_clock;
    memset(&pc, 0, sizeof pc);
    pc.virtual_clock = virtual_clock;
    pc.virtual_ticks = 0x10000;
    pc.char_generator_query = true;
    pc.timer_low_next = true;
    pc.vectors[9] = bios_keyboard_handler;
    set_bda_word(BDA_EQUIPMENT, 0x0063);  // diskettes: two drives; maths unit; 80x25 colour
    set_bda_word(BDA_KEY_HEAD, KEY_RING_START);
    set_bda_word(BDA_KEY_TAIL, KEY_RING_START);
    set_bda_word(BDA_RING_BEGIN, KEY_RING_START);
    set_bda_word(BDA_RING_LIMIT, KEY_RING_END);
    // Comes last because set_mode, called from it, edits the video bits of the equipment word set
    // above and fills the zeroed cells with blanks.
    select_adapter(Adapter::Vga, 3, 25);
}

namespace {
// Power-on state before main() runs, so a program that never calls reset_pc() still has a PC.
const bool POWERED_ON = (reset_pc(), true);
}  // namespace
