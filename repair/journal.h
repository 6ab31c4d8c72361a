// The journal of a compaction in place: when no new data file can be made beside the old
// one, the records kept move forward inside the data file itself, in steps. Before a step's
// records are written to the data file they are written, with where they go and how far
// the pass has read, to the journal beside it (NAME.DTA + JOURNAL_SUFFIX) and put on disk;
// the data file is put on disk after the step. A step can therefore always be written
// again, and the records in front of the place the journal says the pass has read are
// untouched: a run that finds a journal writes its last step again and goes on from there,
// so that a run killed, cancelled or stopped by a full disk at any moment is finished by
// the next run with exactly the files of an undisturbed repair.
//
// The journal holds two slots; step n goes to slot n % 2, so that a step half written
// leaves the one before it whole. A slot: a header (magic, step number, record length,
// end, place, count, read, deleted, checksum) and count records.
#pragma once

#include <cstdint>
#include <vector>

#include "repair/run.h"

inline constexpr char JOURNAL_SUFFIX[] = ".tbxmend-journal";

struct JournalStep {
    uint32_t number = 0;   // steps counted from 1
    uint32_t end = 0;      // records in front of the end of the data, as first found
    uint32_t place = 0;    // where the step's first record goes
    uint32_t count = 0;    // records of the step
    uint32_t read = 0;     // records read by the pass once the step is taken
    uint32_t deleted = 0;  // deleted records met by then
};

// Records a step carries at most: journal_step_bytes of them, at least one.
uint32_t journal_step_records(const RepairRun& run);
// The journal's DOS name for the run's data file (its real file). False when it cannot be
// named.
bool journal_name(const RepairRun& run, char* name, int size);
// True when the data file has a journal.
bool journal_exists(const RepairRun& run);
// Writes step (its records in records) to the journal, created when it is the first, and
// puts it on disk. Returns 0, or RECORD_FAILED after the notice.
int write_journal_step(RepairRun& run, const JournalStep& step, const char* records);
// The last whole step of the journal and its records. False when none is whole.
bool read_journal(const RepairRun& run, JournalStep& step, std::vector<char>& records);
// Closes the journal; with remove, deletes it (the directory entry is made durable by the
// repair's last sync).
void end_journal(RepairRun& run, bool remove);
