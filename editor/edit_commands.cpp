// The key table and the editing commands; see edit_commands.h for the model.
#include "editor/edit_commands.h"

#include <algorithm>
#include <cstring>

#include "editor/cursor.h"
#include "editor/editor_menu.h"
#include "editor/lines.h"
#include "editor/marks.h"
#include "editor/word_wrap.h"
#include "input/keys.h"
#include "screen/message_box.h"
#include "screen/video.h"

namespace {

// Inside the editor a control key c arrives as -(1000 + c).
constexpr int ctrl(int c) {
    return -(EDITOR_CONTROL_BASE + c);
}

constexpr int KEY_PAD_STAR = ctrl(42);
constexpr int KEY_PAD_PLUS = ctrl(43);
constexpr int KEY_PAD_MINUS = ctrl(45);

// Set by Esc answered Y: the edit ends, so the Esc in current_key must stay.
bool edit_ending = false;

// The four step wrappers drop the bool result, so that the steps fit the void function pointer of
// the key table.
void cmd_up(EditorState& e) {
    move_up(e);
}
void cmd_down(EditorState& e) {
    move_down(e);
}
void cmd_left(EditorState& e) {
    move_left(e);
}
void cmd_right(EditorState& e) {
    move_right(e);
}
// The text needs no work: F10 stays in current_key. The table entry keeps the key from falling
// through to the beep or to type_key.
void cmd_finish(EditorState&) {}

// Any answer but Y puts the Esc character into the text. After Y, edit_ending stops carry_out_key
// from replacing the Esc with NEUTRAL_KEY.
void cmd_escape(EditorState& e) {
    if (question_box("Do you want to exit?") == 'Y') {
        cancel_flag = 1;
        current_key = KEY_ESC;
        edit_ending = true;
        return;
    }
    cancel_flag = 0;
    type_key(e, KEY_ESC);
}

// Runs after delete_char, which sets rows_below_changed when more than the cursor row changed.
// Nothing is drawn while a full redraw is pending, but the flag is cleared either way.
void redraw_after_delete(EditorState& e, int rows_from) {
    if (!e.redraw_all) {
        if (e.rows_below_changed)
            draw_text_rows(e, rows_from);
        else
            draw_cursor_row_part(e);
    }
    e.rows_below_changed = 0;
}

void cmd_delete(EditorState& e) {
    delete_char(e, e.cursor_row, e.cursor_col);
    redraw_after_delete(e, cursor_screen_row(e));
}

void cmd_backspace(EditorState& e) {
    const int rows_from = cursor_screen_row(e);
    // From column 0 the cursor only goes to the past-the-end column of the line above; nothing is
    // deleted and the lines are not joined.
    if (!move_left(e) || e.cursor_col == e.width)
        return;
    delete_char(e, e.cursor_row, e.cursor_col);
    redraw_after_delete(e, rows_from);
}

void cmd_enter(EditorState& e) {
    // The indent is read before the new line is opened. The cursor takes this column even when no
    // line could be opened, and then stays on its row.
    const int indent = first_non_blank(e, e.cursor_row);
    const bool opened = open_line_below(e);
    e.cursor_col = indent;
    if (indent < e.first_column) {
        e.first_column = std::max(0, indent - 1);
        e.redraw_all = 1;
    } else if (indent >= e.first_column + e.visible_cols) {
        fit_columns(e);
    }
    if (!opened)
        return;
    e.whoops_state = WhoopsState::AfterChange;
    // Taken before move_down changes the cursor row. If that move scrolls, redraw_all is set and
    // this screen row is no longer used.
    const int below_old_row = cursor_screen_row(e) + 1;
    move_down(e);
    if (!e.redraw_all)
        draw_text_rows(e, below_old_row);
}

void cmd_split(EditorState& e) {
    if (!open_line_below(e))
        return;
    e.whoops_state = WhoopsState::AfterChange;
    char* line = line_at(e, e.cursor_row);
    char* next = line_at(e, e.cursor_row + 1);
    // At width 80 and column 30, 50 characters go to the start of the next line and the same 50
    // cells are blanked. At the past-the-end column it is 0, and only the opened line remains.
    const int moved = e.width - std::min(e.cursor_col, e.width);
    std::memcpy(next, line + e.cursor_col, moved);
    std::memset(line + e.cursor_col, ' ', moved);
    e.redraw_all = 1;
}

void cmd_delete_line(EditorState& e) {
    before_change(e);
    delete_line(e, e.cursor_row);
    e.redraw_all = 1;
}

void cmd_clear_to_end(EditorState& e) {
    if (e.whoops_state == WhoopsState::AfterChange && data_protection)
        take_copy(e);
    e.whoops_state = WhoopsState::Typing;
    // Runs before the memset, while the row still holds its text.
    copy_line(e, e.cursor_row);
    if (e.cursor_col < e.width)
        std::memset(line_at(e, e.cursor_row) + e.cursor_col, ' ', e.width - e.cursor_col);
    draw_cursor_row_part(e);
}

void cmd_erase_to_end(EditorState& e) {
    if (question_box("Remainder of text will be erased.  Okay?") != 'Y')
        return;
    before_change(e);
    // Erasing starts at column 0 of the cursor row, not at the cursor, and runs through the last
    // line in one piece because the rows lie one behind the other.
    std::memset(line_at(e, e.cursor_row), ' ', (e.lines - e.cursor_row) * e.width);
    e.redraw_all = 1;
}

void cmd_insert_switch(EditorState& e) {
    e.insert_on = 1 - e.insert_on;
    set_cursor_shape(e.insert_on ? 2 : 1);
}

void cmd_wrap_switch(EditorState&) {
    auto_wrap = 1 - auto_wrap;
    update_wrap_item();
}

void cmd_protection_switch(EditorState& e) {
    if (data_protection) {
        if (question_box("You are disabling data protection.  Okay?") == 'Y')
            data_protection = 0;
    } else {
        data_protection = 1;
        // Changes made while protection was off were not copied, so a fresh copy is taken before
        // the state becomes InStep.
        take_copy(e);
        e.whoops_state = WhoopsState::InStep;
    }
    update_whoops_item();
}

void cmd_whoops_or_recall(EditorState& e) {
    if (e.lines == 1) {
        if (!recall_text) {
            beep(TONE_NOTHING, 1);
            return;
        }
        // Only the cells from the cursor on are replaced. At width 40 and column 30, ten are
        // blanked and a remembered text of 15 characters is cut to 10.
        const int room = e.width - std::min(e.cursor_col, e.width);
        char* at = line_at(e, 0) + e.cursor_col;
        std::memset(at, ' ', room);
        const int length = static_cast<int>(strnlen(recall_text, room));
        std::memcpy(at, recall_text, length);
        move_end(e);
        e.redraw_all = 1;
        return;
    }
    if (data_protection)
        restore_copy(e);
    else
        beep(TONE_NOTHING, 1);
    e.redraw_all = 1;
    e.whoops_state = WhoopsState::InStep;
}

void cmd_reformat_or_remember(EditorState& e) {
    if (e.lines > 1) {
        reformat(e);
        return;
    }
    if (!recall_text) {
        beep(TONE_NOTHING, 1);
        return;
    }
    // From column 0 this is the full width, so recall_text needs room for width + 1 characters.
    // Trailing blanks are remembered too.
    const int length = e.width - std::min(e.cursor_col, e.width);
    std::memcpy(recall_text, line_at(e, 0) + e.cursor_col, length);
    recall_text[length] = '\0';
}

void cmd_overlay_mark(EditorState& e) {
    overlay_mark(e, 'O');
}
void cmd_upper_case(EditorState& e) {
    change_case(e, 'U');
}
void cmd_lower_case(EditorState& e) {
    change_case(e, 'L');
}

// One entry of the key table; multi_only commands are refused in a one-line text.
struct EditorCommand {
    int key;
    int multi_only;
    void (*run)(EditorState&);
};

const EditorCommand EDITOR_COMMANDS[] = {
    {KEY_UP, 1, cmd_up},
    {KEY_DOWN, 1, cmd_down},
    {KEY_PGUP, 1, page_up},
    {KEY_PGDN, 1, page_down},
    {KEY_CTRL_HOME, 1, move_window_top},
    {KEY_CTRL_END, 1, move_window_bottom},
    {KEY_CTRL_PGUP, 1, move_text_start},
    {KEY_CTRL_PGDN, 1, move_text_end},
    {KEY_LEFT, 0, cmd_left},
    {KEY_RIGHT, 0, cmd_right},
    {KEY_HOME, 0, move_home},
    {KEY_END, 0, move_end},
    {KEY_TAB, 0, move_tab},
    {KEY_SHIFT_TAB, 0, move_back_tab},
    {KEY_CTRL_RIGHT, 0, move_next_word},
    {KEY_CTRL_LEFT, 0, move_previous_word},
    {KEY_ENTER, 1, cmd_enter},
    {KEY_F10, 0, cmd_finish},
    {KEY_ESC, 0, cmd_escape},
    {KEY_INS, 0, cmd_insert_switch},
    {KEY_DEL, 0, cmd_delete},
    {KEY_BACKSPACE, 0, cmd_backspace},
    {KEY_F5, 0, cmd_delete_line},
    {KEY_F6, 0, cmd_clear_to_end},
    {ctrl(28), 1, cmd_split},
    {ctrl(5), 1, cmd_erase_to_end},
    {ctrl(1), 1, cmd_wrap_switch},
    {ctrl(22), 0, cmd_protection_switch},
    {ctrl(23), 0, cmd_whoops_or_recall},
    {ctrl(18), 0, cmd_reformat_or_remember},
    {ctrl(2), 1, set_block_corner},
    {ctrl(12), 1, set_line_mark},
    {ctrl(21), 1, unmark},
    {ctrl(3), 1, copy_mark},
    {ctrl(13), 1, move_mark},
    {ctrl(15), 1, cmd_overlay_mark},
    {ctrl(4), 1, delete_mark},
    {ctrl(6), 1, fill_mark},
    {KEY_MARK_UPPER, 1, cmd_upper_case},
    {KEY_MARK_LOWER, 1, cmd_lower_case},
};

// Null means either an unknown key or a multi_only command in a one-line text; carry_out_key
// treats both alike and beeps or types the key.
const EditorCommand* find_command(int key, bool one_line) {
    for (const EditorCommand& command : EDITOR_COMMANDS)
        if (command.key == key)
            return one_line && command.multi_only ? nullptr : &command;
    return nullptr;
}

}  // namespace

// whoops_state decides what is saved before the change: InStep copies this row, AfterChange takes
// a whole copy if data_protection is on, and Typing saves nothing more. The state becomes Typing
// even if the row proves blank.
void delete_char(EditorState& e, int row, int col) {
    e.rows_below_changed = 0;
    if (col >= e.width)
        return;
    if (e.whoops_state == WhoopsState::InStep)
        copy_line(e, row);
    else if (e.whoops_state == WhoopsState::AfterChange && data_protection)
        take_copy(e);
    e.whoops_state = WhoopsState::Typing;
    if (blank_line(e, row))
        return;
    char* line = line_at(e, row);
    // The ranges overlap, hence memmove. At width 80 and column 10, 69 characters move one place
    // left and the last cell becomes blank.
    std::memmove(line + col, line + col + 1, e.width - col - 1);
    line[e.width - 1] = ' ';
    // The row had text before this deletion, so it has just lost its last character; with wrapping
    // on, the empty row is removed instead of left as a gap.
    if (blank_line(e, row) && auto_wrap) {
        delete_line(e, row);
        e.rows_below_changed = 1;
    } else if (auto_wrap) {
        pull_up_line(e, row);
    }
    if (e.rows_below_changed)
        e.copy_stale = 1;
}

void type_key(EditorState& e, int key) {
    const char ch = static_cast<char>(key & 0xFF);
    if (ch == '\0') {
        // No key gives a character 0; it would end the text early.
        beep(TONE_REFUSED, 1);
        return;
    }
    e.saved_insert = e.insert_on;
    if (e.cursor_col >= e.width) {
        if (e.lines == 1) {
            beep(TONE_MISSING, 1);
            return;
        }
        // There is no cell to overwrite at the past-the-end column, so the character must go
        // through insert_with_wrap. saved_insert keeps the user's own setting.
        e.insert_on = 1;
        if (ch == ' ')
            e.space_after_wrap = 1;
    } else if (e.space_after_wrap) {
        // Cleared before the test, so only one space after the wrap is swallowed; a second one is
        // typed.
        e.space_after_wrap = 0;
        if (ch == ' ')
            return;
    }
    if (e.whoops_state == WhoopsState::AfterChange && data_protection)
        take_copy(e);
    e.whoops_state = WhoopsState::Typing;
    e.line_indent = first_non_blank(e, e.cursor_row);
    // A space inserted at the indent pushes the text right: with both at column 4, the indent
    // becomes 5. saved_insert is tested because insert_on may have been forced on above.
    if (e.cursor_col == e.line_indent && e.saved_insert && ch == ' ')
        ++e.line_indent;
    if (!e.insert_on) {
        // Offset, row and column are taken before move_right, since the drawing starts at the cell
        // just typed, not at the new cursor place.
        const int offset = e.cursor_row * e.width + e.cursor_col;
        const int row = cursor_screen_row(e);
        const int col = e.inner_left + e.cursor_col - e.first_column;
        e.text[offset] = ch;
        move_right(e);
        if (!e.redraw_all)
            draw_row_runs(e, row, col, e.inner_right, offset);
    } else {
        insert_with_wrap(e, ch);
    }
    if (key == KEY_ESC)
        current_key = NEUTRAL_KEY;
}

void carry_out_key(EditorState& e) {
    edit_ending = false;
    int key = current_key;
    if (key == KEY_PAD_STAR || key == KEY_PAD_PLUS || key == KEY_PAD_MINUS) {
        // Turns the keypad code back into its plain character: -1042 gives 42, the asterisk, which
        // is then typed like any other.
        key = -key - EDITOR_CONTROL_BASE;
        current_key = static_cast<KeyCode>(key);
    }
    if (key != ' ')
        e.space_after_wrap = 0;
    // Returns before the reset at the end, so the Esc stays in current_key and no command runs.
    if (cancel_flag >= 2) {
        current_key = KEY_ESC;
        return;
    }
    const bool one_line = e.lines == 1;
    // Must come before the table search: KEY_ENTER is multi_only there and would not be found for
    // a one-line text.
    if (one_line && key == KEY_ENTER) {
        key = KEY_F10;
        current_key = KEY_F10;
    }
    if (!one_line && key == KEY_F3) {
        editor_menu_on(e);
        // A neutral key leaves nothing to carry out. Any other key the menu left in current_key
        // goes through the table as if it had been pressed.
        if (current_key == NEUTRAL_KEY)
            return;
        key = current_key;
    }
    if (const EditorCommand* command = find_command(key, one_line))
        command->run(e);
    else if (key <= 0)
        beep(TONE_REFUSED, 1);
    else
        type_key(e, key);
    // An Esc left here by anything but a confirmed exit is neutralised, so it cannot be taken for
    // the end of the edit.
    if (current_key == KEY_ESC && !edit_ending)
        current_key = NEUTRAL_KEY;
}

void editor_key_on(EditorState& e) {
    read_key();
    carry_out_key(e);
}
