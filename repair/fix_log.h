// The change log of a repair: one line for each change the repair makes (or, in a check,
// would make), appended to a file and written out line by line as the repair goes, so that
// a run killed at any moment leaves a true log of the changes made until then.
//
// A line in text form:
//     DATABASE: record 3 offset 412 control "\x01\x02" -> "  "
// and in JSON form one object a line:
//     {"database":"DATABASE","record":3,"offset":412,"kind":"control","old":"\u0001\u0002","new":"
//     "}
// Records count from 1 (as the progress screen counts them), offsets from 0. Kinds:
// backslash, control, carriage-return, deleted (old: the whole record), end-marker, cut
// (old_size and new_size instead of bytes), index (the index was rebuilt: its sizes) and
// discarded (the run stopped and deleted its new data file: the changes logged before it
// since the run began are not in the data file) and realign (shifted records put back in
// step: where the records behind the place stood and stand, and the bytes lost or put in
// between; a line end converted after every record also names the line ends):
//     DATABASE: record 301 offset 10800 realign 10836 -> 10835 (1 byte lost)
//     DATABASE: record 2 offset 36 realign 36 -> 37 (1 byte put in after every record:
//     "\x0d\x0a" -> "\x0d")              (one line)
//     {..."kind":"realign","old_offset":10836,"new_offset":10835,"bytes":-1}
// Bytes are written as they are where printable ASCII, else as \xHH (text) or as the code
// point of the same number (JSON); the database name in JSON is UTF-8 where it is valid.
//
// The log is a reporter (mend/reporter.h) that wraps the front end's own: each finding is
// written, then everything is passed on. It owns its file: closed -> (open) open ->
// (close, or its end) closed. Lines can also go to a second stream (the check's report on
// standard output) with set_report.
#pragma once

#include <cstdio>
#include <string>

#include "mend/context.h"

class FixLog : public Reporter {
  public:
    FixLog() = default;
    FixLog(const FixLog&) = delete;
    FixLog& operator=(const FixLog&) = delete;
    ~FixLog() override { close(); }

    // Opens the log file at a Unix path for appending, creating it. Returns false (errno
    // kept) when it cannot be opened.
    bool open(const char* path, bool json);
    void close();
    // The changes also go, in the same form, to stream (null: nowhere).
    void set_report(FILE* stream, bool json);
    // The database name the lines begin with, and the reporter everything is passed on to.
    void set_database(const char* name, Reporter* inner);
    // True once a line could not be written to the log file.
    bool failed() const { return failed_; }
    // True when a log or a report takes the changes.
    bool wanted() const { return handle_ >= 0 || report_ != nullptr; }
    // True when the open log file is the run's data or index file or the header named: the
    // log's lines would go into the database, so the run must not use it.
    bool is_database_file(const RepairRun& run, const char* header_name) const;

    void finding(const RepairRun& run, const Finding& finding) override;
    void failure(const RepairRun& run, const Failure& failure) override;
    void stage(const RepairRun& run, Stage stage) override;
    void count(const RepairRun& run, Counter counter, uint32_t value) override;
    StopRequest poll_stop(const RepairRun& run) override;

  private:
    int handle_ = -1;            // the log file, or -1
    bool json_ = false;          // the log's lines are JSON
    bool failed_ = false;        // a line could not be written to the log
    FILE* report_ = nullptr;     // the second stream, or null
    bool report_json_ = false;   // its lines are JSON
    std::string database_;       // the name the lines begin with
    Reporter* inner_ = nullptr;  // the front end's reporter, or null
};

// A line of a finding, with its line feed.
std::string format_change(const char* database, const Finding& change, bool json);
// A JSON string's contents for bytes, as the log writes them.
std::string json_text(const char* bytes, size_t length);
// A JSON string's contents for a name (a Unix path, a message): valid UTF-8 stays as it is,
// so that the name read back finds the file; any other byte is written as json_text writes it.
std::string json_name(const char* name);
