// The repair passes over an open database: locate the end of the data, then one pass over
// its records that removes deleted records (when asked), repairs every record kept and
// writes its index entry, and last the end markers, with both files cut behind them and
// put on disk. run_passes (mend/run.h) runs them in order.
//
// Everything a pass works on is in its RepairRun: the records come from its source and go
// to its target (mend/record_target.h), and everything it finds, every failure and every
// progress step goes to its reporter. Record numbers count from 0; counters are those the
// progress screen shows. A pass returns 0, or why it stopped: STOP_TYPED or STOP_SIGNALLED
// when the reporter asked it to, RECORD_FAILED after a failure it reported; it stops at
// once and writes no end marker.
//
// Each record is read once and written at most once. A record that needs no repair is not
// written, nor an end marker that is there already, so a second repair changes no byte.
#pragma once

#include <cstdint>

#include "mend/context.h"

constexpr uint32_t MAX_RECORDS = 65533;         // records a database holds in front of its end
inline constexpr char OVER_SUFFIX[] = ".over";  // NAME.DTA.over: the records behind them
constexpr int END_SEARCH_RECORDS = 10;          // records searched for the end-of-file record
constexpr uint32_t CANCEL_POLL_RECORDS = 64;    // records between asking whether to stop
constexpr uint32_t PROGRESS_STEP_RECORDS = 10;  // records between updates of the counts

// Why a pass stopped, beside RECORD_FAILED (dbfiles/records.h): the values of the cancel
// codes the dialogue keeps.
constexpr int STOP_TYPED = 1;      // Esc
constexpr int STOP_SIGNALLED = 2;  // Ctrl-C, Ctrl-Break or a cancel signal

// Sets record_count from the data file's size and the end-of-file record among its last
// records.
int locate_end(RepairRun& run);
// The one pass over the records in front of the end, and the end markers behind them.
int repair_records(RepairRun& run);
// Cuts both files behind their end markers and makes them durable (the index's directory
// entry too, as the index may be new); a failure is reported ("not saved") and the other
// file still saved. Returns true when both are saved. A check only works out what would
// be cut.
bool cut_to_length(RepairRun& run);
