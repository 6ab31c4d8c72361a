// The application's notice and question boxes; see dialogs.h.
//
// Positions: show_notice works in the repair screens' 1-based rows and columns (its text
// row R is 13 on a 25-row screen) and converts once when it opens the window; ask_in_box
// takes the 0-based row and column of its prompt line.
#include "input/dialogs.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "input/field_input.h"
#include "input/help.h"
#include "input/keys.h"
#include "input/memory.h"
#include "platform/text.h"
#include "screen/text_cursor.h"
#include "screen/video.h"
#include "screen/window.h"

// Puts messages and one-line questions in small windows over the current screen, reading keys
// until the user answers, cancels or moves the box. Both boxes loop the same way: open a window,
// wait for input, close it, then either reopen at a new row or finish. The fixed reports format a
// line and pass it to show_notice, while pause_with_message goes through ask_in_box. Cancelling is
// reported only through the shared cancel_flag, so callers must test it afterwards.
const char NOTICE_FRAME[] = "\xDB\xDF\xDB\xDB\xDB\xDC\xDB\xDB";
const char NOT_FOUND[] = "Not found";

namespace {

constexpr int NOTICE_TEXT_MAX = 80;   // characters of a notice taken at all
constexpr int NOTICE_LINE1_MAX = 73;  // longest line whose box still fits on 80 columns
constexpr int NOTICE_LINE2_MAX = 50;
// Fits the 24 characters of "Press a key to continue " plus the 4 columns of margin that
// show_notice adds.
constexpr int NOTICE_MIN_WIDTH = 28;
constexpr int NOTICE_HELP_TOPIC = 165;
constexpr int NOTICE_TONE_HZ = 540;
constexpr int NOTICE_TONE_TICKS = 3;
constexpr int TITLE_MIN_PROMPT = 18;  // shorter prompts get no title on the question box
constexpr int PROMPT_MAX = 80;

// A frame string: the notice frame, then the alignment letter and the title.
void make_box(char* box, std::size_t size, const char* title) {
    std::snprintf(box, size, "%s%s", NOTICE_FRAME, title);
}

}  // namespace

// Playback is emptied first, so queued keys cannot dismiss the notice before the user has seen it.
void show_notice(const char* text) {
    playback_text[0] = '\0';
    char all[NOTICE_TEXT_MAX + 1];
    copy_text(all, text, sizeof all);
    char line1[NOTICE_TEXT_MAX + 1];
    char line2[NOTICE_LINE2_MAX + 1] = "";
    char* bar = std::strchr(all, '|');
    // Only the first bar splits the text, and one beyond the 80 characters taken is lost. A bar
    // with nothing after it still gives a two-line box.
    if (bar != nullptr) {
        *bar = '\0';
        copy_text(line2, bar + 1, sizeof line2);
    }
    copy_text(line1, all, NOTICE_LINE1_MAX + 1);
    const int lines = bar != nullptr ? 2 : 1;
    const int len1 = static_cast<int>(std::strlen(line1));
    const int len2 = static_cast<int>(std::strlen(line2));
    int width = (len1 > len2 ? len1 : len2) + 4;
    if (width < NOTICE_MIN_WIDTH) {
        width = NOTICE_MIN_WIDTH;
    }
    // A full line of 73 gives width 77 and left 2, so the window spans 0-based columns 0 to 78.
    // One more character would push it off the left edge.
    const int left = 40 - width / 2;
    int r = video_state.screen_rows / 2 + 1;
    const uint16_t fg = screen_attrs.fg == 7 ? 15 : screen_attrs.fg;
    const uint16_t attr = make_attr(fg, screen_attrs.bg);
    int cursor_row = 0;
    int cursor_col = 0;
    get_cursor(cursor_row, cursor_col);
    beep(NOTICE_TONE_HZ, NOTICE_TONE_TICKS);
    char box[32];
    make_box(box, sizeof box, "C Error  \x18\x19 ");
    for (;;) {
        // 1-based rows r-1 .. r+n+1 and columns left-1 .. left+width.
        const int handle = open_window(box, r - 2, left - 2, r + lines, left + width - 1, attr);
        if (handle > 0) {
            put_string(line1, r - 1, left, attr);
            if (lines == 2) {
                put_string(line2, r, left, attr);
            }
            put_string("Press a key to continue ", r - 1 + lines, left, attr);
        }
        // The key is read even when the window could not be opened, so the notice still waits,
        // though without its text.
        KeyCode key = get_key();
        while (key == KEY_ALT_H) {
            help_topic = NOTICE_HELP_TOPIC;
            show_help();
            key = get_key();
        }
        if (handle > 0) {
            close_window(handle);
        }
        if (key == KEY_DOWN || key == KEY_RIGHT) {
            r += 2;
            // With one line, r runs from 2 to 22: from 13, Down gives 15, 17, 19, 21, then 23
            // wraps to 2.
            if (r > 23 - lines) {
                r = 2;
            }
            continue;
        }
        if (key == KEY_UP || key == KEY_LEFT) {
            r -= 2;
            if (r < 2) {
                r = 23 - lines;
            }
            continue;
        }
        // A cancel_flag that is already nonzero keeps its value.
        if (key == KEY_ESC && cancel_flag == 0) {
            cancel_flag = 1;
        }
        break;
    }
    set_cursor(cursor_row, cursor_col);
}

// Borrows input_fields[0] for the answer, so the entry, the text position and the cursor are saved
// here and put back on both exits. A form being filled in therefore keeps its first field. The
// result buffer needs width + 1 bytes.
void ask_in_box(const char* prompt, const char* initial, const char* allowed, char* result,
                int width_code, int upper, int row, int column) {
    int width = width_code % 100;
    if (width < 1) {
        width = 1;
    }
    if (width > FIELD_TEXT_SIZE - 1) {
        width = FIELD_TEXT_SIZE - 1;
    }
    char shown_prompt[PROMPT_MAX + 1];
    copy_text(shown_prompt, prompt, sizeof shown_prompt);
    const int prompt_len = static_cast<int>(std::strlen(shown_prompt));

    int cursor_row = 0;
    int cursor_col = 0;
    get_cursor(cursor_row, cursor_col);
    const int saved_text_row = text_row;
    const int saved_text_column = text_column;
    const InputField saved_slot = input_fields[0];
    InputField& slot = input_fields[0];
    copy_text(slot.text, initial, sizeof slot.text);

    char box[32];
    if (prompt_len < TITLE_MIN_PROMPT) {
        make_box(box, sizeof box, "");
    } else {
        make_box(box, sizeof box, "C Please reply  \x18\x19 ");
    }
    for (;;) {
        const int handle = open_window(box, row - 1, column - 1, row + 1,
                                       column + prompt_len + 4 + width, screen_attrs.attr_second);
        if (handle > 0) {
            put_string(shown_prompt, row, column + 1, screen_attrs.attr_second);
        }
        // Text typed before a move is still in the slot, so the reopened box shows it instead of
        // initial.
        pad_to_width(slot.text, width);
        slot.row = row + 1;
        // Field columns are 1-based, and draw_field puts the opening mark one column before the
        // text. With column 20 and a prompt of 10, the prompt fills 0-based columns 21 to 30, the
        // mark is at 31 and the text starts at 32, which is 33 here.
        slot.column = column + prompt_len + 3;
        slot.shown = width;
        copy_text(slot.ranges, allowed, sizeof slot.ranges);
        // With a single field, Up and Down end the input instead of changing fields, which lets
        // the loop below use them to move the box.
        edit_fields(1);
        if (handle > 0) {
            close_window(handle);
        }
        if (cancel_flag) {
            break;
        }
        if (current_key == KEY_UP) {
            row -= 2;
            // The frame takes one row above and one below, so row stays within 1 to screen_rows -
            // 2, or 1 to 23 on 25 rows.
            if (row < 1) {
                row = video_state.screen_rows - 2;
            }
            continue;
        }
        if (current_key == KEY_DOWN) {
            row += 2;
            if (row > video_state.screen_rows - 2) {
                row = 1;
            }
            continue;
        }
        std::memcpy(result, slot.text, static_cast<std::size_t>(width) + 1);
        if (upper) {
            for (int i = 0; i < width; ++i) {
                // The cast keeps characters above 127 from reaching toupper as negative values,
                // which it does not accept.
                result[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(result[i])));
            }
        }
        break;
    }
    input_fields[0] = saved_slot;
    text_row = saved_text_row;
    text_column = saved_text_column;
    set_cursor(cursor_row, cursor_col);
}

void pause_with_message(const char* text) {
    if (std::strcmp(text, NOT_FOUND) == 0) {
        playback_text[0] = '\0';
    }
    char prompt[PROMPT_MAX + 1];
    std::snprintf(prompt, sizeof prompt, "%.57s.  Press (Enter) ", text);
    char answer[2];
    const int len = static_cast<int>(std::strlen(prompt));
    // RANGE_NONE refuses every character, so the blank answer is thrown away. "Not found" makes a
    // prompt of 26 characters, which starts from column 38 - 13 = 25.
    ask_in_box(prompt, " ", RANGE_NONE, answer, 1, 0, 12, 38 - len / 2);
}

void report_file_not_found(const char* name) {
    char text[NOTICE_TEXT_MAX + 1];
    // The prefix takes 17 of the 73 characters a notice line shows, leaving 56 for the name; the
    // rest is cut.
    std::snprintf(text, sizeof text, "File not found - %s", name);
    show_notice(text);
}

void report_cannot_open(const char* name) {
    char text[NOTICE_TEXT_MAX + 1];
    std::snprintf(text, sizeof text, "Can't open %s", name);
    show_notice(text);
}

void report_path_error(const char* path) {
    char text[NOTICE_TEXT_MAX + 1];
    std::snprintf(text, sizeof text, "Path error - %s", path);
    show_notice(text);
}

void report_no_memory() {
    show_notice("Not enough RAM for|this operation");
    // Set after the notice closes, so the operation counts as cancelled whichever key was pressed.
    cancel_flag = 1;
}
