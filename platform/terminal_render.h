// The renderer of the terminal backend: turns the emulated text screen into the bytes that
// make a terminal show it, using only what RenderOptions says the terminal has.
//
// Model: RenderState remembers what the terminal shows, cell by cell, plus its cursor
// position, its current colours and its cursor shape. render_screen compares the screen with
// it and appends only the difference to an OutputBuffer, then records the new state. An
// unchanged screen appends nothing. Rows and columns are 0-based; the screen sits at the top
// left of the terminal. The terminal must have auto-wrap off (see append_enter_sequence).
//
// Every cell is sent as its glyph (UTF-8 or an ASCII look-alike), never as a control byte,
// so screen contents can never drive the terminal. Pure: no file, no clock, no global.
#pragma once

#include <cstdint>

#include "platform/pc.h"

// How the cursor's shape is set, if at all.
enum class CursorShapes { None, Decscusr, LinuxConsole };

constexpr int MAX_SCREEN_SWITCH = 32;  // bytes of a sequence that switches screens

// What the terminal can do (from its terminfo entry, see terminal_info.h).
struct RenderOptions {
    bool utf8;             // the terminal shows UTF-8; otherwise ASCII look-alikes only
    int colours;           // 16; 8 (bright foreground as bold); 0 (bold and reverse video only)
    CursorShapes shapes;   // how the cursor shape is set
    bool can_hide_cursor;  // the cursor can be made invisible
    bool xterm_keys;       // xterm's modified-key reports and ESC before Alt keys are asked for
    char enter_screen[MAX_SCREEN_SWITCH];  // to the alternate screen; "" when there is none
    char leave_screen[MAX_SCREEN_SWITCH];  // back from it (without one, the screen is erased)
};

// An xterm-compatible terminal (also the default for a terminal without terminfo entry),
// and the Linux console.
RenderOptions xterm_render_options(bool utf8);
RenderOptions linux_console_render_options(bool utf8);

// Enough for a full repaint of the largest screen with a colour change at every cell.
constexpr int MAX_RENDER_OUTPUT = 160 * 1024;

struct OutputBuffer {
    char bytes[MAX_RENDER_OUTPUT];  // the bytes to write, in order
    int length;                     // bytes used
    bool overflow;                  // something did not fit (the state then forgets the screen)
};

constexpr uint32_t CELL_UNKNOWN = 0x10000;  // a shown cell whose contents are not known

struct RenderState {
    RenderOptions options;                          // how to speak to the terminal
    uint32_t shown[MAX_SCREEN_ROWS * SCREEN_COLS];  // cell the terminal shows, or CELL_UNKNOWN
    int rows;                                       // rows of the screen last rendered
    int cursor_row;                                 // terminal cursor row, -1 unknown
    int cursor_col;                                 // terminal cursor column, -1 unknown
    int style;                                      // style code in force, -1 unknown
    int shape;                                      // CursorShape shown, -1 unknown
    int visible;                                    // cursor visible 1, hidden 0, -1 unknown
    bool clear_first;                               // the next frame starts by erasing
};

// A state that knows nothing of the terminal: the next frame erases it and paints all.
void reset_render_state(RenderState& state, RenderOptions options);
// The terminal's contents were lost (resize, another program used it): repaint everything.
void forget_shown(RenderState& state);

// Takes the terminal to show cells already, though it shows something else (a child's
// output): only cells that change from now on are drawn, over what is there.
void assume_shown(RenderState& state, const uint16_t* cells, int rows);

// Appends what makes the terminal show rows x SCREEN_COLS cells and the cursor.
void render_screen(RenderState& state, const uint16_t* cells, int rows, CursorView cursor,
                   bool mono, OutputBuffer& out);

// Sequences around full-screen use: alternate screen (where there is one), application
// keypad, auto-wrap off and (xterm) modified-key reports on entry; the exact reverse, colours
// and cursor back to the terminal's defaults on leaving.
void append_enter_sequence(const RenderOptions& options, OutputBuffer& out);
void append_leave_sequence(const RenderOptions& options, OutputBuffer& out);

// Erases the terminal and shows one line of text at the top left (too-small notice).
void append_notice(RenderState& state, const char* text, OutputBuffer& out);

void clear_output(OutputBuffer& out);
void append_text(OutputBuffer& out, const char* text);

// Whether the locale named by the environment (LC_ALL, else LC_CTYPE, else LANG) uses UTF-8.
bool locale_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang);
