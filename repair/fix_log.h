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
// since the run began are not in the data file).
// Bytes are written as they are where printable ASCII, else as \xHH (text) or as the code
// point of the same number (JSON); the database name in JSON is UTF-8 where it is valid.
//
// States: closed -> (open_fix_log) open -> (close_fix_log) closed. Lines can also go to a
// second stream (the check's report on standard output) with set_fix_report.
#pragma once

#include <cstdio>
#include <string>

#include "repair/run.h"

// Opens the log file at a Unix path for appending, creating it. Returns false (errno kept)
// when it cannot be opened.
bool open_fix_log(const char* path, bool json);
void close_fix_log();
// The changes also go, in the same form, to stream (null: nowhere).
void set_fix_report(FILE* stream, bool json);
// The database name the lines begin with.
void set_fix_database(const char* name);
// True once a line could not be written to the log file.
bool fix_log_failed();
// True when a log or a report takes the changes.
bool fix_log_wanted();
// True when the open log file is the run's data or index file or the header named: the
// log's lines would go into the database, so the run must not use it.
bool fix_log_is_database_file(const RepairRun& run, const char* header_name);
// The run's on_change: one line to the log and the report.
void log_change(const RepairRun& run, const RunChange& change);
// A line of a change, with its line feed.
std::string format_change(const char* database, const RunChange& change, bool json);
// A JSON string's contents for bytes, as the log writes them.
std::string json_text(const char* bytes, size_t length);
// A JSON string's contents for a name (a Unix path, a message): valid UTF-8 stays as it is,
// so that the name read back finds the file; any other byte is written as json_text writes it.
std::string json_name(const char* name);

void reset_fix_log();
