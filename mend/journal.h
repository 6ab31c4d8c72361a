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
// That holds only for the data file the journal was written for, as the steps left it. The
// records of all steps lie one behind the other from the place of the first (the first
// deleted record) on, so every step also carries a checksum of the records the steps
// before it wrote, from that place to its own, and a run checks them in the data file
// before it takes the journal up (check_journal_data). A data file put back as it was
// before the repair fails the check from the second step on (the first deleted record
// stands where the first step wrote a kept one); after the first step alone nothing is
// lost by it: the first step's records are then still at their old places, and writing
// them again is what the first step did.
//
// The journal holds two slots; step n goes to slot n % 2, so that a step half written
// leaves the one before it whole. A slot: a header (magic, step number, record length,
// end, place, count, read, deleted, first, moved, checksum) and count records. The
// checksum runs on from moved over the records, then over the header's words before it;
// where it stands after the records is the next step's moved.
#pragma once

#include <cstdint>
#include <vector>

#include "mend/context.h"

inline constexpr char JOURNAL_SUFFIX[] = ".tbxmend-journal";

struct JournalStep {
    uint32_t number = 0;   // steps counted from 1
    uint32_t end = 0;      // records in front of the end of the data, as first found
    uint32_t place = 0;    // where the step's first record goes
    uint32_t count = 0;    // records of the step
    uint32_t read = 0;     // records read by the pass once the step is taken
    uint32_t deleted = 0;  // deleted records met by then
    uint32_t first = 0;    // where the first step's records went
    uint32_t moved = 0;    // checksum of the records the steps before wrote, first to place
};

// What read_journal found.
enum class JournalRead {
    None,     // no journal, or none with a whole step: nothing was moved yet
    Step,     // its last whole step
    Foreign,  // one of the layout before, which cannot be checked against the data file
};

constexpr int JOURNAL_MISMATCH = 1;  // check_journal_data: the data file is not the journal's

// Records a step carries at most: journal_step_bytes of them, at least one.
uint32_t journal_step_records(const RepairRun& run);
// The journal's DOS name for the run's data file (its real file). False when it cannot be
// named.
bool journal_name(const RepairRun& run, char* name, int size);
// True when the data file has a journal.
bool journal_exists(const RepairRun& run);
// A new compaction in place, whose first step's records go to first.
void start_journal(RepairRun& run, uint32_t first);
// A run that goes on from step (its records in records): its next step follows that one.
void continue_journal(RepairRun& run, const JournalStep& step, const std::vector<char>& records);
// Writes step (its records in records) to the journal, created when it is the first, and
// puts it on disk; the run's checksum of the moved records then takes the step's in. Returns
// 0, or RECORD_FAILED (reported).
int write_journal_step(RepairRun& run, const JournalStep& step, const char* records);
// The last whole step of the journal and its records.
JournalRead read_journal(const RepairRun& run, JournalStep& step, std::vector<char>& records);
// Whether the data file holds, from step.first to step.place, the records that the steps
// before step wrote there. Returns 0, JOURNAL_MISMATCH, or RECORD_FAILED (reported) after a
// failed read.
int check_journal_data(RepairRun& run, const JournalStep& step);
// The failures of a journal that is not taken up, and kept for the user: named by its file
// name when it stands beside the database's data file, else by its whole path.
void report_foreign_journal(RepairRun& run);
// Closes the journal; with remove, deletes it (the directory entry is made durable by the
// repair's last sync).
void end_journal(RepairRun& run, bool remove);
