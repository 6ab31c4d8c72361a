// The repair passes over an open database: locate the end of the data, then one pass over
// its records that removes deleted records (when asked), repairs every record kept and
// writes its index entry, and last the end markers, with both files cut behind them and
// put on disk. run_passes (repair/run.h) runs them in order.
//
// Everything a pass works on is in its RepairRun, so the passes run on any pair of open
// files. Record numbers count from 0; counters are those the progress screen shows.
// Failures are shown where they happen and left in cancel_flag (RECORD_FAILED for failed
// file work, 1 or 2 for a cancel typed or signalled during a pass); a pass stops at once on
// one and writes no end marker.
//
// Each record is read once and written at most once. A record that needs no repair is not
// written, nor an end marker that is there already, so a second repair changes no byte.
// Removing deleted records builds the shorter data file beside the old one from the first
// deleted record on and renames it over the old one once it is complete and on disk, so the
// data file is at every moment either the old one or the whole new one; until a deleted
// record is met the repairs of the records before it wait, so that the old file stays as it
// was. Only when no copy can be made beside the file (no room, other hard links, another
// user's file) are the records moved together inside the file itself.
//
// A check (check_only) takes the same steps on files open for reading and writes nothing:
// what it counts and reports is what the repair would do.
#pragma once

#include <cstdint>

#include "repair/run.h"

constexpr uint32_t MAX_RECORDS = 65533;         // records a database holds in front of its end
inline constexpr char OVER_SUFFIX[] = ".over";  // NAME.DTA.over: the records behind them
constexpr int END_SEARCH_RECORDS = 10;          // records searched for the end-of-file record
constexpr uint32_t CANCEL_POLL_RECORDS = 64;    // records between looks at the keyboard
constexpr uint32_t PROGRESS_STEP_RECORDS = 10;  // records between updates of the counts

// True when the record of length characters needs no repair.
// Built for the processors with wide vector instructions and for all others.
__attribute__((target_clones("avx2", "default"))) bool record_is_sound(const char* record,
                                                                       int length);
// Repairs a record of length characters in place: control characters before the last
// become blanks, a leading backslash becomes "@", the last character a carriage return.
// Returns 1 when anything had to change, else 0.
int repair_record(char* record, int length);

// Sets record_count from the data file's size and the end-of-file record among its last
// records. A failed read is shown and cancels.
void locate_end(RepairRun& run);
// The one pass over the records in front of the end, and the end markers behind them.
void repair_records(RepairRun& run);
// Cuts both files behind their end markers and makes them durable (the index's directory
// entry too, as the index may be new); a failure shows "Problem saving .INX file" or
// "Problem saving .DTA file" and goes on with the other file. Returns true when both are
// saved. A check only works out what would be cut.
bool cut_to_length(RepairRun& run);

// Looks for Esc, Ctrl-C or Ctrl-Break typed, and for a cancel signal; sets cancel_flag
// (1 Esc, 2 the others) and returns true when the pass is to stop.
bool poll_cancel();
