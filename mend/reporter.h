// The reporter: the one way out of the repair engine. Every finding, failure, progress step
// and the question "stop now?" pass through the Reporter the run was given, so the engine
// draws nothing, asks nothing and writes no message of its own. The dialogue implements it
// with its notice boxes, the progress screen and the keyboard (repair/dialogue_reporter.h),
// the command line with standard error and its summaries, and the change log wraps another
// reporter and passes everything on (repair/fix_log.h).
//
// Calls come in the order of the work: stage, then counts and stop polls while records are
// worked on, findings where a change is decided, failures where an operation fails (once
// each: the engine returns RECORD_FAILED after it).
#pragma once

#include <cstdint>

#include "mend/problems.h"

struct RepairRun;

// The stages of the one pass, as the progress screen titles them.
enum class Stage {
    Deleting,  // removing deleted records (and repairing the others)
    Indexing,  // repairing and indexing the records
    Complete,  // the files are cut and on disk
};

// The counts the progress screen shows.
enum class Counter {
    Record,   // records worked on
    Deleted,  // deleted records met
    Fixes,    // records repaired
};

// What a reporter answers to "stop now?".
enum class StopRequest {
    None,       // go on
    Typed,      // Esc typed
    Signalled,  // Ctrl-C, Ctrl-Break or a cancel signal
};

class Reporter {
  public:
    virtual ~Reporter() = default;
    // A change the run makes (or, in a check, would make).
    virtual void finding(const RepairRun& run, const Finding& finding) = 0;
    // An operation that failed; the run stops, or is left unsaved.
    virtual void failure(const RepairRun& run, const Failure& failure) = 0;
    virtual void stage(const RepairRun& run, Stage stage) = 0;
    virtual void count(const RepairRun& run, Counter counter, uint32_t value) = 0;
    // Asked every CANCEL_POLL_RECORDS records while the records are worked on.
    virtual StopRequest poll_stop(const RepairRun& run) = 0;
};

// A reporter that hears nothing and never stops the run.
class SilentReporter : public Reporter {
  public:
    void finding(const RepairRun&, const Finding&) override {}
    void failure(const RepairRun&, const Failure&) override {}
    void stage(const RepairRun&, Stage) override {}
    void count(const RepairRun&, Counter, uint32_t) override {}
    StopRequest poll_stop(const RepairRun&) override { return StopRequest::None; }
};
