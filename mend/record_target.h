// Where the records of a repair go: a record target takes every record kept (repaired or
// not), the end marker and the index entries, and at the end makes the files whole on disk
// or, when the run stops, abandons what it began. The passes hand every record to the run's
// target and never ask which one it is; the targets are (mend/targets.h):
//
//   in place     the data file itself: a repair is written where the record stands, the data
//                file backed up first when asked; while deleted records are to be removed
//                and none was met yet, repairs wait, so the file stays as it was should a
//                new one replace it
//   new file     the data file rebuilt beside the old one, without its deleted records, and
//                renamed over it once whole and on disk
//   moving       the records moved forward inside the data file itself, in journal steps
//                (mend/journal.h), when no new file can be made beside it
//   check        nothing is written: what the run counts is what a repair would do
//
// Meeting the first deleted record (when they are removed) swaps the target: in place for a
// new file or for moving, a check for a check that rebuilds.
//
// Results are 0 or RECORD_FAILED (reported).
#pragma once

#include <cstdint>
#include <memory>

struct RepairRun;

class RecordTarget {
  public:
    virtual ~RecordTarget() = default;
    // A record of the source may be kept straight from the source's block, without a copy.
    virtual bool takes_unread() const { return true; }
    // The data file is rebuilt from the records kept: its old end marker is not compared.
    virtual bool rebuilds() const { return false; }
    // A record kept: number in the source, place in the data file as the repair leaves it.
    virtual int put(RepairRun& run, const char* record, uint32_t number, uint32_t place,
                    bool repaired) = 0;
    // The first deleted record, number, is dropped: next is set to the target that takes
    // the records from now on (set also when starting it failed, so that it is abandoned).
    virtual int first_deleted(RepairRun& run, uint32_t number, std::unique_ptr<RecordTarget>& next);
    // The first place where shifted records are put back in step is record number: from it
    // on the records are rebuilt as from the first deleted one, but only into a new file or
    // a check (moving them in place is refused, reported: the journal names records by their
    // place in a file in step). next as for first_deleted.
    virtual int first_realigned(RepairRun& run, uint32_t number,
                                std::unique_ptr<RecordTarget>& next);
    // Every record has been read and put (record_count still the end as found).
    virtual int end_reading(RepairRun& run);
    // The records kept are counted (record_count is kept_count); the end marker follows.
    virtual int end_pass(RepairRun& run);
    // The end marker as record k.
    virtual int put_end(RepairRun& run, const char* record, uint32_t k) = 0;
    // The entry in the run's entry buffer as index entry place.
    virtual int put_entry(RepairRun& run, uint32_t place);
    // What waits in the caches goes to the files, so a failed write shows while the run can
    // still be cancelled.
    virtual int flush(RepairRun& run) = 0;
    // Cuts both files behind their end markers (entries records long) and makes them
    // durable. Returns true when both are saved.
    virtual bool finish(RepairRun& run, long entries) = 0;
    // The run stopped: what was begun is ended (a new file deleted, moved records sent to
    // the file, waiting repairs dropped, each as the change log must know).
    virtual void abandon(RepairRun& run) = 0;
};
