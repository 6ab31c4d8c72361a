// tbxexport's command line: see command_line.h.
//
// Each database: its name found, its header loaded, a check run over its records under the
// shared lock (the run's reporter counts the records the repair would change), and, when
// they are sound or --as-is is given, one more pass over the same open data file that gives
// every record in front of the end to the row writer. The output is opened only then, so a
// database that is refused leaves nothing written.
#include "export/command_line.h"

#include <getopt.h>
#include <sqlite3.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dbfiles/database.h"
#include "dbfiles/header.h"
#include "dbfiles/records.h"
#include "export/code_page.h"
#include "export/columns.h"
#include "export/text_output.h"
#include "export/writers.h"
#include "mend/passes.h"
#include "mend/run.h"
#include "platform/cancel.h"
#include "platform/dos_files.h"
#include "tbx_version.h"

namespace {

constexpr const char* USAGE =
    "Usage: tbxexport [options] DATABASE\n"
    "       tbxexport --format sqlite -o FILE [options] DATABASE...\n"
    "       tbxexport -h|--help | -V|--version\n";

constexpr const char* HELP_TEXT =
    "Reads Tabulix databases (NAME.HDR, NAME.DTA) out to CSV, JSON Lines or SQLite.\n"
    "Nothing of the database is changed.\n"
    "\n"
    "  -f, --format FORMAT   csv (the default), jsonl or sqlite\n"
    "  -o, --output FILE     write to FILE (csv and jsonl: standard output without it)\n"
    "      --force           replace FILE (sqlite: replace the database's table in FILE)\n"
    "      --numbers         a column 'record': the record's number in the data file\n"
    "                        from 1, deleted records counted (always there in sqlite)\n"
    "      --deleted WHICH   skip (the default), include (with a column 'deleted')\n"
    "                        or only the deleted records\n"
    "      --encoding NAME   the code page of the data (default CP437): CP850, CP866,\n"
    "                        CP1252, ISO-8859-1 ... (any single-byte one iconv knows)\n"
    "      --keep-blanks     keep the trailing blanks of the values\n"
    "      --as-is           export damaged records as they stand\n"
    "  -q, --quiet           no progress and no notes, only errors\n"
    "  -h, --help            show this text\n"
    "  -V, --version         show the version\n"
    "\n"
    "DATABASE is a Unix or DOS name, with or without extension; each component is\n"
    "matched without regard to case. A database whose records tbxmend would repair\n"
    "is refused unless --as-is.\n"
    "\n"
    "Exit status, the bits added over all databases: 0 exported, 4 damaged and\n"
    "refused, 8 operational error, 16 usage error, 32 cancelled.\n";

enum class Deleted { Skip, Include, Only };

struct Options {
    Format format = Format::Csv;
    const char* output = nullptr;  // -o FILE
    bool force = false;
    bool numbers = false;
    bool keep_blanks = false;
    bool as_is = false;
    bool quiet = false;
    Deleted deleted = Deleted::Skip;
    const char* encoding = DEFAULT_CODE_PAGE;
};

constexpr uint32_t POLL_RECORDS = 64;  // records between looks at the cancel request

// Where the messages of one database go: standard error, with the progress line on a
// terminal taken away first.
class Messages {
  public:
    Messages(const char* name, bool progress) : name_(name), progress_(progress) {}
    void say(const std::string& text) {
        clear_progress();
        std::fprintf(stderr, "tbxexport: %s: %s\n", name_, text.c_str());
    }
    // "what record n of total", when the share done has moved on by a percent.
    void progress(const char* what, uint32_t n, uint32_t total) {
        if (!progress_ || total == 0) {
            return;
        }
        int percent = static_cast<int>(static_cast<uint64_t>(n) * 100 / total);
        if (percent == shown_percent_ && what == shown_what_) {
            return;
        }
        shown_percent_ = percent;
        shown_what_ = what;
        shown_ = true;
        std::fprintf(stderr, "\rtbxexport: %s: %s record %u of %u", name_, what, n, total);
    }
    void clear_progress() {
        if (shown_) {
            std::fputs("\r\033[K", stderr);
            shown_ = false;
        }
    }
    const char* name() const { return name_; }

  private:
    const char* name_;  // the database as typed
    bool progress_;     // progress goes to standard error
    bool shown_ = false;
    int shown_percent_ = -1;
    const char* shown_what_ = nullptr;
};

// The reporter of the check: failures are said, the records a repair would change are
// counted (the index, the end marker and what lies behind it do not concern the export:
// only whole records in front of the end are read out).
class CheckReporter : public Reporter {
  public:
    explicit CheckReporter(Messages& messages) : messages_(messages) {}
    void finding(const RepairRun&, const Finding& finding) override {
        switch (finding.problem) {
            case Problem::Backslash:
            case Problem::ControlBytes:
            case Problem::CarriageReturn:
                if (damaged_ == 0 || finding.record != last_damaged_) {
                    ++damaged_;
                    last_damaged_ = finding.record;
                }
                break;
            default:
                break;
        }
    }
    void failure(const RepairRun&, const Failure& failure) override {
        std::string text = problem_notice(failure);
        for (char& c : text) {
            c = c == '|' ? ' ' : c;
        }
        messages_.say(text);
    }
    void stage(const RepairRun&, Stage) override {}
    void count(const RepairRun& run, Counter counter, uint32_t value) override {
        if (counter == Counter::Record) {
            messages_.progress("checking", value, run.findings.record_count);
        }
    }
    StopRequest poll_stop(const RepairRun&) override {
        return cancel_requested() ? StopRequest::Signalled : StopRequest::None;
    }
    uint32_t damaged() const { return damaged_; }

  private:
    Messages& messages_;
    uint32_t damaged_ = 0;       // records with a finding of their own
    uint32_t last_damaged_ = 0;  // the last of them
};

// The output of the whole run: opened at the first database that is exported.
struct Output {
    TextOutput text;              // csv and jsonl
    sqlite3* db = nullptr;        // sqlite
    bool db_created = false;      // the run made the SQLite file
    bool db_opened = false;       // it was opened (or that was tried)
    int tables = 0;               // tables committed into it
    std::set<std::string> names;  // tables this run exported, in lower case
    ~Output() {
        if (db != nullptr) {
            sqlite3_close(db);
        }
    }
};

enum LongOnly { FORCE = 256, NUMBERS, KEEP_BLANKS, AS_IS, ENCODING, DELETED };

constexpr option LONG_OPTIONS[] = {
    {"format", required_argument, nullptr, 'f'},
    {"output", required_argument, nullptr, 'o'},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"force", no_argument, nullptr, FORCE},
    {"numbers", no_argument, nullptr, NUMBERS},
    {"keep-blanks", no_argument, nullptr, KEEP_BLANKS},
    {"as-is", no_argument, nullptr, AS_IS},
    {"encoding", required_argument, nullptr, ENCODING},
    {"deleted", required_argument, nullptr, DELETED},
    {nullptr, 0, nullptr, 0},
};

int usage_error(const std::string& message) {
    std::fprintf(stderr, "tbxexport: %s\n%sTry 'tbxexport --help'.\n", message.c_str(), USAGE);
    return EXPORT_USAGE;
}

// Reads the options; returns -1 to go on with the databases, else the exit status.
int parse_options(int argc, char** argv, Options& o) {
    opterr = 0;
    optind = 1;
    int c;
    while ((c = getopt_long(argc, argv, ":f:o:qhV", LONG_OPTIONS, nullptr)) != -1) {
        std::string value = optarg != nullptr ? optarg : "";
        switch (c) {
            case 'f':
                if (value == "csv") {
                    o.format = Format::Csv;
                } else if (value == "jsonl") {
                    o.format = Format::Jsonl;
                } else if (value == "sqlite") {
                    o.format = Format::Sqlite;
                } else {
                    return usage_error("unknown format '" + value + "' (csv, jsonl or sqlite)");
                }
                break;
            case 'o':
                o.output = optarg;
                break;
            case 'q':
                o.quiet = true;
                break;
            case FORCE:
                o.force = true;
                break;
            case NUMBERS:
                o.numbers = true;
                break;
            case KEEP_BLANKS:
                o.keep_blanks = true;
                break;
            case AS_IS:
                o.as_is = true;
                break;
            case ENCODING:
                o.encoding = optarg;
                break;
            case DELETED:
                if (value == "skip") {
                    o.deleted = Deleted::Skip;
                } else if (value == "include") {
                    o.deleted = Deleted::Include;
                } else if (value == "only") {
                    o.deleted = Deleted::Only;
                } else {
                    return usage_error("--deleted takes skip, include or only");
                }
                break;
            case 'h':
                std::fputs(USAGE, stdout);
                std::fputs(HELP_TEXT, stdout);
                return EXPORT_DONE;
            case 'V':
                std::puts("tbxexport " TBX_VERSION);
                return EXPORT_DONE;
            case ':':
                return usage_error(std::string("option '") + argv[optind - 1] + "' needs a value");
            default:
                return usage_error(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    if (optind >= argc) {
        return usage_error("no DATABASE given");
    }
    if (o.format == Format::Sqlite && o.output == nullptr) {
        return usage_error("sqlite needs -o FILE");
    }
    if (o.format != Format::Sqlite && argc - optind > 1) {
        return usage_error("csv and jsonl take one DATABASE (sqlite takes several)");
    }
    if (o.output != nullptr && o.output[0] == '\0') {
        return usage_error("-o needs a file name");
    }
    return -1;
}

// The table a database goes to: its data file's name as it stands on disk, without the
// extension.
std::string table_name(const char* data_name) {
    char path[MAX_UNIX_PATH];
    std::string name = data_name;
    if (dos_unix_path(data_name, false, path, sizeof path)) {
        name = path;
    }
    size_t slash = name.find_last_of("\\/");
    name = slash == std::string::npos ? name : name.substr(slash + 1);
    return name.substr(0, name.rfind('.'));
}

// A table's name as SQLite compares names (ASCII letters without regard to case).
std::string table_key(const std::string& table) {
    std::string key = table;
    for (char& c : key) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return key;
}

// What is wrong with a header that loaded, or with its loading; null when it can be used.
std::string header_problem(HeaderResult result, const DatabaseHeader& header,
                           const std::string& base) {
    switch (result) {
        case HEADER_OK:
            break;
        case HEADER_NOT_OPENED:
            return problem_notice({Problem::CannotOpen, 0, (base + ".HDR").c_str()});
        case HEADER_READ_FAILED:
            return problem_notice({Problem::ReadFailed, take_record_failure().error, nullptr});
        case HEADER_NO_MEMORY:
            return problem_notice({Problem::NoMemory, 0, nullptr});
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
    return header.record_length <= 1 ? "invalid header: No field has a length" : "";
}

// True when the output file is one of the database's own files (it would be replaced).
bool output_is_database_file(const Options& o, const std::string& base) {
    if (o.output == nullptr || !dos_path_exists(o.output)) {
        return false;
    }
    for (const char* extension : {".HDR", ".DTA", ".INX"}) {
        int handle = dos_open((base + extension).c_str(), DOS_READ_ONLY);
        if (handle < 0) {
            continue;
        }
        bool same = dos_same_file(handle, o.output);
        dos_close(handle);
        if (same) {
            return true;
        }
    }
    return false;
}

// The writer for this database, the output opened at the first one. Null when the output
// cannot be opened (said).
std::unique_ptr<RowWriter> open_writer(const Options& o, Output& out, const CodePage& page,
                                       Messages& messages) {
    ExportLayout layout;
    layout.numbers = o.numbers || o.format == Format::Sqlite;
    layout.deleted = o.deleted == Deleted::Include;
    if (o.format != Format::Sqlite) {
        if (o.output == nullptr) {
            out.text.open_standard();
        } else if (!out.text.create(o.output, o.force)) {
            messages.say(std::string("cannot write ") + o.output + ": " +
                         std::strerror(out.text.error()));
            return nullptr;
        }
        return o.format == Format::Csv ? csv_writer(out.text, page, layout)
                                       : jsonl_writer(out.text, page, layout);
    }
    if (!out.db_opened) {
        out.db_opened = true;
        out.db_created = !dos_path_exists(o.output);
        if (sqlite3_open_v2(o.output, &out.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) != SQLITE_OK) {
            messages.say(std::string("cannot open ") + o.output + ": " +
                         (out.db != nullptr ? sqlite3_errmsg(out.db) : "out of memory"));
            sqlite3_close(out.db);
            out.db = nullptr;
        }
    }
    if (out.db == nullptr) {
        return nullptr;
    }
    return sqlite_writer(out.db, page, layout, o.force);
}

// The bytes of a record that are control characters (a repair would make them blanks).
long control_bytes(const char* value, int length) {
    long count = 0;
    for (int i = 0; i < length; ++i) {
        count += static_cast<unsigned char>(value[i]) < 32 ? 1 : 0;
    }
    return count;
}

// The length of a value without its trailing blanks, eight at a time where they are many.
int without_blanks(const char* value, int length) {
    constexpr uint64_t BLANKS = 0x2020202020202020ULL;
    while (length >= 8) {
        uint64_t last;
        std::memcpy(&last, value + length - 8, sizeof last);
        if (last != BLANKS) {
            break;
        }
        length -= 8;
    }
    while (length > 0 && value[length - 1] == ' ') {
        --length;
    }
    return length;
}

struct Exported {
    int status = EXPORT_DONE;
    uint32_t rows = 0;  // records written
    long control = 0;   // control bytes among their values
};

// Every record in front of the end, read again from the checked run's data file, to the
// writer.
Exported export_records(RepairRun& run, RowWriter& writer, const Options& o,
                        const std::vector<std::string>& columns, const std::string& table,
                        Messages& messages) {
    Exported done;
    const DatabaseHeader& header = *run.files.header;
    const int length = header.record_length;
    const uint32_t records = run.findings.record_count;
    std::vector<const char*> values(static_cast<size_t>(header.field_count));
    std::vector<int> lengths(static_cast<size_t>(header.field_count));
    if (!writer.begin(table, columns)) {
        messages.say(writer.error());
        writer.abandon();
        done.status = EXPORT_ERROR;
        return done;
    }
    for (uint32_t n = 0; n < records; ++n) {
        if ((n + 1) % POLL_RECORDS == 0 && cancel_requested()) {
            writer.abandon();
            messages.say("cancelled; the output is not complete");
            done.status = EXPORT_CANCELLED;
            return done;
        }
        const char* record = run.source->peek(n);
        if (record == nullptr) {
            if (reported(run, run.source->read(n, run.record)) != 0) {
                writer.abandon();
                done.status = EXPORT_ERROR;
                return done;
            }
            record = run.record;
        }
        bool deleted = record[0] == DELETED_MARK;
        if ((o.deleted == Deleted::Skip && deleted) || (o.deleted == Deleted::Only && !deleted)) {
            continue;
        }
        for (int i = 0; i < header.field_count; ++i) {
            const FieldDescriptor& field = header.fields[i];
            const char* value = record + field.offset;
            int size = o.keep_blanks ? field.length : without_blanks(value, field.length);
            values[static_cast<size_t>(i)] = value;
            lengths[static_cast<size_t>(i)] = size;
            if (o.as_is) {
                done.control += control_bytes(value, field.length);
            }
        }
        if (!writer.row(n + 1, deleted, values.data(), lengths.data())) {
            messages.say(writer.error());
            writer.abandon();
            done.status = EXPORT_ERROR;
            return done;
        }
        ++done.rows;
        messages.progress("exporting", n + 1, records);
    }
    // Another program may have cut the data file since the records were read.
    if (reported(run, check_records_present(run.files.data_handle, length, records)) != 0) {
        writer.abandon();
        done.status = EXPORT_ERROR;
        return done;
    }
    if (!writer.finish()) {
        messages.say(writer.error());
        done.status = EXPORT_ERROR;
    }
    return done;
}

// One database from its name to its output. Returns its status.
int export_database(const char* typed, const Options& o, const CodePage& page, Output& out) {
    Messages messages(typed, !o.quiet && dos_is_device(2));
    std::string base;
    if (!database_base_name(typed, base)) {
        messages.say("not a database name");
        return EXPORT_ERROR;
    }
    ScopedRun scoped;
    RepairRun& run = scoped.run;
    std::snprintf(run.files.data_name, sizeof run.files.data_name, "%s.DTA", base.c_str());
    std::snprintf(run.files.index_name, sizeof run.files.index_name, "%s.INX", base.c_str());
    if (!dos_readable(run.files.data_name)) {
        int err = dos_last_error();
        messages.say(std::string("Database does not exist: ") + run.files.data_name + ": " +
                     (err == EISDIR ? "not a regular file" : std::strerror(err)));
        return EXPORT_ERROR;
    }
    if (output_is_database_file(o, base)) {
        messages.say("the output is one of the database's files; nothing done");
        return EXPORT_ERROR;
    }
    std::string table = table_name(run.files.data_name);
    if (o.format == Format::Sqlite && out.names.count(table_key(table)) != 0) {
        messages.say("a table " + table + " was written by this run already; nothing done");
        return EXPORT_ERROR;
    }
    DatabaseHeader header;
    HeaderResult loaded = load_header(base.c_str(), header);
    if (std::string problem = header_problem(loaded, header, base); !problem.empty()) {
        for (char& c : problem) {
            c = c == '|' ? ' ' : c;
        }
        messages.say(problem);
        return EXPORT_ERROR;
    }
    if (!open_run_buffers(run, header)) {
        messages.say("Not enough RAM for this operation");
        return EXPORT_ERROR;
    }
    run.options.check_only = true;
    CheckReporter reporter(messages);
    run.reporter = &reporter;
    int holder = 0;
    LockResult lock = lock_run(run, &holder);
    if (lock == LockResult::InUse) {
        messages.say(holder > 0 ? "in use by tbxmend (pid " + std::to_string(holder) + ")"
                                : std::string("in use by tbxmend"));
        return EXPORT_ERROR;
    }
    RunOutcome outcome = run_passes(run);
    if (outcome == RunOutcome::Cancelled) {
        messages.say("cancelled; nothing written");
        return EXPORT_CANCELLED;
    }
    if (outcome != RunOutcome::Completed && outcome != RunOutcome::NotSaved) {
        messages.clear_progress();
        return EXPORT_ERROR;
    }
    if (reporter.damaged() > 0 && !o.as_is) {
        messages.say(std::to_string(reporter.damaged()) +
                     " damaged records: repair the database with tbxmend, or export them as "
                     "they stand with --as-is; nothing written");
        return EXPORT_DAMAGED;
    }
    std::vector<std::string> taken;
    if (o.numbers || o.format == Format::Sqlite) {
        taken.push_back(RECORD_COLUMN);
    }
    if (o.deleted == Deleted::Include) {
        taken.push_back(DELETED_COLUMN);
    }
    std::vector<std::string> columns = field_columns(header, page, taken);
    std::unique_ptr<RowWriter> writer = open_writer(o, out, page, messages);
    if (writer == nullptr) {
        return EXPORT_ERROR;
    }
    Exported done = export_records(run, *writer, o, columns, table, messages);
    messages.clear_progress();
    if (done.status != EXPORT_DONE) {
        return done.status;
    }
    if (o.format == Format::Sqlite) {
        ++out.tables;
        out.names.insert(table_key(table));
    }
    if (!o.quiet && o.as_is && reporter.damaged() > 0) {
        messages.say(std::to_string(reporter.damaged()) +
                     " damaged records exported as they stand, " + std::to_string(done.control) +
                     " control bytes among their values");
    }
    if (!o.quiet && run.findings.bytes_cut > 0) {
        messages.say(std::to_string(run.findings.bytes_cut) +
                     " bytes behind the end of the data are not exported");
    }
    return EXPORT_DONE;
}

}  // namespace

int run_export(int argc, char** argv) {
    Options o;
    if (int status = parse_options(argc, argv, o); status >= 0) {
        return status;
    }
    CodePage page;
    std::string problem;
    if (!open_code_page(o.encoding, page, problem)) {
        return usage_error(problem);
    }
    if (o.format != Format::Sqlite && o.output != nullptr && !o.force &&
        dos_path_exists(o.output)) {
        std::fprintf(stderr, "tbxexport: %s: exists (--force replaces it)\n", o.output);
        return EXPORT_ERROR;
    }
    catch_cancel_signals();
    int status = EXPORT_DONE;
    {
        Output out;
        for (int i = optind; i < argc; ++i) {
            status |= export_database(argv[i], o, page, out);
            if ((status & EXPORT_CANCELLED) != 0) {
                break;
            }
        }
        if (out.db != nullptr) {
            if (sqlite3_close(out.db) != SQLITE_OK) {
                std::fprintf(stderr, "tbxexport: %s: %s\n", o.output, sqlite3_errmsg(out.db));
                status |= EXPORT_ERROR;
            }
            out.db = nullptr;
        }
        // A file the run made for tables that did not come stays no empty database.
        if (out.db_created && out.tables == 0) {
            dos_delete_path(o.output);
        }
    }
    return status;
}
