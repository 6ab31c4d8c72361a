// Line primitives and the whoops copy; see lines.h for the model.
#include "editor/lines.h"

#include <algorithm>
#include <cstring>

#include "input/keys.h"
#include "screen/message_box.h"

// Moves whole lines within the fixed grid and keeps the whoops copy and the mark in step with the
// text. Change commands call before_change or before_block_change first, which brings the copy up
// to the text as it stands and then sets AfterChange, so restore_copy can bring that text back.
// Opening or deleting a line while in the Typing state sets copy_stale instead, since copying the
// cursor line alone would no longer be enough.
char* line_at(EditorState& e, int row) {
    return e.text + row * e.width;
}

bool blank_line(const EditorState& e, int row) {
    const char* line = e.text + row * e.width;
    for (int c = 0; c < e.width; ++c)
        if (line[c] != ' ')
            return false;
    return true;
}

void unmark(EditorState& e) {
    e.corners = 0;
    e.mark_kind = 0;
    e.repaint_marks = 1;
}

void take_copy(EditorState& e) {
    if (!e.whoops_copy)
        return;
    std::memcpy(e.whoops_copy, e.text, static_cast<size_t>(e.lines) * e.width + 1);
    e.copy_stale = 0;
}

// Leaves whoops_state as it is, so the caller has to set it.
void restore_copy(EditorState& e) {
    if (!e.whoops_copy)
        return;
    std::memcpy(e.text, e.whoops_copy, static_cast<size_t>(e.lines) * e.width);
    e.copy_stale = 0;
    e.redraw_all = 1;
}

void copy_line(EditorState& e, int row) {
    if (!e.whoops_copy)
        return;
    std::memcpy(e.whoops_copy + row * e.width, line_at(e, row), e.width);
}

namespace {

// Makes the copy equal to the text, from whatever state it is in.
void bring_copy_up(EditorState& e) {
    switch (e.whoops_state) {
        case WhoopsState::Typing:
            if (e.copy_stale)
                take_copy(e);
            else
                copy_line(e, e.cursor_row);
            break;
        case WhoopsState::AfterChange:
            take_copy(e);
            break;
        case WhoopsState::InStep:
            if (e.copy_stale)
                take_copy(e);
            break;
    }
}

}  // namespace

// Must run before the text is altered, or the copy would take in the change it is meant to undo.
void before_change(EditorState& e) {
    if (data_protection)
        bring_copy_up(e);
    e.whoops_state = WhoopsState::AfterChange;
}

// On return the copy holds the current text under either setting, so a block command can read its
// source there while it overwrites the text.
void before_block_change(EditorState& e) {
    if (data_protection)
        bring_copy_up(e);
    else
        take_copy(e);  // the copy is not kept up without protection; the source is read from it
    e.whoops_state = WhoopsState::AfterChange;
}

bool ask_data_loss(EditorState& e) {
    if (question_box("Data will be lost from bottom - Okay?") == 'Y') {
        e.loss_accepted = 1;
        return true;
    }
    // Leaves the refusal in current_key for the callers to see.
    current_key = 'N';
    return false;
}

bool open_line_after(EditorState& e, int after) {
    if (after + 1 >= e.lines)
        return false;
    // The question comes last, so it is asked only when the bottom line has text, protection is on
    // and this key has no consent yet.
    if (!blank_line(e, e.lines - 1) && !e.loss_accepted && data_protection && !ask_data_loss(e))
        return false;
    if (e.whoops_state == WhoopsState::Typing)
        e.copy_stale = 1;
    std::memmove(line_at(e, after + 2), line_at(e, after + 1),
                 static_cast<size_t>(e.lines - after - 2) * e.width);
    std::memset(line_at(e, after + 1), ' ', e.width);
    if (e.mark_kind != 0) {
        if (after < e.mark_top)
            ++e.mark_top;
        if (after < e.mark_bottom)
            e.mark_bottom = std::min(e.mark_bottom + 1, e.lines - 1);
        // A mark on just the last line is pushed out: with 10 lines, top 9 becomes 10 while bottom
        // stays at 9.
        if (e.mark_bottom < e.mark_top)
            unmark(e);
    }
    return true;
}

bool open_line_below(EditorState& e) {
    return open_line_after(e, e.cursor_row);
}

void delete_line(EditorState& e, int row) {
    // Deleting the last line moves no other line, so the copy does not go stale.
    if (e.whoops_state == WhoopsState::Typing && row < e.lines - 1)
        e.copy_stale = 1;
    std::memmove(line_at(e, row), line_at(e, row + 1),
                 static_cast<size_t>(e.lines - row - 1) * e.width);
    std::memset(line_at(e, e.lines - 1), ' ', e.width);
    if (e.mark_kind != 0) {
        if (row <= e.mark_bottom)
            --e.mark_bottom;
        if (row < e.mark_top)
            --e.mark_top;
        if (e.mark_bottom < e.mark_top)
            unmark(e);
    }
}
