// The DOS command (Alt-D); see dos_command.h for the model.
#include "input/dos_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "input/field_input.h"
#include "input/hooks.h"
#include "input/keys.h"
#include "input/memory.h"
#include "platform/command.h"
#include "platform/pc.h"
#include "platform/text.h"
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

DosCommandState dos_state;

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

void reset_dos_command() {
    fast_write = 0;
    dos_state = DosCommandState{};
}
