// Smart keys: the 22 macro texts, memorizing new ones with Alt-Y, and the key files.
//
// Memorizing: off -> (Alt-Y, then any key but Esc or Alt-Y) on -> (Alt-Y) the slot list ->
// (an Alt key) the title -> stored, key file saved, off. The key file is written to a
// temporary file beside it and renamed over the old one, so a failed save never destroys the
// file on disk, and the texts in memory are never touched by a save.
#include "input/smart_keys.h"

#include <cstdio>
#include <cstring>

#include "input/dialogs.h"
#include "input/field_input.h"
#include "input/memory.h"
#include "input/note.h"
#include "platform/dos_files.h"
#include "platform/text.h"
#include "platform/text_line.h"
#include "screen/text_cursor.h"
#include "screen/video.h"
#include "screen/window.h"

char* smart_keys[SMART_KEY_SLOTS] = {};
int memorize_allowed = 1;
char key_file_name[KEY_FILE_NAME_MAX + 1] = "";
char key_file_directory[KEY_DIRECTORY_MAX + 1] = "";

namespace {

constexpr int TOPIC_TITLE = 64;
constexpr int TOPIC_KEY_FILE = 185;
constexpr int MAX_KEY_FILES = 50;
constexpr int TITLE_MAX = 50;
const char SLOT_LABELS[] = "1234567890-=";

struct MemorizeState {
    int memorizing;                    // recording keys
    char recorded[MEMORIZED_MAX + 1];  // the recording
    bool choosing;                     // choose_key_file is running
};

MemorizeState memo;

const char* slot_text(int slot) {
    return smart_keys[slot] ? smart_keys[slot] : "";
}

KeyCode read_one_key_in_window() {
    save_cursor();
    KeyCode key = get_key();
    restore_cursor();
    return key;
}

// Asks to start memorizing; any key but Esc and Alt-Y starts it.
void start_memorizing() {
    uint16_t attr = reverse_attr(screen_attrs.attr_normal);
    int handle = open_window(BOX_DOUBLE, 8, 21, 14, 56, attr);
    static const char* const LINES[] = {"Memorizing.", "An audible tone will accompany",
                                        "   each keystroke.", "Press (Alt)Y when ready to quit.",
                                        "Press (Enter) now."};
    for (int i = 0; i < 5; ++i)
        put_string(LINES[i], 9 + i, 23, attr);
    KeyCode key = read_one_key_in_window();
    close_window(handle);
    if (key == KEY_ESC || key == KEY_ALT_Y)
        return;
    memo.memorizing = 1;
    memo.recorded[0] = '\0';
}

// Shows the 22 slots and reads the Alt key to store under; Esc gives 0.
KeyCode choose_slot_key() {
    uint16_t attr = reverse_attr(screen_attrs.attr_normal);
    int handle = open_window(BOX_DOUBLE, 0, 10, 24, 73, attr);
    char line[80];
    for (int slot = 0; slot < SMART_KEY_SLOTS; ++slot) {
        if (slot < 12) {
            snprintf(line, sizeof line, " %c: %-57.57s", SLOT_LABELS[slot], slot_text(slot));
        } else {
            snprintf(line, sizeof line, "F%d: %-57.57s", slot - 11, slot_text(slot));
        }
        put_string(line, 1 + slot, 11, attr);
    }
    put_string("Press (Alt) and the key to save this in", 23, 20, screen_attrs.attr_normal);
    KeyCode key = read_one_key_in_window();
    close_window(handle);
    return key;
}

bool is_slot_key(int v) {
    return (v >= 104 && v <= 113) || (v >= 120 && v <= 131);
}

// Reads the title of at most width characters; false when it is to be left out.
bool ask_title(char* title, int width) {
    help_topic = TOPIC_TITLE;
    int handle = open_window(BOX_SINGLE, 10, 6, 12, width + 27, screen_attrs.attr_second);
    put_string("Smart key title:", 11, 8, screen_attrs.attr_second);
    place_cursor(12, 26);
    edit_line(title, width);
    bool escaped = cancel_flag != 0;
    close_window(handle);
    if (escaped)
        return false;
    for (char* p = title; *p; ++p) {
        if (*p == '(' || *p == ')')
            *p = ' ';
    }
    trim_right(title);
    const char* start = skip_spaces(title);
    memmove(title, start, strlen(start) + 1);
    return title[0] != '\0';
}

void stop_memorizing() {
    memo.memorizing = 0;
    int v = 0;
    for (;;) {
        KeyCode key = choose_slot_key();
        if (key == KEY_ESC) {
            memo.recorded[0] = '\0';
            return;
        }
        // Only Alt keys (negative codes) name a slot: a character key never does, even one
        // whose 256 - code would fall in the slot range.
        v = key < 0 ? (-key) % 256 : 0;
        if (is_slot_key(v))
            break;
        beep(600, 2);
    }
    int length = static_cast<int>(strlen(memo.recorded));
    int width = length >= 315 ? 0 : (315 - length < TITLE_MAX ? 315 - length : TITLE_MAX);
    char title[TITLE_MAX + 1] = "";
    char stored[MEMORIZED_MAX + TITLE_MAX + 3];
    // The title is asked for even when there is no room left for one (width 0): the box
    // comes up and only Enter or Esc end it.
    if (ask_title(title, width)) {
        snprintf(stored, sizeof stored, "(%s)%s", title, memo.recorded);
    } else {
        snprintf(stored, sizeof stored, "%s", memo.recorded);
    }
    int slot = v >= 120 ? v - 120 : v - 92;
    store_smart_key(slot, stored);
    memo.recorded[0] = '\0';
    save_key_file(key_file_name);
}

// The text a key is recorded as: a character the key typed as that character, where the
// notation reads it as itself; every other key as "[n]", which plays the same code back.
// The notation reads "[" with a number behind it, "^" with a slot or "k" behind it and a
// first "(" as more than themselves, so they are written as numbers too (the first "(" of
// a recording stands where a title would). A code above 255 (only the editor's) is written
// as its low byte, as no number stands for it.
void key_text(KeyCode key, bool typed, bool first, char* text, int size) {
    const int c = key & 0xFF;
    const bool notation = c == '[' || c == '^' || (first && c == '(');
    if (key <= 0) {
        snprintf(text, static_cast<size_t>(size), "[%d]", 256 - key);
    } else if (key > 255 || !typed || c < 32 || c == 127 || notation) {
        snprintf(text, static_cast<size_t>(size), "[%d]", c);
    } else {
        text[0] = static_cast<char>(c);
        text[1] = '\0';
    }
}

// Writes the 22 slots to path; true when every byte reached the file and the disk.
bool write_key_lines(const char* path) {
    int handle = dos_create_new(path);
    if (handle < 0)
        return false;
    bool ok = true;
    for (int slot = 0; slot < SMART_KEY_SLOTS && ok; ++slot) {
        const char* text = slot_text(slot);
        // A line longer than the reader takes would come back as two slots and move every
        // slot behind it; a text that long (only a loaded unquoted line is) loses its end.
        int len = static_cast<int>(strlen(text));
        len = len < KEY_FILE_LINE_MAX - 2 ? len : KEY_FILE_LINE_MAX - 2;
        ok = dos_write(handle, "\"", 1) == 1 && dos_write(handle, text, len) == len &&
             dos_write(handle, "\"\r\n", 3) == 3;
    }
    ok = ok && dos_sync(handle) == 0;
    return dos_close(handle) == 0 && ok;
}

// Takes one key-file line: quotes around a line of two or more characters go.
void store_key_line(int slot, char* line) {
    size_t len = strlen(line);
    if (len >= 2 && line[0] == '"' && line[len - 1] == '"') {
        line[len - 1] = '\0';
        ++line;
    }
    store_smart_key(slot, line);
}

// The names of the key files of the database directory, at most MAX_KEY_FILES.
int list_key_files(char names[][DOS_NAME_SIZE]) {
    char pattern[KEY_DIRECTORY_MAX + 8];
    snprintf(pattern, sizeof pattern, "%s*.KEY", key_file_directory);
    DosFindData found{};
    int count = 0;
    for (int rc = dos_find_first(pattern, 0, &found); rc == 0 && count < MAX_KEY_FILES;
         rc = dos_find_next(&found)) {
        snprintf(names[count++], DOS_NAME_SIZE, "%s", found.name);
    }
    return count;
}

void ask_key_file_name(char names[][DOS_NAME_SIZE], int count) {
    clear_screen();
    text_row = 2;
    int column = 5;
    for (int i = 0; i < count; ++i) {
        if (text_row > 19) {
            text_row = 1;
            column += 19;
        }
        // As the database list holds a name: its first 8 characters, without the extension.
        const int base = static_cast<int>(strcspn(names[i], "."));
        char shown[9];
        snprintf(shown, sizeof shown, "%.*s", base < 8 ? base : 8, names[i]);
        text_column = column;
        print_line(shown);
    }
    char answer[9] = "        ";
    ask_in_box("Type the name of a macro file to load:  ", "        ", RANGE_FILE_NAME_BLANK,
               answer, 8, 1, 22, 13);
    if (cancel_flag)
        return;
    trim_right(answer);
    const char* name = skip_spaces(answer);
    char path[KEY_DIRECTORY_MAX + 10];
    snprintf(path, sizeof path, "%s%s", key_file_directory, name);
    load_key_file(path);
}

}  // namespace

void store_smart_key(int slot, const char* text) {
    if (slot < 0 || slot >= SMART_KEY_SLOTS)
        return;
    forget_playback_history();
    size_t len = strlen(text);
    char* copy = renew_block(smart_keys[slot], len + 1);
    smart_keys[slot] = copy;
    if (copy)
        memcpy(copy, text, len + 1);
}

void save_key_file(const char* name) {
    char path[KEY_FILE_NAME_MAX + 8];
    char temp[KEY_FILE_NAME_MAX + 8];
    snprintf(path, sizeof path, "%s.key", name);
    snprintf(temp, sizeof temp, "%s.$ky", name);
    if (write_key_lines(temp) && dos_rename(temp, path) == 0)
        return;
    char message[160];
    snprintf(message, sizeof message, "Error writing on KEY file|%s", dos_error_text());
    dos_delete(temp);
    show_notice(message);
}

void load_key_file(const char* name) {
    char path[KEY_FILE_NAME_MAX + 8];
    snprintf(path, sizeof path, "%s.key", name);
    set_key_file_name(path);
    int handle = dos_open(path, DOS_READ_ONLY);
    if (handle < 0)
        return;
    char line[KEY_FILE_LINE_MAX + 1];
    int slot = 0;
    bool first = true;
    while (slot < SMART_KEY_SLOTS) {
        int rc = read_text_line(handle, line, KEY_FILE_LINE_MAX);
        if (rc <= 0 || static_cast<unsigned char>(line[0]) < 32)
            break;
        if (first && strncmp(line, "TBX", 3) == 0) {
            first = false;
            continue;
        }
        first = false;
        store_key_line(slot++, line);
    }
    dos_close(handle);
}

void set_key_file_name(const char* path) {
    // Only the extension of the last component goes; a "." in a directory name stays.
    const char* last = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '\\' || *p == '/' || *p == ':')
            last = p + 1;
    }
    const char* dot = strchr(last, '.');
    size_t length = dot != nullptr ? static_cast<size_t>(dot - path) : strlen(path);
    // A name too long to keep whole is not kept cut short: saving under it would write
    // another file.
    if (length > static_cast<size_t>(KEY_FILE_NAME_MAX))
        length = 0;
    memcpy(key_file_name, path, length);
    key_file_name[length] = '\0';
}

void set_key_file_directory(const char* drive_and_path) {
    snprintf(key_file_directory, sizeof key_file_directory, "%s", drive_and_path);
}

void choose_key_file() {
    if (memo.choosing)
        return;
    memo.choosing = true;
    int old_topic = help_topic;
    help_topic = TOPIC_KEY_FILE;
    int row = 0, col = 0;
    get_cursor(row, col);
    int handle = open_window("", 0, 0, video_state.screen_rows - 1, video_state.screen_cols - 1,
                             screen_attrs.attr_normal);
    static char names[MAX_KEY_FILES][DOS_NAME_SIZE];
    int count = list_key_files(names);
    if (count == 0) {
        show_note("No macro files available");
        end_note();
    } else {
        ask_key_file_name(names, count);
    }
    cancel_flag = 0;
    help_topic = old_topic;
    close_window(handle);
    set_cursor(row, col);
    memo.choosing = false;
}

void memorize_dialogue() {
    if (memorize_allowed == 0 || key_file_name[0] == '\0')
        return;
    if (memo.memorizing == 0) {
        start_memorizing();
    } else {
        stop_memorizing();
    }
}

void record_key(KeyCode key, bool typed) {
    if (!memo.memorizing)
        return;
    char text[8];
    key_text(key, typed, memo.recorded[0] == '\0', text, sizeof text);
    size_t have = strlen(memo.recorded);
    if (have + strlen(text) <= MEMORIZED_MAX) {
        strcat(memo.recorded, text);
        beep(220, 1);
        return;
    }
    show_note("Smart key is full");
    beep(100, 8);
    end_note();
}

int memorizing() {
    return memo.memorizing;
}

void reset_smart_keys() {
    for (char*& slot : smart_keys)
        slot = release_block(slot);
    memorize_allowed = 1;
    key_file_name[0] = '\0';
    key_file_directory[0] = '\0';
    memo = MemorizeState{};
}
