// Where the records kept go once a deleted record is met: see compaction.h.
#include "repair/compaction.h"

#include <cstdlib>
#include <cstring>

#include "dbfiles/records.h"
#include "input/dialogs.h"
#include "input/keys.h"
#include "platform/file_replace.h"
#include "repair/journal.h"
#include "repair/passes.h"

namespace {

constexpr long WRITE_BEHIND_BYTES = 8L << 20;  // the new file goes to disk in pieces this long

int record_length(const RepairRun& run) {
    return run.header->record_length;
}
long record_offset(const RepairRun& run, uint32_t number) {
    return static_cast<long>(number) * record_length(run);
}

// Opens the new data file beside the old one, with the old one's mode and owner, or
// returns false when none can be made there.
bool open_new_data_file(RepairRun& run) {
    long needed = static_cast<long>(run.record_count) * record_length(run);
    if (!plan_replacement(run.data_name, needed, run.real_data_name, run.new_data_name,
                          MAX_RUN_NAME)) {
        return false;
    }
    run.new_data_handle = create_replacement(run.real_data_name, run.new_data_name);
    // Its blocks are taken at once: the file system then has less to do for every write.
    if (run.new_data_handle >= 0) {
        dos_reserve(run.new_data_handle, needed);
    }
    return run.new_data_handle >= 0;
}

}  // namespace

// Before the first change of the data file in place: with keep_backups, the file as it is
// goes to its backup first. Returns 0 or RECORD_FAILED.
int before_change_in_place(RepairRun& run) {
    if (!run.keep_backups || run.data_backup[0] != '\0') {
        return 0;
    }
    // What the data handle's cache holds goes into the copy too.
    if (int result = flush_records(run.data_handle); result != 0) {
        return result;
    }
    if (!next_backup_name(run.data_name, run.data_backup, MAX_RUN_NAME) ||
        copy_backup(run.data_name, run.data_backup) != 0) {
        run.data_backup[0] = '\0';
        show_notice("Cannot keep a backup of|the .DTA file");
        return RECORD_FAILED;
    }
    return 0;
}

// Where the records kept go once a deleted record was met: the new file, or (in place) a
// second handle of the data file.
int target_handle(const RepairRun& run) {
    return run.new_data_handle >= 0 ? run.new_data_handle : run.moving_handle;
}
bool compacting(const RepairRun& run) {
    return target_handle(run) >= 0;
}
// Writes the waiting repairs into the data file (through handle), each record read again
// and repaired as before. Returns 0 or RECORD_FAILED.
int write_deferred(RepairRun& run, Deferred& deferred, int handle) {
    int length = record_length(run);
    for (uint32_t number : deferred) {
        int result = read_record(run.data_handle, run.second_record, length, number);
        if (result == 0) {
            repair_record(run.second_record, length);
            result = write_record(handle, run.second_record, length, number);
        }
        if (result != 0) {
            return result;
        }
    }
    deferred.clear();
    return 0;
}

void note_discarded(const RepairRun& run) {
    if (run.on_change != nullptr) {
        run.on_change(run,
                      {ChangeKind::Discarded, run.current_record, 0, nullptr, 0, nullptr, 0, 0, 0});
    }
}

// Ends the work on the compaction's handles: a new file that did not replace the old one is
// deleted; records moved in place are sent to the file, and the data file's own cache, which
// still holds them at their old places, is forgotten. Returns 0 or RECORD_FAILED.
int end_compaction(RepairRun& run) {
    int result = 0;
    std::free(run.step_records);
    run.step_records = nullptr;
    run.step_count = 0;
    end_journal(run, false);
    if (run.moving_handle >= 0) {
        result = flush_records(run.moving_handle);
        forget_records(run.data_handle);
        forget_records(run.moving_handle);
        dos_close(run.moving_handle);
        run.moving_handle = -1;
    }
    if (run.new_data_handle >= 0) {
        forget_records(run.new_data_handle);
        dos_close(run.new_data_handle);
        dos_delete(run.new_data_name);
        run.new_data_handle = -1;
        note_discarded(run);
    }
    return result;
}

// Every WRITE_BEHIND_BYTES of the new file: what is written goes on its way to the disk, so
// that the sync before the rename has little left to do, and the old file's bytes read so far
// leave the cache. Returns 0 or RECORD_FAILED.
int write_behind(RepairRun& run, uint32_t place) {
    long end = record_offset(run, place + 1);
    if (end / WRITE_BEHIND_BYTES == record_offset(run, place) / WRITE_BEHIND_BYTES) {
        return 0;
    }
    if (int result = flush_records(run.new_data_handle); result != 0) {
        return result;
    }
    long from = (end / WRITE_BEHIND_BYTES - 1) * WRITE_BEHIND_BYTES;
    dos_write_behind(run.new_data_handle, from, end - from);
    long read = record_offset(run, run.current_record);
    long behind = read > 2 * WRITE_BEHIND_BYTES ? read - 2 * WRITE_BEHIND_BYTES : 0;
    dos_forget_cached(run.data_handle, behind, read - behind);
    return 0;
}

// The records kept from place on move inside the data file, through a handle of their own
// (so that reading ahead and writing behind each keep their block), in journal steps.
// Returns 0 or RECORD_FAILED.
int start_moving_in_place(RepairRun& run, uint32_t place) {
    run.moving_handle = dos_open(run.data_name, DOS_READ_WRITE);
    size_t bytes = static_cast<size_t>(journal_step_records(run)) * record_length(run);
    run.step_records = static_cast<char*>(std::malloc(bytes));
    if (run.moving_handle < 0 || run.step_records == nullptr) {
        show_write_error();
        return RECORD_FAILED;
    }
    run.step_place = place;
    run.step_count = 0;
    return 0;
}

// Takes the gathered records as a journal step, then writes them to their places and puts
// the data file on disk; read is the number of records the pass has read. Returns 0 or
// RECORD_FAILED.
int commit_step(RepairRun& run, uint32_t read) {
    int length = record_length(run);
    JournalStep step{.number = ++run.journal_steps,
                     .end = run.record_count,
                     .place = run.step_place,
                     .count = run.step_count,
                     .read = read,
                     .deleted = run.deleted_count,
                     .first = run.journal_first,
                     .moved = run.journal_moved};
    if (int result = write_journal_step(run, step, run.step_records); result != 0) {
        return result;
    }
    for (uint32_t i = 0; i < run.step_count; ++i) {
        int result = write_record(run.moving_handle, run.step_records + i * length, length,
                                  run.step_place + i);
        if (result != 0) {
            return result;
        }
    }
    run.step_place += run.step_count;
    run.step_count = 0;
    return sync_records(run.moving_handle);
}

// A record kept while records move in place joins the step; a full step is taken.
int gather_record(RepairRun& run, const char* record, uint32_t number) {
    int length = record_length(run);
    std::memcpy(run.step_records + static_cast<size_t>(run.step_count) * length, record,
                static_cast<size_t>(length));
    if (++run.step_count < journal_step_records(run)) {
        return 0;
    }
    return commit_step(run, number + 1);
}

// Called at the first deleted record, number: the new file gets the records in front of it,
// read again (through the second buffer, so the record buffer keeps the last record kept)
// and repaired; their repairs were counted when they were read first. When no copy can be
// made, the records will move inside the data file instead, and the waiting repairs are
// written there now. Returns 0 or RECORD_FAILED.
int start_compaction(RepairRun& run, Deferred& deferred, uint32_t number) {
    int length = record_length(run);
    if (!open_new_data_file(run)) {
        if (int result = before_change_in_place(run); result != 0) {
            return result;
        }
        if (int result = start_moving_in_place(run, number); result != 0) {
            return result;
        }
        start_journal(run, number);
        return write_deferred(run, deferred, run.moving_handle);
    }
    deferred.clear();
    for (uint32_t k = 0; k < number; ++k) {
        int result = read_record(run.data_handle, run.second_record, length, k);
        if (result == 0) {
            repair_record(run.second_record, length);
            result = write_record(run.new_data_handle, run.second_record, length, k);
        }
        if (result != 0) {
            return result;
        }
    }
    return 0;
}

// Puts the complete new data file in place of the old one: on disk first, the old one kept
// as a backup (when asked) under a second link, the run's lock taken on the new file, then
// renamed over the old one and the rename made durable. From then on the new file is the
// data file. Returns 0, or -1 when the old file stays the data file.
int commit_new_data_file(RepairRun& run) {
    if (sync_records(run.new_data_handle) != 0) {
        return -1;
    }
    if (run.keep_backups && (!next_backup_name(run.real_data_name, run.data_backup, MAX_RUN_NAME) ||
                             link_backup(run.real_data_name, run.data_backup) != 0)) {
        run.data_backup[0] = '\0';
        return -1;
    }
    int lock = -1;
    if (run.lock_handle >= 0) {
        lock = dos_open(run.new_data_name, DOS_READ_ONLY);
        if (lock >= 0 && dos_lock(lock, true) != 0) {
            dos_close(lock);
            lock = -1;
        }
    }
    if (dos_rename(run.new_data_name, run.real_data_name) != 0) {
        if (lock >= 0) {
            dos_close(lock);
        }
        return -1;
    }
    if (lock >= 0) {
        dos_close(run.lock_handle);
        run.lock_handle = lock;
    }
    // The old file is let go only when the run's files are closed: freeing a large file
    // takes time, which the user then no longer waits for.
    forget_records(run.data_handle);
    run.replaced_handle = run.data_handle;
    run.data_handle = run.new_data_handle;
    run.new_data_handle = -1;
    return 0;
}
