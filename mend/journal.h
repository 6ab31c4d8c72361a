// The journal of a compaction in place: when no new data file can be made beside the old
// one, the records kept move forward inside the data file itself, in steps, and the journal
// beside it (NAME.DTA + JOURNAL_SUFFIX) holds what a run needs to finish the compaction
// when the run that began it was killed, cancelled or stopped by a full disk at any moment,
// with exactly the files of an undisturbed repair.
//
// The state. Records are numbered from 0. While records move, the pass has read the
// records in front of `read` and kept K of them: the ones in front of `first` (the first
// deleted record) where they stand, the others moved to [first, K). Records from `read` on
// are as found. The records in [K, read) are used up: each was moved to a place in front of
// it or was deleted, so writing over them loses nothing.
//
// A checkpoint, one slot of the journal, says how to go on: (place K, the records carried,
// resume S): write the carried records to K on, and the records in front of K + carried are
// the ones the pass keeps from the records in front of S; read on from S. It holds while
// the data file holds the moved records in [first, K) and is as found from S on. So:
//   - a step's records go to the data file only in front of the last checkpoint's S;
//     a step that would write at S or behind first makes a new checkpoint, with the steps
//     before it on disk (a sync of the data file), then the slot on disk (a sync of the
//     journal);
//   - a new checkpoint's S is the read point where its step began, when the step's records
//     go in front of it (the gap of deleted records is at least the step: nothing is
//     carried), else the end of the step's places, and the step's records read from in front
//     of S are carried in the slot.
// Where deleted records are many the gap soon holds many steps, and steps go to the data
// file with no sync until the gap is filled; where they are few, each step is a checkpoint
// that carries most of its records. The last step ends with a checkpoint whose S is the
// end of the data, so that a run killed after the cut reads nothing more.
//
// The journal binds itself to the data file and state it was written for, and a run takes
// it up only when all of these hold, before it writes anything; else the journal is
// refused, kept for the user, and nothing is written:
//   - its header (the data file's device and inode, its length, the record length, the end
//     of the data, the first place, the slot size, and the checksum of the record at the end
//     of the data) matches the data file: a journal copied beside another database, or a
//     data file grown, cut or replaced since, is refused;
//   - the data file holds, in [first, K), the records the steps before wrote (a checksum
//     runs over every record moved), and in [S, read) the records the pass had read there
//     (a checksum of them as found), so the first checkpoint is checked too;
//   - the journal is whole: its length is the one the header gives it (it is made at that
//     length, under a temporary name, and renamed once its header and first checkpoint are
//     on disk), the header and every slot header carry a checksum of their own, and a slot
//     a checksum of its records.
// The two slots take the checkpoints in turn (checkpoint n in slot (n - 1) % 2), so that a
// slot half written leaves the one before it whole. A slot whose header is whole but whose
// records are not is such a half-written slot: the other one is taken up, and its checks
// above (the bytes from S on as found) tell whether the half-written checkpoint's steps
// reached the data file. A slot header that is neither whole nor empty is damage (a slot
// header never straddles a disk sector, so no write tears it), and the journal is refused.
//
// The checksum is CRC-32C (mend/checksum.h). Words are stored in the processor's order.
#pragma once

#include <cstdint>
#include <vector>

#include "mend/context.h"

inline constexpr char JOURNAL_SUFFIX[] = ".tbxmend-journal";
inline constexpr char JOURNAL_NEW_SUFFIX[] = ".tbxmend-journal-new";  // while it is made

// A checkpoint of the journal.
struct JournalCheckpoint {
    uint32_t number = 0;   // counted from 1
    uint32_t place = 0;    // K: the records moved end here; the carried ones go from here on
    uint32_t records = 0;  // records carried
    uint32_t resume = 0;   // S: where the pass reads on
    uint32_t read = 0;     // records the pass had read when it was made
    uint32_t moved = 0;    // checksum of the data file's records [first, K)
    uint32_t behind = 0;   // checksum of its records [S, read) as found
};

// What a journal taken up holds besides its checkpoint.
struct JournalTaken {
    JournalCheckpoint checkpoint;
    std::vector<char> records;  // the records carried
    uint32_t end = 0;           // records in front of the end of the data, as first found
    uint32_t first = 0;         // where the first record moved went
    uint32_t capacity = 0;      // records a slot carries at most
};

// What read_journal found.
enum class JournalRead {
    None,     // no journal
    Taken,    // a journal of this data file as it is: JournalTaken holds what to go on from
    Refused,  // one that does not match it, or is not whole, or of another layout (reported)
    Failed,   // a read failed (reported)
};

// Records a step gathers at most: journal_step_bytes of them, at least one.
uint32_t journal_step_records(const RepairRun& run);
// The journal's DOS name for the run's data file (its real file), with suffix behind it.
// False when it cannot be named.
bool journal_name(const RepairRun& run, char* name, int size, const char* suffix = JOURNAL_SUFFIX);
// True when the data file has a journal.
bool journal_exists(const RepairRun& run);
// A new compaction in place, whose first moved record goes to first. The slots are sized
// from the disk's free space: a journal takes at most half of it, down to slots of one record.
void start_journal(RepairRun& run, uint32_t first);
// A run that goes on from a journal taken up (its carried records written again).
void continue_journal(RepairRun& run, const JournalTaken& taken);
// Moved records go to [place, place + count) of the data file: true when that needs a new
// checkpoint first.
bool checkpoint_needed(const RepairRun& run, uint32_t place, uint32_t count);
// Writes checkpoint (number, place, records carried from carried, resume, read; moved and
// behind are taken here) and puts it on disk; the first creates the journal. The records
// moved so far must be on disk. Returns 0, or RECORD_FAILED (reported).
int write_checkpoint(RepairRun& run, JournalCheckpoint checkpoint, const char* carried);
// The records of a step, in the order of their places, go into the checksum of the moved.
void note_moved(RepairRun& run, const char* records, long bytes);
// The journal of the data file, checked against it as described above.
JournalRead read_journal(RepairRun& run, JournalTaken& taken);
// The failures of a journal that is refused, and kept for the user: named by its file name
// when it stands beside the database's data file, else by its whole path.
void report_refused_journal(RepairRun& run);
// Deletes a journal left under its temporary name by a run stopped while it made it: no
// record was moved after it.
void delete_unfinished_journal(const RepairRun& run);
// Closes the journal; with remove, deletes it (the directory entry is made durable by the
// repair's last sync). One that was never completed is deleted in any case.
void end_journal(RepairRun& run, bool remove);
