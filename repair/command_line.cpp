// tbxmend's command line: see command_line.h.
//
// Each database gets a run of its own, locked before anything is read, and a reporter of
// its own: the failures that the dialogue shows in its notice box are written to standard
// error, and the record numbers are the progress. The change log, when there is one, wraps
// that reporter.
#include "repair/command_line.h"

#include <getopt.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbfiles/database.h"
#include "dbfiles/header.h"
#include "dbfiles/records.h"
#include "mend/passes.h"
#include "mend/run.h"
#include "platform/cancel.h"
#include "platform/dos_files.h"
#include "platform/jobs.h"
#include "platform/pc.h"
#include "repair/batch.h"
#include "repair/fix_log.h"
#include "repair/header_rebuild_cli.h"
#include "repair/selection.h"
#include "repair/tree.h"
#include "tbx_version.h"

namespace {

constexpr const char* USAGE =
    "Usage: tbxmend                  the full-screen dialogue\n"
    "       tbxmend -n|--check [options] DATABASE...\n"
    "       tbxmend -y|--yes --remove-deleted|--keep-deleted [options] DATABASE...\n"
    "       tbxmend -p|--preen [options] DATABASE...\n"
    "       tbxmend -n|-y|-p [options] -r|--recursive [-x] [-j N] DIRECTORY...\n"
    "       tbxmend --rebuild-header [-n] [--force] [--json] [-q] DATABASE...\n"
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
    "  -p, --preen           repair what needs no person (deleted records kept, the\n"
    "                        index rebuilt); leave the rest with status 4; print only\n"
    "                        the databases that had damage\n"
    "  -q, --quiet           print nothing but errors; with -r, only the databases with\n"
    "                        damage or errors\n"
    "  -r, --recursive       work on every database under the DIRECTORYs, and print a total\n"
    "  -x, --one-file-system with -r, stay on the file system of each DIRECTORY\n"
    "  -j, --jobs N          with -r, N databases side by side (default: the processors)\n"
    "      --rebuild-header  write NAME.HDR anew from the data and index files (the old\n"
    "                        one kept as NAME.HDR.~N~); with -n print it, write nothing\n"
    "      --force           rebuild a header that loads and agrees with the data too\n"
    "  -h, --help            show this text\n"
    "  -V, --version         show the version\n"
    "      --                the names that follow are databases, even when they begin with -\n"
    "\n"
    "DATABASE is a Unix or DOS name, with or without extension; each component is\n"
    "matched without regard to case. Without arguments tbxmend asks for the database.\n"
    "\n"
    "Exit status, the bits added over all databases: 0 no damage, 1 damage repaired,\n"
    "4 damage found and left, 8 operational error, 16 usage error, 32 cancelled.\n";

struct Options {
    bool check = false;              // -n
    bool yes = false;                // -y
    bool remove_deleted = false;     // --remove-deleted
    bool keep_deleted = false;       // --keep-deleted
    bool json = false;               // --json
    bool backup = false;             // --backup
    bool quiet = false;              // -q
    const char* log = nullptr;       // --log FILE
    bool rebuild_header = false;     // --rebuild-header
    bool force = false;              // --force
    bool preen = false;              // -p: -y --keep-deleted where no person is needed
    bool recursive = false;          // -r: the arguments are directories
    bool one_file_system = false;    // -x
    int jobs = 0;                    // -j N, or 0: the number of processors
    bool only_damaged = false;       // print only the databases whose status is not 0
    bool progress_standing = false;  // a progress line stands on standard error
};

// Why a file could not be opened, in the system's words; something that is no plain file
// under the name fails as EISDIR.
std::string open_reason(int error) {
    return error == EISDIR ? "not a regular file" : std::strerror(error);
}

// A notice's two lines as one sentence. A second line that goes on with the first line's
// sentence (it begins in lower case, or the first line ends in a colon) follows it after a
// blank, as in "Not enough RAM for this operation"; one that is a sentence of its own
// follows after a colon, its first letter in lower case unless its first word is in
// capitals: "Invalid HDR file|Please investigate" is "Invalid HDR file: please
// investigate", "Error reading disk|Input/output error" is "Error reading disk:
// input/output error".
std::string one_sentence(const std::string& notice) {
    size_t bar = notice.find('|');
    if (bar == std::string::npos) {
        return notice;
    }
    std::string first = notice.substr(0, bar);
    std::string second = notice.substr(bar + 1);
    auto upper = [](char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; };
    if (second.empty() || first.empty()) {
        return first + second;
    }
    if (first.back() == ':' || !upper(second[0])) {
        return first + " " + second;
    }
    if (second.size() < 2 || !upper(second[1])) {
        second[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(second[0])));
    }
    return first + ": " + second;
}

// The reporter of one database: its failures on standard error, also kept for its summary,
// its progress on standard error when that is a terminal, and a check's changes listed on
// standard output (lines, or the "changes" of its JSON object). Names are written as
// text_name writes them, so that no byte of a name can drive the terminal or end a line.
class DatabaseReporter : public Reporter {
  public:
    DatabaseReporter(const char* name, bool progress, bool listing, bool json)
        : name_(name),
          shown_(text_name(name)),
          progress_(progress),
          listing_(listing),
          json_(json) {}
    // A message of this database, its names written with text_name: on standard error, and
    // kept for the JSON summary.
    void error(const std::string& text, const char* code);
    void finding(const RepairRun& run, const Finding& finding) override;
    void failure(const RepairRun&, const Failure& failure) override;
    void stage(const RepairRun&, Stage) override {}
    void count(const RepairRun& run, Counter counter, uint32_t value) override;
    // Only a cancel signal stops the work: there is no keyboard.
    StopRequest poll_stop(const RepairRun&) override;
    void clear_progress();
    // A progress line of the whole run stands on standard error: cleared like its own.
    void progress_standing() { progress_shown_ = true; }
    // While held, the messages are kept and not written; release writes those kept, drop
    // forgets them (-p's check before its repair).
    void hold() { holding_ = true; }
    void release();
    void drop();
    bool held(const char* code) const;
    // What failed needs a person (-p): the database's status is 4, not 8.
    void needs_person() { person_ = true; }
    bool person() const { return person_; }
    // The head of the database's JSON object, once: its name, its mode and, for a check, the
    // start of its changes.
    void open_json(bool check);
    const char* name() const { return name_; }
    const std::string& shown() const { return shown_; }
    const std::string& errors() const { return errors_; }
    const std::string& codes() const { return codes_; }

  private:
    const char* name_;             // as typed
    std::string shown_;            // as written
    bool progress_;                // progress goes to standard error
    bool listing_;                 // changes go to standard output
    bool json_;                    // in JSON
    bool json_open_ = false;       // the JSON object's head is written
    bool listed_ = false;          // a change is in its "changes"
    bool progress_shown_ = false;  // a progress line stands on standard error
    size_t progress_length_ = 0;   // its characters
    uint32_t last_tick_ = 0;       // when the progress was last written
    std::string errors_;           // the messages, "; " between them
    std::string codes_;            // their problem codes as JSON strings, "," between them
    bool holding_ = false;         // messages are kept in held_, not written
    std::string held_;             // the lines held, each "text\tcode\n"
    bool person_ = false;          // -p leaves the database to a person
};

void DatabaseReporter::error(const std::string& text, const char* code) {
    if (holding_) {
        held_ += text + "\t" + code + "\n";
        return;
    }
    clear_progress();
    std::fprintf(stderr, "tbxmend: %s: %s\n", shown_.c_str(), text.c_str());
    errors_ += (errors_.empty() ? "" : "; ") + text;
    std::string quoted = "\"" + std::string(code) + "\"";
    if (codes_.find(quoted) == std::string::npos) {
        codes_ += (codes_.empty() ? "" : ",") + quoted;
    }
}

void DatabaseReporter::release() {
    holding_ = false;
    std::string held = held_;
    held_.clear();
    for (size_t at = 0; at < held.size();) {
        size_t tab = held.find('\t', at);
        size_t end = held.find('\n', tab);
        error(held.substr(at, tab - at), held.substr(tab + 1, end - tab - 1).c_str());
        at = end + 1;
    }
}

void DatabaseReporter::drop() {
    holding_ = false;
    held_.clear();
}

bool DatabaseReporter::held(const char* code) const {
    return held_.find(std::string("\t") + code + "\n") != std::string::npos;
}

void DatabaseReporter::finding(const RepairRun&, const Finding& finding) {
    if (!listing_ || finding.problem == Problem::StaleNewFile) {
        return;
    }
    if (!json_) {
        std::fputs(change_line(name_, finding).c_str(), stdout);
        return;
    }
    open_json(true);
    std::fputs(listed_ ? "," : "", stdout);
    std::fputs(change_object(finding).c_str(), stdout);
    listed_ = true;
}

// The notice as the dialogue shows it, in one sentence, with the names in it escaped; a
// file that cannot be opened is told why.
void DatabaseReporter::failure(const RepairRun&, const Failure& failure) {
    std::string name = failure.name != nullptr ? text_name(failure.name) : "";
    Failure shown = failure;
    shown.name = failure.name != nullptr ? name.c_str() : nullptr;
    std::string text = one_sentence(problem_notice(shown));
    if (failure.problem == Problem::CannotOpen && failure.error != 0) {
        text += ": " + open_reason(failure.error);
    }
    error(text, problem_code(failure.problem));
}

void DatabaseReporter::open_json(bool check) {
    if (json_open_) {
        return;
    }
    json_open_ = true;
    std::fputs(("{\"database\":" + json_name(name_) + ",\"mode\":\"" +
                (check ? "check\",\"changes\":[" : "repair\""))
                   .c_str(),
               stdout);
}

// A terminal that takes no escape sequence (TERM dumb or unset) has the line blanked.
void DatabaseReporter::clear_progress() {
    if (!progress_shown_) {
        return;
    }
    const char* term = std::getenv("TERM");
    if (term == nullptr || term[0] == '\0' || std::strcmp(term, "dumb") == 0) {
        std::fprintf(stderr, "\r%*s\r", static_cast<int>(progress_length_), "");
    } else {
        std::fputs("\r\033[K", stderr);
    }
    progress_shown_ = false;
}

// About five times a second at most.
void DatabaseReporter::count(const RepairRun& run, Counter counter, uint32_t value) {
    uint32_t now = bios_ticks();
    if (counter != Counter::Record || !progress_ || now - last_tick_ < 4) {
        return;
    }
    last_tick_ = now;
    progress_shown_ = true;
    int length = std::fprintf(stderr, "\rtbxmend: %s: record %u of %u", shown_.c_str(), value,
                              run.findings.record_count);
    progress_length_ = length > 1 ? static_cast<size_t>(length - 1) : 0;
}

StopRequest DatabaseReporter::poll_stop(const RepairRun&) {
    if (cancel_requested()) {
        clear_cancel_request();
        return StopRequest::Signalled;
    }
    return StopRequest::None;
}

enum LongOnly { REMOVE_DELETED = 256, KEEP_DELETED, LOG, JSON, BACKUP, REBUILD_HEADER, FORCE };

constexpr int MAX_JOBS = 1024;  // -j at most

constexpr option LONG_OPTIONS[] = {
    {"check", no_argument, nullptr, 'n'},
    {"yes", no_argument, nullptr, 'y'},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"preen", no_argument, nullptr, 'p'},
    {"recursive", no_argument, nullptr, 'r'},
    {"one-file-system", no_argument, nullptr, 'x'},
    {"jobs", required_argument, nullptr, 'j'},
    {"remove-deleted", no_argument, nullptr, REMOVE_DELETED},
    {"keep-deleted", no_argument, nullptr, KEEP_DELETED},
    {"log", required_argument, nullptr, LOG},
    {"json", no_argument, nullptr, JSON},
    {"backup", no_argument, nullptr, BACKUP},
    {"rebuild-header", no_argument, nullptr, REBUILD_HEADER},
    {"force", no_argument, nullptr, FORCE},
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
    while ((c = getopt_long(argc, argv, ":nyqhVprxj:", LONG_OPTIONS, nullptr)) != -1) {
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
            case 'p':
                o.preen = true;
                break;
            case 'r':
                o.recursive = true;
                break;
            case 'x':
                o.one_file_system = true;
                break;
            case 'j': {
                char* end = nullptr;
                errno = 0;
                long n = std::strtol(optarg, &end, 10);
                if (end == optarg || *end != '\0' || errno != 0 || n < 1 || n > MAX_JOBS) {
                    return usage_error("-j needs a number from 1 to 1024");
                }
                o.jobs = static_cast<int>(n);
                break;
            }
            case REMOVE_DELETED:
                o.remove_deleted = true;
                break;
            case KEEP_DELETED:
                o.keep_deleted = true;
                break;
            case LOG:
                if (optarg[0] == '\0') {
                    return usage_error("option '--log' needs a file name");
                }
                o.log = optarg;
                break;
            case JSON:
                o.json = true;
                break;
            case BACKUP:
                o.backup = true;
                break;
            case REBUILD_HEADER:
                o.rebuild_header = true;
                break;
            case FORCE:
                o.force = true;
                break;
            case 'h':
                std::fputs(USAGE, stdout);
                std::fputs(HELP_TEXT, stdout);
                return STATUS_CLEAN;
            case 'V':
                std::puts("tbxmend " TBX_VERSION);
                return STATUS_CLEAN;
            case ':': {
                std::string text = "option '" + text_name(argv[optind - 1]) + "' needs a value";
                return usage_error(text.c_str());
            }
            default: {
                std::string text = "unknown option '" + text_name(argv[optind - 1]) + "'";
                return usage_error(text.c_str());
            }
        }
    }
    if ((o.one_file_system || o.jobs > 0) && !o.recursive) {
        return usage_error("-x and -j go with -r");
    }
    if (o.recursive && (o.rebuild_header || o.force)) {
        return usage_error("-r does not go with --rebuild-header");
    }
    if (o.rebuild_header || o.force) {
        const char* misuse = !o.rebuild_header
                                 ? "--force goes with --rebuild-header"
                                 : header_rebuild_misuse(o.yes, o.remove_deleted || o.keep_deleted,
                                                         o.log != nullptr, o.backup);
        return misuse != nullptr ? usage_error(misuse)
               : optind < argc   ? -1
                                 : usage_error("no DATABASE given");
    }
    if (o.preen) {
        if (o.check || o.yes) {
            return usage_error("-p excludes -n and -y");
        }
        if (o.remove_deleted) {
            return usage_error("-p keeps the deleted records: no --remove-deleted");
        }
        return optind < argc
                   ? -1
                   : usage_error(o.recursive ? "no DIRECTORY given" : "no DATABASE given");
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
        return usage_error(o.recursive ? "no DIRECTORY given" : "no DATABASE given");
    }
    return -1;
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

// "N bytes" and, when whole records are among them, " (N records)".
std::string bytes_and_records(long bytes, uint32_t records) {
    std::string text = std::to_string(bytes) + " bytes";
    if (records > 0) {
        text += " (" + std::to_string(records) + (records == 1 ? " record)" : " records)");
    }
    return text;
}

// The records a summary counts, the same in text and JSON: in a check, the records in front
// of the end (deleted ones among them); after a repair, the records the data file holds.
uint32_t records_counted(const RepairRun& run, bool check) {
    const RunFindings& f = run.findings;
    return check ? f.kept_count + (run.options.remove_deleted ? f.deleted_count : 0) : f.kept_count;
}

// A file the run made, as a Unix path a script can open (a DOS name when it has none).
std::string unix_name(const char* dos_name) {
    char path[MAX_UNIX_PATH];
    return dos_unix_path(dos_name, false, path, sizeof path) ? path : dos_name;
}

std::string summary_text(const RepairRun& run, const DatabaseReporter& reporter, bool check) {
    char text[512];
    std::string behind = bytes_and_records(run.findings.bytes_cut, run.findings.records_behind_end);
    uint32_t found = records_counted(run, true);
    if (check) {
        std::snprintf(text, sizeof text,
                      ": %u records, end at offset %ld (marker %s), %s behind the end, "
                      "%u deleted, %u to fix, index %s: %s\n",
                      found, run.findings.end_offset,
                      !run.findings.end_found    ? "missing"
                      : run.findings.end_written ? "present, to be rewritten"
                                                 : "present",
                      behind.c_str(), run.findings.deleted_count, run.findings.fix_count,
                      run.findings.index_changed ? "differs" : "matches",
                      changes_anything(run) ? "damage found" : "clean");
    } else {
        std::snprintf(text, sizeof text,
                      ": %u records, %u deleted %s, %u fixes, %s cut, index %s: %s\n",
                      run.findings.kept_count, run.findings.deleted_count,
                      run.options.remove_deleted ? "removed" : "kept", run.findings.fix_count,
                      behind.c_str(), run.findings.index_changed ? "rebuilt" : "unchanged",
                      changes_anything(run) ? "repaired" : "clean");
    }
    std::string line = reporter.shown() + text;
    // Places put back in step are named where there were any.
    if (run.findings.realigned > 0) {
        line.insert(line.rfind(", index "), ", " + std::to_string(run.findings.realigned) +
                                                (check ? " to realign" : " realigned"));
    }
    if (run.findings.over_name[0] != '\0') {
        const char* limit = run.findings.over_behind_end ? "the end marker" : "the 65533rd";
        line.insert(line.size() - 1, std::string("; the records behind ") + limit +
                                         " were kept in " +
                                         text_name(unix_name(run.findings.over_name).c_str()));
    }
    return line;
}

// The members of a database's JSON object behind its head: its status and what was found.
std::string summary_json(const RepairRun& run, const DatabaseReporter& reporter, bool check,
                         const char* status) {
    std::string out = std::string(check ? "]" : "") + ",\"status\":\"" + status + "\"";
    if (!reporter.errors().empty()) {
        out += ",\"error\":\"" + json_message(reporter.errors().c_str()) + "\"";
        out += ",\"problems\":[" + reporter.codes() + "]";
    }
    if (std::strcmp(status, "error") != 0 && std::strcmp(status, "cancelled") != 0 &&
        !reporter.person()) {
        char numbers[400];
        std::snprintf(numbers, sizeof numbers,
                      ",\"records\":%u,\"end_offset\":%ld,\"end_marker\":\"%s\","
                      "\"bytes_behind_end\":%ld,\"records_behind_end\":%u,\"deleted\":%u,"
                      "\"deleted_removed\":%s,"
                      "\"fixes\":%u,\"index\":\"%s\"",
                      records_counted(run, check), run.findings.end_offset,
                      run.findings.end_found ? "present" : "missing", run.findings.bytes_cut,
                      run.findings.records_behind_end, run.findings.deleted_count,
                      run.options.remove_deleted && !check ? "true" : "false",
                      run.findings.fix_count,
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
                out += comma + json_name(unix_name(b).c_str());
                comma = ",";
            }
        }
        out += "]";
        if (run.findings.over_name[0] != '\0') {
            out += ",\"over_file\":" + json_name(unix_name(run.findings.over_name).c_str());
        }
    }
    return out + "}\n";
}

int stdout_error = 0;  // why the first write to standard output failed, or 0

// Who holds a database's lock, as it is: another tbxmend, or another program.
std::string holder_text(int holder) {
    if (holder <= 0) {
        return "in use by another program";
    }
    char program[32];
    dos_process_name(holder, program, sizeof program);
    const char* who = std::strcmp(program, "tbxmend") == 0 ? "another tbxmend" : "another program";
    return std::string("in use by ") + who + " (pid " + std::to_string(holder) + ")";
}

// The status of one database, with its summary written.
int report(const RepairRun& run, DatabaseReporter& reporter, const Options& o, RunOutcome outcome) {
    reporter.clear_progress();
    const char* word = outcome_word(run, outcome);
    int status = STATUS_ERROR;
    if (outcome == RunOutcome::Completed) {
        bool changed = changes_anything(run);
        status = !changed ? STATUS_CLEAN : o.check ? STATUS_DAMAGE_LEFT : STATUS_REPAIRED;
    } else if (outcome == RunOutcome::Cancelled) {
        status = STATUS_CANCELLED;
    }
    if (status == STATUS_ERROR && reporter.person()) {
        status = STATUS_DAMAGE_LEFT;
        word = "damaged";
    }
    // -q keeps the JSON a script asked for; over a tree it prints only what needs a look.
    if ((o.quiet && !o.json) || (o.only_damaged && status == STATUS_CLEAN)) {
        return status;
    }
    // A failed or cancelled database has its message on standard error; JSON gets an object
    // for every database.
    if (o.json) {
        reporter.open_json(o.check);
        std::fputs(summary_json(run, reporter, o.check, word).c_str(), stdout);
    } else if (status != STATUS_ERROR && status != STATUS_CANCELLED && !reporter.person()) {
        std::fputs(summary_text(run, reporter, o.check).c_str(), stdout);
    }
    if (std::fflush(stdout) != 0 && stdout_error == 0) {
        stdout_error = errno;
    }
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
                 reporter.shown().c_str(),
                 outcome == RunOutcome::Cancelled ? "processing canceled" : "repair not complete");
}

// The run of one database from its lock to its summary; the log, when there is one, hears
// everything the run says and has its group of lines ended before the summary.
int run_database(RepairRun& run, DatabaseReporter& reporter, const Options& o, FixLog& log) {
    int holder = 0;
    LockResult lock = lock_run(run, &holder);
    if (lock == LockResult::InUse) {
        reporter.error(holder_text(holder), "in-use");
        return report(run, reporter, o, RunOutcome::InUse);
    }
    log.start_database(run, reporter.name(), &reporter);
    run.reporter = log.is_open() ? static_cast<Reporter*>(&log) : &reporter;
    RunOutcome outcome = run_passes(run);
    if (outcome != RunOutcome::Completed) {
        end_broken_run(run, reporter, outcome);
    }
    log.end_database(run, outcome);
    int status = report(run, reporter, o, outcome);
    close_run_files(run);
    return status;
}

// The header of the database at base, loaded; false when it cannot be used (said), with
// invalid set when it was read but is no valid header.
bool load_usable_header(const std::string& base, DatabaseHeader& header, const RepairRun& run,
                        DatabaseReporter& reporter, bool* invalid) {
    HeaderResult loaded = load_header(base.c_str(), header);
    // A header that is lost or does not describe the data can be made anew from it.
    constexpr const char* REBUILD_HINT =
        "the header can be rebuilt from the data file: tbxmend --rebuild-header DATABASE";
    if (loaded == HEADER_NOT_OPENED) {
        std::string name = base + ".HDR";
        reporter.failure(run, {Problem::CannotOpen, dos_last_error(), name.c_str()});
        reporter.error(REBUILD_HINT, "header-rebuildable");
        return false;
    }
    std::string notice = header_notice(loaded, base.c_str());
    if (!notice.empty()) {
        reporter.error(one_sentence(notice), header_code(loaded));
    }
    const char* problem = header_problem(loaded, header);
    if (problem != nullptr && problem[0] != '\0') {
        reporter.error(problem, "invalid-header");
    }
    if (problem != nullptr && loaded != HEADER_READ_FAILED && loaded != HEADER_NO_MEMORY) {
        reporter.error(REBUILD_HINT, "header-rebuildable");
    }
    *invalid = problem != nullptr && problem[0] != '\0';
    return problem == nullptr;
}

// What -p does with a database, as a check of it finds it.
enum class PreenVerdict {
    Clean,    // nothing to do
    Repair,   // what the repair changes needs no person: on to the repair
    Left,     // left to a person, with its summary written: status 4
    Stopped,  // the check failed or was cancelled, its messages written: the outcome
};

// -p's check before its repair, its messages held until it is known whether they matter:
// a journal the repair will finish is no failure of the repair. Left to a person: the
// records behind the limit (a repair moves them out of the database, into a file of their
// own, and the database holds no more) and a refused journal. Bytes behind the end marker
// are repaired as -y repairs them: whole records among them are kept in a file beside.
PreenVerdict preen_check(RepairRun& run, DatabaseReporter& reporter, const Options& o,
                         RunOutcome* outcome, int* status) {
    run.options.check_only = true;
    run.options.remove_deleted = false;
    run.options.keep_backups = false;
    reporter.hold();
    int holder = 0;
    if (lock_run(run, &holder) == LockResult::InUse) {
        reporter.drop();
        return PreenVerdict::Repair;  // the repair's own lock tells of it
    }
    run.reporter = &reporter;
    *outcome = run_passes(run);
    run.reporter = nullptr;
    close_run_files(run);
    unlock_run(run);
    if (*outcome == RunOutcome::Completed) {
        reporter.drop();
        if (!changes_anything(run)) {
            return PreenVerdict::Clean;
        }
        if (run.findings.bytes_cut == 0 || run.findings.record_count < MAX_RECORDS) {
            return PreenVerdict::Repair;
        }
        std::string behind =
            bytes_and_records(run.findings.bytes_cut, run.findings.records_behind_end);
        reporter.error(
            "not repaired by -p: " + behind + " behind the 65533rd record; tbxmend -y repairs it",
            "left-for-a-person");
        Options checked = o;
        checked.check = true;
        *status = report(run, reporter, checked, *outcome);
        return PreenVerdict::Left;
    }
    bool journal = reporter.held(problem_code(Problem::JournalUnfinished));
    bool refused = reporter.held(problem_code(Problem::JournalMismatch)) ||
                   reporter.held(problem_code(Problem::JournalKept));
    if (journal && !refused) {
        reporter.drop();
        return PreenVerdict::Repair;
    }
    reporter.release();
    if (refused) {
        reporter.needs_person();
    }
    return PreenVerdict::Stopped;
}

// One database from its name to its summary. Returns its status.
int work_on(const char* typed, const Options& o, FixLog& log) {
    DatabaseReporter reporter(typed, !o.quiet && dos_is_device(2), o.check && (!o.quiet || o.json),
                              o.json);
    if (o.progress_standing) {
        reporter.progress_standing();
    }
    std::string base;
    ScopedRun scoped;
    RepairRun& run = scoped.run;
    if (!database_base_name(typed, base)) {
        reporter.error("not a database name", "not-a-database");
        return report(run, reporter, o, RunOutcome::NotOpened);
    }
    std::snprintf(run.files.data_name, sizeof run.files.data_name, "%s.DTA", base.c_str());
    std::snprintf(run.files.index_name, sizeof run.files.index_name, "%s.INX", base.c_str());
    if (!dos_readable(run.files.data_name)) {
        // A directory, pipe or device under the data file's name fails as EISDIR.
        std::string text = "Database does not exist: " + text_name(run.files.data_name) + ": " +
                           open_reason(dos_last_error());
        reporter.error(text, "no-data-file");
        return report(run, reporter, o, RunOutcome::NotOpened);
    }
    if (log.is_database_file(run, (base + ".HDR").c_str())) {
        reporter.error("the change log is one of the database's files; nothing done",
                       "log-is-database-file");
        return report(run, reporter, o, RunOutcome::NotOpened);
    }
    DatabaseHeader header;
    bool invalid = false;
    if (!load_usable_header(base, header, run, reporter, &invalid)) {
        if (invalid && o.preen) {
            reporter.needs_person();
        }
        return report(run, reporter, o, RunOutcome::NotOpened);
    }
    if (!open_run_buffers(run, header)) {
        reporter.failure(run, {Problem::NoMemory});
        return report(run, reporter, o, RunOutcome::NotOpened);
    }
    if (o.preen) {
        RunOutcome outcome = RunOutcome::Completed;
        int status = STATUS_CLEAN;
        switch (preen_check(run, reporter, o, &outcome, &status)) {
            case PreenVerdict::Clean:
                reporter.clear_progress();
                return STATUS_CLEAN;
            case PreenVerdict::Left:
                return status;
            case PreenVerdict::Stopped:
                return report(run, reporter, o, outcome);
            case PreenVerdict::Repair:
                break;
        }
    }
    run.options.check_only = o.check;
    run.options.remove_deleted = o.remove_deleted;
    run.options.keep_backups = o.backup && !o.check;
    int status = run_database(run, reporter, o, log);
    if (log.failed()) {
        reporter.error("the change log could not be written", "log-not-written");
        status |= STATUS_ERROR;
    }
    return status;
}

// -r: every database under the directories, side by side by jobs, and the total. With -q
// or -p the total is written only when a database was.
int work_on_trees(int argc, char** argv, const Options& o, FixLog& log) {
    TreeFound found = find_databases({argv + optind, argv + argc}, o.one_file_system);
    BatchTotal total;
    int status = STATUS_CLEAN;
    for (const TreeError& e : found.errors) {
        std::fprintf(stderr, "tbxmend: %s: cannot read the directory: %s\n",
                     text_name(e.path.c_str()).c_str(), std::strerror(e.error));
        ++total.databases;
        ++total.errors;
        status |= STATUS_ERROR;
    }
    BatchOptions batch;
    batch.jobs = o.jobs > 0 ? o.jobs : processor_count();
    batch.progress = !o.quiet && dos_is_device(2);
    if (batch.jobs > 1) {
        log.end_cut_line();
    }
    status |= run_batch(
        found.databases, batch,
        [&](const char* name, bool standing) {
            Options one = o;
            one.progress_standing = standing;
            return work_on(name, one, log);
        },
        total);
    if (!o.quiet && (!o.only_damaged || status != STATUS_CLEAN)) {
        std::fputs((o.json ? total_json(total) : total_text(total)).c_str(), stdout);
        std::fflush(stdout);
    }
    return status;
}

}  // namespace

int run_command_line(int argc, char** argv) {
    stdout_error = 0;
    Options o;
    if (int status = parse_options(argc, argv, o); status >= 0) {
        return status;
    }
    if (o.rebuild_header) {
        return rebuild_headers(argc - optind, argv + optind, {o.check, o.force, o.json, o.quiet});
    }
    catch_cancel_signals();
    FixLog log;
    if (o.log != nullptr && !log.open(o.log, o.json)) {
        int error = dos_last_error();
        std::fprintf(stderr, "tbxmend: %s: cannot open the log: %s\n", text_name(o.log).c_str(),
                     log_open_reason(error).c_str());
        return STATUS_ERROR;
    }
    if (o.recursive && o.quiet) {
        o.quiet = false;  // -r -q: the databases with damage or errors, not nothing
        o.only_damaged = true;
    }
    o.only_damaged = o.only_damaged || o.preen;
    if (o.recursive) {
        return work_on_trees(argc, argv, o, log);
    }
    int status = STATUS_CLEAN;
    for (int i = optind; i < argc; ++i) {
        status |= work_on(argv[i], o, log);
        if ((status & STATUS_CANCELLED) != 0) {
            break;  // a signal stops all the work, not one database
        }
    }
    // What a script reads must have reached it: a failed write is an error, as in any tool.
    if ((std::fflush(stdout) != 0 || std::ferror(stdout) != 0) && stdout_error == 0) {
        stdout_error = errno != 0 ? errno : EIO;
    }
    if (stdout_error != 0) {
        std::fprintf(stderr, "tbxmend: write error: %s\n", std::strerror(stdout_error));
        status |= STATUS_ERROR;
    }
    return status;
}
