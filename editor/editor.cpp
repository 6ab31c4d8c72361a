// Set-up, main loop and drawing of the text editor; see editor.h for the model.
//
// Drawing follows what changed: the main loop draws every inner row only when redraw_all is
// set (a scroll or a change of several lines), commands that change one row part redraw
// just that part, mark changes repaint attributes only, and the status is rewritten only
// when the cursor has moved.
#include "editor/editor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "editor/edit_commands.h"
#include "editor/editor_menu.h"
#include "editor/lines.h"
#include "editor/marks.h"
#include "input/keys.h"
#include "platform/pc.h"
#include "screen/far_memory.h"
#include "screen/message_box.h"
#include "screen/video.h"
#include "screen/window.h"

// Runs one edit from allocation to clean-up: edit_text gets the buffers and the window,
// init_editor_state works out the geometry, and run_editor_loop alternates drawing with one key at
// a time until F10 or Esc. They share one EditorState, whose flags tell the loop what to draw
// before the next key. The loop compares the cursor with status_row to notice that a typed line
// has been left, so the whoops copy must be brought up before show_editor_status overwrites that
// field. Text drawing ends in draw_row_runs, which relies on the scroll position and the mark
// fields being current.
EditorState editor;
int auto_wrap = 1;
int data_protection = 1;
char* recall_text = nullptr;
const char* editor_hint_narrow = nullptr;
const char* editor_hint_wide = nullptr;

namespace {

constexpr unsigned char FRAME_LINE = 205;  // the double horizontal line of the frame
constexpr int STATUS_WIDTH = 13;

// Gives the smallest scroll position that still shows the cursor: cursor 30 with 20 visible cells
// gives 11, so cells 11 to 30 show, while a cursor within the first 20 cells gives 0.
int first_fitting(int cursor, int visible) {
    return std::max(0, cursor - visible + 1);
}

}  // namespace

void init_editor_state(EditorState& e, char* text, int lines, int width, int framed, int win_height,
                       int win_width, int win_top, int win_left, int cursor_row, int cursor_col,
                       char* whoops_copy, char* wrap_carry, char* wrap_spare) {
    e = EditorState{};
    e.text = text;
    e.lines = lines;
    e.width = width;
    e.framed = framed;
    e.window = -1;
    const int border = framed ? 1 : 0;
    e.inner_top = win_top + border;
    e.inner_left = win_left + border;
    e.inner_bottom = win_top + win_height - 1 - border;
    e.inner_right = win_left + win_width - 1 - border;
    e.visible_rows = e.inner_bottom - e.inner_top + 1;
    e.visible_cols = e.inner_right - e.inner_left + 1;
    e.cursor_row = cursor_row;
    e.cursor_col = cursor_col;
    e.first_line = first_fitting(cursor_row, e.visible_rows);
    // A cursor starting at the past-the-end column would otherwise scroll one column beyond
    // the line and show the next line's first character at the window's edge.
    e.first_column =
        std::min(first_fitting(cursor_col, e.visible_cols), std::max(0, width - e.visible_cols));
    e.insert_on = 0;
    e.mark_kind = 0;
    e.repaint_marks = 0;
    e.whoops_copy = whoops_copy;
    e.whoops_state = WhoopsState::InStep;
    e.wrap_carry = wrap_carry;
    e.wrap_spare = wrap_spare;
    if (wrap_carry)
        wrap_carry[0] = '\0';
    if (wrap_spare)
        wrap_spare[0] = '\0';
    e.wrap_next_row = -1;
    e.status_row = cursor_row;
    // No cursor column is -1, so the first pass of the main loop sees a difference and writes the
    // status.
    e.status_col = -1;
    e.status_hidden = (e.visible_cols > 25 && framed) ? 0 : 1;
    // This byte lies just past the grid, so the buffer needs lines * width + 1 bytes. It is
    // written before take_copy, which copies it along with the text.
    text[lines * width] = '\0';
    if (data_protection && whoops_copy)
        take_copy(e);
}

void draw_title_and_size(const EditorState& e, const char* title, int win_top, int win_left,
                         int win_width) {
    char size[32];
    std::snprintf(size, sizeof size, " %d:%d ", e.lines, e.width);
    const int size_length = static_cast<int>(std::strlen(size));
    // The two corner cells are not available. When even the size text does not fit in the rest
    // with two cells to spare, the edge stays as it is.
    const int room = win_width - 2;
    if (room < size_length + 2)
        return;
    // With a window 40 wide, room is 38; a 40-character title and the 7 characters of " 25:80 "
    // exceed it, so the title is cut to 38 - 7 - 3 = 28. The size then starts at offset 32 and
    // ends at 38, just before the corner at 39. If nothing is left for the title, the size is
    // drawn alone.
    int t = static_cast<int>(std::strlen(title));
    // The title is cut one cell shorter than the room, so the size text ends inside the
    // top-right corner instead of writing its last space over it.
    if (t + size_length + 3 > room)
        t = room - size_length - 3;
    const uint16_t attr = screen_attrs.attr_normal;
    if (t > 0) {
        char cut[SCREEN_COLS + 1];
        t = std::min(t, SCREEN_COLS);
        std::memcpy(cut, title, t);
        cut[t] = '\0';
        put_string(cut, win_top, win_left + 2, attr);
        put_string(size, win_top, win_left + 2 + t + 2, attr);
    } else {
        put_string(size, win_top, win_left + 2, attr);
    }
}

void show_editor_status(EditorState& e) {
    if (!e.status_hidden) {
        char status[40];
        std::snprintf(status, sizeof status, " r:%d c:%d ", e.cursor_row + 1, e.cursor_col + 1);
        int length = static_cast<int>(std::strlen(status));
        // Padding with the frame character wipes the remains of a longer earlier status: " r:5
        // c:12 " has 10 characters and gets three line cells.
        while (length < STATUS_WIDTH)
            status[length++] = static_cast<char>(FRAME_LINE);
        status[length] = '\0';
        // A status longer than its 13 cells (texts of a thousand lines and more) starts
        // further left, so it still ends two cells left of the corner, inside the frame.
        const int col = std::max(e.inner_left, e.inner_right - 13 - (length - STATUS_WIDTH));
        put_string(status, e.inner_bottom + 1, col, screen_attrs.attr_normal);
    }
    // Recorded even when the status is hidden, because the main loop also uses status_row to find
    // the line that typing has just left.
    e.status_row = e.cursor_row;
    e.status_col = e.cursor_col;
}

void draw_row_runs(const EditorState& e, int screen_row, int from_col, int to_col, int position) {
    const int count = to_col - from_col + 1;
    // Refuses a run that would overflow the cells buffer or read outside the grid; nothing is
    // drawn then.
    if (count <= 0 || count > SCREEN_COLS || position < 0 || position + count > e.lines * e.width)
        return;
    const int line = e.first_line + (screen_row - e.inner_top);
    const uint16_t normal = screen_attrs.attr_normal;
    const uint16_t reverse = screen_attrs.attr_reverse;
    auto run = [&](int offset, int length, uint16_t attr) {
        if (length <= 0)
            return;
        char cells[SCREEN_COLS + 1];
        std::memcpy(cells, e.text + position + offset, length);
        cells[length] = '\0';
        put_string(cells, screen_row, from_col + offset, attr);
    };
    const bool marked_line = e.mark_kind != 0 && line >= e.mark_top && line <= e.mark_bottom;
    if (!marked_line) {
        run(0, count, normal);
        return;
    }
    if (e.mark_kind == 1) {
        run(0, count, reverse);
        return;
    }
    // Screen columns become text columns here, since marks are kept in text columns. With
    // inner_left 1 and first_column 10, screen columns 1 to 20 are text columns 10 to 29.
    const int f = from_col + e.first_column - e.inner_left;
    const int t = f + (to_col - from_col);
    if (f > e.mark_right || t < e.mark_left) {
        run(0, count, normal);
        return;
    }
    // For text columns 10 to 29 and a mark over 15 to 18, the runs are 5 normal, 4 reverse and 11
    // normal cells. A mark that reaches past either end leaves that normal run with length 0,
    // which run skips.
    const int reverse_from = std::max(f, e.mark_left);
    const int reverse_to = std::min(t, e.mark_right);
    run(0, reverse_from - f, normal);
    run(reverse_from - f, reverse_to - reverse_from + 1, reverse);
    run(reverse_to + 1 - f, t - reverse_to, normal);
}

void draw_text_rows(EditorState& e, int from_row) {
    e.redraw_all = 0;
    for (int s = std::max(from_row, e.inner_top); s <= e.inner_bottom; ++s) {
        const int line = e.first_line + (s - e.inner_top);
        // A text shorter than the window leaves the rows below it untouched.
        if (line >= e.lines)
            break;
        draw_row_runs(e, s, e.inner_left, e.inner_right, line * e.width + e.first_column);
    }
}

int cursor_screen_row(const EditorState& e) {
    return e.inner_top + e.cursor_row - e.first_line;
}

void draw_cursor_row_part(const EditorState& e) {
    // At the past-the-end column there is no character to draw, and the offset would already
    // belong to the next line.
    if (e.cursor_col >= e.width)
        return;
    draw_row_runs(e, cursor_screen_row(e), e.inner_left + e.cursor_col - e.first_column,
                  e.inner_right, e.cursor_row * e.width + e.cursor_col);
}

void run_editor_loop(EditorState& e) {
    editor_active = 1;
    e.wrap_next_row = -1;
    e.space_after_wrap = 0;
    e.redraw_all = 1;
    update_whoops_item();
    set_cursor_shape(1);
    current_key = NEUTRAL_KEY;
    while (current_key != KEY_F10) {
        if (e.redraw_all) {
            draw_text_rows(e, e.inner_top);
            // The rows were just drawn with their mark attributes, so a separate repaint would be
            // wasted.
            e.repaint_marks = 0;
        }
        // Typing changed the line still named by status_row, and the cursor has now left it.
        // Copying that one line makes the copy equal to the text again, unless copy_stale says
        // that lines below changed too; then the whole text is taken.
        if (e.cursor_row != e.status_row && e.whoops_state == WhoopsState::Typing) {
            if (e.copy_stale)
                take_copy(e);
            else
                copy_line(e, e.status_row);
            e.whoops_state = WhoopsState::InStep;
        }
        if (e.cursor_row != e.status_row || e.cursor_col != e.status_col)
            show_editor_status(e);
        e.screen_row = cursor_screen_row(e);
        e.screen_col = e.inner_left + e.cursor_col - e.first_column;
        set_cursor(e.screen_row, e.screen_col);
        if (e.repaint_marks)
            paint_mark_attributes(e);
        // Consent to losing the bottom line covers one key only, however many lines that key
        // opens.
        e.loss_accepted = 0;
        editor_key_on(e);
        if (current_key == KEY_ESC)
            break;
    }
    editor_active = 0;
}

void edit_text(const char* title, char* text, int lines, int width, int win_height, int win_width,
               int win_top, int win_left, int cursor_row, int cursor_col) {
    // Must run before the window opens, because the window is drawn with attr_normal.
    compute_attributes();
    EditorState& e = editor;
    const size_t wrap_size = static_cast<size_t>(wrap_buffer_size(width));
    const size_t text_size = static_cast<size_t>(lines) * width + 1;
    char* spare = static_cast<char*>(far_realloc(nullptr, wrap_size));
    char* carry = static_cast<char*>(far_realloc(nullptr, wrap_size));
    char* copy = static_cast<char*>(far_realloc(nullptr, text_size));
    const int window = open_window(BOX_DOUBLE, win_top, win_left, win_top + win_height - 1,
                                   win_left + win_width - 1, screen_attrs.attr_normal);
    // A failed allocation or window ends like an abandoned edit: the Esc set here raises
    // cancel_flag below, and the caller's text has not been touched.
    if (!spare || !carry || !copy || window == -1) {
        out_of_memory();
        current_key = KEY_ESC;
    } else {
        cancel_flag = 0;
        const int framed = title[0] == 1 ? 0 : 1;
        // The window is drawn framed; an unframed editor shows text over the frame cells.
        init_editor_state(e, text, lines, width, framed, win_height, win_width, win_top, win_left,
                          cursor_row, cursor_col, copy, carry, spare);
        e.window = window;
        // auto_wrap outlives a call, so the menu text is matched to it before F3 can show the
        // menu.
        update_wrap_item();
        if (!e.status_hidden)
            draw_title_and_size(e, title, win_top, win_left, win_width);
        if (lines > 1) {
            const char* hint = e.visible_cols <= 55 ? editor_hint_narrow : editor_hint_wide;
            if (hint)
                put_string(hint, e.inner_bottom + 1, e.inner_left + 1, screen_attrs.attr_normal);
        }
        run_editor_loop(e);
    }
    far_free(spare);
    far_free(carry);
    if (window != -1)
        close_window(window);
    far_free(copy);
    // The global state outlives this call, so its pointers to the caller's text and the freed
    // buffers are cleared.
    e.text = nullptr;
    e.whoops_copy = e.wrap_carry = e.wrap_spare = nullptr;
    // A larger value set during the edit is kept. The text was edited in place and is not put back
    // here, so the flag is what tells the caller of the abandoned edit.
    if (current_key == KEY_ESC)
        cancel_flag = std::max(cancel_flag, 1);
}

// Only drops the pointers to the recall text and hints and frees nothing. The menu is reset along
// with the settings because its contents must agree with them.
void reset_editor() {
    editor = EditorState{};
    editor.window = -1;
    auto_wrap = 1;
    data_protection = 1;
    recall_text = nullptr;
    editor_hint_narrow = nullptr;
    editor_hint_wide = nullptr;
    reset_editor_menu();
}
