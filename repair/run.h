// The repair run: one database's buffers and open files, and the repair done on them from
// opening the files to cutting them, in its one fixed order. tbxmend's dialogue, the tests
// and the fuzz target all repair through run_passes.
//
// A RepairRun owns its buffers (open_run_buffers / release_run_buffers) and its handles
// (opened by run_passes, closed by close_run_files or discard_run_index); handles below
// FIRST_FILE_HANDLE mean "not open". The caller names the files and sets remove_deleted
// before run_passes.
//
// Order of run_passes: the data file is opened and the end of its data located before the
// index file is created, so a data file that cannot be opened, or a run that stops before
// the passes start, leaves the existing index as it was. index_created is set when the index
// has been created; from then on a run that does not complete must discard the index, which
// no longer matches the data. Then the deleted-record pass (when asked), the index pass, and
// both files cut behind their end markers and made durable.
//
// The passes show their failures where they happen and leave the reason in cancel_flag
// (RECORD_FAILED, or 1 or 2 for a cancel typed or signalled); they draw the progress screen
// only through repair/progress.h.
#pragma once

#include <cstdint>

#include "dbfiles/format.h"
#include "platform/dos_files.h"

struct RepairRun {
    const DatabaseHeader* header = nullptr;  // the database's header (record and entry lengths)
    int data_handle = -1;                    // NAME.DTA open for reading and writing, or -1
    int index_handle = -1;                   // NAME.INX open for reading and writing, or -1
    char data_name[MAX_DOS_PATH] = {};       // DOS name the data file is opened by
    char index_name[MAX_DOS_PATH] = {};      // DOS name of the index file
    char* record = nullptr;                  // record buffer, record_length + 1 characters
    char* second_record = nullptr;           // second record buffer, record_length + 1 characters
    char* entry = nullptr;                   // index entry buffer, index_entry_length bytes
    uint32_t record_count = 0;               // data records in front of the end-of-file record
    uint32_t current_record = 0;             // record being worked on; at the end, the end marker's
    uint32_t deleted_count = 0;              // deleted records found by the deleted-record pass
    uint32_t kept_count = 0;      // records kept, and the place the next kept one goes to
    uint32_t fix_count = 0;       // records changed ("Number of fixes made")
    uint32_t copied_fixes = 0;    // of fix_count, those made while copying kept records
    int record_state = 0;         // record in hand: 0 unchanged, 1 repaired
    bool remove_deleted = false;  // the deleted-record pass is to run
    bool index_created = false;   // the index was created: the passes may change the files
};

enum class RunOutcome {
    Completed,  // every pass ran; both files are cut behind their end markers and on disk
    NotSaved,   // every pass ran, but cutting or syncing a file failed (shown)
    Cancelled,  // Esc, Ctrl-C, Ctrl-Break or a cancel signal stopped it (cancel_flag 1 or 2)
    Failed,     // a record or file operation failed (shown; cancel_flag RECORD_FAILED)
    NotOpened,  // the data file could not be opened or the index created (shown)
};

// Buffers for a database of the given header: the record buffers filled with blanks, the
// entry buffer with zeros, allocated in that order. Returns false when one could not be had
// (the shortage was shown); what was had stays for release_run_buffers.
bool open_run_buffers(RepairRun& run, const DatabaseHeader& header);
void release_run_buffers(RepairRun& run);

// The whole repair of the named files with the run's buffers; see the order above. Starts
// with cancel_flag 0 and index_created false, and leaves the files open.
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

// A run on the stack (tests, the fuzz target): its files are closed and its buffers released
// when it goes out of scope.
class ScopedRun {
  public:
    ScopedRun() = default;
    ScopedRun(const ScopedRun&) = delete;
    ScopedRun& operator=(const ScopedRun&) = delete;
    ~ScopedRun() {
        close_run_files(run);
        release_run_buffers(run);
    }
    RepairRun run;
};
