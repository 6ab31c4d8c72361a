// A real terminal emulator (libvterm) for the tests: feed it the bytes a backend writes and
// read back what a user would see, cell by cell, with colours and the cursor. Only built when
// libvterm is found (TBX_HAVE_VTERM); tests skip otherwise.
#pragma once

#include <cstdint>

struct EmulatedCell {
    uint32_t ch;     // code point shown (space for an empty cell)
    int fg;          // palette index of the foreground, -1 for the default colour
    int bg;          // palette index of the background, -1 for the default colour
    bool bold;       // bold attribute
    bool blink;      // blink attribute
    bool underline;  // underline attribute
    bool reverse;    // reverse-video attribute
};

struct EmulatedTerminal;  // one emulator instance

// An emulator of rows x cols cells; utf8 selects how it decodes bytes.
EmulatedTerminal* open_emulated_terminal(int rows, int cols, bool utf8);
void close_emulated_terminal(EmulatedTerminal* term);
void feed_emulated_terminal(EmulatedTerminal* term, const char* bytes, int length);
EmulatedCell emulated_cell(EmulatedTerminal* term, int row, int col);
void emulated_cursor(EmulatedTerminal* term, int& row, int& col);
bool emulated_cursor_visible(EmulatedTerminal* term);
int emulated_cursor_shape(EmulatedTerminal* term);  // 1 block, 2 underline, 0 never set
int emulated_bell_count(EmulatedTerminal* term);
bool emulated_alternate_screen(EmulatedTerminal* term);
