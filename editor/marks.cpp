// Marks and block commands; see marks.h for the model.
#include "editor/marks.h"

#include <algorithm>
#include <cstring>

#include "editor/lines.h"
#include "input/keys.h"
#include "platform/text.h"
#include "screen/far_memory.h"
#include "screen/message_box.h"
#include "screen/video.h"
#include "screen/window.h"

namespace {

const char* copy_at(const EditorState& e, int row) {
    return e.whoops_copy + row * e.width;
}

bool sentence_end(char c) {
    return c == '.' || c == '!' || c == '?';
}

// The 800 Hz tone when there is no mark (or no copy to read a source from).
bool need_mark(const EditorState& e) {
    // Testing for the copy as well as the mark lets the commands behind this check use whoops_copy
    // without a null test of their own.
    if (e.mark_kind != 0 && e.whoops_copy)
        return true;
    beep(TONE_MISSING, 1);
    return false;
}

int marked_lines(const EditorState& e) {
    return e.mark_bottom - e.mark_top + 1;
}
int block_width(const EditorState& e) {
    return e.mark_right - e.mark_left + 1;
}

// Closes the gap a block leaves: the characters right of it move left over it.
void close_block_gap(EditorState& e) {
    // With width 80 and a block in columns 10 to 14, w is 5: the 65 characters from column 15 on
    // move to column 10, and columns 75 to 79 become blank.
    const int w = block_width(e);
    for (int row = e.mark_top; row <= e.mark_bottom; ++row) {
        char* line = line_at(e, row);
        std::memmove(line + e.mark_left, line + e.mark_left + w, e.width - e.mark_left - w);
        std::memset(line + e.width - w, ' ', w);
    }
}

// "Overlay or Insert?": 'O', 'I', or 0 for Esc.
char ask_overlay_or_insert() {
    const int answer = ask_box("Overlay or Insert?", "Press O or I.", "IO");
    return answer == 'O' || answer == 'I' ? static_cast<char>(answer) : 0;
}

}  // namespace

void set_block_corner(EditorState& e) {
    // The past-the-end column is no column of the text; a corner there takes the last one.
    const int col = std::min(e.cursor_col, e.width - 1);
    e.mark_kind = 2;
    e.repaint_marks = 1;
    // The count stays at 2 from the second key on, so the mark can be adjusted repeatedly.
    // set_line_mark shares it: a block key after a line key starts from columns 0 to width - 1 and
    // moves the right edge in.
    e.corners = std::min(e.corners + 1, 2);
    if (e.corners == 1) {
        e.mark_left = e.mark_right = col;
        e.mark_top = e.mark_bottom = e.cursor_row;
        return;
    }
    // A corner inside the block makes it smaller. With columns 10 to 20 marked, column 5 gives 5
    // to 20, while column 15 gives 10 to 15; left never passes right.
    if (col < e.mark_left)
        e.mark_left = col;
    else
        e.mark_right = col;
    if (e.cursor_row < e.mark_top)
        e.mark_top = e.cursor_row;
    else
        e.mark_bottom = e.cursor_row;
}

void set_line_mark(EditorState& e) {
    e.mark_kind = 1;
    e.repaint_marks = 1;
    e.corners = std::min(e.corners + 1, 2);
    e.mark_left = 0;
    e.mark_right = e.width - 1;
    if (e.corners == 1) {
        e.mark_top = e.mark_bottom = e.cursor_row;
        return;
    }
    if (e.cursor_row < e.mark_top)
        e.mark_top = e.cursor_row;
    else
        e.mark_bottom = e.cursor_row;
}

void paint_mark_attributes(EditorState& e) {
    e.repaint_marks = 0;
    const uint16_t normal = screen_attrs.attr_normal;
    if (e.mark_kind == 0) {
        fill_attr(e.inner_top, e.inner_left, e.inner_bottom, e.inner_right, normal);
        return;
    }
    const int top = std::max(e.inner_top, e.inner_top + e.mark_top - e.first_line);
    const int bottom = std::min(e.inner_bottom, e.inner_top + e.mark_bottom - e.first_line);
    const int left = std::max(e.inner_left, e.inner_left + e.mark_left - e.first_column);
    const int right = std::min(e.inner_right, e.inner_left + e.mark_right - e.first_column);
    if (top > bottom || left > right)
        return;
    fill_attr(top, left, bottom, right, screen_attrs.attr_reverse);
    // The strips above and below span the window; those at the sides cover just the marked rows,
    // so no cell is painted twice.
    if (top > e.inner_top)
        fill_attr(e.inner_top, e.inner_left, top - 1, e.inner_right, normal);
    if (bottom < e.inner_bottom)
        fill_attr(bottom + 1, e.inner_left, e.inner_bottom, e.inner_right, normal);
    if (left > e.inner_left)
        fill_attr(top, e.inner_left, bottom, left - 1, normal);
    if (right < e.inner_right)
        fill_attr(top, right + 1, bottom, e.inner_right, normal);
}

void copy_mark(EditorState& e) {
    if (!need_mark(e))
        return;
    if (e.mark_kind == 2) {
        const char answer = ask_overlay_or_insert();
        if (answer == 'O')
            overlay_mark(e, 'C');
        else if (answer == 'I')
            insert_mark(e, 'C');
        return;
    }
    // Inside the mark the new lines would split their own source. The last marked line is allowed,
    // since the copy then goes in directly below the mark.
    if (e.mark_top <= e.cursor_row && e.cursor_row < e.mark_bottom) {
        beep(TONE_MISSING, 1);
        return;
    }
    if (e.cursor_row == e.lines - 1)
        return;
    const int n = marked_lines(e);
    before_block_change(e);
    const int dest = e.cursor_row + 1;
    const int kept = e.lines - dest - n;
    if (kept > 0)
        std::memmove(line_at(e, dest + n), line_at(e, dest), static_cast<size_t>(kept) * e.width);
    // The source is read from the copy because the shift above may already have moved or
    // overwritten the marked lines in the text.
    std::memcpy(line_at(e, dest), copy_at(e, e.mark_top),
                static_cast<size_t>(std::min(n, e.lines - dest)) * e.width);
    // Inserting above the mark pushed its lines down by n, so the mark follows them. If its first
    // line went past the end, top exceeds the clamped bottom and the mark is dropped.
    if (e.cursor_row < e.mark_top) {
        e.mark_top += n;
        e.mark_bottom = std::min(e.mark_bottom + n, e.lines - 1);
        if (e.mark_bottom < e.mark_top)
            unmark(e);
    }
    draw_text_rows(e, cursor_screen_row(e));
}

void move_mark(EditorState& e) {
    if (!need_mark(e))
        return;
    if (e.mark_kind == 2) {
        const char answer = ask_overlay_or_insert();
        if (answer == 'O')
            overlay_mark(e, 'M');
        else if (answer == 'I')
            insert_mark(e, 'M');
        return;
    }
    if (e.mark_top - 1 <= e.cursor_row && e.cursor_row <= e.mark_bottom) {
        beep(TONE_MISSING, 1);
        return;
    }
    const int n = marked_lines(e);
    const size_t w = static_cast<size_t>(e.width);
    before_block_change(e);
    if (e.cursor_row < e.mark_top) {
        const int between = e.mark_top - 1 - e.cursor_row;
        std::memmove(line_at(e, e.cursor_row + 1 + n), line_at(e, e.cursor_row + 1), between * w);
        std::memcpy(line_at(e, e.cursor_row + 1), copy_at(e, e.mark_top), n * w);
    } else {
        const int between = e.cursor_row - e.mark_bottom;
        std::memmove(line_at(e, e.mark_top), line_at(e, e.mark_bottom + 1), between * w);
        std::memcpy(line_at(e, e.cursor_row - n + 1), copy_at(e, e.mark_top), n * w);
    }
    e.redraw_all = 1;
    unmark(e);
}

void overlay_mark(EditorState& e, char kind) {
    if (!need_mark(e))
        return;
    before_block_change(e);
    if (e.mark_kind == 1) {
        const int n = std::min(marked_lines(e), e.lines - e.cursor_row);
        std::memcpy(line_at(e, e.cursor_row), copy_at(e, e.mark_top),
                    static_cast<size_t>(n) * e.width);
    } else {
        const int w = block_width(e);
        const int h = marked_lines(e);
        // Every kind but 'C' blanks the source. This must come before the write below, or a
        // destination that overlaps the block would lose what was just written; the characters are
        // still in the copy.
        if (kind != 'C')
            for (int row = e.mark_top; row <= e.mark_bottom; ++row)
                std::memset(line_at(e, row) + e.mark_left, ' ', w);
        // Columns past the right edge are cut off: with width 80, the cursor in column 76 and a
        // block 10 wide, 4 columns are written, and at the past-the-end column none.
        const int count = std::min(w, e.width - std::min(e.cursor_col, e.width));
        for (int i = 0; i < h && e.cursor_row + i < e.lines; ++i)
            std::memcpy(line_at(e, e.cursor_row + i) + e.cursor_col,
                        copy_at(e, e.mark_top + i) + e.mark_left, count);
    }
    e.redraw_all = 1;
    if (kind != 'C')
        unmark(e);
}

void insert_mark(EditorState& e, char kind) {
    if (!need_mark(e) || e.mark_kind != 2)
        return;
    // This command does not call before_block_change: it uses the copy as work space, so the old
    // text is set aside here and put into the copy at the end.
    const size_t size = static_cast<size_t>(e.lines) * e.width + 1;
    char* backup = static_cast<char*>(far_realloc(nullptr, size));
    if (backup)
        std::memcpy(backup, e.text, size);
    const int col = std::min(e.cursor_col, e.width);
    const int full = block_width(e);
    // With width 80, cursor column 70 and a block 6 wide, w is 6 and rest is 4: the block takes
    // columns 70 to 75, four old characters move to 76 to 79, and the last six are pushed out. At
    // column 78, w is 2 and rest is 0.
    const int rest = std::max(0, e.width - col - full);
    const int w = std::min(full, e.width - col);
    const int h = std::min(marked_lines(e), e.lines - e.cursor_row);
    // The new destination lines are composed in the copy, from the text as it stands.
    for (int i = 0; i < h; ++i) {
        const char* old = line_at(e, e.cursor_row + i);
        char* composed = e.whoops_copy + (e.cursor_row + i) * e.width;
        // The text is not written until all h lines are composed, so a destination line that also
        // holds part of the block is still read in its old form.
        std::memcpy(composed, old, col);
        std::memcpy(composed + col, line_at(e, e.mark_top + i) + e.mark_left, w);
        std::memcpy(composed + col + w, old + col, rest);
    }
    if (kind == 'M')
        close_block_gap(e);
    for (int i = 0; i < h; ++i)
        std::memcpy(line_at(e, e.cursor_row + i), e.whoops_copy + (e.cursor_row + i) * e.width,
                    e.width);
    e.redraw_all = 1;
    if (kind == 'M')
        unmark(e);
    if (backup) {
        // The backup gives whoops the text from before the insert. When it could not be allocated,
        // the copy is taken from the new text instead, so the insert stands but whoops has nothing
        // to bring back.
        std::memcpy(e.whoops_copy, backup, size);
        e.whoops_state = WhoopsState::AfterChange;
        e.copy_stale = 0;
        far_free(backup);
    } else {
        take_copy(e);
        e.whoops_state = WhoopsState::InStep;
    }
}

void delete_mark(EditorState& e) {
    if (!need_mark(e))
        return;
    before_block_change(e);
    if (e.mark_kind == 1) {
        const int n = marked_lines(e);
        std::memmove(line_at(e, e.mark_top), line_at(e, e.mark_bottom + 1),
                     static_cast<size_t>(e.lines - e.mark_bottom - 1) * e.width);
        std::memset(line_at(e, e.lines - n), ' ', static_cast<size_t>(n) * e.width);
    } else {
        close_block_gap(e);
    }
    unmark(e);
    e.redraw_all = 1;
    e.repaint_marks = 0;
}

void fill_mark(EditorState& e) {
    if (!need_mark(e))
        return;
    const int box = wait_box("Press the desired fill character.", 'E');
    save_cursor();
    read_key();
    if (box > 0)
        close_window(box);
    restore_cursor();
    const char ch = static_cast<char>(current_key & 0xFF);
    // Esc, a hard cancel, or a key without a character byte fills nothing.
    if (current_key == KEY_ESC || cancel_flag >= 2 || ch == '\0')
        return;
    // Called only once a usable key is known, so a cancelled fill leaves the text, the mark and
    // the whoops copy as they were.
    before_block_change(e);
    for (int row = e.mark_top; row <= e.mark_bottom; ++row)
        std::memset(line_at(e, row) + e.mark_left, ch, block_width(e));
    unmark(e);
    e.redraw_all = 1;
    e.repaint_marks = 0;
}

void change_case(EditorState& e, char kind) {
    if (!need_mark(e))
        return;
    before_block_change(e);
    for (int row = e.mark_top; row <= e.mark_bottom; ++row) {
        char* line = line_at(e, row);
        for (int c = e.mark_left; c <= e.mark_right; ++c) {
            const char ch = line[c];
            if (kind == 'U' && ch >= 'a' && ch <= 'z')
                line[c] = static_cast<char>(ch - 'a' + 'A');
            else if (kind == 'L' && ch >= 'A' && ch <= 'Z')
                line[c] = static_cast<char>(ch - 'A' + 'a');
        }
    }
    e.redraw_all = 1;
}

namespace {

// Lays words out from (line, col) into the columns left .. right; nothing is written at or
// past the last line of the text, and overflow tells that words were dropped there.
struct Layout {
    EditorState& e;
    int left, right;
    int line, col;
    bool overflow;

    void put(const char* word, int length) {
        if (line >= e.lines) {
            overflow = true;
            return;
        }
        std::memcpy(e.text + line * e.width + col, word, length);
    }

    void place(const char* word, int length) {
        const int paragraph_width = right - left + 1;
        while (length > 0) {
            // With columns 0 to 9, a 4-letter word at column 7 would end in column 10, so it goes
            // to the next line. A word wider than the columns is cut into pieces of
            // paragraph_width once it stands at the left edge; without that the loop would not
            // end.
            if (col + length - 1 > right) {
                if (col == left) {
                    put(word, paragraph_width);
                    word += paragraph_width;
                    length -= paragraph_width;
                }
                ++line;
                col = left;
                continue;
            }
            put(word, length);
            // One blank follows a word and two follow a sentence end. They are skipped, not
            // written, because reformat has blanked the lines beforehand.
            col += length + 1;
            if (sentence_end(word[length - 1]))
                ++col;
            length = 0;
        }
    }
};

}  // namespace

void reformat(EditorState& e) {
    if (!e.whoops_copy)
        return;
    const int w = e.width;
    int top, bottom, left, right;
    if (e.mark_kind == 0) {
        if (blank_line(e, e.cursor_row)) {
            beep(TONE_MISSING, 1);
            return;
        }
        top = e.cursor_row;
        while (top > 0 && !blank_line(e, top - 1))
            --top;
        bottom = e.cursor_row;
        while (bottom < e.lines - 1 && !blank_line(e, bottom + 1))
            ++bottom;
        left = 0;
        right = w - 1;
    } else {
        top = e.mark_top;
        bottom = e.mark_bottom;
        left = e.mark_left;
        right = e.mark_right;
    }
    before_block_change(e);
    int following = 0;
    for (int row = e.lines - 1; row > bottom; --row)
        if (!blank_line(e, row)) {
            following = (row - bottom) * w;
            break;
        }
    const char* source = copy_at(e, top);
    const int source_length = trimmed_length(source, (bottom - top + 1) * w);
    // This clears the following text too. The copy still holds all of it: the words to lay out,
    // the text put back below them, and the state to return to when the question is refused.
    std::memset(line_at(e, top), ' ', static_cast<size_t>(e.lines - top) * w);

    Layout layout{e, left, right, top, left, false};
    int i = 0;
    for (;;) {
        while (i < source_length && source[i] == ' ')
            ++i;
        if (i >= source_length)
            break;
        const int start = i;
        const int source_line = i / w;  // a word ends with its source line
        // Without the line test, a word ending in the last column would run together with one
        // starting in column 0 of the next line.
        while (i < source_length && source[i] != ' ' && i / w == source_line)
            ++i;
        layout.place(source + start, i - start);
    }
    const long position = static_cast<long>(layout.line) * w + layout.col;
    const int used = static_cast<int>((position + w - 1) / w);
    const int room = used < e.lines ? (e.lines - used) * w : 0;
    // Words past the last line and following text that no longer fits are lost: asked first.
    if ((layout.overflow || following > room) && !e.loss_accepted && !ask_data_loss(e)) {
        restore_copy(e);
        e.whoops_state = WhoopsState::InStep;
        return;
    }
    if (used < e.lines)
        std::memcpy(line_at(e, used), copy_at(e, bottom + 1), std::min(following, room));
    unmark(e);
    e.redraw_all = 1;
}
