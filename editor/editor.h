// The windowed text editor: one call of edit_text edits a caller's text in a window on the
// text screen until the user finishes (F10, or Enter in a one-line text) or abandons it.
//
// The text is a fixed grid of `lines` rows of `width` characters, line r at offsets
// r * width .. r * width + width - 1, no terminators, spaces in every blank position, and one
// zero byte after the grid (offset lines * width) that the editor writes at the start of a
// call and that stops scans running to the end of the text. Text rows and columns are
// 0-based; cursor_col may be `width`, the past-the-end position after the last character.
// Screen rows and columns are 0-based, as everywhere in the library.
//
// There is one EditorState, `editor`; the editor is never entered while it runs. The
// algorithms take the EditorState they work on, so tests can run them on a state of their
// own; edit_text fills the global one. A text of one line runs in one-line mode: the keys
// that work across lines are refused with a tone.
//
// Modules of the editor, lowest first: cursor.h (movement), lines.h (line primitives and the
// whoops copy), word_wrap.h, marks.h (marks and block commands), editor_menu.h (the two
// menus), edit_commands.h (the key table, typing, deletion, line commands) and this one
// (set-up, main loop, drawing, status).
#pragma once

#include <cstdint>

// How whoops_copy relates to the text.
enum class WhoopsState {
    InStep,       // the copy equals the text
    AfterChange,  // the copy holds the text as it stood before the last change command
    Typing,       // the copy equals the text except the cursor line, which is that line as
                  // it was before typing on it began
};

// A key value that no key produces: the main loop goes on with it.
constexpr int NEUTRAL_KEY = -30000;

// Tones of the editor, one clock tick each.
constexpr int TONE_REFUSED = 600;  // a movement that cannot be made, a key the editor ignores
constexpr int TONE_MISSING = 800;  // a command that lacks what it needs
constexpr int TONE_NOTHING = 900;  // whoops or recall with nothing to work with; no next word

struct EditorState {
    char* text;  // the caller's buffer: lines * width characters and the zero byte
    int lines;   // rows of the text, at least 1
    int width;   // characters per row, at least 1

    int inner_top, inner_left, inner_bottom, inner_right;  // screen rectangle showing text
    int visible_rows;                                      // inner_bottom - inner_top + 1
    int visible_cols;                                      // inner_right - inner_left + 1
    int framed;                                            // 1 for a framed window
    int status_hidden;  // 1: neither title, size nor status is shown
    int window;         // handle from open_window, -1 for none

    int first_line;    // text line shown on inner_top
    int first_column;  // text column shown at inner_left
    int cursor_row;    // 0 .. lines - 1
    int cursor_col;    // 0 .. width (width = past the end)
    int screen_row;    // the cursor's screen cell, computed before each key
    int screen_col;

    int insert_on;   // the editor's own typing mode: 0 overlay, 1 insert
    int redraw_all;  // every inner row must be drawn again before the next key
    int status_row;  // cursor position the status last showed (status_col -1: none yet)
    int status_col;

    int mark_kind;              // 0 none, 1 lines, 2 block
    int mark_top, mark_bottom;  // first and last marked line
    int mark_left, mark_right;  // first and last marked column (0 and width - 1 for lines)
    int corners;                // mark keys pressed since the last unmark, at most 2
    int repaint_marks;          // the mark attributes must be repainted before the next key

    char* whoops_copy;         // lines * width + 1 bytes: the text for the whoops command
    WhoopsState whoops_state;  // how the copy relates to the text
    int copy_stale;  // 1 when typing also changed lines below the cursor line, so the copy
                     // must be taken whole, not line by line, to come up to the text

    char* wrap_carry;   // words on their way to the start of the next line (zero-terminated)
    char* wrap_spare;   // words pushed out of a line while the carry goes into it
    int carry_length;   // length of the text in wrap_carry
    int space_marker;   // 1 while a space typed at the past-the-end column is handled
    int wrap_next_row;  // line the carry still has to go into, -1 for none

    int loss_accepted;       // "Data will be lost from bottom" answered Y during this key
    int line_indent;         // first non-blank column of the line typed on (wrap indent)
    int saved_insert;        // insert_on as it was when the key arrived
    int space_after_wrap;    // a space was typed at the past-the-end column: swallow the next
    int rows_below_changed;  // a deletion also changed or removed lines below the cursor
};

// Bytes the wrap buffers need for a text of the given width: the carry can hold a full line,
// the typed key, its indentation and the spaces after it.
constexpr int wrap_buffer_size(int width) {
    return 2 * width + 8;
}

// The one editor state of the running editor.
extern EditorState editor;

// Settings that outlive a call.
extern int auto_wrap;        // 1: overflowing words wrap into the following lines (Ctrl-A)
extern int data_protection;  // 1: the whoops copy and the data-loss question work (Ctrl-V)
extern char* recall_text;    // host text for Ctrl-R and Ctrl-W in one-line mode, or null;
                             // it needs room for width + 1 bytes
extern const char* editor_hint_narrow;  // key hint on the bottom edge (inner width <= 55)
extern const char* editor_hint_wide;    // key hint on the bottom edge (wider windows)

// Edits text (lines * width + 1 bytes) in place in a window of win_height x win_width cells
// at (win_top, win_left), the frame included; a title whose first byte is 1 asks for an
// unframed window. On return cancel_flag is 0 when the user finished (F10, or Enter in a
// one-line text) and 1 or more when the edit was abandoned or could not start.
void edit_text(const char* title, char* text, int lines, int width, int win_height, int win_width,
               int win_top, int win_left, int cursor_row, int cursor_col);

// Sets e up for a text and window without opening anything: the geometry of the inner
// rectangle, the scroll positions for the starting cursor and the per-call fields. Buffers
// are the caller's (whoops_copy lines * width + 1, the wrap buffers wrap_buffer_size bytes).
void init_editor_state(EditorState& e, char* text, int lines, int width, int framed, int win_height,
                       int win_width, int win_top, int win_left, int cursor_row, int cursor_col,
                       char* whoops_copy, char* wrap_carry, char* wrap_spare);

// Runs keys until F10 or Esc ends the edit (editor_active is 1 meanwhile).
void run_editor_loop(EditorState& e);

// Drawing. Rows and columns are screen cells.
void draw_text_rows(EditorState& e, int from_row);  // inner rows from_row .. inner_bottom
// Writes the text from offset position into screen row from from_col to to_col in up to
// three runs (normal, marked, normal).
void draw_row_runs(const EditorState& e, int screen_row, int from_col, int to_col, int position);
// Redraws the cursor's row from the cursor to the right edge.
void draw_cursor_row_part(const EditorState& e);
// The cursor's screen row.
int cursor_screen_row(const EditorState& e);
void show_editor_status(EditorState& e);
// The title and the size text on the top edge of a framed window.
void draw_title_and_size(const EditorState& e, const char* title, int win_top, int win_left,
                         int win_width);

// Puts the editor's state and settings back to their load-time values.
void reset_editor();
