// Where the records kept go once the pass meets a deleted record, to be removed: a new data
// file built beside the old one and renamed over it once whole and on disk (the rule), or,
// when no copy can be made there, the data file itself, into which the records move forward
// in journal steps (repair/journal.h). Also the backup that a first change in place makes.
//
// The state is the run's: new_data_handle while a new file is built, moving_handle and
// step_records while records move in place. Results are 0 or RECORD_FAILED (shown), as
// with the record I/O.
#pragma once

#include <cstdint>
#include <vector>

#include "repair/run.h"

// The records whose repairs wait until it is known whether the data file is rebuilt.
using Deferred = std::vector<uint32_t>;

// With keep_backups, the data file as it is goes to its backup before its first change in
// place.
int before_change_in_place(RepairRun& run);

// The handle the records kept go to (the new file, or the data file's second handle), or -1
// while there is none.
int target_handle(const RepairRun& run);
bool compacting(const RepairRun& run);

// Called at the first deleted record, number: the new file is started with the records in
// front of it, or the records start moving in place (and the waiting repairs are written).
int start_compaction(RepairRun& run, Deferred& deferred, uint32_t number);
// Records move in place from place on (a new compaction, or one a journal described).
int start_moving_in_place(RepairRun& run, uint32_t place);
// A record kept while records move in place joins the step; a full step is taken.
int gather_record(RepairRun& run, const char* record, uint32_t number);
// Takes the gathered records as a journal step, writes them to their places and puts the
// data file on disk; read is the number of records the pass has read.
int commit_step(RepairRun& run, uint32_t read);
// Every few MiB of the new file, after the record at place: on its way to the disk.
int write_behind(RepairRun& run, uint32_t place);
// The waiting repairs written into the data file through handle.
int write_deferred(RepairRun& run, Deferred& deferred, int handle);
// Puts the whole new file in place of the old one. Returns 0, or -1 when the old file stays
// the data file.
int commit_new_data_file(RepairRun& run);
// Ends the work on the compaction's handles: a new file that did not replace the old one is
// deleted (and the change log told); records moved in place are sent to the file; a journal
// is closed and kept.
int end_compaction(RepairRun& run);
// Tells the change log that the changes it was given so far are not in the data file.
void note_discarded(const RepairRun& run);
