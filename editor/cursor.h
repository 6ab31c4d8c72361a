// Cursor movement of the editor, with the scrolling that keeps the cursor in the window.
//
// Every movement works on the EditorState it is given: it changes cursor_row and cursor_col
// (0-based text coordinates, cursor_col up to width, the past-the-end column) and scrolls
// first_line and first_column so the cursor stays visible; a change of either sets
// redraw_all. A movement that cannot be made sounds the refusal tone and changes nothing.
// Word searches treat the whole text as one string of lines * width characters.
#pragma once

#include "editor/editor.h"

// Scrolls the columns so the cursor column is visible: first_column 0 while the column fits
// in the first window width, otherwise the cursor on the last visible column.
void fit_columns(EditorState& e);

// Single steps; false (after the tone) when the move cannot be made.
bool move_up(EditorState& e);
bool move_down(EditorState& e);
bool move_left(EditorState& e);   // from column 0 to the past-the-end column of the line above
bool move_right(EditorState& e);  // from the past-the-end column to column 0 of the next line

void move_home(EditorState& e);
void move_end(EditorState& e);
void move_tab(EditorState& e);
void move_back_tab(EditorState& e);
void page_up(EditorState& e);
void page_down(EditorState& e);
void move_window_top(EditorState& e);     // Ctrl-Home: top-left visible cell
void move_window_bottom(EditorState& e);  // Ctrl-End: bottom-left visible cell
void move_text_start(EditorState& e);     // Ctrl-PgUp
void move_text_end(EditorState& e);       // Ctrl-PgDn: the line after the last character
void move_next_word(EditorState& e);      // Ctrl-Right
void move_previous_word(EditorState& e);  // Ctrl-Left

// Offsets into the text as one string: where the next or previous word starts, or -1 when
// there is no further word (the cursor stays).
int next_word_offset(const EditorState& e, int from);
int previous_word_offset(const EditorState& e, int from);

// Column of the first non-blank character of a line, 0 for a blank line.
int first_non_blank(const EditorState& e, int row);
// Column of the last non-blank character of a line, -1 for a blank line.
int last_non_blank(const EditorState& e, int row);
