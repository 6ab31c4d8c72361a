// tbxmend's command line: see command_line.h.
//
// Each database gets a run of its own, locked before anything is read. Messages that the
// dialogue shows in its notice box are written to standard error through the notice hook,
// so the passes report their failures the same way in both front ends.
#include "repair/command_line.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "dbfiles/header.h"
#include "dbfiles/records.h"
#include "input/hooks.h"
#include "input/keys.h"
#include "platform/cancel.h"
#include "platform/dos_files.h"
#include "platform/pc.h"
#include "repair/fix_log.h"
#include "repair/progress.h"
#include "repair/run.h"
#include "screen/video.h"
#include "tbx_version.h"

namespace {

constexpr const char* USAGE =
    "Usage: tbxmend                  the full-screen dialogue\n"
    "       tbxmend -n|--check [options] DATABASE...\n"
    "       tbxmend -y|--yes --remove-deleted|--keep-deleted [options] DATABASE...\n"
    "       tbxmend -h|--help | -V|--version\n";

constexpr const char* HELP_TEXT =
    "Checks or repairs Tabulix databases (NAME.HDR, NAME.DTA, NAME.INX).\n"
    "\n"
    "  -n, --check           report the damage and what a repair would do; write nothing\n"
    "  -y, --yes             repair without questions; needs one of:\n"
    "      --remove-deleted  remove the deleted records (this cannot be undone)\n"
    "      --keep-deleted    keep the deleted records\n"
    "      --log FILE        append one line per change to FILE\n"
    "      --json            JSON output: one object per database, JSON lines in the log\n"
    "      --backup          keep the old files as numbered backups (NAME.DTA.~1~)\n"
    "  -q, --quiet           print nothing but errors\n"
    "  -h, --help            show this text\n"
    "  -V, --version         show the version\n"
    "\n"
    "DATABASE is a Unix or DOS name, with or without extension; each component is\n"
    "matched without regard to case. Without arguments tbxmend asks for the database.\n"
    "\n"
    "Exit status, the bits added over all databases: 0 no damage, 1 damage repaired,\n"
    "4 damage found and left, 8 operational error, 16 usage error, 32 cancelled.\n";

struct Options {
    bool check = false;           // -n
    bool yes = false;             // -y
    bool remove_deleted = false;  // --remove-deleted
    bool keep_deleted = false;    // --keep-deleted
    bool json = false;            // --json
    bool backup = false;          // --backup
    bool quiet = false;           // -q
    const char* log = nullptr;    // --log FILE
};

// What the notice hook and the progress need of the database worked on.
struct Current {
    const char* name = "";           // as typed
    const RepairRun* run = nullptr;  // its run
    char errors[512] = {};           // the messages shown, "; " between them
    uint32_t last_tick = 0;          // when the progress was last written
    bool progress = false;           // progress goes to standard error
    bool progress_shown = false;     // a progress line stands on standard error
};

Current current;

enum LongOnly { REMOVE_DELETED = 256, KEEP_DELETED, LOG, JSON, BACKUP };

constexpr option LONG_OPTIONS[] = {
    {"check", no_argument, nullptr, 'n'},
    {"yes", no_argument, nullptr, 'y'},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"remove-deleted", no_argument, nullptr, REMOVE_DELETED},
    {"keep-deleted", no_argument, nullptr, KEEP_DELETED},
    {"log", required_argument, nullptr, LOG},
    {"json", no_argument, nullptr, JSON},
    {"backup", no_argument, nullptr, BACKUP},
    {nullptr, 0, nullptr, 0},
};

int usage_error(const char* message) {
    std::fprintf(stderr, "tbxmend: %s\n%sTry 'tbxmend --help'.\n", message, USAGE);
    return STATUS_USAGE;
}

// Reads the options; returns -1 to go on with the databases, else the exit status.
int parse_options(int argc, char** argv, Options& o) {
    opterr = 0;
    optind = 1;
    int c;
    while ((c = getopt_long(argc, argv, ":nyqhV", LONG_OPTIONS, nullptr)) != -1) {
        switch (c) {
            case 'n':
                o.check = true;
                break;
            case 'y':
                o.yes = true;
                break;
            case 'q':
                o.quiet = true;
                break;
            case REMOVE_DELETED:
                o.remove_deleted = true;
                break;
            case KEEP_DELETED:
                o.keep_deleted = true;
                break;
            case LOG:
                o.log = optarg;
                break;
            case JSON:
                o.json = true;
                break;
            case BACKUP:
                o.backup = true;
                break;
            case 'h':
                std::fputs(USAGE, stdout);
                std::fputs(HELP_TEXT, stdout);
                return STATUS_CLEAN;
            case 'V':
                std::puts("tbxmend " TBX_VERSION);
                return STATUS_CLEAN;
            case ':': {
                std::string text = std::string("option '") + argv[optind - 1] + "' needs a value";
                return usage_error(text.c_str());
            }
            default: {
                std::string text = std::string("unknown option '") + argv[optind - 1] + "'";
                return usage_error(text.c_str());
            }
        }
    }
    if (o.check == o.yes) {
        return usage_error(o.check ? "-n and -y exclude each other" : "-n or -y is needed");
    }
    if (o.remove_deleted && o.keep_deleted) {
        return usage_error("--remove-deleted and --keep-deleted exclude each other");
    }
    if (o.yes && !o.remove_deleted && !o.keep_deleted) {
        return usage_error("-y needs --remove-deleted or --keep-deleted");
    }
    if (optind >= argc) {
        return usage_error("no DATABASE given");
    }
    return -1;
}

void on_notice(const char* text) {
    std::string message = text;
    for (char& c : message) {
        c = c == '|' ? ' ' : c;
    }
    std::fprintf(stderr, "tbxmend: %s: %s\n", current.name, message.c_str());
    size_t used = std::strlen(current.errors);
    std::snprintf(current.errors + used, sizeof current.errors - used, "%s%s", used > 0 ? "; " : "",
                  message.c_str());
}

void clear_progress() {
    if (current.progress_shown) {
        std::fputs("\r\033[K", stderr);
        current.progress_shown = false;
    }
}

// About five times a second at most.
void on_progress(uint32_t number) {
    uint32_t now = bios_ticks();
    if (!current.progress || now - current.last_tick < 4) {
        return;
    }
    current.last_tick = now;
    current.progress_shown = true;
    std::fprintf(stderr, "\rtbxmend: %s: record %u of %u", current.name, number,
                 current.run != nullptr ? current.run->record_count : 0);
}

// The base name: the name as typed without the extension of its last component.
bool base_of(const char* typed, std::string& base) {
    size_t last = 0;
    for (size_t i = 0; typed[i] != '\0'; ++i) {
        if (typed[i] == '\\' || typed[i] == '/' || (i == 1 && typed[i] == ':')) {
            last = i + 1;
        }
    }
    base = typed;
    size_t dot = base.find('.', last);
    if (dot != std::string::npos) {
        base.resize(dot);
    }
    return base.size() > last && base.size() + 5 <= static_cast<size_t>(MAX_RUN_NAME);
}

const char* header_problem(HeaderResult result, const DatabaseHeader& header) {
    switch (result) {
        case HEADER_OK:
            break;
        case HEADER_NOT_OPENED:
        case HEADER_READ_FAILED:
            return "";  // the notice was shown
        case HEADER_BAD_FIELD:
            return "invalid header: Error in field name(s).";
        case HEADER_BAD_LENGTH:
            return "invalid header: Error in field length(s).";
        case HEADER_TOO_MANY_FIELDS:
            return "invalid header: Too many fields defined.";
    }
    if (header.field_count == 0) {
        return "invalid header: No field defined";
    }
    return header.record_length <= 1 ? "invalid header: No field has a length" : nullptr;
}

// A check finds damage exactly when the repair would change a byte.
bool changes_anything(const RepairRun& run) {
    return run.data_changed || run.index_changed;
}

std::string summary_text(const RepairRun& run, bool check) {
    char text[512];
    uint32_t found = run.kept_count + (run.remove_deleted ? run.deleted_count : 0);
    if (check) {
        std::snprintf(text, sizeof text,
                      "%s: %u records, end at offset %ld (marker %s), %ld bytes behind the end, "
                      "%u deleted, %u to fix, index %s: %s\n",
                      current.name, found, run.end_offset,
                      !run.end_found    ? "missing"
                      : run.end_written ? "present, to be rewritten"
                                        : "present",
                      run.bytes_cut, run.deleted_count, run.fix_count,
                      run.index_changed ? "differs" : "matches",
                      changes_anything(run) ? "damage found" : "clean");
    } else {
        std::snprintf(text, sizeof text,
                      "%s: %u records, %u deleted %s, %u fixes, %ld bytes cut, index %s: %s\n",
                      current.name, run.kept_count, run.deleted_count,
                      run.remove_deleted ? "removed" : "kept", run.fix_count, run.bytes_cut,
                      run.index_changed ? "rebuilt" : "unchanged",
                      changes_anything(run) ? "repaired" : "clean");
    }
    std::string line = text;
    if (run.over_name[0] != '\0') {
        line.insert(line.size() - 1,
                    std::string("; the records behind the 65533rd were kept in ") + run.over_name);
    }
    return line;
}

std::string json_field(const char* name, const char* value) {
    return std::string(",\"") + name + "\":\"" + json_name(value) + "\"";
}

std::string summary_json(const RepairRun& run, bool check, const char* status) {
    std::string out = "{\"database\":\"" + json_name(current.name) + "\"" +
                      json_field("mode", check ? "check" : "repair") + json_field("status", status);
    if (current.errors[0] != '\0') {
        out += json_field("error", current.errors);
    }
    if (std::strcmp(status, "error") != 0 && std::strcmp(status, "cancelled") != 0) {
        char numbers[400];
        std::snprintf(numbers, sizeof numbers,
                      ",\"records\":%u,\"end_offset\":%ld,\"end_marker\":\"%s\","
                      "\"bytes_behind_end\":%ld,\"deleted\":%u,\"deleted_removed\":%s,"
                      "\"fixes\":%u,\"index\":\"%s\"",
                      run.kept_count + (run.remove_deleted ? run.deleted_count : 0), run.end_offset,
                      run.end_found ? "present" : "missing", run.bytes_cut, run.deleted_count,
                      run.remove_deleted && !check ? "true" : "false", run.fix_count,
                      run.index_changed ? (check ? "differs" : "rebuilt")
                                        : (check ? "matches" : "unchanged"));
        out += numbers;
        out += ",\"backups\":[";
        const char* comma = "";
        for (const char* b : {run.data_backup, run.index_backup}) {
            if (b[0] != '\0') {
                out += comma + std::string("\"") + json_name(b) + "\"";
                comma = ",";
            }
        }
        out += "]";
        if (run.over_name[0] != '\0') {
            out += json_field("over_file", run.over_name);
        }
    }
    return out + "}\n";
}

// The status of one database, with its summary written.
int report(const RepairRun& run, const Options& o, RunOutcome outcome) {
    clear_progress();
    int status = STATUS_ERROR;
    const char* word = "error";
    if (outcome == RunOutcome::Completed) {
        bool changed = changes_anything(run);
        status = !changed ? STATUS_CLEAN : o.check ? STATUS_DAMAGE_LEFT : STATUS_REPAIRED;
        word = !changed ? "clean" : o.check ? "damaged" : "repaired";
    } else if (outcome == RunOutcome::Cancelled) {
        status = STATUS_CANCELLED;
        word = "cancelled";
    }
    if (o.quiet) {
        return status;
    }
    // A failed or cancelled database has its message on standard error; JSON gets an object
    // for every database.
    if (o.json) {
        std::fputs(summary_json(run, o.check, word).c_str(), stdout);
    } else if (status != STATUS_ERROR && status != STATUS_CANCELLED) {
        std::fputs(summary_text(run, o.check).c_str(), stdout);
    }
    std::fflush(stdout);
    return status;
}

// A run that did not complete has written to the files: its index, which no longer matches
// the data, goes, as in the dialogue, and the next run builds it again.
void end_broken_run(RepairRun& run, RunOutcome outcome) {
    if (!run.index_created) {
        return;
    }
    discard_run_index(run);
    std::fprintf(stderr, "tbxmend: %s: %s; index file deleted, run tbxmend again\n", current.name,
                 outcome == RunOutcome::Cancelled ? "processing canceled" : "repair not complete");
}

int run_database(RepairRun& run, const Options& o) {
    int holder = 0;
    LockResult lock = lock_run(run, &holder);
    if (lock == LockResult::InUse) {
        char text[64] = "in use by another tbxmend";
        if (holder > 0) {
            std::snprintf(text, sizeof text, "in use by another tbxmend (pid %d)", holder);
        }
        on_notice(text);
        return report(run, o, RunOutcome::InUse);
    }
    current.run = &run;
    current.progress = !o.quiet && dos_is_device(2);
    RunOutcome outcome = run_passes(run);
    if (outcome != RunOutcome::Completed) {
        end_broken_run(run, outcome);
    }
    int status = report(run, o, outcome);
    close_run_files(run);
    return status;
}

// One database from its name to its summary. Returns its status.
int work_on(const char* typed, const Options& o) {
    current = Current{};
    current.name = typed;
    set_fix_database(typed);
    std::string base;
    ScopedRun scoped;
    RepairRun& run = scoped.run;
    if (!base_of(typed, base)) {
        on_notice("not a database name");
        return report(run, o, RunOutcome::NotOpened);
    }
    std::snprintf(run.data_name, sizeof run.data_name, "%s.DTA", base.c_str());
    std::snprintf(run.index_name, sizeof run.index_name, "%s.INX", base.c_str());
    if (!dos_readable(run.data_name)) {
        // A directory, pipe or device under the data file's name fails as EISDIR.
        int err = dos_last_error();
        std::string text = std::string("Database does not exist: ") + run.data_name + ": " +
                           (err == EISDIR ? "not a regular file" : std::strerror(err));
        on_notice(text.c_str());
        return report(run, o, RunOutcome::NotOpened);
    }
    if (fix_log_is_database_file(run, (base + ".HDR").c_str())) {
        on_notice("the change log is one of the database's files; nothing done");
        return report(run, o, RunOutcome::NotOpened);
    }
    DatabaseHeader header;
    HeaderResult loaded = load_header(base.c_str(), header);
    if (const char* problem = header_problem(loaded, header); problem != nullptr) {
        if (problem[0] != '\0') {
            on_notice(problem);
        }
        return report(run, o, RunOutcome::NotOpened);
    }
    if (!open_run_buffers(run, header)) {
        return report(run, o, RunOutcome::NotOpened);
    }
    run.check_only = o.check;
    run.remove_deleted = o.remove_deleted;
    run.keep_backups = o.backup && !o.check;
    run.on_change = fix_log_wanted() ? log_change : nullptr;
    int status = run_database(run, o);
    if (fix_log_failed()) {
        on_notice("the change log could not be written");
        status |= STATUS_ERROR;
    }
    return status;
}

}  // namespace

int run_command_line(int argc, char** argv) {
    Options o;
    if (int status = parse_options(argc, argv, o); status >= 0) {
        return status;
    }
    catch_cancel_signals();
    if (o.log != nullptr && !open_fix_log(o.log, o.json)) {
        std::fprintf(stderr, "tbxmend: %s: cannot open the log: %s\n", o.log, std::strerror(errno));
        return STATUS_ERROR;
    }
    set_fix_report(o.check && !o.quiet ? stdout : nullptr, o.json);
    // The progress screen is drawn unseen: no adapter's retrace is waited for.
    video_state.snow_wait = 0;
    app_hooks.on_notice = on_notice;
    set_progress_listener(on_progress);
    int status = STATUS_CLEAN;
    for (int i = optind; i < argc; ++i) {
        status |= work_on(argv[i], o);
        if ((status & STATUS_CANCELLED) != 0) {
            break;  // a signal stops all the work, not one database
        }
    }
    close_fix_log();
    set_progress_listener(nullptr);
    app_hooks.on_notice = nullptr;
    return status;
}
