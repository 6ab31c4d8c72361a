// The DOS command (Alt-D), printing the screen (Ctrl-P, Alt-P) and the one-line note.
//
// The DOS command saves the whole screen, asks for a line on a framed bar across rows 9-11,
// runs it through the command interpreter with the real terminal handed over, and puts the
// screen, cursor and help topic back exactly. One note is open at a time; it remembers the
// cursor and the tick count at which it opened so end_note can keep it up about a second.
#include "input/dos_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "input/field_input.h"
#include "input/hooks.h"
#include "input/keys.h"
#include "input/memory.h"
#include "platform/command.h"
#include "platform/pc.h"
#include "platform/printer.h"
#include "screen/text_cursor.h"
#include "screen/video.h"
#include "screen/window.h"

int fast_write = 0;

namespace {

constexpr int SAVE_BYTES = 8193;    // 80 columns of up to 51 rows, two bytes a cell
constexpr int COMMAND_SIZE = 78;    // the line buffer
constexpr int COMMAND_TYPED = 61;   // characters the user may type
constexpr int TOPIC_COMMAND = 142;  // help for the command line
constexpr int TOPIC_AFTER = 166;    // help for the pause after the command

struct DosCommandState {
    bool running;  // re-entry guard: Alt-D inside the command's own line does nothing
};

struct NoteState {
    bool open;       // a note is showing
    int handle;      // its window
    int cursor_row;  // cursor when it opened (0-based)
    int cursor_col;
    uint32_t opened;  // BIOS tick count when it opened
};

DosCommandState dos_state;
NoteState note;

int screen_rows() {
    return video_state.screen_rows;
}

void ask_command_line(char* line) {
    draw_frame(9, 0, 11, 79, BOX_SINGLE, screen_attrs.attr_second);
    char blanks[79];
    memset(blanks, ' ', 78);
    blanks[78] = '\0';
    text_row = 11;
    text_column = 2;
    print_text(blanks);
    text_row = 11;
    text_column = 3;
    print_text("DOS command:");
    place_cursor(11, 16);
    edit_line(line, COMMAND_TYPED);
}

// Runs the line and reports a failure to start the interpreter on the second-to-last row.
void run_line(const char* line) {
    int status = run_command_line(line);
    if (status < 0) {
        int error = errno;
        clear_row(screen_rows() - 1);
        char message[40];
        snprintf(message, sizeof message, "Can't run DOS (%d)", error);
        print_text(message);
        return;
    }
    place_cursor(screen_rows(), 80);
    dos_console_output('\n');
}

void wait_after_command() {
    clear_row(screen_rows());
    print_text("Press a key to continue ");
    place_cursor(screen_rows(), 27);
    help_topic = TOPIC_AFTER;
    read_key();
}

}  // namespace

void run_dos_command() {
    if (dos_state.running)
        return;
    auto* saved = reinterpret_cast<uint16_t*>(renew_block(nullptr, SAVE_BYTES));
    if (!saved)
        return;
    dos_state.running = true;
    int old_topic = help_topic;
    help_topic = TOPIC_COMMAND;
    int row = 0, col = 0;
    get_cursor(row, col);
    int last_row = screen_rows() - 1;
    if (last_row > 50)
        last_row = 50;
    save_area(0, 0, last_row, 79, saved);

    char line[COMMAND_SIZE] = "";
    ask_command_line(line);
    bool escaped = cancel_flag != 0;
    clear_screen();
    if (!escaped) {
        refresh_database_files();
        trim_right(line);
        place_cursor(14, 1);
        if (line[0] != '\0') {
            run_line(line);
            wait_after_command();
        }
    }

    restore_area(0, 0, last_row, 79, saved);
    release_block(saved);
    cancel_flag = 0;
    help_topic = old_topic;
    set_cursor(row, col);
    dos_state.running = false;
}

void refresh_database_files() {
    if (fast_write)
        return;
    if (app_hooks.before_dos_command)
        app_hooks.before_dos_command();
}

namespace {

// Every screen character as a printer can print it: frames become + - |, shades #,
// brackets parentheses, the control glyphs letters and signs.
struct PrintMap {
    unsigned char to[256];
};

constexpr PrintMap make_print_map() {
    PrintMap map{};
    const char controls[] = "0OO@0*T.0o#00dM*><!##@_!^v><L-^v";
    for (int c = 0; c < 256; ++c)
        map.to[c] = static_cast<unsigned char>(c);
    for (int c = 0; c < 32; ++c)
        map.to[c] = static_cast<unsigned char>(controls[c]);
    map.to['['] = '(';
    map.to[']'] = ')';
    map.to[174] = '<';
    map.to[175] = '>';
    for (int c = 180; c <= 218; ++c)
        map.to[c] = '+';
    for (int c : {176, 177, 178, 219, 220, 223})
        map.to[c] = '#';
    for (int c : {179, 186, 221, 222})
        map.to[c] = '|';
    for (int c : {196, 205})
        map.to[c] = '-';
    map.to[249] = '.';
    map.to[250] = '.';
    map.to[254] = 'o';
    map.to[255] = ' ';
    return map;
}

}  // namespace

const PrintMap PRINT_MAP_TABLE = make_print_map();
const unsigned char* const PRINT_MAP = PRINT_MAP_TABLE.to;

void print_screen() {
    int row = 0, col = 0;
    get_cursor(row, col);
    if (printer_open() == 0) {
        char line[SCREEN_COLS + 2];
        for (int r = 0; r < screen_rows(); ++r) {
            for (int c = 0; c < video_state.screen_cols && c < SCREEN_COLS; ++c) {
                set_cursor(r, c);
                line[c] = static_cast<char>(PRINT_MAP[low_byte(get_cell(r, c))]);
            }
            line[SCREEN_COLS] = '\r';
            line[SCREEN_COLS + 1] = '\n';
            printer_write(line, SCREEN_COLS + 2);
        }
        printer_write("\f", 1);
        printer_close();
    }
    set_cursor(row, col);
}

void show_note(const char* text) {
    if (note.open)
        close_note();
    note.open = true;
    get_cursor(note.cursor_row, note.cursor_col);
    hide_cursor();
    uint16_t attr = reverse_attr(screen_attrs.attr_normal);
    int length = static_cast<int>(strlen(text));
    int middle = screen_rows() / 2;
    int left = 39 - (length + 4) / 2;
    note.handle = open_window(BOX_SINGLE, middle - 1, left, middle + 1, left + length + 4, attr);
    put_string(text, middle, left + 2, attr);
    note.opened = bios_ticks();
}

void end_note() {
    if (!note.open)
        return;
    uint32_t now = bios_ticks();
    if (now >= note.opened)
        sleep_until_tick(note.opened + NOTE_MIN_TICKS);
    close_note();
}

void close_note() {
    if (!note.open)
        return;
    close_window(note.handle);
    set_cursor(note.cursor_row, note.cursor_col);
    note.open = false;
}

void reset_dos_command() {
    fast_write = 0;
    dos_state = DosCommandState{};
    note = NoteState{};
}
