// List boxes and menus: the one engine behind every box that shows a heading, a double
// separator and a column of lines.
//
// pick_list sizes the box from its texts, places it by a position code inside a bounding
// area, opens it as a window and then, by mode, lets the user move a selection bar and choose
// a line (menu), waits for one of a set of accepted keys (message), or returns at once with
// the box left open (notice). In message boxes the arrow keys move the whole box; in menus
// Left and Right move it and Up and Down move the bar.
//
// Rows and columns are 0-based screen coordinates. Rows of a box whose top row is T: T frame
// (with the arrows title in menu and message mode), T + 1 heading, T + 2 separator, T + 3 up
// to the bottom row - 1 the items, the bottom row the frame. A menu uses the row of its
// bottom bound as the description line of the item under the bar.
//
// pick_list keeps no state between calls; it writes back only `current` (menu) and
// `letter_column` (forced to 0 outside menus) into the caller's descriptor.
#pragma once

#include <cstdint>

// Modes of ListBoxSpec.
constexpr int16_t LIST_MENU = 0;     // selection bar; Enter chooses
constexpr int16_t LIST_MESSAGE = 1;  // waits for an accepted key
constexpr int16_t LIST_NOTICE = 2;   // draws and returns the window handle

// First byte of the text of the item that ends a ListItem array.
constexpr char LIST_END = 2;
// First byte of an accepted-keys string that accepts every key.
constexpr char LIST_ANY_KEY = 1;

// Result of a menu's F10 when f10_returns is set.
constexpr int LIST_F10 = -68;

// What the caller asks of pick_list.
struct ListBoxSpec {
    int16_t mode;           // LIST_MENU, LIST_MESSAGE or LIST_NOTICE
    int16_t position;       // 0-8: mod 3 horizontal, / 3 vertical (left/top, centred, right/bottom)
    int16_t current;        // item under the bar, -1 none; set on return from a menu
    int16_t f10_returns;    // menu: F10 returns LIST_F10 instead of acting as Enter
    int16_t letter_column;  // menu: above 0, a letter picks the first item with it at this
                            // 1-based column of its text
    int16_t top_bound;      // the area in which the box is placed and moved;
    int16_t left_bound;     //   bottom_bound below 1 means screen rows - 2,
    int16_t bottom_bound;   //   right_bound below 1 means screen columns - 1
    int16_t right_bound;
};

// One line of a list box. The array ends with an item whose text starts with LIST_END; its
// detail is the accepted-keys string (empty: none; LIST_ANY_KEY first: all; else the
// upper-case letters accepted).
struct ListItem {
    const char* text;    // the line shown
    const char* detail;  // menu: description shown under the box while the item is current
    int16_t key;         // returned when the item is chosen
};

// Size and place of a box, worked out from its texts before it opens.
struct ListGeometry {
    int count;    // items before the end item
    int width;    // longest of the heading and all item texts (the end item's included)
    int height;   // rows of the box, frame included
    int visible;  // item lines shown at once
    int top, left, bottom, right;  // the box's rectangle, frame included
};

// The box that pick_list would open for descriptor (bounds defaults applied) on a screen of
// screen_rows rows and screen_cols columns.
ListGeometry list_geometry(const ListBoxSpec& descriptor, const char* heading,
                           const ListItem* items, int screen_rows, int screen_cols);

// Shows the box and runs it. Menu: the key of the item chosen with Enter, Tab or F10, a typed
// key that matched an accepted key or an item's key, LIST_F10, or 27 for Esc. Message: the
// accepted key (letters upper-cased) or 27. Notice: the handle of the open window. -1 when
// the box cannot be opened.
int pick_list(ListBoxSpec& descriptor, const char* heading, const ListItem* items);

// Writes text cut to width characters and padded with spaces to width (at most 149).
void put_padded(const char* text, int row, int col, int width, int attr);
