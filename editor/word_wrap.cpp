// Word wrap; see word_wrap.h for the model.
//
// The carry never outgrows its buffer (wrap_buffer_size): it holds at most a line's width of
// characters with the typed key, is indented only as far as a line has room, and gains at
// most two spaces before it is cut to the width.
#include "editor/word_wrap.h"

#include <algorithm>
#include <cstring>

#include "editor/cursor.h"
#include "editor/lines.h"
#include "platform/text.h"
#include "screen/video.h"

namespace {

bool sentence_end(char c) {
    return c == '.' || c == '!' || c == '?';
}

int last_space(const char* line, int width) {
    for (int c = width - 1; c >= 0; --c)
        if (line[c] == ' ')
            return c;
    return -1;
}

// Puts n spaces in front of the carry.
void indent_carry(EditorState& e, int n) {
    if (n <= 0)
        return;
    // The move takes carry_length + 1 bytes so that the ending zero goes along; carry_length must
    // therefore match the string on entry.
    std::memmove(e.wrap_carry + n, e.wrap_carry, e.carry_length + 1);
    std::memset(e.wrap_carry, ' ', n);
    e.carry_length += n;
}

void set_carry(EditorState& e, const char* text) {
    const int length = static_cast<int>(std::strlen(text));
    std::memmove(e.wrap_carry, text, length + 1);
    e.carry_length = length;
}

}  // namespace

int insert_char(EditorState& e, char ch) {
    char* carry = e.wrap_carry;
    carry[0] = '\0';
    const int p = e.cursor_col;
    const int end = e.width - 1;
    char* line = line_at(e, e.cursor_row);
    if (p <= end) {
        // With a blank in the last column nothing but that blank drops off. The carry stays empty,
        // which tells insert_with_wrap that no other line changes.
        if (line[end] == ' ') {
            std::memmove(line + p + 1, line + p, end - p);
            line[p] = ch;
            return 1;
        }
        const int s = last_space(line, e.width);
        if (s < 0) {
            // A full line without a space cannot be broken between words, so it is split at the
            // cursor: the tail becomes the carry and ch stays in this line.
            const int moved = end - p + 1;
            std::memcpy(carry, line + p, moved);
            carry[moved] = '\0';
            std::memset(line + p, ' ', moved);
            line[p] = ch;
            return 1;
        }
        const int word = end - s;
        std::memcpy(carry, line + s + 1, word);
        carry[word] = '\0';
        std::memset(line + s + 1, ' ', word);
        if (p <= s) {
            // With width 80, the last space in column 74 and the cursor in column 50, columns 75
            // to 79 have just been carried off, and columns 50 to 74 move to 51 to 75.
            std::memmove(line + p + 1, line + p, s - p + 1);
            line[p] = ch;
            return 1;
        }
        // The cursor stands in the carried word, so ch goes into the carry. With s 74 and p 77, k
        // is 2 and the cursor goes to column line_indent + 3 of the next line, just behind ch.
        const int k = p - (s + 1);
        std::memmove(carry + k + 1, carry + k, word - k + 1);
        carry[k] = ch;
        return -(e.line_indent + k + 1);
    }
    if (ch == ' ') {
        // A plain space would be trimmed off in wrap_into_line, leaving nothing to tell that one
        // was typed; the marker survives the trim and becomes space_marker.
        carry[0] = SPACE_MARKER;
        carry[1] = '\0';
        return -e.line_indent;
    }
    int moved = 0;
    // A character in the last column means that ch continues that word, so the word goes along to
    // the next line; after a blank, ch goes down alone.
    if (line[end] != ' ') {
        const int s = last_space(line, e.width);
        if (s >= 0) {
            moved = end - s;
            std::memcpy(carry, line + s + 1, moved);
            std::memset(line + s + 1, ' ', moved);
        }
    }
    carry[moved] = ch;
    carry[moved + 1] = '\0';
    return -(e.line_indent + moved + 1);
}

bool open_line_at(EditorState& e, int row) {
    if (!open_line_after(e, row - 1)) {
        if (data_protection)
            restore_copy(e);
        e.whoops_state = WhoopsState::InStep;
        return false;
    }
    std::memcpy(line_at(e, row), e.wrap_carry, std::min(e.carry_length, e.width));
    return true;
}

int wrap_into_line(EditorState& e, int row) {
    const int w = e.width;
    char* carry = e.wrap_carry;
    // Each pass places the carry into one line; what that line pushes out goes on to the next.
    for (;;) {
        if (row >= e.lines)
            return 0;
        e.space_marker = 0;
        const int length = trim_right(carry);
        e.carry_length = length;
        if (length == 1 && carry[0] == SPACE_MARKER) {
            carry[0] = '\0';
            e.carry_length = 0;
            e.space_marker = 1;
        }
        if (e.line_indent > 0) {
            // With width 80, line_indent 10 and a carry of 75, only 5 columns are free. The break
            // is then looked for from column 69 down, where the head still fits behind the full
            // indentation.
            const int n = std::min(e.line_indent, w - e.carry_length);
            if (n == e.line_indent) {
                indent_carry(e, n);
            } else {
                int b = -1;
                for (int i = w - e.line_indent - 1; i >= 0; --i)
                    if (carry[i] == ' ') {
                        b = i;
                        break;
                    }
                if (b <= 0) {
                    indent_carry(e, n);
                } else {
                    // The indented carry is longer than a line: its head gets a new line of
                    // its own and the rest goes on into the next line.
                    std::strcpy(e.wrap_spare, carry + b + 1);
                    carry[b] = '\0';
                    e.carry_length = b;
                    // Makes the loop in insert_with_wrap call again for the remaining words; a
                    // failed open takes the request back.
                    e.wrap_next_row = row + 1;
                    indent_carry(e, e.line_indent);
                    if (!open_line_at(e, row)) {
                        e.wrap_next_row = -1;
                        return 0;
                    }
                    set_carry(e, e.wrap_spare);
                    return 1;
                }
            }
        }
        char* line = line_at(e, row);
        const int last = last_non_blank(e, row);
        if (last < 0) {
            // With auto_wrap off, insert_with_wrap has already opened a line for the carry, so a
            // blank line is filled directly. On the last line there is no line below to push the
            // blank one to.
            if (row == e.lines - 1 || !auto_wrap) {
                std::memcpy(line, carry, std::min(e.carry_length, w));
                return 1;
            }
            return open_line_at(e, row) ? 1 : 0;  // keeps the blank line between paragraphs
        }
        const int f = first_non_blank(e, row);
        if (e.carry_length > e.line_indent || (e.space_marker && e.saved_insert)) {
            const bool full_stop =
                !e.space_marker && e.carry_length > 0 && sentence_end(carry[e.carry_length - 1]);
            carry[e.carry_length++] = ' ';
            if (full_stop)
                carry[e.carry_length++] = ' ';
            carry[e.carry_length] = '\0';
        }
        e.carry_length = std::min(e.carry_length, w);
        carry[e.carry_length] = '\0';
        if (f >= e.carry_length) {
            std::memcpy(line, carry, e.carry_length);
            return 1;
        }
        // The blanks in front of the text are used up first: a carry of 8 before text starting in
        // column 3 needs 5 more columns, and that text moves to column 8.
        const int need = e.carry_length - f;
        if (w - 1 - last >= need) {
            std::memmove(line + f + need, line + f, last - f + 1);
            std::memcpy(line, carry, e.carry_length);
            return 1;
        }
        int b = -1;
        // The part before the break must still fit after moving right by need. With width 80, f 0
        // and need 6, the search starts at column 73; a space in 70 sends columns 0 to 69 to 6 to
        // 75, and the text from 71 on goes to the next line.
        for (int i = w - 1 - need; i > f; --i)
            if (line[i] == ' ') {
                b = i;
                break;
            }
        if (b < 0)
            return open_line_at(e, row) ? 1 : 0;  // one long word: the line moves down whole
        int from = b + 1;
        while (from <= last && line[from] == ' ')
            ++from;
        const int pushed = last - from + 1;
        std::memcpy(e.wrap_spare, line + from, pushed);
        e.wrap_spare[pushed] = '\0';
        std::memmove(line + f + need, line + f, b - f);
        std::memset(line + b + need, ' ', w - b - need);
        std::memcpy(line, carry, e.carry_length);
        // The carry may be replaced only now, after the line has taken its old content; the pushed
        // words waited in wrap_spare.
        set_carry(e, e.wrap_spare);
        ++row;
    }
}

void insert_with_wrap(EditorState& e, char ch) {
    const int old_row = cursor_screen_row(e);
    const int old_col = e.inner_left + e.cursor_col - e.first_column;
    const int old_offset = e.cursor_row * e.width + e.cursor_col;
    int r = insert_char(e, ch);
    const bool carried = e.wrap_carry[0] != '\0';
    if (carried) {
        if (!auto_wrap && !open_line_below(e)) {
            if (data_protection)
                restore_copy(e);
            e.whoops_state = WhoopsState::InStep;
            e.redraw_all = 1;
            e.insert_on = e.saved_insert;
            return;
        }
        // In the Typing state the copy differs from the text in the cursor line only, and the
        // carry is about to change lines below it.
        if (e.whoops_state == WhoopsState::Typing)
            e.copy_stale = 1;
        e.wrap_next_row = e.cursor_row + 1;
        while (e.wrap_next_row != -1) {
            const int row = e.wrap_next_row;
            // Cleared before the call, because wrap_into_line sets it again only when words are
            // left for another round.
            e.wrap_next_row = -1;
            if (!wrap_into_line(e, row)) {
                r = 1;
                beep(TONE_MISSING, 1);
                break;
            }
        }
    }
    if (r == 1) {
        move_right(e);
    } else {
        move_down(e);
        // A long indented word can ask for a column past the line; the cursor stays in it.
        e.cursor_col = std::min(-r, e.width);
        fit_columns(e);
    }
    if (!e.redraw_all) {
        // A carry can change lines far below the cursor; without one, only the old cursor line
        // from the old column on has changed.
        if (carried)
            draw_text_rows(e, old_row);
        else if (old_col <= e.inner_right)
            draw_row_runs(e, old_row, old_col, e.inner_right, old_offset);
    }
    e.insert_on = e.saved_insert;
}

void pull_up_line(EditorState& e, int row) {
    const int w = e.width;
    // Each pass refills one line from the next; a next line that keeps text refills in turn.
    for (;;) {
        if (row + 1 >= e.lines)
            return;
        const int last = last_non_blank(e, row);
        if (last < 0)
            return;
        char* line = line_at(e, row);
        const int pos = last + 2 + (sentence_end(line[last]) ? 1 : 0);
        const int room = w - pos;
        if (room <= 0)
            return;
        char* next = line_at(e, row + 1);
        if (last_non_blank(e, row + 1) < 0)
            return;
        const int q = first_non_blank(e, row + 1);
        int end;  // the taken part is q .. end - 1
        if (q + room - 1 >= w - 1) {
            end = w;
        } else {
            // With width 80 and text up to column 69, pos is 71 and room is 9. For q 0, columns 0
            // to 8 fit, and a blank in column 9 shows that they end with a whole word; otherwise
            // the search backs up to an earlier space.
            const int c = q + room;
            if (next[c] == ' ') {
                end = c;
            } else {
                end = -1;
                for (int i = c - 1; i > q; --i)
                    if (next[i] == ' ') {
                        end = i;
                        break;
                    }
                if (end < 0)
                    return;  // the first word does not fit
            }
        }
        const int taken_end = q + trimmed_length(next + q, end - q);
        std::memcpy(line + pos, next + q, taken_end - q);
        e.rows_below_changed = 1;
        int rest = end;
        while (rest < w && next[rest] == ' ')
            ++rest;
        // Nothing is left of the next line, so it is removed; left blank, it would end the
        // paragraph here.
        if (rest >= w) {
            delete_line(e, row + 1);
            return;
        }
        std::memset(next + q, ' ', rest - q);
        if (rest != w - 1) {
            // The remaining words move back to column q, which keeps the line's indentation. With
            // width 80, q 4 and rest 20, 60 characters go to columns 4 to 63 and columns 64 to 79
            // become blank.
            std::memmove(next + q, next + rest, w - rest);
            std::memset(next + q + (w - rest), ' ', rest - q);
        }
        ++row;
    }
}
