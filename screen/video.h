// Video output: the lowest layer of the interactive library. Every character of the
// program's screens goes straight into text screen memory through these operations; the BIOS
// is used only for the cursor, for clearing more than one row and for the keyboard.
//
// Coordinates are 0-based (row, column). The low-level operations take them as unsigned
// bytes: a column of 80 or more is reduced by 80 while the row grows by one, so (3, 85)
// addresses (4, 5). Rows are not checked against screen_rows; the emulated screen memory
// drops whatever falls outside it. A cell is a 16-bit word: attribute in the high byte,
// code page 437 character in the low byte. Attributes are bytes carried in 16-bit values.
//
// Display start-up (display.h) fills VideoState once; this module only reads it, apart from
// cursor_state. The text helpers at the end look for a terminator within 32000 characters.
#pragma once

#include <cstdint>

// Display settings; one global instance, video_state.
struct VideoState {
    uint16_t screen_segment = 0xB800;  // 0xB800 colour, 0xB000 monochrome screen memory
    uint16_t crtc_port = 0;            // CRT controller base port; status port is this + 6
    uint16_t snow_wait = 1;            // 1: every cell access waits for a retrace start
    uint16_t screen_rows = 25;         // text rows
    uint16_t screen_cols = 80;         // text columns; never changed
    uint16_t ega_rows = 0;             // 0 without EGA/VGA, else the rows its BIOS reports
    uint16_t mono_display = 0;         // 1: monochrome display without EGA/VGA
    uint16_t cursor_state = 1;         // shape in force: 0 hidden, 1 normal, 2 block
};
extern VideoState video_state;

// Colour numbers and the attribute bytes derived from them; every box draws with these.
struct ScreenAttrs {
    uint16_t fg = 7;              // foreground of ordinary text (/FG)
    uint16_t fg2 = 7;             // second foreground (/FG2)
    uint16_t bg = 0;              // background of ordinary text (/BG)
    uint16_t box_fg = 0;          // box colours; 0 + 0 means "reverse of normal"
    uint16_t box_bg = 0;          //
    uint16_t highlight_fg = 0;    // selection bar colours; 0 + 0 means "normal"
    uint16_t highlight_bg = 0;    //
    uint16_t attr_normal = 0;     // ordinary text
    uint16_t attr_second = 0;     // text in the second foreground
    uint16_t attr_reverse = 0;    // inverse of attr_normal
    uint16_t attr_box = 0;        // message boxes, list boxes, help windows
    uint16_t attr_highlight = 0;  // selection bar and the description line under a menu
};
extern ScreenAttrs screen_attrs;

// --- Cells -----------------------------------------------------------------------------------
// Writes text from (row, col) on, continuing into the next row past column 79.
void put_string(const char* text, int row, int col, uint16_t attr);
uint16_t get_cell(int row, int col);
// count cells of ch: 'R' (and any unknown letter) rightwards, 'L' ending at (row, col),
// 'D' downwards, 'U' upwards; the letter's case does not matter.
void put_run(uint8_t ch, int row, int col, char direction, uint16_t attr, int count);
// Copies the rectangle row by row into buffer, (bottom-top+1) * (right-left+1) cells; an
// inverted rectangle copies nothing. restore_area is the exact inverse.
void save_area(int top, int left, int bottom, int right, uint16_t* buffer);
void restore_area(int top, int left, int bottom, int right, const uint16_t* buffer);
void fill_attr(int top, int left, int bottom, int right, uint16_t attr);
// Blanks the rectangle to spaces in attr; returns 0.
int clear_area(int top, int left, int bottom, int right, uint16_t attr);

// --- Cursor ----------------------------------------------------------------------------------
void set_cursor(int row, int col);
void get_cursor(int& row, int& col);
void get_and_hide_cursor(int& row, int& col);
// Moves the cursor one row below the screen; the shape stays.
void hide_cursor();
void set_cursor_normal();
void set_cursor_block();
// Upper-half shape for a paused playback; cursor_state is kept.
void set_cursor_upper();
// 0 hidden, 1 normal, 2 block; anything else does nothing.
void set_cursor_shape(int state);
// One level only: a second save_cursor overwrites the first.
void save_cursor();
void restore_cursor();

// --- Attributes ------------------------------------------------------------------------------
uint16_t make_attr(uint16_t fg, uint16_t bg);
uint16_t reverse_attr(uint16_t attr);
void compute_attributes();
void use_second_colors();
void use_normal_colors();

// --- Speaker, clock and keyboard -------------------------------------------------------------
// 600 Hz: refused key or file error; 800 Hz: message box or memory warning; one tick each.
void beep(int frequency, int ticks);
// Sleeps for ticks clock ticks (about 18.2 a second); ends early when the clock passes
// midnight.
void wait_ticks(int ticks);
// The raw BIOS keyboard call: the high byte of *io picks the service (1 peek: the waiting
// key or 0xFFFF; 0 read: waits, keypad Enter 0xE00D comes back as 0x1C0D); the result
// replaces *io.
void key_service(uint16_t* io);

// --- Text helpers ----------------------------------------------------------------------------
// Appends spaces up to width characters; text must have room for width + 1 bytes.
char* pad_right(char* text, int width);
// Copies src over the start of dest without its terminator.
void overlay_text(char* dest, const char* src);
// First character that is not a space.
const char* skip_spaces(const char* text);
inline char* skip_spaces(char* text) {
    return const_cast<char*>(skip_spaces(static_cast<const char*>(text)));
}

// Puts video_state, screen_attrs and the saved cursor back to their load-time values.
void reset_video();
