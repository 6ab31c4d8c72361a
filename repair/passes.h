// The repair passes over an open database: locate the end of the data, remove deleted
// records (when asked), rebuild the index while repairing every record, write the end
// markers and cut both files behind them.
//
// Everything a pass works on is in a RepairRun, so the passes run on any pair of open files;
// repair_run is the one the program uses. Record numbers count from 0; counters are those
// the progress screen shows. Failures are shown where they happen and left in cancel_flag
// (13 for failed file work, 1 or 2 for a cancel typed or signalled during a pass); a pass
// stops at once on one and writes no end marker.
//
// Removing deleted records builds the shorter data file beside the old one and renames it
// over the old one once it is complete and on disk, so the data file is at every moment
// either the old one or the whole new one. Every record copied is repaired first as the
// index pass would repair it (those repairs count as fixes). Only when no copy can be made
// beside the file (no room, other hard links, another user's file) are the records moved
// together inside the file itself.
#pragma once

#include <cstdint>

#include "dbfiles/format.h"
#include "platform/dos_files.h"

constexpr uint32_t MAX_RECORDS = 65533;       // records a database holds in front of its end
constexpr int END_SEARCH_RECORDS = 10;        // records searched for the end-of-file record
constexpr uint32_t CANCEL_POLL_RECORDS = 64;  // records between looks at the keyboard

// Progress screen (1-based rows and columns).
constexpr int PROGRESS_TITLE_ROW = 6;
constexpr int PROGRESS_TITLE_COLUMN = 20;
constexpr int PROGRESS_RECORD_ROW = 8;
constexpr int PROGRESS_DELETED_ROW = 9;
constexpr int PROGRESS_FIXES_ROW = 10;
constexpr int PROGRESS_NUMBER_COLUMN = 51;

struct RepairRun {
    const DatabaseHeader* header = nullptr;  // the database's header (record and entry lengths)
    int data_handle = -1;                    // NAME.DTA open for reading and writing, or -1
    int index_handle = -1;                   // NAME.INX open for reading and writing, or -1
    char data_name[MAX_DOS_PATH] = {};       // DOS name the data file was opened by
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
    bool remove_deleted = false;  // the user asked for the deleted-record pass
};

extern RepairRun repair_run;

// Repairs a record of length characters in place: control characters before the last
// become blanks, a leading backslash becomes "@", the last character a carriage return.
// Returns 1 when anything had to change (the record_state of the record), else 0.
int repair_record(char* record, int length);

// Sets record_count from the data file's size and the end-of-file record among its last
// records. A failed read is shown and cancels.
void locate_end(RepairRun& run);
void remove_deleted_records(RepairRun& run);
void build_index(RepairRun& run);
// The end-of-file record as data record k and the end entry as index entry k.
void write_end_markers(RepairRun& run, uint32_t k);
// Cuts both files behind their end markers and makes them durable (the index's directory
// entry too, as the index may be new); a failure shows "Problem saving .INX file" or
// "Problem saving .DTA file".
void cut_to_length(RepairRun& run);

// Looks for Esc, Ctrl-C or Ctrl-Break typed, and for a cancel signal; sets cancel_flag
// (1 Esc, 2 the others) and returns true when the pass is to stop.
bool poll_cancel();

void reset_passes();
