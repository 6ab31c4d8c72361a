// List boxes and menus; see list_box.h for the model.
//
// One call of pick_list owns one window from set-up to exit (or, for a notice, hands it to
// the caller). The loop keeps two indexes: cur, the item under the bar, and first, the item
// on the top item line; the bar row is top + 3 + cur - first. Invariant while the box runs:
// 0 <= first <= cur < first + visible, and cur < count whenever count > 0.
#include "screen/list_box.h"

#include <cstring>

#include "input/keys.h"
#include "platform/pc.h"
#include "screen/video.h"
#include "screen/window.h"

namespace {

constexpr int MAX_PADDED = 149;  // widest text put_padded writes
constexpr int MOVE_STEP = 5;     // rows or columns an arrow key moves a box

const char* text_or_empty(const char* text) {
    return text != nullptr ? text : "";
}

int text_length(const char* text) {
    return static_cast<int>(std::strlen(text_or_empty(text)));
}

bool is_end_item(const ListItem& item) {
    return text_or_empty(item.text)[0] == LIST_END;
}

int item_count(const ListItem* items) {
    int count = 0;
    while (!is_end_item(items[count])) {
        ++count;
    }
    return count;
}

// The box's working state inside pick_list.
struct ListRun {
    ListBoxSpec descriptor;  // caller's descriptor with the bound defaults applied
    ListGeometry geo;        // current rectangle (it changes when the box moves)
    const ListItem* items;
    const char* accepted;  // accepted-keys string of the end item
    int handle;            // window of the box
    int cur;               // item under the bar
    int first;             // item on the top item line
};

void draw_items(const ListRun& run) {
    const ListGeometry& g = run.geo;
    clear_area(g.top + 3, g.left + 1, g.bottom - 1, g.right - 1, screen_attrs.attr_box);
    for (int line = 0; line < g.visible && run.first + line < g.count; ++line) {
        put_string(text_or_empty(run.items[run.first + line].text), g.top + 3 + line, g.left + 1,
                   screen_attrs.attr_box);
    }
}

void paint_bar(const ListRun& run, int attr) {
    int row = run.geo.top + 3 + run.cur - run.first;
    fill_attr(row, run.geo.left + 1, row, run.geo.right - 1, attr);
}

// Moves the box by one arrow key, wrapping to the opposite bound at the edge. When there is
// no memory for the move the memory box is shown and the box keeps its place.
void move_box(ListRun& run, int key) {
    ListGeometry& g = run.geo;
    const ListBoxSpec& s = run.descriptor;
    int top = g.top;
    int left = g.left;
    int bottom = g.bottom;
    int right = g.right;
    switch (key) {
        case KEY_DOWN:
            if (bottom < s.bottom_bound) {
                bottom = bottom + MOVE_STEP < s.bottom_bound ? bottom + MOVE_STEP : s.bottom_bound;
            } else {
                bottom = s.top_bound + g.height - 1;
            }
            top = bottom - g.height + 1;
            break;
        case KEY_UP:
            if (top > s.top_bound) {
                top = top - MOVE_STEP > s.top_bound ? top - MOVE_STEP : s.top_bound;
            } else {
                top = s.bottom_bound - g.height + 1;
            }
            bottom = top + g.height - 1;
            break;
        case KEY_RIGHT:
            if (right < s.right_bound) {
                right = right + MOVE_STEP < s.right_bound ? right + MOVE_STEP : s.right_bound;
            } else {
                right = s.left_bound + g.width + 1;
            }
            left = right - g.width - 1;
            break;
        case KEY_LEFT:
            if (left > s.left_bound) {
                left = left - MOVE_STEP > s.left_bound ? left - MOVE_STEP : s.left_bound;
            } else {
                left = s.right_bound - g.width - 1;
            }
            right = left + g.width + 1;
            break;
        default:
            return;
    }
    // Without memory for the move the allocator has already shown the memory box; the box
    // stays where it was. The window module keeps windows on the screen, so the box follows
    // the place the window really took.
    const WindowSlot& slot = window_slot(run.handle);
    int old_top = slot.top;
    int old_left = slot.left;
    if (move_window(top, left, run.handle) != 0) {
        return;
    }
    int rows = slot.top - old_top;
    int cols = slot.left - old_left;
    g.top += rows;
    g.bottom += rows;
    g.left += cols;
    g.right += cols;
}

bool is_arrow(int key) {
    return key == KEY_UP || key == KEY_DOWN || key == KEY_LEFT || key == KEY_RIGHT;
}

// A key as a character of a text, or 0 for keys that are no character.
char key_char(int key) {
    return key >= 1 && key <= 255 ? static_cast<char>(key) : '\0';
}

// Scrolls so that the bar is on the top line as far as the list allows.
int first_for(int index, const ListGeometry& g) {
    int first = index < g.count - g.visible ? index : g.count - g.visible;
    return first > 0 ? first : 0;
}

// Menu mode, a key that is no movement: letters by column, accepted keys, item keys.
// Returns true with result set when the key chooses.
bool menu_letter(ListRun& run, int key, int& result) {
    const ListGeometry& g = run.geo;
    char ch = key_char(key);
    if (run.descriptor.letter_column > 0) {
        for (int i = 0; ch != '\0' && i < g.count; ++i) {
            const char* text = text_or_empty(run.items[i].text);
            if (text_length(text) >= run.descriptor.letter_column &&
                text[run.descriptor.letter_column - 1] == ch) {
                run.cur = i;
                run.first = first_for(i, g);
                return false;
            }
        }
        beep(600, 1);
        return false;
    }
    if (run.accepted[0] == LIST_ANY_KEY) {
        result = key;
        return true;
    }
    const char* found = ch != '\0' ? std::strchr(run.accepted, ch) : nullptr;
    if (found != nullptr) {
        result = key;
        run.cur = static_cast<int>(found - run.accepted);
        return true;
    }
    for (int i = 0; i < g.count; ++i) {
        if (run.items[i].key == key) {
            result = key;
            run.cur = i;
            return true;
        }
    }
    beep(600, 1);
    return false;
}

// Menu mode: acts on one key. Returns true with result set when the menu ends.
bool menu_key(ListRun& run, int key, int& result) {
    const ListGeometry& g = run.geo;
    int last = g.count > 0 ? g.count - 1 : 0;
    int& cur = run.cur;
    int& first = run.first;
    switch (key) {
        case KEY_UP:
            if (cur > first) {
                --cur;
            } else if (cur > 0) {
                --first;
                --cur;
            } else {
                cur = last;
                first = first_for(cur - g.visible + 1, g);
            }
            break;
        case KEY_DOWN:
            if (cur >= last) {
                cur = 0;
                first = 0;
            } else {
                if (cur == first + g.visible - 1) {
                    ++first;
                }
                ++cur;
            }
            break;
        case KEY_PGUP: {
            int to = first - g.visible > 0 ? first - g.visible : 0;
            cur -= first - to;
            first = to;
            break;
        }
        case KEY_PGDN: {
            int to = first + g.visible;
            if (to > g.count - g.visible) {
                to = g.count - g.visible;
            }
            if (to < 0) {
                to = 0;
            }
            cur += to - first;
            first = to;
            break;
        }
        case KEY_HOME:
        case KEY_CTRL_HOME:
            cur = first;
            break;
        case KEY_END:
        case KEY_CTRL_END:
            cur = first + g.visible - 1 < last ? first + g.visible - 1 : last;
            break;
        case KEY_CTRL_PGUP:
            cur = 0;
            first = 0;
            break;
        case KEY_CTRL_PGDN:
            cur = last;
            first = first_for(cur - g.visible + 1, g);
            break;
        case KEY_ENTER:
            result = run.items[cur].key;
            return true;
        case KEY_F10:
            if (run.descriptor.f10_returns != 0) {
                result = LIST_F10;
                return true;
            }
            [[fallthrough]];
        case KEY_TAB:
            current_key = KEY_ENTER;
            result = run.items[cur].key;
            return true;
        case KEY_ESC:
        case -1:
            result = KEY_ESC;
            return true;
        case KEY_LEFT:
        case KEY_RIGHT:
            move_box(run, key);
            break;
        default:
            return menu_letter(run, key, result);
    }
    return false;
}

// Message mode: acts on one key. Returns true with result set when the box ends.
bool message_key(ListRun& run, int key, int& result) {
    if (is_arrow(key)) {
        move_box(run, key);
        return false;
    }
    if (key == KEY_ESC || key == -1) {
        result = KEY_ESC;
        return true;
    }
    if (run.accepted[0] == '\0') {
        return false;
    }
    char ch = key_char(key);
    if (run.accepted[0] == LIST_ANY_KEY ||
        (ch != '\0' && std::strchr(run.accepted, ch) != nullptr)) {
        result = key;
        return true;
    }
    beep(800, 1);
    return false;
}

// Saves or puts back the description line under a menu, clipped to the screen.
struct DescriptionLine {
    uint16_t cells[SCREEN_COLS];
    int row, left, right;  // the part of the line that lies on the screen
};

void save_description(DescriptionLine& line, const ListBoxSpec& s) {
    line.row = s.bottom_bound;
    line.left = s.left_bound > 0 ? s.left_bound : 0;
    line.right = s.right_bound < SCREEN_COLS - 1 ? s.right_bound : SCREEN_COLS - 1;
    if (line.row >= 0 && line.row < video_state.screen_rows && line.left <= line.right) {
        save_area(line.row, line.left, line.row, line.right, line.cells);
    }
}

void restore_description(const DescriptionLine& line) {
    if (line.row >= 0 && line.row < video_state.screen_rows && line.left <= line.right) {
        restore_area(line.row, line.left, line.row, line.right, line.cells);
    }
}

ListBoxSpec with_bound_defaults(const ListBoxSpec& descriptor, int rows, int cols) {
    ListBoxSpec s = descriptor;
    if (s.bottom_bound < 1) {
        s.bottom_bound = static_cast<int16_t>(rows - 2);
    }
    if (s.right_bound < 1) {
        s.right_bound = static_cast<int16_t>(cols - 1);
    }
    return s;
}

}  // namespace

ListGeometry list_geometry(const ListBoxSpec& descriptor, const char* heading,
                           const ListItem* items, int rows, int cols) {
    ListBoxSpec s = with_bound_defaults(descriptor, rows, cols);
    ListGeometry g{};
    g.count = item_count(items);
    g.width = text_length(heading);
    for (int i = 0; i <= g.count; ++i) {
        int length = text_length(items[i].text);
        if (length > g.width) {
            g.width = length;
        }
    }
    // A menu keeps the row of its bottom bound for the description line.
    g.height = s.bottom_bound - s.top_bound + (s.mode == LIST_MENU ? 0 : 1);
    if (g.height > g.count + 4) {
        g.height = g.count + 4;
    }
    if (g.height > rows) {
        g.height = rows;
    }
    if (g.height < 5) {
        g.height = 5;
    }
    if (s.mode == LIST_MENU && g.height >= rows - 1) {
        g.height = rows - 2;
    }
    g.visible = g.height - 4;

    g.left =
        s.left_bound + (s.right_bound - s.left_bound - (g.width + 2) + 1) * (s.position % 3) / 2;
    g.right = g.left + g.width + 1;
    if (s.mode == LIST_MENU) {
        g.bottom = s.bottom_bound - 1;
    } else if (s.position / 3 == 0) {
        g.bottom = s.top_bound + g.height - 1;
    } else if (s.position / 3 == 1) {
        // Centred between the bounds: with a top bound of 0 this is (bottom + height - 1) / 2.
        g.bottom = (s.top_bound + s.bottom_bound + g.height - 1) / 2;
    } else {
        g.bottom = s.bottom_bound;
    }
    g.top = g.bottom - g.height + 1;
    return g;
}

int pick_list(ListBoxSpec& descriptor, const char* heading, const ListItem* items) {
    int saved_state = video_state.cursor_state;
    int saved_row = 0;
    int saved_col = 0;
    get_and_hide_cursor(saved_row, saved_col);

    if (descriptor.mode != LIST_MENU) {
        descriptor.letter_column = 0;
    }
    ListRun run{};
    run.descriptor =
        with_bound_defaults(descriptor, video_state.screen_rows, video_state.screen_cols);
    run.geo =
        list_geometry(descriptor, heading, items, video_state.screen_rows, video_state.screen_cols);
    run.items = items;
    run.accepted = text_or_empty(items[run.geo.count].detail);
    const ListGeometry& g = run.geo;
    // The run works from its own copy of the descriptor: a box opened by a hot key inside
    // the key wait may reuse the caller's descriptor (the message boxes share one) and must
    // not change the mode or the accepted keys of the box that waits.
    const int16_t mode = run.descriptor.mode;
    bool menu = mode == LIST_MENU;

    DescriptionLine description;
    if (menu) {
        save_description(description, run.descriptor);
    }

    // The moving-box frame with the arrows title shown, or hidden for a notice; the byte
    // stays so until the next box sets it.
    BOX_MOVE[8] = mode == LIST_NOTICE ? '\0' : 'C';
    run.handle = open_window(BOX_MOVE, g.top, g.left, menu ? -g.bottom : g.bottom, g.right,
                             screen_attrs.attr_box);

    int result = -1;
    if (run.handle >= 1) {
        put_string("\xC6", g.top + 2, g.left, screen_attrs.attr_box);
        put_string("\xB5", g.top + 2, g.right, screen_attrs.attr_box);
        put_run(0xCD, g.top + 2, g.left + 1, 'R', screen_attrs.attr_box, g.width);
        put_string(text_or_empty(heading), g.top + 1, g.left + 1, screen_attrs.attr_box);

        if (descriptor.current >= g.count) {
            descriptor.current = -1;
        }
        run.cur = run.descriptor.current >= 0 && run.descriptor.current < g.count
                      ? run.descriptor.current
                      : 0;
        run.first = run.cur - g.visible + 1 > 0 ? run.cur - g.visible + 1 : 0;
        draw_items(run);

        bool done = false;
        while (!done) {
            if (menu) {
                paint_bar(run, screen_attrs.attr_highlight);
                put_padded(text_or_empty(items[run.cur].detail), run.descriptor.bottom_bound,
                           run.descriptor.left_bound,
                           run.descriptor.right_bound - run.descriptor.left_bound + 1,
                           screen_attrs.attr_highlight);
            }
            if (mode == LIST_NOTICE) {
                result = run.handle;
                break;
            }
            read_key();
            if (current_key >= 'a' && current_key <= 'z') {
                current_key = static_cast<KeyCode>(current_key - 'a' + 'A');
            }
            // The hard cancel (Ctrl-Break, which the editor's reader passes on as a control
            // key) ends every box as Esc does, so no box can outlast it.
            int key = cancel_flag == 2 ? KEY_ESC : current_key;
            if (menu) {
                paint_bar(run, screen_attrs.attr_box);
                int old_first = run.first;
                done = menu_key(run, key, result);
                if (run.first != old_first) {
                    draw_items(run);
                }
            } else {
                done = message_key(run, key, result);
            }
        }
        if (mode != LIST_NOTICE) {
            close_window(run.handle);
        }
        if (menu) {
            descriptor.current = static_cast<int16_t>(run.cur);
        }
    }
    if (menu) {
        restore_description(description);
    }
    set_cursor(saved_row, saved_col);
    set_cursor_shape(saved_state);
    return result;
}

void put_padded(const char* text, int row, int col, int width, int attr) {
    char buffer[MAX_PADDED + 1];
    if (width > MAX_PADDED) {
        width = MAX_PADDED;
    }
    if (width < 0) {
        width = 0;
    }
    int length = text_length(text);
    if (length > width) {
        length = width;
    }
    std::memcpy(buffer, text_or_empty(text), static_cast<size_t>(length));
    buffer[length] = '\0';
    pad_right(buffer, width);
    put_string(buffer, row, col, attr);
}
