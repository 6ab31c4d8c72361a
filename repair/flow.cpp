// The tbxmend run: see flow.h.
#include "repair/flow.h"

#include <cstdio>
#include <cstring>

#include "calc/calculator.h"
#include "calc/dates.h"
#include "calc/evaluator.h"
#include "dbfiles/database.h"
#include "dbfiles/index.h"
#include "dbfiles/lookup.h"
#include "dbfiles/records.h"
#include "editor/editor.h"
#include "input/dialogs.h"
#include "input/dos_command.h"
#include "input/field_input.h"
#include "input/help.h"
#include "input/hooks.h"
#include "input/keys.h"
#include "input/library.h"
#include "input/memory.h"
#include "input/smart_keys.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/file_replace.h"
#include "platform/printer.h"
#include "repair/passes.h"
#include "repair/profile.h"
#include "repair/selection.h"
#include "screen/display.h"
#include "screen/far_memory.h"
#include "screen/key_trap.h"
#include "screen/message_box.h"
#include "screen/text_cursor.h"
#include "screen/video.h"
#include "screen/window.h"

bool repair_started;

namespace {

constexpr int HELP_REMOVE_DELETED = 108;
constexpr int HELP_COMPLETION = 109;
constexpr int HELP_CANCELLED = 110;
constexpr int FIELD_INPUT_SIZE = 1665;

// Buffers of the open database (null when none is open).
struct FlowState {
    char* record;  // record buffer
    char* second;  // second record buffer
    char* entry;   // index entry buffer
};

FlowState flow;

// Copies at most max characters of text and a terminator.
void copy_cut(char* out, const char* text, size_t max) {
    size_t n = std::strlen(text);
    n = n < max ? n : max;
    std::memcpy(out, text, n);
    out[n] = '\0';
}

void show_at(int row, int column, const char* text) {
    text_row = row;
    text_column = column;
    print_text(text);
}

void centre_at(int row, const char* text) {
    text_row = row;
    centre_line(text);
}

// Draws a single-line box over 1-based rows and columns.
void box(int top, int left, int bottom, int right) {
    draw_frame(top - 1, left - 1, bottom - 1, right - 1, BOX_SINGLE, screen_attrs.attr_normal);
}

void release_database_buffers() {
    set_field_pointers(nullptr);
    flow.record = release_block(flow.record);
    flow.second = release_block(flow.second);
    flow.entry = release_block(flow.entry);
}

void close_handle(int* handle) {
    if (*handle > 4) {
        forget_records(*handle);
        dos_close(*handle);
    }
    *handle = -1;
}

// The remove-deleted question, which also sets up the progress screen.
void ask_remove_deleted() {
    clear_screen();
    if (std::strlen(base_name) <= BASE_NAME_SHOWN_MAX) {
        centre_at(4, base_name);
    } else {
        const char* bare = std::strrchr(base_name, '\\');
        char name[9];
        copy_cut(name, bare != nullptr ? bare + 1 : base_name, 8);
        centre_at(4, name);
    }
    box(3, 15, 5, 64);
    help_topic = HELP_REMOVE_DELETED;
    char answer[2] = "Y";
    ask_in_box("Do you want to remove deleted records? (Y/N) ", "Y", RANGE_YES_NO, answer, 1, 1, 15,
               14);
    if (cancel_flag != 0) {
        return;
    }
    repair_run.remove_deleted = answer[0] == 'Y';
    show_at(8, 25, "Working on record number: ");
    if (repair_run.remove_deleted) {
        show_at(9, 26, "Deleted records removed: ");
    }
    box(3, 15, 11, 64);
    draw_frame(4, 14, 4, 63, BOX_TEE, screen_attrs.attr_normal);
}

// Buffers of the database: record buffers filled with blanks, the entry buffer with zeros.
// Returns false when one could not be had (the shortage was shown).
bool allocate_database_buffers() {
    const DatabaseHeader& header = database_header;
    int size =
        header.max_field_length > FIELD_INPUT_SIZE ? header.max_field_length : FIELD_INPUT_SIZE;
    renew_work_buffer(size + 1);
    flow.record = renew_block(nullptr, static_cast<size_t>(header.record_length) + 1);
    flow.second = renew_block(nullptr, static_cast<size_t>(header.record_length) + 1);
    if (flow.record == nullptr || flow.second == nullptr) {
        return false;
    }
    std::memset(flow.record, ' ', static_cast<size_t>(header.record_length));
    flow.record[header.record_length] = '\0';
    std::memset(flow.second, ' ', static_cast<size_t>(header.record_length));
    flow.second[header.record_length] = '\0';
    flow.entry = renew_block(nullptr, static_cast<size_t>(header.index_entry_length));
    if (flow.entry == nullptr) {
        return false;
    }
    std::memset(flow.entry, 0, static_cast<size_t>(header.index_entry_length));
    set_field_pointers(flow.record);
    RepairRun& run = repair_run;
    run.header = &database_header;
    run.record = flow.record;
    run.second_record = flow.second;
    run.entry = flow.entry;
    return true;
}

// Ends the run early: clear screen and the status; the files are closed.
int end_early(int status) {
    close_handle(&repair_run.data_handle);
    close_handle(&repair_run.index_handle);
    clear_screen();
    release_database_buffers();
    reset_memory();
    return status;
}

void cancel_screen() {
    RepairRun& run = repair_run;
    clear_screen();
    if (!repair_started) {
        close_handle(&run.data_handle);
        return;
    }
    beep(600, 2);
    centre_at(5, "\376 TBXMEND processing canceled.");
    centre_at(7, "\376 Index file deleted.       ");
    centre_at(9, "\376 Database not accessible   ");
    centre_at(10, "  until new index created.  ");
    // The box reaches row 11: ending on row 10 its bottom edge would cover the last line.
    box(4, 20, 11, 60);
    // What the passes wrote to the data file stays; the index no longer matches it.
    if (run.data_handle > 4) {
        flush_records(run.data_handle);
    }
    close_handle(&run.index_handle);
    close_handle(&run.data_handle);
    dos_delete(run.index_name);
    help_topic = HELP_CANCELLED;
    pause_with_message("TBXMEND processing canceled");
}

void completion_screen() {
    RepairRun& run = repair_run;
    // Both files are cut behind their end markers and on disk before success is shown.
    cut_to_length(run);
    show_at(6, 20, "Processing complete.");
    int row = 15;
    if (run.fix_count > 0) {
        show_at(15, 16, "NOTE: All repaired records now have an '@' in");
        show_at(16, 22, "position 1 of the record.");
        row = 18;
    }
    show_at(row, 16, "NOTE: Your database is now in 'physical' sequence,");
    show_at(row + 1, 22, "not in any 'logical' (sorted) sequence.");
    help_topic = HELP_COMPLETION;
    char answer[2] = " ";
    ask_in_box("TBXMEND processing completed.  Press (Enter) ", " ", RANGE_NONE, answer, 1, 0, 23,
               15);
    close_handle(&run.index_handle);
    close_handle(&run.data_handle);
}

}  // namespace

void find_help_file() {
    std::strcpy(help_file_path, "TBX.HLP");
    if (dos_readable("TBX.HLP") || dos_version().major < 3) {
        return;
    }
    char own[MAX_DOS_PATH];
    if (dos_program_path(own, sizeof own) != 0) {
        return;
    }
    own[60] = '\0';
    char* slash = std::strrchr(own, '\\');
    char* tail = slash != nullptr ? slash + 1 : own;
    std::strcpy(tail, "TBX.HLP");
    copy_cut(help_file_path, own, HELP_PATH_MAX);
}

void refresh_open_files() {
    RepairRun& run = repair_run;
    if (fast_write != 0 || run.data_handle <= 4 || run.index_handle <= 4) {
        return;
    }
    flush_records(run.index_handle);
    close_handle(&run.index_handle);
    run.index_handle = dos_open(run.index_name, DOS_READ_WRITE);
    flush_records(run.data_handle);
    close_handle(&run.data_handle);
    run.data_handle = dos_open(run.data_name, DOS_READ_WRITE);
}

int open_database() {
    RepairRun& run = repair_run;
    if (!allocate_database_buffers()) {
        return end_early(EXIT_NO_INDEX_MEMORY);
    }
    database_file_name(".DTA", run.data_name, sizeof run.data_name);
    database_file_name(".INX", run.index_name, sizeof run.index_name);
    run.data_handle = dos_open(run.data_name, DOS_READ_WRITE);
    if (run.data_handle < 0) {
        report_cannot_open(run.data_name);
        return end_early(EXIT_CANNOT_OPEN);
    }
    // A new data file left behind by a run that was stopped is of no use.
    char real[MAX_DOS_PATH];
    char stale[MAX_DOS_PATH];
    if (plan_replacement(run.data_name, 0, real, stale, MAX_DOS_PATH)) {
        dos_delete(stale);
    }
    locate_end(run);
    if (cancel_flag != 0) {
        return EXIT_DONE;
    }
    run.index_handle = dos_create(run.index_name);
    if (run.index_handle < 0) {
        report_cannot_open(run.index_name);
        return end_early(EXIT_CANNOT_OPEN);
    }
    repair_started = true;
    return EXIT_DONE;
}

void set_startup_colours() {
    screen_attrs.fg = 15;
    screen_attrs.fg2 = 7;
    screen_attrs.bg = 0;
    screen_attrs.attr_normal = make_attr(15, 0);
    screen_attrs.attr_second = make_attr(screen_attrs.fg2, screen_attrs.bg);
    screen_attrs.attr_box = reverse_attr(screen_attrs.attr_normal);
}

int run_tbxmend() {
    RepairRun& run = repair_run;
    playback_text[0] = '\0';
    if (renew_work_buffer(WORK_BUFFER_START_SIZE) != 0) {
        cancel_flag = 13;
    }
    init_display();
    find_help_file();
    set_startup_colours();

    if (cancel_flag == 0) {
        choose_database();
    }
    if (cancel_flag == 0) {
        ask_remove_deleted();
    }
    if (cancel_flag == 0) {
        if (int status = open_database(); status != EXIT_DONE) {
            return status;
        }
    }
    if (cancel_flag == 0 && run.remove_deleted) {
        remove_deleted_records(run);
    }
    if (cancel_flag == 0) {
        build_index(run);
    }
    if (cancel_flag != 0) {
        cancel_screen();
    } else {
        completion_screen();
    }
    cancel_flag = 0;
    clear_screen();
    playback_text[0] = '\0';
    release_database_buffers();
    reset_memory();
    return EXIT_DONE;
}

void reset_flow() {
    close_handle(&repair_run.data_handle);
    close_handle(&repair_run.index_handle);
    release_database_buffers();
    repair_started = false;
    flow = FlowState{};
}

void reset_tbxmend() {
    reset_flow();
    reset_passes();
    reset_profile();
    reset_records();
    reset_database();
    reset_lookup();
    reset_calculator();
    reset_evaluator();
    reset_dates();
    reset_editor();
    reset_library();
    reset_console();
    reset_printer();
    reset_dos_files();
}
