// The change log of a repair: one line for each change the repair makes (or, in a check,
// would make), appended to a file and written out line by line as the repair goes, and the
// forms in which tbxmend writes names and changes wherever it writes them.
//
// Every line of the log names the run that wrote it (its id: the time it started and its
// process number), the run's mode (check or repair) and the time of the line. A text line:
//     DATABASE: record 3 offset 412 control "\x01\x02" -> "  " [run 20261102T100000-4242 repair
//     2026-11-02T10:00:00]
// and in JSON form one object a line:
//     {"database":"DATABASE","run":"20261102T100000-4242","mode":"repair","time":"2026-11-02T10:00:00","record":3,"offset":412,"kind":"control","old":"\u0001\u0002","new":"
//     "}
// Records count from 1 (as the progress screen counts them), offsets from 0. The kinds of
// change: backslash, control, carriage-return, deleted (old: the whole record), end-marker,
// cut (old_size and new_size instead of bytes), index (the index was rebuilt: its sizes) and
// realign (shifted records put back in step: where the records behind the place stood and
// stand, and the bytes lost or put in between; a line end converted after every record also
// names the line ends):
//     DATABASE: record 301 offset 10800 realign 10836 -> 10835 (1 byte lost)
//     {..."kind":"realign","old_offset":10836,"new_offset":10835,"bytes":-1}
//
// The lines of one run on one database form a group: a begin line first, written with the
// first line the run has to write (a clean database adds nothing), naming the data file
// and its state as the run found it (its device and inode, size and time of change); its
// changes; and an end line with the run's status (clean, damaged, repaired, cancelled,
// error). So a reader can always tell which lines were made:
//   - a group with its end line: every change of a repair was made, but where a discarded
//     line of the group says that the changes above it are not in the data file (the run
//     stopped and deleted its new data file, or dropped its waiting repairs);
//   - a group without an end line: the run was killed. The next run on the same data file
//     with the same log writes, at the head of its own group, a discarded line naming the
//     killed run when none of its changes reached the data file (it deleted the killed run's
//     new data file, or finds the data file as the killed run found it), else an
//     interrupted line: of the killed run's changes, those the new run logs again were not
//     made;
//   - a check's lines are changes a repair would make: none of them is ever made.
// To find the killed run the next run reads the log back from its end, at most
// LOOKBACK_BYTES of it; a log it cannot read (a pipe) is not looked back on.
//
// Bytes are written as they are where printable ASCII, else as \xHH (text) or as the code
// point of the same number (JSON). Names are data too: in text every name is written as the
// record bytes are (names_as_text), so no control byte leaves the program and a line stays
// one line; in JSON a name is a string where it is UTF-8 and {"bytes":"BASE64"} where not.
//
// The log is a reporter (mend/reporter.h) that wraps the front end's own: each finding is
// written, then everything is passed on. It owns its file: closed -> (open) open ->
// (close, or its end) closed; within open, each database goes start_database -> the run ->
// end_database.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "mend/context.h"
#include "mend/run.h"

constexpr long LOOKBACK_BYTES = 64L << 20;  // bytes of the log read back for a killed run

// A run as the log names it.
struct LogRun {
    std::string id;      // "YYYYMMDDThhmmss-PID" of its start
    bool check = false;  // a check: its changes are never made
};

// A group's begin line as the log holds it: the run, and the data file as it found it.
struct LoggedRun {
    LogRun run;
    bool stamped = false;  // stamp is known
    DosFileStamp stamp{};  // the data file when the run began
    bool closed = false;   // the group has its end line
};

struct LogScan;  // the log read back from its end (fix_log.cpp)

class FixLog : public Reporter {
  public:
    FixLog();
    FixLog(const FixLog&) = delete;
    FixLog& operator=(const FixLog&) = delete;
    ~FixLog() override;

    // Opens the log file at a Unix path for appending, creating it (dos_open_append); the
    // run's id is taken now. Returns false (errno kept) when it cannot be opened.
    bool open(const char* path, bool json);
    void close();
    bool is_open() const { return handle_ >= 0; }
    // The database the run works on from now: its name for the lines, and the reporter
    // everything is passed on to. Called with the run's lock held and its options set,
    // before run_passes: the data file is looked at as the run finds it, and the log is
    // looked back on for a run on the same data file that did not end.
    void start_database(const RepairRun& run, const char* name, Reporter* inner);
    // The run ended (or never started): the group gets its end line, if it has lines.
    void end_database(const RepairRun& run, RunOutcome outcome);
    // Ends the line the log file was found cut short in, if it was, before processes forked
    // from now on each write lines of their own: else each would begin with a line feed.
    void end_cut_line();
    // True once a line could not be written to the log file.
    bool failed() const { return failed_; }
    // True when the open log file is the run's data or index file or the header named: the
    // log's lines would go into the database, so the run must not use it.
    bool is_database_file(const RepairRun& run, const char* header_name) const;

    void finding(const RepairRun& run, const Finding& finding) override;
    void failure(const RepairRun& run, const Failure& failure) override;
    void stage(const RepairRun& run, Stage stage) override;
    void count(const RepairRun& run, Counter counter, uint32_t value) override;
    StopRequest poll_stop(const RepairRun& run) override;

  private:
    void settle();
    void begin_group();
    // A line of the group: body in text, fields in JSON.
    void write_line(const std::string& body, const std::string& fields);
    void write(std::string line);
    bool look_back(LoggedRun* found);

    int handle_ = -1;                // the log file, or -1
    bool json_ = false;              // the log's lines are JSON
    bool failed_ = false;            // a line could not be written to the log
    bool line_open_ = false;         // the file ends inside a line (cut short): a new one first
    bool opened_in_line_ = false;    // it did so when it was opened
    long opened_size_ = 0;           // the log's length when it was opened
    LogRun run_;                     // this run
    std::string database_;           // the name the lines begin with
    Reporter* inner_ = nullptr;      // the front end's reporter, or null
    std::string data_file_;          // the data file's Unix path
    bool stamped_ = false;           // stamp_ is known
    DosFileStamp stamp_{};           // the data file as this run found it
    bool begun_ = false;             // this database's group has its begin line
    bool stale_ = false;             // the run deleted a stopped run's new data file
    bool resolving_ = false;         // previous_ did not end: to be resolved at the group's head
    LoggedRun previous_;             // the last run on this data file the log holds
    std::unique_ptr<LogScan> scan_;  // the log read back so far
    std::map<std::string, LoggedRun> own_groups_;  // this process's groups, by data file
};

// The status word of a run's outcome, in the end line and in JSON: clean, damaged (a check
// that found damage), repaired, cancelled, error.
const char* outcome_word(const RepairRun& run, RunOutcome outcome);

// Why a log cannot be opened, in words: a pipe that no process reads, or what is no plain
// file nor pipe, are told as such; anything else in the system's words.
std::string log_open_reason(int error);

// A name in a line of text: printable ASCII as it is, '"' and '\' behind a backslash, any
// other byte as \xHH, as record bytes are written.
std::string text_name(const char* name);
// A name as a JSON value: a string where it is UTF-8 (controls, C1 controls, '"' and '\'
// escaped, so it reads back as the same bytes), else {"bytes":"BASE64"}.
std::string json_name(const char* name);
// A JSON string's contents for a message: valid UTF-8 stays, other bytes are code points.
std::string json_message(const char* text);
// A JSON string's contents for bytes, as the log writes them.
std::string json_text(const char* bytes, size_t length);

// A change as the check lists it on standard output: "DATABASE: record ...", line feed.
std::string change_line(const char* database, const Finding& change);
// A change as a JSON object without the database: {"record":3,...}.
std::string change_object(const Finding& change);
// A line of the log, with its line feed: the change of run at time (as the log writes
// "YYYY-MM-DDThh:mm:ss").
std::string log_line(const char* database, const LogRun& run, const char* time,
                     const Finding& change, bool json);

// What a line of the log says about its group, as the log is read back.
struct LogLineInfo {
    enum Kind { Other, Begin, End } kind = Other;
    LogRun run;             // id empty: not a line of a run (another program's, or cut)
    std::string data_file;  // Begin: the data file's path, its bytes
    bool stamped = false;   // Begin: stamp is known
    DosFileStamp stamp{};   // Begin
};
LogLineInfo read_log_line(const std::string& line);
// The begin line of run's group on a data file found as stamp (null: unknown).
std::string begin_line(const char* database, const LogRun& run, const char* time,
                       const char* data_file, const DosFileStamp* stamp, bool json);
