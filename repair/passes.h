// The repair passes over an open database: locate the end of the data, remove deleted
// records (when asked), rebuild the index while repairing every record, write the end
// markers and cut both files behind them. run_passes (repair/run.h) runs them in order.
//
// Everything a pass works on is in its RepairRun, so the passes run on any pair of open
// files. Record numbers count from 0; counters are those the progress screen shows.
// Failures are shown where they happen and left in cancel_flag (RECORD_FAILED for failed
// file work, 1 or 2 for a cancel typed or signalled during a pass); a pass stops at once on
// one and writes no end marker.
//
// Removing deleted records builds the shorter data file beside the old one and renames it
// over the old one once it is complete and on disk, so the data file is at every moment
// either the old one or the whole new one. Every record copied is repaired first as the
// index pass would repair it (those repairs count as fixes). Only when no copy can be made
// beside the file (no room, other hard links, another user's file) are the records moved
// together inside the file itself.
#pragma once

#include <cstdint>

#include "repair/run.h"

constexpr uint32_t MAX_RECORDS = 65533;         // records a database holds in front of its end
constexpr int END_SEARCH_RECORDS = 10;          // records searched for the end-of-file record
constexpr uint32_t CANCEL_POLL_RECORDS = 64;    // records between looks at the keyboard
constexpr uint32_t PROGRESS_STEP_RECORDS = 10;  // records between updates of the counts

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
// "Problem saving .DTA file" and goes on with the other file. Returns true when both are
// saved.
bool cut_to_length(RepairRun& run);

// Looks for Esc, Ctrl-C or Ctrl-Break typed, and for a cancel signal; sets cancel_flag
// (1 Esc, 2 the others) and returns true when the pass is to stop.
bool poll_cancel();
