// The repair run: everything one repair of one database works on, in one value that the
// passes take. A run is its options (set by the front end before run_passes), its files
// (names set by the front end; handles opened by run_passes), its findings (what the run
// found and did, reset as one value at the start of every run), its buffers, the reporter
// every finding, failure and progress step goes to, and the record source and target the
// passes read from and write to. Nothing of a run lives outside it, so two runs can work on
// two databases in one process.
//
// Handles below FIRST_FILE_HANDLE mean "not open".
#pragma once

#include <cstdint>
#include <memory>

#include "dbfiles/format.h"
#include "mend/record_source.h"
#include "mend/record_target.h"
#include "mend/reporter.h"
#include "platform/dos_files.h"

constexpr int MAX_RUN_NAME = MAX_UNIX_PATH;    // bytes of a file name the run works on
constexpr long JOURNAL_STEP_BYTES = 4L << 20;  // records moved in place per step, at most

struct RunOptions {
    bool remove_deleted = false;  // deleted records are removed (a journal taken up sets it)
    bool check_only = false;      // open for reading only, and write nothing
    bool keep_backups = false;    // keep the old files as numbered backups before changing
    long journal_step_bytes = JOURNAL_STEP_BYTES;  // bytes of records a step moves at most
};

struct RunFiles {
    const DatabaseHeader* header = nullptr;  // the database's header (record and entry lengths)
    char data_name[MAX_RUN_NAME] = {};       // DOS name the data file is opened by
    char index_name[MAX_RUN_NAME] = {};      // DOS name of the index file
    int data_handle = -1;                    // NAME.DTA open (for reading and writing), or -1
    int index_handle = -1;                   // NAME.INX open for reading and writing, or -1
    int lock_handle = -1;                    // NAME.DTA open only to hold the run's lock, or -1
    int replaced_handle = -1;  // the data file the new one replaced, until the files close
    int new_data_handle = -1;  // the new data file built beside the old one, or -1
    int moving_handle = -1;    // second handle of the data file while records move in it
    int journal_handle = -1;   // the journal of the records moving in place (mend/journal.h)
    DosFileStamp opened;       // the data file as the run opened it
};

struct RunFindings {
    uint32_t record_count = 0;    // data records in front of the end-of-file record
    uint32_t current_record = 0;  // record being worked on; at the end, the end marker's
    uint32_t deleted_count = 0;   // deleted records found (removed when asked)
    uint32_t kept_count = 0;      // records kept, and the place the next kept one goes to
    uint32_t fix_count = 0;       // records changed ("Number of fixes made")
    uint32_t realigned = 0;       // places where shifted records were put back in step
    long end_offset = 0;          // where the end marker stands, or goes, in the data file as found
    bool end_found = false;       // the end marker was found there
    long bytes_cut = 0;           // bytes of the data file behind its end marker, cut off
    uint32_t records_behind_end = 0;  // whole records among them
    bool end_written = false;         // the end marker was not there and is written
    bool data_changed = false;        // a byte of the data file changes
    bool index_changed = false;       // the index written differs from the old one
    bool index_created = false;       // the index was created: the passes may change the files
    int stopped = 0;        // why the run stopped: 0, STOP_TYPED, STOP_SIGNALLED or RECORD_FAILED
    bool resuming = false;  // the run finishes a compaction a journal describes
    uint32_t resume_read = 0;       // the record it goes on reading from
    uint32_t journal_number = 0;    // checkpoints written to the journal (mend/journal.h), or 0
    uint32_t journal_first = 0;     // where the first record moved went
    uint32_t journal_moved = 0;     // checksum of the records moved so far, from journal_first on
    uint32_t journal_limit = 0;     // records move to places in front of this one only: the last
                                    // checkpoint's resume point (journal_first before the first)
    uint32_t journal_capacity = 0;  // records a checkpoint carries at most
    char new_data_name[MAX_RUN_NAME] = {};   // the new data file's temporary name
    char real_data_name[MAX_RUN_NAME] = {};  // the data file itself, which the new one replaces
    char over_name[MAX_RUN_NAME] = {};       // where the records behind the end were kept
    bool over_behind_end = false;          // ... those behind an end marker, not behind MAX_RECORDS
    char data_backup[MAX_RUN_NAME] = {};   // the data file's backup made, or ""
    char index_backup[MAX_RUN_NAME] = {};  // the index file's backup made, or ""
    bool backups_inherited = false;        // the backups are a killed run's (mend/run_marker.h)
    bool index_half_done = false;          // a killed run was rewriting the index: no backup of it
    bool data_half_done = false;           // a killed run may have changed the data file unbacked
    bool marked = false;                   // the run's marker stands
};

struct RepairRun {
    RunOptions options;
    RunFiles files;
    RunFindings findings;
    Reporter* reporter = nullptr;          // where everything the run has to say goes (never null
                                           // while it runs: run_passes puts a silent one in)
    char* record = nullptr;                // record buffer, record_length + 1 characters
    char* second_record = nullptr;         // second record buffer, record_length + 1 characters
    char* old_record = nullptr;            // a record as read, for the change log
    char* entry = nullptr;                 // index entry buffer, index_entry_length bytes
    char* old_index = nullptr;             // the index as it was, to compare with, or null
    long old_index_size = -1;              // its length; -1 when there was none to compare
    std::unique_ptr<RecordSource> source;  // where the records are read from
    std::unique_ptr<RecordTarget> target;  // where the records kept go
};
