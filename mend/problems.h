// The problem table: every kind of finding a repair makes and every failure that stops it,
// once each, with the name the change log gives it and the notice the dialogue shows.
//
// A finding is one change the repair makes to the files (or, in a check, would make); the
// passes ask fix_problem (mend/passes.h) whether to make it, and the reporter is told of it
// there. A failure is a file operation or a rule that stops the run (or, for the "not
// saved" ones, leaves it unsaved); the passes report it once, where it happens, and return
// RECORD_FAILED.
#pragma once

#include <cstdint>
#include <string>

enum class Problem : uint8_t {
    // Findings.
    Backslash,       // a backslash in the record's first byte becomes "@"
    ControlBytes,    // control bytes become blanks
    CarriageReturn,  // the record's last byte becomes its carriage return
    Deleted,         // a deleted record is removed
    EndMarker,       // the end-of-file record is written
    Cut,             // the bytes behind the end marker are cut off
    Index,           // the index is rebuilt (it differed from the one written)
    Discarded,       // the run stopped and its waiting changes or new data file are gone:
                     // the data file holds none of the changes reported before
    StaleNewFile,    // the new data file of a run that was stopped before it replaced the
                     // data file is deleted: none of that run's changes are in the data file
    Realign,         // shifted records are put back in step (mend/realign.h)
    // Failures.
    ReadFailed,         // a read of a database file failed (error: the system's reason)
    WriteFailed,        // a write or sync failed (error: the system's reason)
    CannotOpen,         // a file cannot be opened or created (name; error: the system's
                        // reason, which the notice leaves out and the command line adds)
    NoMemory,           // the run's buffers cannot be had
    IndexNotSaved,      // the index could not be cut or put on disk
    DataNotSaved,       // the data file could not be cut, put on disk or replaced
    DataBackupFailed,   // the data file's backup could not be made
    IndexBackupFailed,  // the index's backup could not be made
    OverFileFailed,     // the records behind the limit could not be kept
    BehindEndFailed,    // the records behind the end marker could not be kept
    JournalMismatch,    // a journal that does not belong to the data file as it is
    JournalKept,        // ... which is kept (name: the journal)
    JournalUnfinished,  // a check finds a journal that a repair must finish first
    DataChanged,        // another program replaced or wrote the data file during the run
    CannotCreate,       // no file can be created beside the data file, and the run needs one
    CannotRealign,      // shifted records found, and no new data file can be made for them
};

constexpr int PROBLEM_COUNT = static_cast<int>(Problem::CannotRealign) + 1;

enum ProblemFlags : unsigned {
    PROBLEM_FINDING = 1,  // a change of the files
    PROBLEM_FAILURE = 2,  // an operation or a rule that failed
    PROBLEM_REASON = 4,   // the notice's second line is the system's reason (error)
    PROBLEM_NAMED = 8,    // the notice names a file (name)
};

struct ProblemInfo {
    Problem problem;
    const char* code;    // its name in the change log and in JSON
    const char* notice;  // the notice text ("|" between its two lines); a prefix where the
                         // reason or a name follows; "" for findings
    unsigned flags;
};

const ProblemInfo& problem_info(Problem problem);
const char* problem_code(Problem problem);

// A change of the files. record and offset locate the first changed byte in the data file
// as it was before the repair (record from 0); the end marker and the cut are placed in the
// data file as the repair leaves it.
struct Finding {
    Problem problem;
    uint32_t record;        // record number (0-based)
    long offset;            // byte offset of the first changed byte
    const char* old_bytes;  // the bytes before the change (old_length of them)
    int old_length;
    const char* new_bytes;  // the bytes after it (new_length of them)
    int new_length;
    long old_size;  // Cut and Index: the file's length before and after; Realign: where the
    long new_size;  // records behind the place stood in step before, and where they stand
};

// A failure as the reporter is told of it.
struct Failure {
    Problem problem;
    int error = 0;               // the system's error number (PROBLEM_REASON, CannotOpen)
    const char* name = nullptr;  // PROBLEM_NAMED: the file
};

// The notice of a failure as the dialogue shows it: at most 80 characters, "|" between its
// two lines.
std::string problem_notice(const Failure& failure);

struct RepairRun;

// The one door of every change: the run's reporter is told of the finding, and the answer
// says whether to make it (a check only reports). The finding marks the data file changed
// unless it is the index's, a discard or a stale new file's.
bool fix_problem(RepairRun& run, const Finding& finding);
// Tells the run's reporter of a failure. Returns RECORD_FAILED.
int report_failure(RepairRun& run, const Failure& failure);
// The result of a record operation (dbfiles/records.h): a failure it left is reported.
// Returns result.
int reported(RepairRun& run, int result);
// A failed file operation of the problem's kind (ReadFailed or WriteFailed), with the
// system's last error as its reason, or fallback when none is known. Returns RECORD_FAILED.
int report_io_failure(RepairRun& run, Problem problem, int fallback);
