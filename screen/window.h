// Windows and frames: rectangles of the screen that are cleared, framed and drawn over what
// was there, and that give the covered cells back when they close.
//
// The table has 11 slots, addressed by handle: 1 to 10 are ordinary slots whose save buffer
// is allocated at open and freed at close; 11 is the reserve slot, whose buffer of
// RESERVE_SIZE bytes display start-up allocates once, so a box can still open when memory is
// exhausted. Only an open with use_reserve set takes it. Windows close in reverse order of
// opening; the table does not enforce that.
//
// Coordinates are 0-based and inclusive. A window always lies inside the screen
// (video_state.screen_rows by 80): open_window clips the rectangle it is given to the screen
// and move_window keeps it there, so a window never reads or writes a cell outside it. The
// slot holds the clipped rectangle, and its buffer holds exactly that rectangle's cells.
#pragma once

#include <cstdint>

constexpr int MAX_WINDOWS = 11;     // slots 1..10 ordinary, 11 reserve
constexpr int RESERVE_SLOT = 11;    // handle of the reserve slot
constexpr int RESERVE_SIZE = 8364;  // bytes of the reserve save buffer

struct WindowSlot {
    int16_t used = 0;            // 1 while a window occupies the slot
    int16_t top = 0;             // top row
    int16_t left = 0;            // left column
    int16_t bottom = 0;          // bottom row
    int16_t right = 0;           // right column
    uint16_t* buffer = nullptr;  // covered cells, row by row
};

// A frame: characters 0-7 are top-left, top, top-right, right, bottom-right, bottom,
// bottom-left, left; character 8, if not NUL, aligns the title ('C', 'L', 'R') that follows
// from character 9 to the terminator. A NUL first character means no frame.
using BoxString = const char*;

extern const char BOX_SINGLE[];       // single lines
extern const char BOX_DOUBLE[];       // double lines
extern const char BOX_TEE[];          // drawn one row high: a separator across a single frame
extern const char BOX_DOUBLE_RULE[];  // drawn one row high: a plain double line
extern const char BOX_BLANK[];        // eight spaces
// Single lines with the centred arrow title; callers set BOX_MOVE[8] to 'C' or 0 before each
// use to show or hide the arrows.
extern char BOX_MOVE[14];

// Set just before an open that must not allocate; the next open_window clears it.
extern uint16_t use_reserve;

// Opens a window framed with box (no frame when box[0] is NUL), cleared to attr. A negative
// bottom opens at once (its absolute value is the bottom row); otherwise the window grows
// from its centre. Returns the handle 1-11, or -1: no free slot, no memory, reserve slot busy
// or too small, or nothing of the rectangle on the screen.
int open_window(BoxString box, int top, int left, int bottom, int right, uint16_t attr);
// Restores the covered cells. 0 closed or nothing to close; -1 handle out of range.
int close_window(int handle);
// Moves an open window with its contents so its top-left corner is (new_top, new_left), or
// as near as the screen allows. 0 moved; -1 no memory (the window stays); -2 bad handle.
int move_window(int new_top, int new_left, int handle);
// Draws the frame of box as eight runs (the bottom ones last, so a one-row frame shows the
// bottom corners) and its title on the top row when it fits whole.
void draw_frame(int top, int left, int bottom, int right, BoxString box, uint16_t attr);

// The slot of a handle 1-11 (a free empty slot for any other value).
const WindowSlot& window_slot(int handle);

// Display start-up: marks slots 1 to 10 free (freeing any buffer left) and hands the reserve
// slot its buffer (null: the reserve slot cannot be used). The window module owns the
// buffer from then on.
void clear_window_table();
void set_reserve_buffer(uint16_t* buffer);

// Frees every buffer, empties the table, clears use_reserve and restores BOX_MOVE.
void reset_window();
