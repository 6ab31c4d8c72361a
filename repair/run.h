// The repair run: one database's buffers and open files, and the repair done on them from
// opening the files to cutting them, in its one fixed order. tbxmend's dialogue, the tests
// and the fuzz target all repair through run_passes.
//
// A RepairRun owns its buffers (open_run_buffers / release_run_buffers), its handles
// (opened by run_passes, closed by close_run_files or discard_run_index) and its lock
// (lock_run / unlock_run); handles below FIRST_FILE_HANDLE mean "not open". The caller names
// the files and sets remove_deleted, check_only, keep_backups and on_change before
// run_passes.
//
// Order of run_passes: the lock, then the data file is opened and the end of its data
// located before the index file is created, so a data file that cannot be opened, or a run
// that stops before the passes start, leaves the existing index as it was; so does a
// journal of an interrupted compaction in place that does not match the data file
// (repair/journal.h), which is refused before anything is written. The old index is read
// first, to tell whether the new one differs. index_created is set when the index has
// been created; from then on a run that does not complete must discard the index, which no
// longer matches the data. Then the one pass over the records (repair/passes.h), and both
// files cut behind their end markers and made durable.
//
// A check opens both files for reading only, creates and changes nothing, and leaves in the
// counts and flags what a repair with the same choice would do. With keep_backups, a file
// is kept as a numbered backup (platform/file_replace.h) before its first change: the index
// before it is rewritten (the backup is removed again when the new index is the same), the
// data file before its first change in place, or by a second link when a new data file
// replaces it.
//
// The passes show their failures where they happen and leave the reason in cancel_flag
// (RECORD_FAILED, or 1 or 2 for a cancel typed or signalled); they draw the progress screen
// only through repair/progress.h.
#pragma once

#include <cstdint>

#include "dbfiles/format.h"
#include "platform/dos_files.h"

// What a repair changes, as the change log records it. record and offset locate the first
// changed byte in the data file as it was before the repair (record from 0); the end marker
// and the cut are placed in the data file as the repair leaves it.
enum class ChangeKind {
    Backslash,       // a backslash in the record's first byte became "@"
    ControlBytes,    // control bytes became blanks
    CarriageReturn,  // the record's last byte became its carriage return
    Deleted,         // a deleted record was removed
    EndMarker,       // the end-of-file record was written
    Cut,             // the bytes behind the end marker were cut off
    Index,           // the index was rebuilt (it differed from the one written)
    Discarded,       // the run stopped and its new data file was deleted: the data file
                     // holds none of the changes before
};

struct RunChange {
    ChangeKind kind;
    uint32_t record;        // record number (0-based)
    long offset;            // byte offset of the first changed byte
    const char* old_bytes;  // the bytes before the change (old_length of them)
    int old_length;
    const char* new_bytes;  // the bytes after it (new_length of them)
    int new_length;
    long old_size;  // Cut and Index: the file's length before and after
    long new_size;
};

constexpr int MAX_RUN_NAME = MAX_UNIX_PATH;    // bytes of a file name the run works on
constexpr long JOURNAL_STEP_BYTES = 4L << 20;  // records moved in place per journal step

struct RepairRun {
    const DatabaseHeader* header = nullptr;  // the database's header (record and entry lengths)
    int data_handle = -1;                    // NAME.DTA open (for reading and writing), or -1
    int index_handle = -1;                   // NAME.INX open for reading and writing, or -1
    int lock_handle = -1;                    // NAME.DTA open only to hold the run's lock, or -1
    char data_name[MAX_RUN_NAME] = {};       // DOS name the data file is opened by
    char index_name[MAX_RUN_NAME] = {};      // DOS name of the index file
    char* record = nullptr;                  // record buffer, record_length + 1 characters
    char* second_record = nullptr;           // second record buffer, record_length + 1 characters
    char* old_record = nullptr;              // a record as read, for the change log
    char* entry = nullptr;                   // index entry buffer, index_entry_length bytes
    char* old_index = nullptr;               // the index as it was, to compare with, or null
    long old_index_size = -1;                // its length; -1 when there was none to compare
    uint32_t record_count = 0;               // data records in front of the end-of-file record
    uint32_t current_record = 0;             // record being worked on; at the end, the end marker's
    uint32_t deleted_count = 0;              // deleted records found (removed when asked)
    uint32_t kept_count = 0;      // records kept, and the place the next kept one goes to
    uint32_t fix_count = 0;       // records changed ("Number of fixes made")
    long end_offset = 0;          // where the end marker stands, or goes, in the data file as found
    bool end_found = false;       // the end marker was found there
    long bytes_cut = 0;           // bytes of the data file behind its end marker, cut off
    bool end_written = false;     // the end marker was not there and is written
    bool data_changed = false;    // a byte of the data file changes
    bool index_changed = false;   // the index written differs from the old one
    bool remove_deleted = false;  // deleted records are removed
    bool check_only = false;      // open for reading only, and write nothing
    bool keep_backups = false;    // keep the old files as numbered backups before changing
    bool index_created = false;   // the index was created: the passes may change the files
    int replaced_handle = -1;     // the data file the new one replaced, until the files close
    int new_data_handle = -1;     // the new data file built beside the old one, or -1
    int moving_handle = -1;       // second handle of the data file while records move in it
    int journal_handle = -1;      // the journal of the records moving in place (repair/journal.h)
    uint32_t journal_steps = 0;   // steps written to it
    uint32_t journal_first = 0;   // where its first step's records went
    uint32_t journal_moved = 0;   // checksum of the records its steps wrote, from journal_first on
    long journal_step_bytes = JOURNAL_STEP_BYTES;  // bytes a step carries at most
    char* step_records = nullptr;            // the records of the step being gathered, or null
    uint32_t step_place = 0;                 // where its first record goes
    uint32_t step_count = 0;                 // records gathered
    bool resuming = false;                   // the run finishes a compaction a journal describes
    uint32_t resume_read = 0;                // the record it goes on reading from
    char new_data_name[MAX_RUN_NAME] = {};   // the new data file's temporary name
    char real_data_name[MAX_RUN_NAME] = {};  // the data file itself, which the new one replaces
    char over_name[MAX_RUN_NAME] = {};     // where the records behind MAX_RECORDS were kept, or ""
    char data_backup[MAX_RUN_NAME] = {};   // the data file's backup made, or ""
    char index_backup[MAX_RUN_NAME] = {};  // the index file's backup made, or ""
    void (*on_change)(const RepairRun& run, const RunChange& change) = nullptr;  // change log
};

enum class RunOutcome {
    Completed,  // every pass ran; both files are cut behind their end markers and on disk
    NotSaved,   // every pass ran, but cutting or syncing a file failed (shown)
    Cancelled,  // Esc, Ctrl-C, Ctrl-Break or a cancel signal stopped it (cancel_flag 1 or 2)
    Failed,     // a record or file operation failed (shown; cancel_flag RECORD_FAILED)
    NotOpened,  // the data file could not be opened or the index created (shown)
    InUse,      // another run holds the database's lock (nothing shown)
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
// entry buffer with zeros, allocated in that order. Returns false when one could not be had
// (the shortage was shown); what was had stays for release_run_buffers.
bool open_run_buffers(RepairRun& run, const DatabaseHeader& header);
void release_run_buffers(RepairRun& run);

// The whole repair of the named files with the run's buffers; see the order above. Starts
// with cancel_flag 0, index_created false and the counts at 0, takes the lock when the run
// does not hold it yet, and leaves the files open.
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
        unlock_run(run);
        release_run_buffers(run);
    }
    RepairRun run;
};
