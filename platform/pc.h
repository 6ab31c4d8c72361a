// The emulated PC: screen memory, I/O ports, the BIOS data area, interrupt vectors and the
// BIOS services (video 0x10, keyboard 0x16, clock 0x1A) that the interactive library uses.
//
// The library above talks to this module exactly as its DOS original talked to the hardware:
// it writes cells into screen memory by segment and offset, reads the CRT status port, sets
// timer channel 2 and the speaker gate, reads the keyboard ring buffer in the BIOS data area
// and hooks interrupt 9. A backend (terminal or headless, see backend.h) shows the screen
// memory and raises keyboard interrupts for the keys it decodes.
//
// Units: rows and columns are 0-based; offsets are bytes within the screen segment (row * 160
// + col * 2). Screen memory holds MAX_SCREEN_ROWS rows; writes past that are dropped and reads
// give a blank cell (0x0720), so nothing outside the array is ever touched.
#pragma once

#include <cstdint>

constexpr int SCREEN_COLS = 80;
constexpr int MAX_SCREEN_ROWS = 50;
constexpr uint16_t BLANK_CELL = 0x0720;
constexpr uint16_t COLOUR_SEGMENT = 0xB800;
constexpr uint16_t MONO_SEGMENT = 0xB000;

// Registers of a BIOS or DOS service call. ds_dx stands for the far pointer DS:DX.
struct Registers {
    uint16_t ax = 0;        // AX in and out
    uint16_t bx = 0;        // BX in and out
    uint16_t cx = 0;        // CX in and out
    uint16_t dx = 0;        // DX in and out
    void* ds_dx = nullptr;  // DS:DX, a pointer argument or result
    bool carry = false;     // carry flag out: set on a failed DOS call
};

inline uint8_t high_byte(uint16_t w) {
    return static_cast<uint8_t>(w >> 8);
}
inline uint8_t low_byte(uint16_t w) {
    return static_cast<uint8_t>(w & 0xFF);
}
inline uint16_t make_word(uint8_t high, uint8_t low) {
    return static_cast<uint16_t>(high << 8 | low);
}

// --- Screen memory -------------------------------------------------------------------------------
// The segment must be the one of the emulated adapter (0xB800 colour, 0xB000 mono); accesses
// through the other segment touch nothing, as on real hardware with one adapter.
uint16_t video_peek(uint16_t segment, uint16_t offset);
void video_poke(uint16_t segment, uint16_t offset, uint16_t cell);
void video_poke_attr(uint16_t segment, uint16_t offset, uint8_t attr);  // attribute byte only

// The visible page for backends and tests: video_rows() rows of SCREEN_COLS cells.
const uint16_t* screen_memory();
int video_rows();
uint16_t screen_cell(int row, int col);  // blank outside the page

// The hardware cursor as the backend shows it.
enum class CursorShape { Hidden, Underline, Block, UpperHalf };
struct CursorView {
    int row;            // 0-based; a row at or past video_rows() means invisible
    int col;            // 0-based
    CursorShape shape;  // from the last BIOS cursor-type call
};
CursorView cursor_view();

// --- Emulated adapter (tests choose another) -----------------------------------------------------
enum class Adapter { Vga, VgaMono, Ega, Cga, Mda };
// Sets adapter, BIOS video mode and text rows (25, 43 or 50 on EGA/VGA) and clears the page.
void select_adapter(Adapter adapter, int mode = 3, int rows = 25);
int current_video_mode();
// Tests: an EGA/VGA BIOS that does not answer the character generator query (int 10h AX 1130h).
void set_character_generator_query(bool answered);

// --- I/O ports -----------------------------------------------------------------------------------
// 0x3DA/0x3BA CRT status (bit 0 toggles on every read, so retrace waits end), 0x60 keyboard
// data (scan code of the last key event), 0x61 speaker gate (bits 0 and 1), 0x42/0x43 timer
// channel 2, 0x20 interrupt controller. Other ports read 0xFF and ignore writes.
uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);

// --- BIOS data area (segment 0x40) ---------------------------------------------------------------
// Offsets 0 to 0x1FF exist: the BIOS data area and, from 0x100 on, the DOS bytes of segment
// 0x50 (0050:0004 is 0040:0104). The offsets the programs and the BIOS use:
constexpr uint16_t BDA_EQUIPMENT = 0x10;    // word: bit 0 diskettes, bits 4-5 video, 6-7 drives - 1
constexpr uint16_t BDA_SHIFT_FLAGS = 0x17;  // shift state (bits below)
constexpr uint16_t BDA_HELD_KEYS = 0x18;    // shift keys and lock keys held down
constexpr uint16_t BDA_KEY_HEAD = 0x1A;     // word: offset of the next key to take
constexpr uint16_t BDA_KEY_TAIL = 0x1C;     // word: offset where the next key goes
constexpr uint16_t KEY_RING_START = 0x1E;   // the keyboard ring: 16 words, one kept free
constexpr uint16_t KEY_RING_END = 0x3E;     // one past the last word of the ring
constexpr uint16_t BDA_VIDEO_MODE = 0x49;   // BIOS video mode
constexpr uint16_t BDA_COLUMNS = 0x4A;      // text columns
constexpr uint16_t BDA_CURSOR_POS = 0x50;   // word: cursor of page 0, row high, column low
constexpr uint16_t BDA_CURSOR_TYPE = 0x60;  // word: cursor start line high, end line low
constexpr uint16_t BDA_CRTC_PORT = 0x63;    // word: CRT controller port, 0x3D4 or 0x3B4
constexpr uint16_t BDA_RING_BEGIN = 0x80;   // word: where the ring starts (KEY_RING_START)
constexpr uint16_t BDA_RING_LIMIT = 0x82;   // word: where the ring ends (KEY_RING_END)
constexpr uint16_t BDA_ROWS = 0x84;         // text rows - 1
constexpr uint16_t BDA_CHAR_HEIGHT = 0x85;  // scan lines of a character
constexpr uint16_t BDA_EGA_INFO = 0x87;     // EGA information; bit 0 no cursor emulation
constexpr uint16_t BDA_SINGLE_DRIVE = 0x104;  // DOS: drive (0 A, 1 B) one diskette stands for
uint8_t bda_peek(uint16_t offset);
uint16_t bda_peek_word(uint16_t offset);
void bda_poke(uint16_t offset, uint8_t value);
void bda_poke_word(uint16_t offset, uint16_t value);

// The keyboard ring as the BIOS keeps it (head, tail and KEY_RING_START .. KEY_RING_END):
// stores a word at the tail as the BIOS handler does; false, and nothing stored, when full.
bool key_ring_store(uint16_t word);
// True when the ring has no room for another word.
bool key_ring_full();

// Shift-state bits of BDA_SHIFT_FLAGS.
constexpr uint8_t SHIFT_RIGHT = 0x01;
constexpr uint8_t SHIFT_LEFT = 0x02;
constexpr uint8_t SHIFT_CTRL = 0x04;
constexpr uint8_t SHIFT_ALT = 0x08;

// --- Interrupts ----------------------------------------------------------------------------------
using InterruptHandler = void (*)();
InterruptHandler get_interrupt_vector(uint8_t number);
void set_interrupt_vector(uint8_t number, InterruptHandler handler);
// Runs a handler as the hardware would: for chaining to a saved vector.
void call_interrupt_handler(InterruptHandler handler);

// BIOS services by interrupt number: 0x10 video (AH 0x00 set mode, 0x01 cursor type, 0x02 set
// cursor, 0x03 get cursor, 0x06 scroll up, 0x0F get mode, 0x1A display combination, 0x12 EGA
// information, 0x11 AX 0x1130 character generator), 0x16 keyboard (AH 0 read, 1 peek: ZF is
// reported through carry = true when no key waits, AX 0xFFFF then), 0x1A clock (AH 0 ticks
// in CX:DX, AL midnight flag).
void bios_interrupt(uint8_t number, Registers& regs);

// DOS console output (int 21h function 2, BIOS teletype): writes ch at the cursor and moves it
// on; CR goes to column 0, LF down a row (scrolling the page up at the bottom), BS one column
// back, BEL sounds nothing here. Characters take the attribute already in the cell.
void dos_console_output(uint8_t ch);

// --- Keyboard hardware ---------------------------------------------------------------------------
// A backend reports each key press (and its release, scan code | SCAN_RELEASE) with the shift
// state held at that moment and the BIOS word the BIOS would store for it (0 for keys that
// store nothing, such as Shift itself). The state is written to BDA_SHIFT_FLAGS, the scan code
// latched at port 0x60, and interrupt 9 raised; the BIOS's own handler stores the word in the
// ring.
void keyboard_event(uint8_t scan_code, uint16_t bios_word, uint8_t shift_flags);

constexpr uint8_t SCAN_RELEASE = 0x80;  // added to a make code: the key goes up
// Scroll Lock; with Ctrl held it is Break: the BIOS empties the ring, stores the word 0 and
// DOS notes the break (a cancel request, platform/cancel.h).
constexpr uint8_t SCAN_BREAK = 0x46;

// True when the ring holds a key; never waits. In the terminal it first takes any input the
// terminal has already sent; the headless backend never has a key here (runs repeat exactly).
bool bios_key_waiting();
// Waits until the ring holds a key: flushes the screen and sleeps in poll() on the input. The
// headless backend snapshots the screen and takes the next key from its input.
void bios_wait_for_key();

// --- The backend in use --------------------------------------------------------------------------
// What the emulated PC asks of the backend that makes it real (platform/backend.h chooses it).
// The backend fills the table when it starts and empties it when it stops; an empty entry does
// nothing, and with no wait no key can ever come (the BIOS then gives the hard cancel).
// reset_pc() leaves the table alone: the backend stays connected.
struct BackendOps {
    void (*poll)();           // keyboard-status check: takes keys already sent, never waits
    void (*wait)();           // waits for input and raises its key events
    void (*flush)(bool due);  // paints the screen now; with due only when a frame is due
    void (*bell)();           // the speaker gate opened
    // sleeps ms milliseconds taking input as it comes (its keys raised as keys typed ahead)
    void (*sleep)(int ms);
};
extern BackendOps backend_ops;

// Brings the backend up to date with screen memory during long work: at most 60 times a
// second, more often asks are skipped (a wait for a key or a sleep always paints).
void flush_screen();

// --- Clock and speaker ---------------------------------------------------------------------------
// Ticks since local midnight at 1193180 / 65536 Hz, as interrupt 0x1A reports them.
uint32_t bios_ticks();
// Sleeps until the tick count reaches target or wraps at midnight. Never busy-waits. The
// backend's sleep takes the keys typed meanwhile as they come (a note, a tone), so what is
// typed then is read as it was typed, not as the bytes of one sequence.
void sleep_until_tick(uint32_t target);
// Tests: a virtual clock that moves only when something sleeps, so tones and waits take no time.
void use_virtual_clock(bool on);

// Tones the speaker sounded (frequency from timer channel 2, length in ticks while the gate
// was open), oldest first; tests read them.
struct Tone {
    int frequency;  // Hz
    int ticks;      // clock ticks the gate stayed open
};
constexpr int MAX_TONES = 64;
int tone_count();
Tone tone_at(int index);
void clear_tones();

// Puts the whole emulated PC back to its power-on state (VGA mode 3, 25 rows, empty keyboard,
// vectors at the BIOS handlers, no tones).
void reset_pc();
