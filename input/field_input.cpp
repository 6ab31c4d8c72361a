// Field input; see field_input.h for the table and the range texts.
//
// edit_fields keeps the index of the current field and the 0-based cursor position in its
// text; a position equal to the field length means "past the last character" (the field
// is full). The active field is shown between the triangles 16 and 17, the others between
// brackets. Insert mode belongs to one field: leaving a field turns it off.
#include "input/field_input.h"

#include <cstdio>
#include <cstring>

#include "input/help.h"
#include "input/keys.h"
#include "input/memory.h"
#include "platform/pc.h"
#include "platform/text.h"
#include "screen/text_cursor.h"
#include "screen/video.h"

InputField input_fields[MAX_INPUT_FIELDS];
char paste_buffer[PASTE_SIZE] = "";

const char DEFAULT_RANGE[] = " \xFE";
const char RANGE_LETTERS[] = "AZaz";
const char RANGE_YES_NO[] = "YYyyNNnn";
#define TBX_FILE_NAME_PAIRS "@Zaz09!!#%()^^&&--__{{}}~~``''"
const char RANGE_FILE_NAME[] = TBX_FILE_NAME_PAIRS;
const char RANGE_FILE_NAME_BLANK[] = TBX_FILE_NAME_PAIRS "  ";
const char RANGE_PATH[] = TBX_FILE_NAME_PAIRS "\\\\::  ..";
#undef TBX_FILE_NAME_PAIRS
const char RANGE_NONE[] = "BA";
const char RESPOND_LINE[] = "Please respond.  (F10) when complete.  (Alt)H for help.";

namespace {

constexpr int RESPOND_ROW = 25;
constexpr int REFUSE_HZ = 330;
constexpr int LINE_FULL_HZ = 600;
constexpr char TRIANGLE_RIGHT = 16;
constexpr char TRIANGLE_LEFT = 17;

// The editor's state while edit_fields runs.
struct FieldEditor {
    int count;     // fields being edited (entries 0 .. count-1)
    int current;   // index of the current field
    int position;  // 0-based cursor position in its text
    char* line;    // work buffer for the line being drawn (FIELD_LINE_SIZE bytes)
};

int field_length(const InputField& f) {
    return static_cast<int>(strnlen(f.text, FIELD_TEXT_SIZE - 1));
}

// Draws the field's text framed by open and close, from the column before it.
void draw_field(const FieldEditor& ed, int index, char open, char close) {
    const InputField& f = input_fields[index];
    int shown = f.shown;
    const int len = field_length(f);
    if (shown > len || shown <= 0) {
        shown = len;
    }
    ed.line[0] = open;
    std::memcpy(ed.line + 1, f.text, static_cast<std::size_t>(shown));
    ed.line[shown + 1] = close;
    ed.line[shown + 2] = '\0';
    put_string(ed.line, f.row - 1, f.column - 2, screen_attrs.attr_normal);
}

void activate(const FieldEditor& ed) {
    draw_field(ed, ed.current, TRIANGLE_RIGHT, TRIANGLE_LEFT);
    if (insert_mode) {
        set_cursor_block();
    } else {
        set_cursor_normal();
    }
}

void leave(const FieldEditor& ed) {
    insert_mode = 0;
    draw_field(ed, ed.current, '[', ']');
}

void go_to_field(FieldEditor& ed, int index, int position) {
    leave(ed);
    ed.current = index;
    ed.position = position;
    activate(ed);
}

void next_field(FieldEditor& ed) {
    go_to_field(ed, (ed.current + 1) % ed.count, 0);
}

void previous_field(FieldEditor& ed) {
    go_to_field(ed, (ed.current + ed.count - 1) % ed.count, 0);
}

// Deletes the character at pos; the freed last place becomes a blank unless the field
// ends in a fill of "*" or "=" (the last two characters alike), which it keeps.
void delete_at(char* text, int len, int pos) {
    if (pos < 0 || pos >= len) {
        return;
    }
    const char last = text[len - 1];
    const bool keep_fill = (last == '*' || last == '=') && len >= 2 && text[len - 2] == last;
    std::memmove(text + pos, text + pos + 1, static_cast<std::size_t>(len - pos - 1));
    text[len - 1] = keep_fill ? last : ' ';
}

int end_position(const char* text, int len) {
    const int p = trimmed_length(text, len);
    return p > len - 1 ? (len > 0 ? len - 1 : 0) : p;
}

int word_right(const char* text, int len, int pos) {
    int i = pos;
    while (i < len && text[i] != ' ') {
        ++i;
    }
    if (i >= len) {
        return pos;
    }
    int j = i;
    while (j < len && text[j] == ' ') {
        ++j;
    }
    return j >= len ? i : j;
}

int word_left(const char* text, int pos) {
    int i = pos - 1;
    while (i >= 0 && text[i] == ' ') {
        --i;
    }
    while (i >= 0 && text[i] != ' ') {
        --i;
    }
    return i + 1;
}

// Ctrl-W: the paste text, fitted to the room left in the field and without trailing
// blanks, goes in front of playback_text so that the next key reads type it. When the two
// do not fit in playback_text together, the paste text is cut.
void paste_into_playback(int room) {
    char text[FIELD_TEXT_SIZE];
    copy_text(text, paste_buffer, static_cast<std::size_t>(room) + 1);
    pad_to_width(text, room);
    trim_right(text);
    const std::size_t queued = std::strlen(playback_text);
    std::size_t add = std::strlen(text);
    if (queued + add > PLAYBACK_SIZE - 1) {
        add = PLAYBACK_SIZE - 1 - queued;
    }
    std::memmove(playback_text + add, playback_text, queued + 1);
    std::memcpy(playback_text, text, add);
    // A paste text that holds Ctrl-W pastes itself again.
    stop_repeating_playback();
}

// Returns true when the key ends input.
bool type_character(FieldEditor& ed, int c) {
    InputField& f = input_fields[ed.current];
    const int len = field_length(f);
    if (!range_allows(f.ranges, static_cast<unsigned char>(c))) {
        beep(REFUSE_HZ, 1);
        return false;
    }
    if (ed.position >= len) {
        beep(REFUSE_HZ, 1);
        activate(ed);
        return false;
    }
    last_key_char[0] = static_cast<char>(c);
    if (insert_mode) {
        std::memmove(f.text + ed.position + 1, f.text + ed.position,
                     static_cast<std::size_t>(len - ed.position - 1));
    }
    f.text[ed.position] = static_cast<char>(c);
    ++ed.position;
    return ed.count == 1 && len == 1;
}

// Acts on one key; returns true when it ends input.
bool field_key(FieldEditor& ed, KeyCode key) {
    InputField& f = input_fields[ed.current];
    const int len = field_length(f);
    const bool single = ed.count == 1;
    if (key == KEY_F6) {
        key = KEY_CTRL_B;
    }
    switch (key) {
        case KEY_F10:
            insert_mode = 0;
            return true;
        case KEY_ENTER:
        case KEY_DOWN:
            if (single) {
                return true;
            }
            next_field(ed);
            return false;
        case KEY_UP:
            if (single) {
                return true;
            }
            previous_field(ed);
            return false;
        case KEY_ESC:
            return true;
        case KEY_TAB:
            next_field(ed);
            return false;
        case KEY_SHIFT_TAB:
            previous_field(ed);
            return false;
        case KEY_PGUP:
            go_to_field(ed, 0, 0);
            return false;
        case KEY_PGDN:
            go_to_field(ed, ed.count - 1, 0);
            return false;
        case KEY_RIGHT:
            if (ed.position + 1 >= len) {
                next_field(ed);
            } else {
                ++ed.position;
            }
            return false;
        case KEY_LEFT:
        case KEY_BACKSPACE:
            if (ed.position > 0) {
                --ed.position;
            } else {
                const int prev = (ed.current + ed.count - 1) % ed.count;
                const int prev_len = field_length(input_fields[prev]);
                go_to_field(ed, prev, prev_len > 0 ? prev_len - 1 : 0);
            }
            if (key == KEY_BACKSPACE) {
                InputField& now = input_fields[ed.current];
                delete_at(now.text, field_length(now), ed.position);
            }
            return false;
        case KEY_HOME:
            ed.position = 0;
            return false;
        case KEY_END:
            ed.position = end_position(f.text, len);
            return false;
        case KEY_CTRL_RIGHT:
            ed.position = word_right(f.text, len, ed.position);
            return false;
        case KEY_CTRL_LEFT:
            ed.position = word_left(f.text, ed.position);
            return false;
        case KEY_DEL:
            delete_at(f.text, len, ed.position);
            return false;
        case KEY_INS:
            activate(ed);
            return false;
        case KEY_CTRL_B:
            for (int i = ed.position; i < len; ++i) {
                f.text[i] = ' ';
            }
            return false;
        case KEY_CTRL_R:
            copy_text(paste_buffer, f.text + (ed.position < len ? ed.position : len),
                      sizeof paste_buffer);
            return false;
        case KEY_CTRL_W:
            paste_into_playback(len - ed.position > 0 ? len - ed.position : 0);
            return false;
        case KEY_CTRL_D:
        case KEY_CTRL_E:
        case KEY_CTRL_F:
        case KEY_CTRL_G:
        case KEY_CTRL_J:
        case KEY_CTRL_K:
        case KEY_CTRL_L:
        case 28:
        case 29:
        case 30:
        case 31:
            return false;
        default:
            break;
    }
    if (key >= 0 && key <= 255) {
        return type_character(ed, key);
    }
    return false;  // other extended keys do nothing
}

// Writes text at the cursor through DOS console output: each character into the cell under
// the cursor (keeping its attribute), the cursor moving on, wrapping at column 80 and
// scrolling the page at its bottom right corner.
void echo(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        dos_console_output(static_cast<uint8_t>(*p));
    }
}

}  // namespace

bool range_allows(const char* ranges, unsigned char c) {
    const char* pairs = ranges;
    if (*skip_spaces(ranges) == '\0') {
        pairs = DEFAULT_RANGE;
    }
    for (std::size_t i = 0; pairs[i] != '\0' && pairs[i + 1] != '\0'; i += 2) {
        const unsigned char low = static_cast<unsigned char>(pairs[i]);
        const unsigned char high = static_cast<unsigned char>(pairs[i + 1]);
        if (c >= low && c <= high) {
            return true;
        }
    }
    return false;
}

int edit_fields(int count) {
    if (count < 1) {
        count = 1;
    }
    if (count > MAX_INPUT_FIELDS) {
        count = MAX_INPUT_FIELDS;
    }
    FieldEditor ed{count, 0, 0, renew_block(nullptr, FIELD_LINE_SIZE)};
    if (ed.line == nullptr) {
        return 0;
    }
    last_key_char[0] = '\0';
    if (count >= 2) {
        text_row = RESPOND_ROW;
        text_column = 1;
        use_second_colors();
        print_line(RESPOND_LINE);
        use_normal_colors();
    }
    for (int i = 0; i < count; ++i) {
        InputField& f = input_fields[i];
        f.text[FIELD_TEXT_SIZE - 1] = '\0';
        if (f.shown == 0) {
            f.shown = field_length(f);
        }
        draw_field(ed, i, '[', ']');
    }
    place_cursor(input_fields[0].row, input_fields[0].column);
    cancel_flag = 0;
    activate(ed);
    if (auto_help) {
        show_help();
    }
    for (;;) {
        activate(ed);
        const InputField& f = input_fields[ed.current];
        place_cursor(f.row, f.column + ed.position);
        read_key();
        if (cancel_flag) {
            break;
        }
        if (field_key(ed, current_key)) {
            break;
        }
    }
    leave(ed);
    clear_row(RESPOND_ROW);
    release_block(ed.line);
    return ed.current;
}

void edit_line(char* buffer, int max_length) {
    cancel_flag = 0;
    int start_row = 0;
    int start_col = 0;
    get_cursor(start_row, start_col);
    buffer[0] = '\0';
    int len = 0;
    int pos = 0;
    bool insert = false;
    for (;;) {
        set_cursor(start_row, start_col + pos);
        if (insert) {
            set_cursor_block();
        } else {
            set_cursor_normal();
        }
        read_key();
        const KeyCode key = current_key;
        if (key == KEY_ENTER || key == KEY_F10) {
            break;
        }
        if (key == KEY_ESC) {
            if (cancel_flag == 0) {
                cancel_flag = 1;
            }
            buffer[0] = '\0';
            break;
        }
        if (key == KEY_LEFT) {
            if (pos > 0) {
                --pos;
            }
        } else if (key == KEY_BACKSPACE || key == KEY_DEL) {
            if (key == KEY_BACKSPACE) {
                if (pos == 0) {
                    continue;
                }
                --pos;
            }
            if (pos < len) {
                std::memmove(buffer + pos, buffer + pos + 1, static_cast<std::size_t>(len - pos));
                --len;
            }
            set_cursor(start_row, start_col + pos);
            echo(buffer + pos);
            echo(" ");
        } else if (key == KEY_HOME) {
            pos = 0;
        } else if (key == KEY_END) {
            pos = len;
        } else if (key == KEY_RIGHT) {
            if (pos < len) {
                ++pos;
            }
        } else if (key == KEY_INS) {
            insert = !insert;
        } else if (pos >= max_length) {
            beep(LINE_FULL_HZ, 2);
        } else if (key >= 32 && key <= 255) {
            if (insert && pos < len) {
                const int moved = (len < max_length ? len : max_length - 1) - pos;
                std::memmove(buffer + pos + 1, buffer + pos, static_cast<std::size_t>(moved));
                if (len < max_length) {
                    ++len;
                }
            } else if (pos == len) {
                ++len;
            }
            buffer[pos] = static_cast<char>(key);
            buffer[len] = '\0';
            set_cursor(start_row, start_col + pos);
            echo(buffer + pos);
            ++pos;
        }
    }
    set_cursor_normal();
}

void clear_row(int row) {
    const uint16_t attr = static_cast<uint16_t>(get_cell(row - 1, 0) >> 8);
    put_run(' ', row - 1, 0, 'R', attr, video_state.screen_cols);
    text_row = row;
    text_column = 1;
}

void reset_field_input() {
    for (InputField& f : input_fields) {
        f = InputField{};
    }
    paste_buffer[0] = '\0';
}
