// The tbxmend run: see flow.h.
#include "repair/flow.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "calc/calculator.h"
#include "calc/dates.h"
#include "calc/evaluator.h"
#include "calc/lookup.h"
#include "dbfiles/database.h"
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
#include "platform/printer.h"
#include "platform/text.h"
#include "repair/dialogue_reporter.h"
#include "repair/fix_log.h"
#include "repair/profile.h"
#include "repair/progress.h"
#include "repair/selection.h"
#include "screen/display.h"
#include "screen/far_memory.h"
#include "screen/key_trap.h"
#include "screen/message_box.h"
#include "screen/text_cursor.h"
#include "screen/video.h"

RepairRun repair_run;

namespace {

constexpr int HELP_REMOVE_DELETED = 108;
constexpr int HELP_COMPLETION = 109;
constexpr int HELP_CANCELLED = 110;
constexpr int FIELD_INPUT_SIZE = 1665;
constexpr int PROGRAM_PATH_KEPT = 60;  // the program's own path is cut to this length
constexpr char HELP_FILE_NAME[] = "TBX.HLP";
// Where an installation keeps the help file, from the parent of the program's directory
// (bin/tbxmend finds share/tabulix/TBX.HLP).
constexpr char SHARED_HELP_FILE[] = "share\\tabulix\\TBX.HLP";

// Where the question boxes' prompt lines stand (0-based, as ask_in_box takes them).
constexpr int REMOVE_QUESTION_ROW = 15;
constexpr int REMOVE_QUESTION_COLUMN = 14;
constexpr int COMPLETION_PROMPT_ROW = 23;
constexpr int COMPLETION_PROMPT_COLUMN = 15;

// The cancel screen (1-based rows and columns): a tone, four centred lines in a box.
constexpr int CANCEL_TONE_HZ = 600;
constexpr int CANCEL_TONE_TICKS = 2;
struct CentredLine {
    int row;
    const char* text;
};
constexpr CentredLine CANCEL_LINES[] = {
    {5, "\376 TBXMEND processing canceled."},
    {7, "\376 Index file deleted.       "},
    {9, "\376 Database not accessible   "},
    {10, "  until new index created.  "},
};
// The box reaches row 11: ending on row 10 its bottom edge would cover the last line.
constexpr int CANCEL_BOX_TOP = 4;
constexpr int CANCEL_BOX_LEFT = 20;
constexpr int CANCEL_BOX_BOTTOM = 11;
constexpr int CANCEL_BOX_RIGHT = 60;

// The database whose repair was cancelled with its index deleted, as a Unix path, or "".
char cancelled_name[MAX_RUN_NAME];
char log_problem[160];      // why TBX_LOG's log was not written, or ""
DialogueReporter dialogue;  // the run's failures in notices, its progress on the screen
FixLog change_log;          // TBX_LOG's log, wrapping the dialogue's reporter

void release_database_buffers(RepairRun& run) {
    set_field_pointers(nullptr);
    release_run_buffers(run);
}

void name_run_files(RepairRun& run) {
    database_file_name(".DTA", run.files.data_name, sizeof run.files.data_name);
    database_file_name(".INX", run.files.index_name, sizeof run.files.index_name);
}

// The database chosen and locked: one that another run works on is refused with a notice,
// and the choice begins again.
void choose_locked_database(RepairRun& run) {
    for (;;) {
        choose_database();
        if (cancel_flag != 0) {
            return;
        }
        name_run_files(run);
        if (lock_run(run, nullptr) != LockResult::InUse) {
            return;
        }
        show_notice("Database in use.|Cannot run TBXMEND.");
        if (cancel_flag == 1 || cancel_flag == 2) {
            return;
        }
        cancel_flag = 0;
    }
}

// TBX_LOG names a file that the changes of the repair are appended to; never one of the
// database's own files, whose bytes the log lines would change. It is opened as the command
// line opens its log (a pipe that no process reads is refused at once), with the database
// locked and before the run, so that the log sees the data file as the run finds it.
void open_change_log(RepairRun& run) {
    const char* path = std::getenv("TBX_LOG");
    run.reporter = &dialogue;
    if (path == nullptr || path[0] == '\0') {
        return;
    }
    if (!change_log.open(path, false)) {
        std::snprintf(log_problem, sizeof log_problem,
                      "cannot open the log: %s; no log was written",
                      log_open_reason(dos_last_error()).c_str());
        return;
    }
    char header_name[MAX_RUN_NAME];
    database_file_name(".HDR", header_name, sizeof header_name);
    if (change_log.is_database_file(run, header_name)) {
        change_log.close();
        copy_text(log_problem, "the change log is one of the database's files; no log was written",
                  sizeof log_problem);
        return;
    }
    char unix_name[MAX_RUN_NAME];
    change_log.start_database(
        run, dos_unix_path(base_name, false, unix_name, sizeof unix_name) ? unix_name : base_name,
        &dialogue);
    run.reporter = &change_log;
}

// The remove-deleted question, asked over the top of the progress screen, which is drawn
// whole once it is answered.
void ask_remove_deleted(RepairRun& run) {
    draw_progress_heading(base_name);
    help_topic = HELP_REMOVE_DELETED;
    char answer[2] = "Y";
    ask_in_box("Do you want to remove deleted records? (Y/N) ", "Y", RANGE_YES_NO, answer, 1, 1,
               REMOVE_QUESTION_ROW, REMOVE_QUESTION_COLUMN);
    if (cancel_flag != 0) {
        return;
    }
    run.options.remove_deleted = answer[0] == 'Y';
    draw_progress_frame(run.options.remove_deleted);
}

// Ends the run early: clear screen and the status; the files are closed.
int end_early(RepairRun& run, int status) {
    close_run_files(run);
    unlock_run(run);
    change_log.close();
    clear_screen();
    release_database_buffers(run);
    reset_memory();
    return status;
}

void cancel_screen(RepairRun& run) {
    clear_screen();
    if (!run.findings.index_created) {
        close_run_files(run);
        return;
    }
    beep(CANCEL_TONE_HZ, CANCEL_TONE_TICKS);
    for (const CentredLine& line : CANCEL_LINES) {
        text_row = line.row;
        centre_line(line.text);
    }
    frame_at(CANCEL_BOX_TOP, CANCEL_BOX_LEFT, CANCEL_BOX_BOTTOM, CANCEL_BOX_RIGHT);
    discard_run_index(run);
    if (!dos_unix_path(base_name, false, cancelled_name, sizeof cancelled_name)) {
        copy_text(cancelled_name, base_name, sizeof cancelled_name);
    }
    help_topic = HELP_CANCELLED;
    pause_with_message("TBXMEND processing canceled");
}

// run_passes cut both files behind their end markers and put them on disk (or showed why
// it could not) before this is shown; the files stay open until the prompt is answered.
void completion_screen(RepairRun& run) {
    show_progress_stage(Stage::Complete);
    show_completion_notes(run.findings.fix_count > 0, run.findings.over_name,
                          run.findings.over_behind_end, run.findings.realigned);
    help_topic = HELP_COMPLETION;
    char answer[2] = " ";
    ask_in_box("TBXMEND processing completed.  Press (Enter) ", " ", RANGE_NONE, answer, 1, 0,
               COMPLETION_PROMPT_ROW, COMPLETION_PROMPT_COLUMN);
    close_run_files(run);
}

}  // namespace

void find_help_file() {
    help_search = HelpSearch{};
    std::strcpy(help_file_path, HELP_FILE_NAME);
    if (dos_readable(HELP_FILE_NAME) || dos_version().major < 3) {
        return;
    }
    char own[MAX_DOS_PATH];
    if (dos_program_path(own, sizeof own) != 0) {
        return;
    }
    char beside[MAX_DOS_PATH];
    char shared[MAX_DOS_PATH];
    help_file_places(own, beside, shared);
    if (dos_readable(beside)) {
        copy_text(help_file_path, beside, sizeof help_file_path);
        return;
    }
    if (shared[0] != '\0' && dos_readable(shared)) {
        copy_text(help_file_path, shared, sizeof help_file_path);
        return;
    }
    // Not found: Alt-H names the places instead of the file beside the program.
    copy_text(help_file_path, beside, sizeof help_file_path);
    auto note_place = [](const char* path) {
        char* place = help_search.places[help_search.count++];
        copy_text(place, path, HELP_PATH_MAX + 1);
        char* slash = std::strrchr(place, '\\');
        if (slash != nullptr) {
            *slash = '\0';
        }
    };
    copy_text(help_search.places[help_search.count++], "the current directory", HELP_PATH_MAX + 1);
    note_place(beside);
    if (shared[0] != '\0') {
        note_place(shared);
    }
}

void help_file_places(const char* own, char* beside, char* shared) {
    copy_text(beside, own, PROGRAM_PATH_KEPT + 1);
    char* slash = std::strrchr(beside, '\\');
    std::strcpy(slash != nullptr ? slash + 1 : beside, HELP_FILE_NAME);

    // The shared place comes from the whole path; one that does not fit help_file_path is
    // not tried.
    shared[0] = '\0';
    const char* last = std::strrchr(own, '\\');
    if (last == nullptr) {
        return;
    }
    size_t directory = static_cast<size_t>(last - own);  // without its last backslash
    size_t parent = directory;
    while (parent > 0 && own[parent - 1] != '\\') {
        --parent;
    }
    if (parent == 0) {  // "C:\tbxmend": the root is its own parent
        parent = directory + 1;
    }
    if (parent + std::strlen(SHARED_HELP_FILE) > static_cast<size_t>(HELP_PATH_MAX)) {
        return;
    }
    std::memcpy(shared, own, parent);
    std::strcpy(shared + parent, SHARED_HELP_FILE);
}

void refresh_open_files() {
    if (fast_write == 0) {
        refresh_run_files(repair_run);
    }
}

int prepare_run(RepairRun& run) {
    const DatabaseHeader& header = database_header;
    int size =
        header.max_field_length > FIELD_INPUT_SIZE ? header.max_field_length : FIELD_INPUT_SIZE;
    // A work buffer that cannot be had was shown as a shortage already.
    if (renew_work_buffer(size + 1) != 0) {
        return end_early(run, EXIT_NO_INDEX_MEMORY);
    }
    if (!open_run_buffers(run, header)) {
        report_no_memory();
        return end_early(run, EXIT_NO_INDEX_MEMORY);
    }
    set_field_pointers(run.record);
    name_run_files(run);
    run.reporter = &dialogue;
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
        cancel_flag = RECORD_FAILED;
    }
    init_display();
    find_help_file();
    set_startup_colours();

    cancelled_name[0] = '\0';
    log_problem[0] = '\0';
    if (cancel_flag == 0) {
        choose_locked_database(run);
    }
    if (cancel_flag == 0) {
        ask_remove_deleted(run);
    }
    RunOutcome outcome = RunOutcome::Cancelled;
    if (cancel_flag == 0) {
        if (int status = prepare_run(run); status != EXIT_DONE) {
            return status;
        }
        open_change_log(run);
        outcome = run_passes(run);
        change_log.end_database(run, outcome);
        if (outcome == RunOutcome::NotOpened) {
            return end_early(run, EXIT_CANNOT_OPEN);
        }
        // A stopped run cancels the dialogue as the key or the failure that stopped it.
        if (outcome == RunOutcome::Cancelled || outcome == RunOutcome::Failed) {
            cancel_flag = run.findings.stopped;
        }
    }
    // A repair whose files are not safe on disk ends as a cancelled one: its index goes, and
    // the next run repairs.
    if (outcome == RunOutcome::Completed) {
        completion_screen(run);
    } else {
        cancel_screen(run);
    }
    unlock_run(run);
    change_log.close();
    cancel_flag = 0;
    clear_screen();
    playback_text[0] = '\0';
    release_database_buffers(run);
    reset_memory();
    return EXIT_DONE;
}

const char* cancelled_database() {
    return cancelled_name;
}

const char* change_log_problem() {
    return log_problem;
}

void reset_flow() {
    close_run_files(repair_run);
    unlock_run(repair_run);
    change_log.close();
    cancelled_name[0] = '\0';
    log_problem[0] = '\0';
    release_database_buffers(repair_run);
    repair_run = RepairRun{};
}

void reset_tbxmend() {
    reset_flow();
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
