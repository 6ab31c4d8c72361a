// The record targets: see targets.h and record_target.h.
#include "mend/targets.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dbfiles/records.h"
#include "mend/journal.h"
#include "mend/record_rules.h"
#include "mend/run_marker.h"
#include "platform/file_replace.h"

namespace {

constexpr long WRITE_BEHIND_BYTES = 8L << 20;  // the new file goes to disk in pieces this long

// The records whose repairs wait until it is known whether the data file is rebuilt.
using Deferred = std::vector<uint32_t>;

int record_length(const RepairRun& run) {
    return run.files.header->record_length;
}
long record_offset(const RepairRun& run, uint32_t number) {
    return static_cast<long>(number) * record_length(run);
}

// Before the first change of the data file in place: with keep_backups, the file as it is
// goes to its backup first.
int before_change_in_place(RepairRun& run) {
    RunFindings& f = run.findings;
    // A killed run's backup stands for the file as it was; one it may have changed is none.
    if (!run.options.keep_backups || f.data_backup[0] != '\0' || f.data_half_done) {
        return 0;
    }
    // What the data handle's cache holds goes into the copy too.
    if (int result = reported(run, flush_records(run.files.data_handle)); result != 0) {
        return result;
    }
    if (!next_backup_name(run.files.data_name, f.data_backup, MAX_RUN_NAME) ||
        copy_backup(run.files.data_name, f.data_backup) != 0) {
        f.data_backup[0] = '\0';
        return report_failure(run, {Problem::DataBackupFailed});
    }
    return mark_data_backup(run);
}

int write_in_place(RepairRun& run, const char* record, uint32_t number) {
    if (int result = before_change_in_place(run); result != 0) {
        return result;
    }
    return reported(run, write_record(run.files.data_handle, record, record_length(run), number));
}

// Writes the waiting repairs into the data file (through handle), each record read again
// and repaired as before.
int write_deferred(RepairRun& run, Deferred& deferred, int handle) {
    int length = record_length(run);
    for (uint32_t number : deferred) {
        int result = run.source->read(number, run.second_record);
        if (result == 0) {
            repair_record(run.second_record, length);
            result = write_record(handle, run.second_record, length, number);
        }
        if (result != 0) {
            return reported(run, result);
        }
    }
    deferred.clear();
    return 0;
}

void note_discarded(RepairRun& run) {
    fix_problem(run,
                {Problem::Discarded, run.findings.current_record, 0, nullptr, 0, nullptr, 0, 0, 0});
}

// Whether the data file is still the file the run opened: its name still stands for it, it
// has the length the run gave it, and, where the run only read it (read_only), no byte of it
// changed. Looked at before what the run wrote is sent to it, and before anything is made
// final, so that what another program did meanwhile is never overwritten.
int check_unchanged(RepairRun& run, long size, bool read_only) {
    const DosFileStamp& opened = run.files.opened;
    DosFileStamp now;
    bool same =
        dos_handle_stamp(run.files.data_handle, &now) == 0 &&
        dos_same_file(run.files.data_handle, run.files.data_name) && now.size == size &&
        (!read_only || (now.modified == opened.modified && now.modified_ns == opened.modified_ns));
    if (same) {
        return 0;
    }
    // What waits in the caches for the file would go over the other program's bytes.
    forget_records(run.files.data_handle);
    forget_records(run.files.moving_handle);
    return report_failure(run, {Problem::DataChanged});
}

// Sends what the caches of handle (when there is one), the data file and the index hold to
// the files, stopping at the first failure; first, that no other program changed the data
// file (read_only: the run only read it).
int flush_files(RepairRun& run, int handle, bool read_only) {
    if (int result = check_unchanged(run, run.files.opened.size, read_only); result != 0) {
        return result;
    }
    int result = handle >= 0 ? reported(run, flush_records(handle)) : 0;
    if (result == 0) {
        result = reported(run, flush_records(run.files.data_handle));
    }
    if (result == 0) {
        result = reported(run, flush_records(run.files.index_handle));
    }
    return result;
}

// The index cut behind its end entry and on disk.
bool save_index(RepairRun& run, long entries) {
    long length = entries * run.files.header->index_entry_length;
    int handle = run.files.index_handle;
    if (run.old_index_size != length) {
        run.findings.index_changed = true;
    }
    if (reported(run, flush_records(handle)) != 0 || dos_set_length(handle, length) != 0 ||
        dos_sync(handle) != 0) {
        report_failure(run, {Problem::IndexNotSaved});
        return false;
    }
    return true;
}

// The directory entries of the index (it may be new) and of a renamed data file on disk;
// one sync covers both when they share a directory.
bool save_directories(RepairRun& run) {
    const char* index = run.files.index_name;
    const char* data = run.findings.real_data_name;
    if (sync_directory(index) != 0 ||
        (data[0] != '\0' && !same_directory(index, data) && sync_directory(data) != 0)) {
        report_failure(run, {Problem::IndexNotSaved});
        return false;
    }
    return true;
}

// The data file in place cut behind its end marker (entries records long). Returns 0 or -1.
int cut_in_place(RepairRun& run, long entries) {
    long size = dos_file_size(run.files.data_handle);
    long wanted = entries * record_length(run);
    if (size < 0) {
        return -1;
    }
    if (size <= wanted) {
        return 0;
    }
    fix_problem(run, {Problem::Cut, run.findings.current_record, wanted, nullptr, 0, nullptr, 0,
                      size, wanted});
    if (before_change_in_place(run) != 0) {
        return -1;
    }
    return dos_set_length(run.files.data_handle, wanted);
}

// Both files of a run that changes them saved: the index, the data file (save_data) and
// the directories. A data file that another program changed meanwhile is left as it is.
bool save_both(RepairRun& run, long entries, bool read_only, bool (*save_data)(RepairRun&, long)) {
    // An end marker written in place may stand behind the old end: the file grew by it.
    long size = run.files.opened.size;
    long marked = entries * record_length(run);
    if (!read_only && run.findings.end_written && marked > size) {
        size = marked;
    }
    if (check_unchanged(run, size, read_only) != 0) {
        run.target->abandon(run);
        return false;
    }
    bool saved = save_index(run, entries);
    if (!save_data(run, entries)) {
        report_failure(run, {Problem::DataNotSaved});
        saved = false;
    }
    return save_directories(run) && saved;
}

// A data file rebuilt without its deleted records leaves behind what followed its end
// marker, as a cut in place does: the finding says so (the sizes are the old file's and the
// new one's).
void note_rebuilt_cut(RepairRun& run, long entries) {
    const RunFindings& f = run.findings;
    if (!run.target->rebuilds() || f.bytes_cut <= 0) {
        return;
    }
    long wanted = entries * record_length(run);
    long old_size = f.end_offset + record_length(run) + f.bytes_cut;
    fix_problem(run,
                {Problem::Cut, f.current_record, wanted, nullptr, 0, nullptr, 0, old_size, wanted});
}

// The data file cut and on disk where it stands.
bool save_in_place(RepairRun& run, long entries) {
    int handle = run.files.data_handle;
    return reported(run, flush_records(handle)) == 0 && cut_in_place(run, entries) == 0 &&
           dos_sync(handle) == 0;
}

// ---- in place ----

class InPlaceTarget : public RecordTarget {
  public:
    explicit InPlaceTarget(bool wait) : wait_(wait) {}
    int put(RepairRun& run, const char* record, uint32_t number, uint32_t, bool repaired) override;
    int first_deleted(RepairRun& run, uint32_t number,
                      std::unique_ptr<RecordTarget>& next) override;
    int first_realigned(RepairRun& run, uint32_t number,
                        std::unique_ptr<RecordTarget>& next) override;
    int end_pass(RepairRun& run) override;
    int put_end(RepairRun& run, const char* record, uint32_t k) override {
        return write_in_place(run, record, k);
    }
    int flush(RepairRun& run) override { return flush_files(run, -1, false); }
    bool finish(RepairRun& run, long entries) override;
    void abandon(RepairRun& run) override;

  private:
    bool wait_;         // repairs wait: deleted records are to be removed, none met yet
    Deferred waiting_;  // the records whose repairs wait
};

// ---- a new data file ----

class NewFileTarget : public RecordTarget {
  public:
    bool rebuilds() const override { return true; }
    int first_realigned(RepairRun&, uint32_t, std::unique_ptr<RecordTarget>&) override { return 0; }
    int put(RepairRun& run, const char* record, uint32_t, uint32_t place, bool) override;
    int put_end(RepairRun& run, const char* record, uint32_t k) override {
        return reported(run,
                        write_record(run.files.new_data_handle, record, record_length(run), k));
    }
    int flush(RepairRun& run) override { return flush_files(run, run.files.new_data_handle, true); }
    bool finish(RepairRun& run, long entries) override;
    void abandon(RepairRun& run) override;
    // Opens the new file, or returns false when none can be made beside the old one.
    static bool open(RepairRun& run);
    // The records in front of the first deleted one, number, read again and repaired.
    int copy_front(RepairRun& run, uint32_t number);

  private:
    int write_behind(RepairRun& run, uint32_t place);
    int commit(RepairRun& run);
};

// ---- records moving in place ----

class MovingTarget : public RecordTarget {
  public:
    ~MovingTarget() override {
        std::free(step_records_);
        std::free(step_sources_);
    }
    bool takes_unread() const override { return false; }
    bool rebuilds() const override { return true; }
    int put(RepairRun& run, const char* record, uint32_t number, uint32_t, bool) override;
    int end_reading(RepairRun& run) override;
    int put_end(RepairRun& run, const char* record, uint32_t k) override {
        return reported(run, write_record(run.files.moving_handle, record, record_length(run), k));
    }
    int flush(RepairRun& run) override { return flush_files(run, run.files.moving_handle, false); }
    bool finish(RepairRun& run, long entries) override;
    void abandon(RepairRun& run) override;
    // Starts moving the records kept to place on (the pass goes on reading behind the first
    // deleted record, or from where a journal taken up resumes).
    int start(RepairRun& run, uint32_t place);
    Deferred waiting;  // repairs that waited in place, written through the moving handle

  private:
    // Where a checkpoint for the step's first count records lets the pass read on.
    uint32_t resume_point(uint32_t count) const {
        return step_place_ + count > step_read_ ? step_place_ + count : step_read_;
    }
    // How many of the step's first count records were read in front of resume.
    uint32_t carried(uint32_t count, uint32_t resume) const;
    int commit_step(RepairRun& run, uint32_t read);
    int end(RepairRun& run);
    char* step_records_ = nullptr;      // the records of the step being gathered
    uint32_t* step_sources_ = nullptr;  // the numbers they were read as, ascending
    uint32_t step_place_ = 0;           // where its first record goes
    uint32_t step_count_ = 0;           // records gathered
    uint32_t step_read_ = 0;            // records the pass had read when the step began
};

// ---- a check ----

class CheckTarget : public RecordTarget {
  public:
    explicit CheckTarget(bool rebuild) : rebuild_(rebuild) {}
    bool rebuilds() const override { return rebuild_; }
    int put(RepairRun&, const char*, uint32_t, uint32_t, bool) override { return 0; }
    int first_deleted(RepairRun&, uint32_t, std::unique_ptr<RecordTarget>& next) override {
        next = std::make_unique<CheckTarget>(true);
        return 0;
    }
    int first_realigned(RepairRun& run, uint32_t number,
                        std::unique_ptr<RecordTarget>& next) override {
        return first_deleted(run, number, next);
    }
    int put_end(RepairRun&, const char*, uint32_t) override { return 0; }
    int put_entry(RepairRun&, uint32_t) override { return 0; }
    int flush(RepairRun&) override { return 0; }
    bool finish(RepairRun& run, long entries) override;
    void abandon(RepairRun&) override {}

  private:
    bool rebuild_;  // the repair would rebuild the data file without its deleted records
};

int InPlaceTarget::put(RepairRun& run, const char* record, uint32_t number, uint32_t,
                       bool repaired) {
    if (!repaired) {
        return 0;
    }
    if (wait_) {
        waiting_.push_back(number);
        return 0;
    }
    return write_in_place(run, record, number);
}

// The new file gets the records in front of the first deleted one; when no copy can be
// made, the records move inside the data file instead, and the waiting repairs are written
// there now.
int InPlaceTarget::first_deleted(RepairRun& run, uint32_t number,
                                 std::unique_ptr<RecordTarget>& next) {
    if (NewFileTarget::open(run)) {
        auto rebuilt = std::make_unique<NewFileTarget>();
        NewFileTarget& target = *rebuilt;
        next = std::move(rebuilt);
        waiting_.clear();
        return target.copy_front(run, number);
    }
    if (int result = before_change_in_place(run); result != 0) {
        return result;
    }
    auto moving = std::make_unique<MovingTarget>();
    MovingTarget& target = *moving;
    target.waiting.swap(waiting_);
    next = std::move(moving);
    if (int result = target.start(run, number); result != 0) {
        return result;
    }
    start_journal(run, number);
    return write_deferred(run, target.waiting, run.files.moving_handle);
}

// Shifted records go to a new file only: without one the run stops before the first record
// behind the place is written anywhere.
int InPlaceTarget::first_realigned(RepairRun& run, uint32_t number,
                                   std::unique_ptr<RecordTarget>& next) {
    if (!NewFileTarget::open(run)) {
        return report_failure(run, {Problem::CannotRealign});
    }
    // Repairs written in place so far are the run's own: the data file as the new one is
    // built from is the file as it stands now.
    if (!wait_) {
        if (int result = flush_files(run, -1, false); result != 0) {
            return result;
        }
        dos_handle_stamp(run.files.data_handle, &run.files.opened);
    }
    auto rebuilt = std::make_unique<NewFileTarget>();
    NewFileTarget& target = *rebuilt;
    next = std::move(rebuilt);
    waiting_.clear();
    return target.copy_front(run, number);
}

int InPlaceTarget::end_pass(RepairRun& run) {
    int result = write_deferred(run, waiting_, run.files.data_handle);
    waiting_.clear();  // written, or given up with the run
    return result;
}

bool InPlaceTarget::finish(RepairRun& run, long entries) {
    return save_both(run, entries, false, save_in_place);
}

void InPlaceTarget::abandon(RepairRun& run) {
    if (!waiting_.empty()) {
        note_discarded(run);  // the waiting repairs were never written
    }
}

// ---- the new data file ----

// Opens the new data file beside the old one, with the old one's mode and owner.
bool NewFileTarget::open(RepairRun& run) {
    RunFindings& f = run.findings;
    long needed = static_cast<long>(f.record_count) * record_length(run);
    if (!plan_replacement(run.files.data_name, needed, f.real_data_name, f.new_data_name,
                          MAX_RUN_NAME)) {
        return false;
    }
    run.files.new_data_handle = create_replacement(f.real_data_name, f.new_data_name);
    // Its blocks are taken at once: the file system then has less to do for every write.
    if (run.files.new_data_handle >= 0) {
        dos_reserve(run.files.new_data_handle, needed);
    }
    return run.files.new_data_handle >= 0;
}

// Read through the second buffer, so the record buffer keeps the last record kept; their
// repairs were counted when they were read first.
int NewFileTarget::copy_front(RepairRun& run, uint32_t number) {
    int length = record_length(run);
    for (uint32_t k = 0; k < number; ++k) {
        int result = run.source->read(k, run.second_record);
        if (result == 0) {
            repair_record(run.second_record, length);
            result = write_record(run.files.new_data_handle, run.second_record, length, k);
        }
        if (result != 0) {
            return reported(run, result);
        }
    }
    return 0;
}

int NewFileTarget::put(RepairRun& run, const char* record, uint32_t, uint32_t place, bool) {
    int result = write_record(run.files.new_data_handle, record, record_length(run), place);
    return result != 0 ? reported(run, result) : write_behind(run, place);
}

// Every WRITE_BEHIND_BYTES of the new file: what is written goes on its way to the disk, so
// that the sync before the rename has little left to do, and the old file's bytes read so far
// leave the cache.
int NewFileTarget::write_behind(RepairRun& run, uint32_t place) {
    long end = record_offset(run, place + 1);
    if (end / WRITE_BEHIND_BYTES == record_offset(run, place) / WRITE_BEHIND_BYTES) {
        return 0;
    }
    int handle = run.files.new_data_handle;
    if (int result = reported(run, flush_records(handle)); result != 0) {
        return result;
    }
    long from = (end / WRITE_BEHIND_BYTES - 1) * WRITE_BEHIND_BYTES;
    dos_write_behind(handle, from, end - from);
    long read = run.source->offset(run.findings.current_record);
    long behind = read > 2 * WRITE_BEHIND_BYTES ? read - 2 * WRITE_BEHIND_BYTES : 0;
    dos_forget_cached(run.files.data_handle, behind, read - behind);
    return 0;
}

// Puts the complete new data file in place of the old one: on disk first, the old one kept
// as a backup (when asked) under a second link, the run's lock taken on the new file, then
// renamed over the old one. From then on the new file is the data file. Returns 0, or -1
// when the old file stays the data file.
int NewFileTarget::commit(RepairRun& run) {
    RunFiles& files = run.files;
    RunFindings& f = run.findings;
    if (reported(run, sync_records(files.new_data_handle)) != 0) {
        return -1;
    }
    // A killed run's backup already holds the file as it was.
    bool backed_up = f.data_backup[0] != '\0' || f.data_half_done;
    if (run.options.keep_backups && !backed_up &&
        (!next_backup_name(f.real_data_name, f.data_backup, MAX_RUN_NAME) ||
         link_backup(f.real_data_name, f.data_backup) != 0)) {
        f.data_backup[0] = '\0';
        return -1;
    }
    int lock = -1;
    if (files.lock_handle >= 0) {
        lock = dos_open(f.new_data_name, DOS_READ_ONLY);
        if (lock >= 0 && dos_lock(lock, true) != 0) {
            dos_close(lock);
            lock = -1;
        }
    }
    if (dos_rename(f.new_data_name, f.real_data_name) != 0) {
        if (lock >= 0) {
            dos_close(lock);
        }
        return -1;
    }
    if (lock >= 0) {
        dos_close(files.lock_handle);
        files.lock_handle = lock;
    }
    // The old file is let go only when the run's files are closed: freeing a large file
    // takes time, which the user then no longer waits for.
    forget_records(files.data_handle);
    files.replaced_handle = files.data_handle;
    files.data_handle = files.new_data_handle;
    files.new_data_handle = -1;
    return 0;
}

bool NewFileTarget::finish(RepairRun& run, long entries) {
    return save_both(run, entries, true, [](RepairRun& r, long n) {
        auto& self = static_cast<NewFileTarget&>(*r.target);
        note_rebuilt_cut(r, n);
        int handle = r.files.new_data_handle;
        bool saved = reported(r, flush_records(handle)) == 0 &&
                     dos_set_length(handle, n * record_length(r)) == 0 && self.commit(r) == 0;
        self.abandon(r);
        return saved;
    });
}

// A new file that did not replace the old one is deleted.
void NewFileTarget::abandon(RepairRun& run) {
    RunFiles& files = run.files;
    if (files.new_data_handle >= 0) {
        forget_records(files.new_data_handle);
        dos_close(files.new_data_handle);
        dos_delete(run.findings.new_data_name);
        files.new_data_handle = -1;
        note_discarded(run);
    }
}

// ---- records moving in place ----

// Through a handle of their own, so that reading ahead and writing behind each keep their
// block.
int MovingTarget::start(RepairRun& run, uint32_t place) {
    run.files.moving_handle = dos_open(run.files.data_name, DOS_READ_WRITE);
    uint32_t most = journal_step_records(run);
    step_records_ = static_cast<char*>(std::malloc(static_cast<size_t>(most) * record_length(run)));
    step_sources_ =
        static_cast<uint32_t*>(std::malloc(static_cast<size_t>(most) * sizeof(uint32_t)));
    if (run.files.moving_handle < 0 || step_records_ == nullptr || step_sources_ == nullptr) {
        return report_io_failure(run, Problem::WriteFailed, EIO);
    }
    step_place_ = place;
    step_count_ = 0;
    step_read_ = run.findings.resuming ? run.findings.resume_read : place + 1;
    return 0;
}

uint32_t MovingTarget::carried(uint32_t count, uint32_t resume) const {
    return static_cast<uint32_t>(std::lower_bound(step_sources_, step_sources_ + count, resume) -
                                 step_sources_);
}

// A step ends when it is full, when it fills the room the last checkpoint leaves (the next
// one then makes a checkpoint), or before a record that would make its checkpoint carry more
// than a slot holds.
int MovingTarget::put(RepairRun& run, const char* record, uint32_t number, uint32_t, bool) {
    const RunFindings& f = run.findings;
    uint32_t count = step_count_;
    if (count > 0 && checkpoint_needed(run, step_place_, count + 1) &&
        carried(count, resume_point(count + 1)) > f.journal_capacity) {
        if (int result = commit_step(run, number); result != 0) {
            return result;
        }
    }
    int length = record_length(run);
    std::memcpy(step_records_ + static_cast<size_t>(step_count_) * length, record,
                static_cast<size_t>(length));
    step_sources_[step_count_++] = number;
    bool full = step_count_ == journal_step_records(run);
    bool fills = f.journal_number > 0 && step_place_ + step_count_ == f.journal_limit;
    return full || fills ? commit_step(run, number + 1) : 0;
}

// Writes the gathered records to their places, after a checkpoint when the last one does not
// allow them there; read is the number of records the pass has read (mend/journal.h).
int MovingTarget::commit_step(RepairRun& run, uint32_t read) {
    int handle = run.files.moving_handle;
    long bytes = static_cast<long>(step_count_) * record_length(run);
    // Records moved into a data file that another program changed would go over its bytes.
    if (int result = check_unchanged(run, run.files.opened.size, false); result != 0) {
        return result;
    }
    if (int result = reported(run, flush_records(handle)); result != 0) {
        return result;
    }
    if (checkpoint_needed(run, step_place_, step_count_)) {
        uint32_t resume = resume_point(step_count_);
        JournalCheckpoint checkpoint{.number = run.findings.journal_number + 1,
                                     .place = step_place_,
                                     .records = carried(step_count_, resume),
                                     .resume = resume,
                                     .read = read};
        if (dos_sync_data(handle) != 0) {
            return report_io_failure(run, Problem::WriteFailed, EIO);
        }
        if (int result = write_checkpoint(run, checkpoint, step_records_); result != 0) {
            return result;
        }
    }
    if (bytes > 0 && dos_write_at(handle, step_records_, static_cast<int>(bytes),
                                  record_offset(run, step_place_)) != bytes) {
        return report_io_failure(run, Problem::WriteFailed, ENOSPC);
    }
    note_moved(run, step_records_, bytes);
    step_place_ += step_count_;
    step_count_ = 0;
    step_read_ = read;
    return 0;
}

// The last step, then the last checkpoint: every record is read, and the records moved are
// on disk in front of its place.
int MovingTarget::end_reading(RepairRun& run) {
    uint32_t end = run.findings.record_count;
    if (int result = step_count_ > 0 ? commit_step(run, end) : 0; result != 0) {
        return result;
    }
    if (int result = reported(run, flush_records(run.files.moving_handle)); result != 0) {
        return result;
    }
    if (dos_sync_data(run.files.moving_handle) != 0) {
        return report_io_failure(run, Problem::WriteFailed, EIO);
    }
    return write_checkpoint(run,
                            {.number = run.findings.journal_number + 1,
                             .place = step_place_,
                             .resume = end,
                             .read = end},
                            step_records_);
}

// Records moved in place are sent to the file, and the data file's own cache, which still
// holds them at their old places, is forgotten; the journal is closed and kept.
int MovingTarget::end(RepairRun& run) {
    std::free(step_records_);
    step_records_ = nullptr;
    std::free(step_sources_);
    step_sources_ = nullptr;
    step_count_ = 0;
    end_journal(run, false);
    int result = 0;
    RunFiles& files = run.files;
    if (files.moving_handle >= 0) {
        result = reported(run, flush_records(files.moving_handle));
        forget_records(files.data_handle);
        forget_records(files.moving_handle);
        dos_close(files.moving_handle);
        files.moving_handle = -1;
    }
    return result;
}

bool MovingTarget::finish(RepairRun& run, long entries) {
    return save_both(run, entries, false, [](RepairRun& r, long n) {
        auto& self = static_cast<MovingTarget&>(*r.target);
        bool journal = r.findings.journal_number > 0;
        if (self.end(r) != 0) {
            return false;
        }
        bool saved = save_in_place(r, n);
        // Only once the data file is whole on disk is the journal of no further use.
        if (saved && journal) {
            end_journal(r, true);
        }
        return saved;
    });
}

void MovingTarget::abandon(RepairRun& run) {
    if (!waiting.empty()) {
        note_discarded(run);  // the waiting repairs were not all written
    }
    end(run);
}

// ---- a check ----

bool CheckTarget::finish(RepairRun& run, long entries) {
    RunFindings& f = run.findings;
    note_rebuilt_cut(run, entries);
    if (!rebuild_ && f.bytes_cut > 0) {
        long wanted = entries * record_length(run);
        fix_problem(run, {Problem::Cut, f.current_record, wanted, nullptr, 0, nullptr, 0,
                          wanted + f.bytes_cut, wanted});
    }
    if (run.old_index_size != entries * run.files.header->index_entry_length) {
        f.index_changed = true;
    }
    return true;
}

}  // namespace

int RecordTarget::first_deleted(RepairRun&, uint32_t, std::unique_ptr<RecordTarget>&) {
    return 0;
}

int RecordTarget::first_realigned(RepairRun& run, uint32_t, std::unique_ptr<RecordTarget>&) {
    return report_failure(run, {Problem::CannotRealign});
}

int RecordTarget::end_reading(RepairRun&) {
    return 0;
}

int RecordTarget::end_pass(RepairRun&) {
    return 0;
}

int RecordTarget::put_entry(RepairRun& run, uint32_t place) {
    return reported(run, write_record(run.files.index_handle, run.entry,
                                      run.files.header->index_entry_length, place));
}

std::unique_ptr<RecordTarget> first_target(const RepairRun& run) {
    if (run.options.check_only) {
        return std::make_unique<CheckTarget>(false);
    }
    return std::make_unique<InPlaceTarget>(run.options.remove_deleted);
}

int resume_moving(RepairRun& run, uint32_t place) {
    auto moving = std::make_unique<MovingTarget>();
    MovingTarget& target = *moving;
    run.target = std::move(moving);
    return target.start(run, place);
}
