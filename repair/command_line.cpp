// tbxmend's command line: see command_line.h.
//
// Each database gets a run of its own, locked before anything is read, and a reporter of
// its own: the failures that the dialogue shows in its notice box are written to standard
// error, and the record numbers are the progress. The change log, when there is one, wraps
// that reporter.
#include "repair/command_line.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "dbfiles/header.h"
#include "dbfiles/records.h"
#include "mend/run.h"
#include "platform/cancel.h"
#include "platform/dos_files.h"
#include "platform/pc.h"
#include "repair/fix_log.h"
#include "repair/selection.h"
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

// The reporter of one database: its failures on standard error, also kept for its summary,
// and its progress on standard error when that is a terminal.
class DatabaseReporter : public Reporter {
  public:
    DatabaseReporter(const char* name, bool progress) : name_(name), progress_(progress) {}
    // A message of this database: on standard error, and kept for the JSON summary.
    void error(const char* text, const char* code);
    void finding(const RepairRun&, const Finding&) override {}
    void failure(const RepairRun&, const Failure& failure) override {
        error(problem_notice(failure).c_str(), problem_code(failure.problem));
    }
    void stage(const RepairRun&, Stage) override {}
    void count(const RepairRun& run, Counter counter, uint32_t value) override;
    // Only a cancel signal stops the work: there is no keyboard.
    StopRequest poll_stop(const RepairRun&) override;
    void clear_progress();
    const char* name() const { return name_; }
    const std::string& errors() const { return errors_; }
    const std::string& codes() const { return codes_; }

  private:
    const char* name_;             // as typed
    bool progress_;                // progress goes to standard error
    bool progress_shown_ = false;  // a progress line stands on standard error
    uint32_t last_tick_ = 0;       // when the progress was last written
    std::string errors_;           // the messages, "; " between them
    std::string codes_;            // their problem codes as JSON strings, "," between them
};

void DatabaseReporter::error(const char* text, const char* code) {
    std::string message = text;
    for (char& c : message) {
        c = c == '|' ? ' ' : c;
    }
    clear_progress();
    std::fprintf(stderr, "tbxmend: %s: %s\n", name_, message.c_str());
    errors_ += (errors_.empty() ? "" : "; ") + message;
    std::string quoted = "\"" + std::string(code) + "\"";
    if (codes_.find(quoted) == std::string::npos) {
        codes_ += (codes_.empty() ? "" : ",") + quoted;
    }
}

void DatabaseReporter::clear_progress() {
    if (progress_shown_) {
        std::fputs("\r\033[K", stderr);
        progress_shown_ = false;
    }
}

// About five times a second at most.
void DatabaseReporter::count(const RepairRun& run, Counter counter, uint32_t value) {
    uint32_t now = bios_ticks();
    if (counter != Counter::Record || !progress_ || now - last_tick_ < 4) {
        return;
    }
    last_tick_ = now;
    progress_shown_ = true;
    std::fprintf(stderr, "\rtbxmend: %s: record %u of %u", name_, value, run.findings.record_count);
}

StopRequest DatabaseReporter::poll_stop(const RepairRun&) {
    if (cancel_requested()) {
        clear_cancel_request();
        return StopRequest::Signalled;
    }
    return StopRequest::None;
}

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
        case HEADER_NO_MEMORY:
            return "";  // header_notice says it all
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
    return run.findings.data_changed || run.findings.index_changed;
}

std::string summary_text(const RepairRun& run, const DatabaseReporter& reporter, bool check) {
    char text[512];
    uint32_t found =
        run.findings.kept_count + (run.options.remove_deleted ? run.findings.deleted_count : 0);
    if (check) {
        std::snprintf(text, sizeof text,
                      "%s: %u records, end at offset %ld (marker %s), %ld bytes behind the end, "
                      "%u deleted, %u to fix, index %s: %s\n",
                      reporter.name(), found, run.findings.end_offset,
                      !run.findings.end_found    ? "missing"
                      : run.findings.end_written ? "present, to be rewritten"
                                                 : "present",
                      run.findings.bytes_cut, run.findings.deleted_count, run.findings.fix_count,
                      run.findings.index_changed ? "differs" : "matches",
                      changes_anything(run) ? "damage found" : "clean");
    } else {
        std::snprintf(text, sizeof text,
                      "%s: %u records, %u deleted %s, %u fixes, %ld bytes cut, index %s: %s\n",
                      reporter.name(), run.findings.kept_count, run.findings.deleted_count,
                      run.options.remove_deleted ? "removed" : "kept", run.findings.fix_count,
                      run.findings.bytes_cut, run.findings.index_changed ? "rebuilt" : "unchanged",
                      changes_anything(run) ? "repaired" : "clean");
    }
    std::string line = text;
    // Places put back in step are named where there were any.
    if (run.findings.realigned > 0) {
        line.insert(line.rfind(", index "), ", " + std::to_string(run.findings.realigned) +
                                                (check ? " to realign" : " realigned"));
    }
    if (run.findings.over_name[0] != '\0') {
        const char* behind = run.findings.over_behind_end ? "the end marker" : "the 65533rd";
        line.insert(line.size() - 1, std::string("; the records behind ") + behind +
                                         " were kept in " + run.findings.over_name);
    }
    return line;
}

std::string json_field(const char* name, const char* value) {
    return std::string(",\"") + name + "\":\"" + json_name(value) + "\"";
}

std::string summary_json(const RepairRun& run, const DatabaseReporter& reporter, bool check,
                         const char* status) {
    std::string out = "{\"database\":\"" + json_name(reporter.name()) + "\"" +
                      json_field("mode", check ? "check" : "repair") + json_field("status", status);
    if (!reporter.errors().empty()) {
        out += json_field("error", reporter.errors().c_str());
        out += ",\"problems\":[" + reporter.codes() + "]";
    }
    if (std::strcmp(status, "error") != 0 && std::strcmp(status, "cancelled") != 0) {
        char numbers[400];
        std::snprintf(
            numbers, sizeof numbers,
            ",\"records\":%u,\"end_offset\":%ld,\"end_marker\":\"%s\","
            "\"bytes_behind_end\":%ld,\"deleted\":%u,\"deleted_removed\":%s,"
            "\"fixes\":%u,\"index\":\"%s\"",
            run.findings.kept_count + (run.options.remove_deleted ? run.findings.deleted_count : 0),
            run.findings.end_offset, run.findings.end_found ? "present" : "missing",
            run.findings.bytes_cut, run.findings.deleted_count,
            run.options.remove_deleted && !check ? "true" : "false", run.findings.fix_count,
            run.findings.index_changed ? (check ? "differs" : "rebuilt")
                                       : (check ? "matches" : "unchanged"));
        out += numbers;
        if (run.findings.realigned > 0) {
            out += ",\"realigned\":" + std::to_string(run.findings.realigned);
        }
        out += ",\"backups\":[";
        const char* comma = "";
        for (const char* b : {run.findings.data_backup, run.findings.index_backup}) {
            if (b[0] != '\0') {
                out += comma + std::string("\"") + json_name(b) + "\"";
                comma = ",";
            }
        }
        out += "]";
        if (run.findings.over_name[0] != '\0') {
            out += json_field("over_file", run.findings.over_name);
        }
    }
    return out + "}\n";
}

// The status of one database, with its summary written.
int report(const RepairRun& run, DatabaseReporter& reporter, const Options& o, RunOutcome outcome) {
    reporter.clear_progress();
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
        std::fputs(summary_json(run, reporter, o.check, word).c_str(), stdout);
    } else if (status != STATUS_ERROR && status != STATUS_CANCELLED) {
        std::fputs(summary_text(run, reporter, o.check).c_str(), stdout);
    }
    std::fflush(stdout);
    return status;
}

// A run that did not complete has written to the files: its index, which no longer matches
// the data, goes, as in the dialogue, and the next run builds it again.
void end_broken_run(RepairRun& run, const DatabaseReporter& reporter, RunOutcome outcome) {
    if (!run.findings.index_created) {
        return;
    }
    discard_run_index(run);
    std::fprintf(stderr, "tbxmend: %s: %s; index file deleted, run tbxmend again\n",
                 reporter.name(),
                 outcome == RunOutcome::Cancelled ? "processing canceled" : "repair not complete");
}

int run_database(RepairRun& run, DatabaseReporter& reporter, const Options& o) {
    int holder = 0;
    LockResult lock = lock_run(run, &holder);
    if (lock == LockResult::InUse) {
        char text[64] = "in use by another tbxmend";
        if (holder > 0) {
            std::snprintf(text, sizeof text, "in use by another tbxmend (pid %d)", holder);
        }
        reporter.error(text, "in-use");
        return report(run, reporter, o, RunOutcome::InUse);
    }
    RunOutcome outcome = run_passes(run);
    if (outcome != RunOutcome::Completed) {
        end_broken_run(run, reporter, outcome);
    }
    int status = report(run, reporter, o, outcome);
    close_run_files(run);
    return status;
}

// The header of the database at base, loaded; false when it cannot be used (said).
bool load_usable_header(const std::string& base, DatabaseHeader& header,
                        DatabaseReporter& reporter) {
    HeaderResult loaded = load_header(base.c_str(), header);
    std::string notice = header_notice(loaded, base.c_str());
    if (!notice.empty()) {
        reporter.error(notice.c_str(), header_code(loaded));
    }
    const char* problem = header_problem(loaded, header);
    if (problem != nullptr && problem[0] != '\0') {
        reporter.error(problem, "invalid-header");
    }
    return problem == nullptr;
}

// One database from its name to its summary. Returns its status.
int work_on(const char* typed, const Options& o, FixLog& log) {
    DatabaseReporter reporter(typed, !o.quiet && dos_is_device(2));
    std::string base;
    ScopedRun scoped;
    RepairRun& run = scoped.run;
    if (!base_of(typed, base)) {
        reporter.error("not a database name", "not-a-database");
        return report(run, reporter, o, RunOutcome::NotOpened);
    }
    std::snprintf(run.files.data_name, sizeof run.files.data_name, "%s.DTA", base.c_str());
    std::snprintf(run.files.index_name, sizeof run.files.index_name, "%s.INX", base.c_str());
    if (!dos_readable(run.files.data_name)) {
        // A directory, pipe or device under the data file's name fails as EISDIR.
        int err = dos_last_error();
        std::string text = std::string("Database does not exist: ") + run.files.data_name + ": " +
                           (err == EISDIR ? "not a regular file" : std::strerror(err));
        reporter.error(text.c_str(), "no-data-file");
        return report(run, reporter, o, RunOutcome::NotOpened);
    }
    if (log.is_database_file(run, (base + ".HDR").c_str())) {
        reporter.error("the change log is one of the database's files; nothing done",
                       "log-is-database-file");
        return report(run, reporter, o, RunOutcome::NotOpened);
    }
    DatabaseHeader header;
    if (!load_usable_header(base, header, reporter)) {
        return report(run, reporter, o, RunOutcome::NotOpened);
    }
    if (!open_run_buffers(run, header)) {
        reporter.failure(run, {Problem::NoMemory});
        return report(run, reporter, o, RunOutcome::NotOpened);
    }
    run.options.check_only = o.check;
    run.options.remove_deleted = o.remove_deleted;
    run.options.keep_backups = o.backup && !o.check;
    log.set_database(typed, &reporter);
    run.reporter = log.wanted() ? static_cast<Reporter*>(&log) : &reporter;
    int status = run_database(run, reporter, o);
    log.set_database(typed, nullptr);
    if (log.failed()) {
        reporter.error("the change log could not be written", "log-not-written");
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
    FixLog log;
    if (o.log != nullptr && !log.open(o.log, o.json)) {
        std::fprintf(stderr, "tbxmend: %s: cannot open the log: %s\n", o.log, std::strerror(errno));
        return STATUS_ERROR;
    }
    log.set_report(o.check && !o.quiet ? stdout : nullptr, o.json);
    int status = STATUS_CLEAN;
    for (int i = optind; i < argc; ++i) {
        status |= work_on(argv[i], o, log);
        if ((status & STATUS_CANCELLED) != 0) {
            break;  // a signal stops all the work, not one database
        }
    }
    return status;
}
