// The repair run from opening the files to cutting them, in its one fixed order: tbxmend's
// dialogue, its command line, the tests and the fuzz targets all repair through run_passes.
// The run itself is a RepairRun (mend/context.h).
//
// A RepairRun owns its buffers (open_run_buffers / release_run_buffers), its handles
// (opened by run_passes, closed by close_run_files or discard_run_index) and its lock
// (lock_run / unlock_run). The caller names the files, sets the options and the reporter
// before run_passes.
//
// Order of run_passes: the lock, then the data file is opened and the end of its data
// located before the index file is created, so a data file that cannot be opened, or a run
// that stops before the passes start, leaves the existing index as it was; so does a
// journal of an interrupted compaction in place that does not match the data file
// (mend/journal.h), which is refused before anything is written. The old index is read
// first, to tell whether the new one differs. index_created is set when the index has
// been created; from then on a run that does not complete must discard the index, which no
// longer matches the data. Then the one pass over the records (mend/passes.h), and both
// files cut behind their end markers and made durable.
//
// A check opens both files for reading only, creates and changes nothing, and leaves in the
// findings what a repair with the same choice would do. With keep_backups, a file is kept
// as a numbered backup (platform/file_replace.h) before its first change: the index before
// it is rewritten (the backup is removed again when the new index is the same), the data
// file before its first change in place, or by a second link when a new data file replaces
// it.
#pragma once

#include "mend/context.h"

enum class RunOutcome {
    Completed,  // every pass ran; both files are cut behind their end markers and on disk
    NotSaved,   // every pass ran, but cutting or syncing a file failed (reported)
    Cancelled,  // the reporter asked the run to stop (findings.stopped says how)
    Failed,     // a record or file operation failed (reported)
    NotOpened,  // the data file could not be opened or the index created (reported)
    InUse,      // another run holds the database's lock (nothing reported)
};

enum class LockResult {
    Locked,  // the run holds the lock
    InUse,   // another run holds it; holder gets its process id, or 0
    Failed,  // the data file could not be opened, or takes no lock
};

// Takes the run's lock on its data file: exclusive for a repair, shared for a check, so that
// one repair at a time works on a database. Held until unlock_run, and across the data
// file's replacement. Does nothing when the run holds it already.
LockResult lock_run(RepairRun& run, int* holder);
void unlock_run(RepairRun& run);

// Buffers for a database of the given header: the record buffers filled with blanks, the
// entry buffer with zeros. Returns false when one could not be had (the caller tells of
// the shortage); what was had stays for release_run_buffers.
bool open_run_buffers(RepairRun& run, const DatabaseHeader& header);
void release_run_buffers(RepairRun& run);

// The whole repair of the named files with the run's buffers; see the order above. Starts
// with the findings reset, takes the lock when the run does not hold it yet, and leaves the
// files open. A run without a reporter reports to nobody.
RunOutcome run_passes(RepairRun& run);

// Closes both files without writing what their caches still hold.
void close_run_files(RepairRun& run);
// Ends a run that did not complete: when the index was created, what was written to the
// data file is sent to it and the index, which no longer matches the data, is deleted. The
// files are closed.
void discard_run_index(RepairRun& run);
// Closes and opens again both files, so everything written so far is on disk (before a DOS
// command). Does nothing unless both are open.
void refresh_run_files(RepairRun& run);

// A run on the stack (tests, the fuzz targets, the command line): its files are closed and
// its buffers released when it goes out of scope.
class ScopedRun {
  public:
    ScopedRun() = default;
    ScopedRun(const ScopedRun&) = delete;
    ScopedRun& operator=(const ScopedRun&) = delete;
    ~ScopedRun() {
        close_run_files(run);
        unlock_run(run);
        release_run_buffers(run);
    }
    RepairRun run;
};
