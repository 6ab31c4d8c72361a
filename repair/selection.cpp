// The database selection: see selection.h.
#include "repair/selection.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dbfiles/database.h"
#include "dbfiles/header.h"
#include "dbfiles/records.h"
#include "input/dialogs.h"
#include "input/field_input.h"
#include "input/keys.h"
#include "input/smart_keys.h"
#include "mend/problems.h"
#include "platform/directory.h"
#include "platform/dos_files.h"
#include "platform/pc.h"
#include "platform/text.h"
#include "platform/text_line.h"
#include "repair/profile.h"
#include "screen/text_cursor.h"
#include "screen/video.h"
#include "screen/window.h"

namespace {

constexpr int HELP_DRIVE = 155;
constexpr int HELP_PATH = 3;
constexpr int HELP_LIST = 107;

// The banner screen: a box with the program's name above a divider, then what it does.
constexpr int BANNER_BOX_TOP = 2;
constexpr int BANNER_BOX_LEFT = 4;
constexpr int BANNER_BOX_BOTTOM = 11;
constexpr int BANNER_BOX_RIGHT = 77;
constexpr int BANNER_DIVIDER_ROW = 4;
constexpr int BANNER_NAME_ROW = 3;
constexpr int BANNER_NAME_COLUMN = 38;
constexpr int BANNER_INTRO_ROW = 5;
constexpr int BANNER_INTRO_COLUMN = 6;
constexpr int BANNER_POINTS_ROW = 6;  // the first of the numbered points
constexpr int BANNER_POINTS_COLUMN = 10;

// The drive and path questions' prompt lines (0-based, as ask_in_box takes them).
constexpr int QUESTION_ROW = 15;
constexpr int DRIVE_QUESTION_COLUMN = 15;
constexpr int PATH_QUESTION_COLUMN = 8;
constexpr int CURRENT_PATH_OFFERED_MAX = 47;  // characters of the current path offered

// The list screen: a heading, the prompt, the name field below it, then the numbered
// entries in up to three columns, each entry's database title to its right.
constexpr int LIST_HEADING_ROW = 1;
constexpr int LIST_PROMPT_ROW = 2;
constexpr int LIST_LEFT_COLUMN = 1;
constexpr int LIST_PROMPT_MORE_COLUMN = 13;  // behind "Type a name "
constexpr int NAME_FIELD_ROW = 3;
constexpr int NAME_FIELD_COLUMN = 3;
constexpr int LIST_TOP_ROW = 3;  // the row above the first column's first entry
constexpr int LIST_FIRST_COLUMN = 3;
constexpr int FIRST_COLUMN_ROWS = 20;  // entries in the first list column (rows 4 to 23)
constexpr int OTHER_COLUMN_ROWS = 21;  // entries in each further column (rows 3 to 23)
constexpr int TWO_COLUMN_SPACING = 38;
constexpr int THREE_COLUMN_SPACING = 26;
constexpr int ENTRY_NAME_OFFSET = 2;    // the name is shown from this far left of its number
constexpr int ENTRY_TITLE_OFFSET = 13;  // the title stands this far right of its number
constexpr int TITLE_RIGHT_COLUMN = 78;

// The profile in the current directory, read at the start of every attempt.
void read_current_profile() {
    if (dos_readable("TABULIX.PRO")) {
        read_profile("TABULIX.PRO");
        if (screen_attrs.fg == screen_attrs.bg) {
            ++screen_attrs.fg;
        }
    }
    screen_attrs.attr_normal = make_attr(screen_attrs.fg, screen_attrs.bg);
}

// The second notice after an invalid header, naming the kind of error.
void report_header_result(HeaderResult result) {
    switch (result) {
        case HEADER_OK:
        case HEADER_NOT_OPENED:
        case HEADER_READ_FAILED:  // the read error was shown
        case HEADER_NO_MEMORY:
            break;
        case HEADER_BAD_FIELD:
            show_notice("Error in field name(s).");
            break;
        case HEADER_BAD_LENGTH:
            show_notice("Error in field length(s).");
            break;
        case HEADER_TOO_MANY_FIELDS:
            show_notice("Too many fields defined.");
            break;
    }
}

// One attempt of the dialogue. Returns true when it is over: a database was accepted or the
// user cancelled (cancel_flag).
bool attempt() {
    char current[CURRENT_DIRECTORY_MAX + 1];
    char found[MAX_DOS_PATH];
    int known = dos_current_directory(found, sizeof found);
    if (known == 0 && std::strlen(found) <= CURRENT_DIRECTORY_MAX) {
        std::strcpy(current, found);
        read_current_profile();
    } else {
        // A directory that no DOS name gives exactly is not offered: its DOS form would
        // name another directory.
        if (known != 0 && dos_last_error() == EINVAL) {
            show_notice("The current directory has no|exact DOS name: path not offered");
        }
        std::strcpy(current, "C:");
    }
    char drive[2] = {profile.drive[0] != '\0' ? profile.drive[0] : current[0], '\0'};
    draw_banner();
    help_topic = HELP_DRIVE;
    ask_in_box("Which drive contains the database? (A-Z) ", drive, RANGE_LETTERS, drive, 1, 1,
               QUESTION_ROW, DRIVE_QUESTION_COLUMN);
    if (cancel_flag != 0) {
        return true;
    }
    char path[PATH_ANSWER_WIDTH + 1] = "";
    if (profile.path_given) {
        std::snprintf(path, sizeof path, "%s", profile.path);
    } else if (std::toupper(static_cast<unsigned char>(drive[0])) == current[0]) {
        size_t length = std::strlen(current + 2);
        length = length < CURRENT_PATH_OFFERED_MAX ? length : CURRENT_PATH_OFFERED_MAX;
        std::memcpy(path, current + 2, length);
        path[length] = '\0';
    }
    pad_right(path, PATH_ANSWER_WIDTH);
    help_topic = HELP_PATH;
    ask_in_box("Which path? ", path, RANGE_PATH, path, PATH_ANSWER_WIDTH, 1, QUESTION_ROW,
               PATH_QUESTION_COLUMN);
    if (cancel_flag != 0) {
        return true;
    }
    char name[MAX_DOS_PATH];
    if (trimmed_length(path) > 0) {
        build_path(drive[0], path, "", name, sizeof name);
        if (!directory_exists(name)) {
            report_path_error(name);
            return false;
        }
    }
    // The key files that Alt-M lists are those of the database's directory.
    build_path(drive[0], path, "", name, sizeof name);
    if (name[std::strlen(name) - 1] != '\\') {
        std::strcat(name, "\\");
    }
    set_key_file_directory(name);
    static FileList list;
    build_path(drive[0], path, "*.HDR", name, sizeof name);
    int count = list_files(name, list);
    if (count == 0) {
        // A drive that stands for no directory is named with the variable that would make it
        // one.
        char notice[80] = "No database files found.";
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])));
        if (!dos_drive_exists(letter)) {
            std::snprintf(notice, sizeof notice,
                          "No database files found.|Drive %c: needs TBX_DRIVE_%c=/its/directory",
                          letter, letter);
        }
        show_notice(notice);
        return false;
    }
    clear_screen();
    help_topic = HELP_LIST;
    print_text_at(LIST_HEADING_ROW, LIST_LEFT_COLUMN,
                  "Select the database which needs to be fixed.");
    char chosen[9];
    pick_database(count, list, drive[0], path, chosen);
    if (cancel_flag != 0) {
        return true;
    }
    build_path(drive[0], path, chosen, base_name, sizeof base_name);
    database_file_name(".DTA", name, sizeof name);
    if (!dos_readable(name)) {
        show_notice("Database does not exist.|Cannot run TBXMEND.");
        return false;
    }
    HeaderResult result = load_header(base_name);
    if (result == HEADER_NO_MEMORY) {
        report_no_memory();
        return true;  // the shortage cancels
    }
    if (std::string notice = header_notice(result, base_name); !notice.empty()) {
        show_notice(notice.c_str());
    }
    if (result == HEADER_NOT_OPENED) {
        database_file_name(".HDR", name, sizeof name);
        report_file_not_found(name);
        return false;
    }
    if (result != HEADER_OK) {
        report_header_result(result);
        return false;
    }
    // Without a field, or with fields that are all empty, every byte of the data file would
    // pass for a record and be overwritten by its carriage return.
    if (database_header.field_count == 0) {
        show_notice("Invalid HDR file|No field defined");
        return false;
    }
    if (database_header.record_length <= 1) {
        show_notice("Invalid HDR file|No field has a length");
        return false;
    }
    clear_screen();
    return true;
}

// Letters compared without regard to case, over the 11 characters of name and extension.
int compare_entries(const void* a, const void* b) {
    const char* x = static_cast<const char*>(a);
    const char* y = static_cast<const char*>(b);
    for (int i = 0; i < 11; ++i) {
        int cx = std::toupper(static_cast<unsigned char>(x[i]));
        int cy = std::toupper(static_cast<unsigned char>(y[i]));
        if (cx != cy) {
            return cx - cy;
        }
    }
    return 0;
}

// The number a typed text stands for (digits, blanks around them), or 0.
int typed_number(const char* text) {
    int n = 0;
    int i = 0;
    while (text[i] == ' ') {
        ++i;
    }
    int digits = 0;
    while (std::isdigit(static_cast<unsigned char>(text[i])) && digits < 5) {
        n = n * 10 + (text[i] - '0');
        ++i;
        ++digits;
    }
    while (text[i] == ' ') {
        ++i;
    }
    return digits > 0 && text[i] == '\0' ? n : 0;
}

}  // namespace

void draw_banner() {
    clear_screen();
    print_text_at(BANNER_NAME_ROW, BANNER_NAME_COLUMN, "TBXMEND");
    draw_frame(BANNER_BOX_TOP - 1, BANNER_BOX_LEFT - 1, BANNER_BOX_BOTTOM - 1, BANNER_BOX_RIGHT - 1,
               BOX_SINGLE, screen_attrs.attr_second);
    draw_frame(BANNER_DIVIDER_ROW - 1, BANNER_BOX_LEFT - 1, BANNER_DIVIDER_ROW - 1,
               BANNER_BOX_RIGHT - 1, BOX_TEE, screen_attrs.attr_second);
    print_text_at(BANNER_INTRO_ROW, BANNER_INTRO_COLUMN, "Repairs damaged databases by:");
    static const char* const LINES[] = {
        "1) removing backslashes when found in the first byte of a record;",
        "2) putting an end-of-file backslash at the end of the database;",
        "3) replacing \"garbage\" data with spaces, wherever found;",
        "4) removing deleted records from the database, if requested;",
        "5) building a new index.",
    };
    for (int i = 0; i < 5; ++i) {
        print_text_at(BANNER_POINTS_ROW + i, BANNER_POINTS_COLUMN, LINES[i]);
    }
}

void choose_database() {
    while (!attempt()) {
        // Esc, Ctrl-C or Ctrl-Break at the notice that refused the attempt ends the dialogue
        // as at a question. Otherwise keys a profile plays at every attempt (/KEYIN) could
        // lead to the same refusal again and again, with no way out of the program.
        if (cancel_flag == 1 || cancel_flag == 2) {
            return;
        }
    }
}

bool directory_exists(const char* name) {
    return name[0] == '\0' || dos_directory_exists(name);
}

int list_files(const char* pattern, FileList& list) {
    DosFindData found;
    int count = 0;
    for (int more = dos_find_first(pattern, 0, &found); more == 0 && count < MAX_LISTED_FILES;
         more = dos_find_next(&found)) {
        if ((found.attributes & DOS_ATTR_DIRECTORY) != 0) {
            continue;
        }
        char* entry = list[count++];
        std::memset(entry, ' ', LIST_ENTRY_SIZE - 1);
        entry[LIST_ENTRY_SIZE - 1] = '\0';
        const char* dot = std::strchr(found.name, '.');
        size_t base =
            dot != nullptr ? static_cast<size_t>(dot - found.name) : std::strlen(found.name);
        std::memcpy(entry, found.name, base < 8 ? base : 8);
        if (dot != nullptr) {
            size_t ext = std::strlen(dot + 1);
            std::memcpy(entry + 8, dot + 1, ext < 3 ? ext : 3);
        }
    }
    return count;
}

void read_database_title(const char* header_name, char* title) {
    title[0] = '\0';
    int handle = dos_open(header_name, DOS_READ_ONLY);
    if (handle < 0) {
        return;
    }
    char line[91];
    if (read_text_line(handle, line, 90) > 0 && std::strlen(line) >= 5 &&
        std::strncmp(line, "TBX", 3) == 0) {
        if (const char* comma = std::strchr(line, ',')) {
            std::snprintf(title, TITLE_SHOWN_MAX + 1, "%s", comma + 1);
        }
    }
    dos_close(handle);
}

void pick_database(int count, FileList& list, char drive, const char* path, char* chosen) {
    std::qsort(list, static_cast<size_t>(count), LIST_ENTRY_SIZE, compare_entries);
    InputField& typed = input_fields[0];
    std::snprintf(typed.text, sizeof typed.text, "%-8.8s", profile.file);
    typed.row = NAME_FIELD_ROW;
    typed.column = NAME_FIELD_COLUMN;
    typed.shown = 0;
    std::snprintf(typed.ranges, sizeof typed.ranges, "%s", RANGE_FILE_NAME);
    print_text_at(LIST_PROMPT_ROW, LIST_LEFT_COLUMN, "Type a name ");
    if (count > 0) {
        print_text_at(LIST_PROMPT_ROW, LIST_PROMPT_MORE_COLUMN,
                      "or number, or select with cursor keys");
    }
    int spacing =
        count <= FIRST_COLUMN_ROWS + OTHER_COLUMN_ROWS ? TWO_COLUMN_SPACING : THREE_COLUMN_SPACING;
    for (int i = 1; i <= count; ++i) {
        int row = LIST_TOP_ROW + i;
        int x = LIST_FIRST_COLUMN;
        if (i > FIRST_COLUMN_ROWS) {
            int j = i - FIRST_COLUMN_ROWS - 1;
            row = LIST_TOP_ROW + j % OTHER_COLUMN_ROWS;
            x = LIST_FIRST_COLUMN + (1 + j / OTHER_COLUMN_ROWS) * spacing;
        }
        InputField& field = input_fields[i];
        std::snprintf(field.text, sizeof field.text, "%d", i);
        field.row = row;
        field.column = x;
        field.shown = 0;
        std::snprintf(field.ranges, sizeof field.ranges, "%s", RANGE_NONE);
        char shown[16];
        std::snprintf(shown, sizeof shown, "     %-10.8s", list[i - 1]);
        print_text_at(row, x - ENTRY_NAME_OFFSET, shown);
        char listed[DOS_NAME_SIZE];
        std::snprintf(listed, sizeof listed, "%.8s", list[i - 1]);
        listed[trimmed_length(listed)] = '\0';
        char extension[4];
        std::snprintf(extension, sizeof extension, "%.3s", list[i - 1] + 8);
        extension[trimmed_length(extension)] = '\0';
        std::strcat(listed, ".");
        std::strcat(listed, extension);
        char header_name[MAX_DOS_PATH];
        build_path(drive, path, listed, header_name, sizeof header_name);
        char title[TITLE_SHOWN_MAX + 1];
        read_database_title(header_name, title);
        int width = TITLE_RIGHT_COLUMN - (x + ENTRY_TITLE_OFFSET) + 1;
        char cell[SCREEN_COLS + 1];
        std::snprintf(cell, sizeof cell, "%-*.*s", width, width, title);
        print_text_at(row, x + ENTRY_TITLE_OFFSET, cell);
    }
    int ended = edit_fields(count + 1);
    if (cancel_flag != 0) {
        return;
    }
    const char* text = input_fields[ended].text;
    int number = typed_number(text);
    char name[DOS_NAME_SIZE];
    if (number >= 1 && number <= count) {
        std::snprintf(name, sizeof name, "%.8s", list[number - 1]);
    } else {
        std::snprintf(name, sizeof name, "%.8s", text);
    }
    char* blank = std::strchr(name, ' ');
    if (blank != nullptr) {
        *blank = '\0';
    }
    std::strcpy(chosen, name);
}

std::string header_notice(HeaderResult result, const char* base) {
    switch (result) {
        case HEADER_OK:
            return "";
        case HEADER_NOT_OPENED:
            return problem_notice({Problem::CannotOpen, 0, (std::string(base) + ".HDR").c_str()});
        case HEADER_READ_FAILED:
            return problem_notice({Problem::ReadFailed, take_record_failure().error});
        case HEADER_NO_MEMORY:
            return problem_notice({Problem::NoMemory});
        case HEADER_BAD_FIELD:
        case HEADER_BAD_LENGTH:
        case HEADER_TOO_MANY_FIELDS:
            return "Invalid HDR file|Please investigate";
    }
    return "";
}

const char* header_code(HeaderResult result) {
    switch (result) {
        case HEADER_OK:
            return "";
        case HEADER_NOT_OPENED:
            return problem_code(Problem::CannotOpen);
        case HEADER_READ_FAILED:
            return problem_code(Problem::ReadFailed);
        case HEADER_NO_MEMORY:
            return problem_code(Problem::NoMemory);
        case HEADER_BAD_FIELD:
        case HEADER_BAD_LENGTH:
        case HEADER_TOO_MANY_FIELDS:
            return "invalid-header";
    }
    return "";
}
