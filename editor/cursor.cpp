// Cursor movement; see cursor.h for the model.
#include "editor/cursor.h"

#include <algorithm>

#include "screen/video.h"

namespace {

void refuse() {
    beep(TONE_REFUSED, 1);
}

// redraw_all is set only when the value really changes, so callers may pass the present line
// without causing a repaint.
void set_first_line(EditorState& e, int line) {
    if (line != e.first_line) {
        e.first_line = line;
        e.redraw_all = 1;
    }
}

void set_first_column(EditorState& e, int column) {
    if (column != e.first_column) {
        e.first_column = column;
        e.redraw_all = 1;
    }
}

char at(const EditorState& e, int offset) {
    return e.text[offset];
}

}  // namespace

int first_non_blank(const EditorState& e, int row) {
    const char* line = e.text + row * e.width;
    for (int c = 0; c < e.width; ++c)
        if (line[c] != ' ')
            return c;
    return 0;
}

// The -1 for a blank line lets move_end add 1 and land on column 0.
int last_non_blank(const EditorState& e, int row) {
    const char* line = e.text + row * e.width;
    for (int c = e.width - 1; c >= 0; --c)
        if (line[c] != ' ')
            return c;
    return -1;
}

// With width 100 and 70 visible columns, cursor column 80 gives min(30, 11) = 11, and columns 11
// to 80 show. The cap at width - visible_cols keeps the window inside the line when the cursor is
// past the end.
void fit_columns(EditorState& e) {
    if (e.cursor_col < e.visible_cols)
        set_first_column(e, 0);
    else
        set_first_column(e, std::min(e.width - e.visible_cols, e.cursor_col - e.visible_cols + 1));
}

bool move_up(EditorState& e) {
    if (e.cursor_row == 0) {
        refuse();
        return false;
    }
    --e.cursor_row;
    if (e.cursor_row < e.first_line)
        set_first_line(e, e.first_line - 1);
    return true;
}

bool move_down(EditorState& e) {
    if (e.cursor_row >= e.lines - 1) {
        refuse();
        return false;
    }
    ++e.cursor_row;
    if (e.cursor_row - e.first_line >= e.visible_rows)
        set_first_line(e, e.first_line + 1);
    return true;
}

bool move_left(EditorState& e) {
    if (e.cursor_col > 0) {
        --e.cursor_col;
        if (e.cursor_col < e.first_column)
            set_first_column(e, e.first_column - 1);
        return true;
    }
    if (!move_up(e)) {
        refuse();
        return false;
    }
    // The last real column is brought into view first; move_right then steps from width - 1 to
    // width, which never scrolls.
    e.cursor_col = e.width - 1;
    fit_columns(e);
    move_right(e);
    return true;
}

bool move_right(EditorState& e) {
    if (e.cursor_col + 1 < e.width) {
        ++e.cursor_col;
        if (e.cursor_col - e.first_column >= e.visible_cols)
            set_first_column(e, e.first_column + 1);
        return true;
    }
    // The step to the past-the-end column stays on the same line and leaves first_column alone;
    // only the next step right goes down a line.
    if (e.cursor_col + 1 == e.width) {
        e.cursor_col = e.width;
        return true;
    }
    if (!move_down(e)) {
        refuse();
        return false;
    }
    e.cursor_col = 0;
    set_first_column(e, 0);
    return true;
}

void move_home(EditorState& e) {
    e.cursor_col = 0;
    set_first_column(e, 0);
}

void move_end(EditorState& e) {
    e.cursor_col = last_non_blank(e, e.cursor_row) + 1;
    // A full line puts the cursor at width, which has no cell, so scrolling is worked out for the
    // last real column. Width 80 with 70 visible columns gives cursor 80, shown 79 and
    // first_column 10.
    const int shown = std::min(e.cursor_col, e.width - 1);
    if (shown >= e.first_column + e.visible_cols)
        set_first_column(e, shown - e.visible_cols + 1);
    if (shown < e.first_column)
        set_first_column(e, shown);
}

void move_tab(EditorState& e) {
    e.cursor_col = std::min((e.cursor_col / 8 + 1) * 8, e.width - 1);
    fit_columns(e);
}

void move_back_tab(EditorState& e) {
    // On a tab stop it goes back a whole stop, otherwise to the stop just passed: 16 gives 8, and
    // 13 gives 8 too. Column 0 gives -8, which is raised to 0 below.
    const int col = e.cursor_col % 8 == 0 ? e.cursor_col - 8 : e.cursor_col / 8 * 8;
    e.cursor_col = std::max(col, 0);
    fit_columns(e);
}

void page_up(EditorState& e) {
    if (e.first_line == 0)
        return;
    // One line of the old window stays in view, and less is scrolled near the top. Cursor and
    // window move by the same n, so the cursor keeps its screen row.
    const int n = std::min(e.visible_rows - 1, e.first_line);
    e.cursor_row -= n;
    set_first_line(e, e.first_line - n);
}

void page_down(EditorState& e) {
    // Counts the lines hidden under the window. With 50 lines, first_line 20 and 20 visible rows
    // it is 10, so the page is cut to 10 and the window ends on the last line.
    const int below = e.lines - (e.first_line + e.visible_rows);
    if (below <= 0)
        return;
    const int n = std::min(e.visible_rows - 1, below);
    e.cursor_row += n;
    set_first_line(e, e.first_line + n);
}

void move_window_top(EditorState& e) {
    e.cursor_row = e.first_line;
    e.cursor_col = e.first_column;
}

void move_window_bottom(EditorState& e) {
    e.cursor_row = e.first_line + e.visible_rows - 1;
    e.cursor_col = e.first_column;
}

void move_text_start(EditorState& e) {
    e.cursor_row = 0;
    e.cursor_col = 0;
    set_first_line(e, 0);
    set_first_column(e, 0);
}

void move_text_end(EditorState& e) {
    int last = e.lines * e.width - 1;
    while (last > 0 && at(e, last) == ' ')
        --last;
    // Takes the row of the offset after the last character. At width 80, a last character at 85
    // gives row 1, but one at 159 fills its row and gives row 2, unless that is past the last
    // line.
    e.cursor_row = std::min((last + 1) / e.width, e.lines - 1);
    e.cursor_col = 0;
    set_first_column(e, 0);
    set_first_line(e, std::max(0, e.cursor_row - e.visible_rows + 1));
}

int next_word_offset(const EditorState& e, int p) {
    const int last = e.lines * e.width - 1;
    if (p > last)
        return -1;  // past the end of the last line: no word can follow
    int q = p;
    if (at(e, q) != ' ') {
        while (at(e, q) != ' ' && q < last)
            ++q;
        if (q == last)
            return last;
    }
    while (at(e, q) == ' ' && q < last)
        ++q;
    if (q < last)
        return q;
    // Only blanks followed, so the target is the cell right behind the last word. With "abc" and
    // then blanks, p = 0 walks back to offset 2 and returns 3; from p = 10 the walk stops at 9,
    // and 10 is no advance.
    int back = last - 2;
    while (back >= p && at(e, back) == ' ')
        --back;
    // From the last offset itself the search would land one place left: blanks up to the
    // end, so no word follows.
    const int found = back + 1;
    return found <= p ? -1 : found;
}

// From inside a word this goes to the start of the word before it: in "ab cd", offset 4 gives 0.
// When only blanks come before, it gives the start of the current word, or p itself if p is on a
// blank.
int previous_word_offset(const EditorState& e, int p) {
    int q = p;
    int start_of_current = -1;
    if (at(e, q) != ' ') {
        while (at(e, q) != ' ' && q > 0)
            --q;
        if (q == 0)
            return at(e, 0) == ' ' ? 1 : 0;
        start_of_current = q + 1;
    }
    while (at(e, q) == ' ' && q > 0)
        --q;
    if (q == 0 && at(e, 0) == ' ')
        return start_of_current >= 0 ? start_of_current : p;
    while (at(e, q) != ' ' && q > 0)
        --q;
    return at(e, q) == ' ' ? q + 1 : q;
}

void move_next_word(EditorState& e) {
    const int p = e.cursor_row * e.width + e.cursor_col;
    const int found = next_word_offset(e, p);
    if (found < 0) {
        beep(TONE_NOTHING, 1);
        return;
    }
    e.cursor_row = found / e.width;
    e.cursor_col = found % e.width;
    if (e.cursor_row > e.first_line + e.visible_rows - 1)
        set_first_line(e, e.cursor_row - e.visible_rows + 1);
    // The 8 leaves seven columns visible to the right of the cursor, unless the cap at the end of
    // the line allows fewer.
    if (e.cursor_col >= e.first_column + e.visible_cols)
        set_first_column(e, std::min(e.width - e.visible_cols, e.cursor_col - e.visible_cols + 8));
    if (e.cursor_col < e.first_column)
        set_first_column(e, e.cursor_col);
}

void move_previous_word(EditorState& e) {
    const int p = e.cursor_row * e.width + e.cursor_col;
    const int found = previous_word_offset(e, p);
    // previous_word_offset reports no earlier word by returning p, so this ends without a tone.
    if (found == p)
        return;
    e.cursor_row = found / e.width;
    e.cursor_col = found % e.width;
    if (e.cursor_row < e.first_line)
        set_first_line(e, e.cursor_row);
    if (e.cursor_col < e.first_column)
        set_first_column(e, e.cursor_col);
    // A word on a line above can lie to the right of the window, so a backward move may also have
    // to scroll right.
    if (e.cursor_col - e.first_column >= e.visible_cols)
        set_first_column(e, std::min(e.width - e.visible_cols, e.cursor_col - e.visible_cols + 8));
}
