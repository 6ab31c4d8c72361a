// The repair run: see run.h.
#include "repair/run.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dbfiles/records.h"
#include "input/dialogs.h"
#include "input/keys.h"
#include "input/memory.h"
#include "platform/file_replace.h"
#include "repair/journal.h"
#include "repair/passes.h"

namespace {

bool is_open(int handle) {
    return handle >= FIRST_FILE_HANDLE;
}

void close_handle(int* handle) {
    if (is_open(*handle)) {
        forget_records(*handle);
        dos_close(*handle);
    }
    *handle = -1;
}

char* blank_buffer(char* old, int length) {
    char* buffer = renew_block(old, static_cast<size_t>(length) + 1);
    if (buffer != nullptr) {
        std::memset(buffer, ' ', static_cast<size_t>(length));
        buffer[length] = '\0';
    }
    return buffer;
}

// A new data file left behind by a run that was stopped is of no use.
void delete_stale_side_file(const RepairRun& run) {
    char real[MAX_RUN_NAME];
    char stale[MAX_RUN_NAME];
    if (plan_replacement(run.data_name, 0, real, stale, MAX_RUN_NAME)) {
        dos_delete(stale);
    }
}

constexpr long MAX_COMPARED_INDEX = 64L << 20;  // a longer old index counts as different
constexpr long CLOSE_BEHIND_BYTES = 32L << 20;  // a replaced file this long is freed behind

// Reads the old index whole, to compare the new one with; none, or one too long to keep,
// leaves old_index_size at -1 and counts as different. Returns false when something that
// is no plain file (a pipe, a device) stands under the index's name: the repair could not
// write it, so the check must not promise it.
bool read_old_index(RepairRun& run) {
    std::free(run.old_index);
    run.old_index = nullptr;
    run.old_index_size = -1;
    int handle = dos_open(run.index_name, DOS_READ_ONLY);
    if (!is_open(handle)) {
        return dos_last_error() != EISDIR;
    }
    long size = dos_file_size(handle);
    char* bytes = size >= 0 && size <= MAX_COMPARED_INDEX
                      ? static_cast<char*>(std::malloc(static_cast<size_t>(size) + 1))
                      : nullptr;
    long have = 0;
    while (bytes != nullptr && have < size) {
        long chunk = size - have < (1L << 20) ? size - have : (1L << 20);
        int got = dos_read(handle, bytes + have, static_cast<int>(chunk));
        if (got <= 0) {
            break;
        }
        have += got;
    }
    dos_close(handle);
    if (bytes != nullptr && have == size) {
        run.old_index = bytes;
        run.old_index_size = size;
    } else {
        std::free(bytes);
    }
    return true;
}

// With keep_backups, the index goes to its backup before it is rewritten.
bool back_up_index(RepairRun& run) {
    if (!run.keep_backups || !dos_readable(run.index_name)) {
        return true;
    }
    if (next_backup_name(run.index_name, run.index_backup, MAX_RUN_NAME) &&
        copy_backup(run.index_name, run.index_backup) == 0) {
        return true;
    }
    run.index_backup[0] = '\0';
    show_notice("Cannot keep a backup of|the .INX file");
    return false;
}

// A data file holds at most MAX_RECORDS records in front of its end; the records behind
// them, which the end marker and the cut remove, are first copied whole to NAME.DTA.over
// (numbered when that exists), on disk before any change.
bool keep_records_over_limit(RepairRun& run) {
    int length = run.header->record_length;
    long offset = static_cast<long>(MAX_RECORDS) * length;
    long size = dos_file_size(run.data_handle);
    if (run.resuming || run.record_count < MAX_RECORDS || size < offset + length) {
        return true;
    }
    // An end marker already there (a repaired file) is no record to keep.
    if (read_record(run.data_handle, run.second_record, length, MAX_RECORDS) != 0) {
        return false;
    }
    if (run.second_record[0] == END_MARK) {
        offset += length;
        if (size <= offset) {
            return true;
        }
    }
    char real[MAX_RUN_NAME];
    int n = real_file_name(run.data_name, real, sizeof real)
                ? std::snprintf(run.over_name, sizeof run.over_name, "%s%s", real, OVER_SUFFIX)
                : -1;
    bool named = n > 0 && n < MAX_RUN_NAME &&
                 (!dos_readable(run.over_name) ||
                  next_backup_name(run.over_name, run.over_name, sizeof run.over_name));
    if (named && flush_records(run.data_handle) == 0 &&
        copy_file_from(run.data_name, offset, run.over_name) == 0) {
        return true;
    }
    run.over_name[0] = '\0';
    show_notice("Cannot keep the records behind|the 65533rd in a file of their own");
    return false;
}

// A backup of an index that came out the same is of no use.
void drop_unneeded_backup(RepairRun& run) {
    if (!run.index_changed && run.index_backup[0] != '\0') {
        dos_delete(run.index_backup);
        run.index_backup[0] = '\0';
    }
}

// A compaction in place that a run before did not finish: its last step is written again
// (a failure is left in cancel_flag) and the run goes on from there, removing deleted records
// whatever it was asked, as the interrupted run was.
void take_up_journal(RepairRun& run, const JournalStep& step, const std::vector<char>& records) {
    int length = run.header->record_length;
    for (uint32_t i = 0; i < step.count && cancel_flag == 0; ++i) {
        cancel_flag =
            write_record(run.data_handle, records.data() + static_cast<size_t>(i) * length, length,
                         step.place + i);
    }
    if (cancel_flag == 0) {
        cancel_flag = sync_records(run.data_handle);
    }
    run.resuming = true;
    run.remove_deleted = true;
    run.resume_read = step.read;
    run.record_count = step.end;
    run.kept_count = step.place + step.count;
    run.deleted_count = step.deleted;
    continue_journal(run, step, records);
    run.end_offset = static_cast<long>(step.end) * length;
}

// The counts and findings of a run start at nothing.
void reset_findings(RepairRun& run) {
    run.record_count = run.current_record = 0;
    run.deleted_count = run.kept_count = run.fix_count = 0;
    run.bytes_cut = 0;
    run.end_written = run.data_changed = run.index_changed = false;
    run.index_created = false;  // a reused run must not discard an index it did not create
    run.data_backup[0] = run.index_backup[0] = run.over_name[0] = '\0';
    run.real_data_name[0] = run.new_data_name[0] = '\0';
    run.resuming = false;
    run.resume_read = 0;
    run.journal_steps = run.journal_first = run.journal_moved = 0;
}

// The outcome a stop of the passes leaves in cancel_flag.
RunOutcome stopped_outcome() {
    return cancel_flag == RECORD_FAILED ? RunOutcome::Failed : RunOutcome::Cancelled;
}

}  // namespace

bool open_run_buffers(RepairRun& run, const DatabaseHeader& header) {
    run.header = &header;
    run.record = blank_buffer(run.record, header.record_length);
    run.second_record = blank_buffer(run.second_record, header.record_length);
    if (run.record == nullptr || run.second_record == nullptr) {
        return false;
    }
    run.old_record = blank_buffer(run.old_record, header.record_length);
    run.entry = renew_block(run.entry, static_cast<size_t>(header.index_entry_length));
    if (run.old_record == nullptr || run.entry == nullptr) {
        return false;
    }
    std::memset(run.entry, 0, static_cast<size_t>(header.index_entry_length));
    return true;
}

void release_run_buffers(RepairRun& run) {
    run.record = release_block(run.record);
    run.second_record = release_block(run.second_record);
    run.old_record = release_block(run.old_record);
    run.entry = release_block(run.entry);
    std::free(run.old_index);
    run.old_index = nullptr;
    run.old_index_size = -1;
}

LockResult lock_run(RepairRun& run, int* holder) {
    if (is_open(run.lock_handle)) {
        return LockResult::Locked;
    }
    // A repair that replaced the file while this one waited leaves a file no longer named:
    // the lock is taken again on the one the name stands for.
    for (int attempt = 0; attempt < 3; ++attempt) {
        int handle = dos_open(run.data_name, DOS_READ_ONLY);
        if (!is_open(handle)) {
            return LockResult::Failed;
        }
        if (dos_lock(handle, !run.check_only) != 0) {
            bool busy = dos_last_error() == EWOULDBLOCK;
            if (busy && holder != nullptr) {
                *holder = dos_lock_holder(handle);
            }
            dos_close(handle);
            return busy ? LockResult::InUse : LockResult::Failed;
        }
        if (dos_same_file(handle, run.data_name)) {
            run.lock_handle = handle;
            return LockResult::Locked;
        }
        dos_close(handle);
    }
    return LockResult::Failed;
}

void unlock_run(RepairRun& run) {
    if (is_open(run.lock_handle)) {
        dos_close(run.lock_handle);
    }
    run.lock_handle = -1;
}

RunOutcome run_passes(RepairRun& run) {
    cancel_flag = 0;
    reset_findings(run);
    if (lock_run(run, nullptr) == LockResult::InUse) {
        return RunOutcome::InUse;
    }
    run.data_handle = dos_open(run.data_name, run.check_only ? DOS_READ_ONLY : DOS_READ_WRITE);
    if (!is_open(run.data_handle)) {
        report_cannot_open(run.data_name);
        return RunOutcome::NotOpened;
    }
    if (!run.check_only) {
        delete_stale_side_file(run);
    }
    JournalStep step;
    std::vector<char> records;
    JournalRead found = journal_exists(run) ? read_journal(run, step, records) : JournalRead::None;
    // A journal is taken up only over the data file it describes; any other is left, with
    // the data file, for the user to decide on.
    int checked = found == JournalRead::Step ? check_journal_data(run, step) : 0;
    if (checked == RECORD_FAILED) {
        cancel_flag = RECORD_FAILED;
        return RunOutcome::Failed;
    }
    if (found == JournalRead::Foreign || checked == JOURNAL_MISMATCH) {
        report_foreign_journal(run);
        cancel_flag = RECORD_FAILED;
        return RunOutcome::Failed;
    }
    if (found == JournalRead::Step && run.check_only) {
        show_notice("An interrupted repair must be|finished: run TBXMEND again");
        cancel_flag = RECORD_FAILED;
        return RunOutcome::Failed;
    }
    if (found == JournalRead::Step) {
        take_up_journal(run, step, records);
    } else {
        // A journal without a whole step belongs to a run that moved nothing yet.
        if (!run.check_only && journal_exists(run)) {
            end_journal(run, true);
        }
        locate_end(run);
    }
    if (cancel_flag != 0) {
        return stopped_outcome();
    }
    if (!read_old_index(run)) {
        report_cannot_open(run.index_name);
        return RunOutcome::NotOpened;
    }
    if (!run.check_only && !keep_records_over_limit(run)) {
        cancel_flag = RECORD_FAILED;
        return RunOutcome::Failed;
    }
    if (!run.check_only) {
        if (!back_up_index(run)) {
            cancel_flag = RECORD_FAILED;
            return RunOutcome::Failed;
        }
        run.index_handle = dos_create(run.index_name);
        if (!is_open(run.index_handle)) {
            report_cannot_open(run.index_name);
            return RunOutcome::NotOpened;
        }
        run.index_created = true;
    }
    repair_records(run);
    if (cancel_flag != 0) {
        return stopped_outcome();
    }
    bool saved = cut_to_length(run);
    if (run.index_changed && run.on_change != nullptr) {
        long size = static_cast<long>(run.current_record + 1) * run.header->index_entry_length;
        run.on_change(run, {ChangeKind::Index, run.current_record, 0, nullptr, 0, nullptr, 0,
                            run.old_index_size < 0 ? 0 : run.old_index_size, size});
    }
    drop_unneeded_backup(run);
    return saved ? RunOutcome::Completed : RunOutcome::NotSaved;
}

void close_run_files(RepairRun& run) {
    close_handle(&run.index_handle);
    close_handle(&run.data_handle);
    // A large file the new one replaced is freed in the background: its blocks take a while.
    if (is_open(run.replaced_handle)) {
        forget_records(run.replaced_handle);
        if (dos_file_size(run.replaced_handle) >= CLOSE_BEHIND_BYTES) {
            dos_close_behind(run.replaced_handle);
        } else {
            dos_close(run.replaced_handle);
        }
    }
    run.replaced_handle = -1;
}

void discard_run_index(RepairRun& run) {
    if (!run.index_created) {
        close_run_files(run);
        return;
    }
    // What the passes wrote to the data file stays.
    if (is_open(run.data_handle)) {
        flush_records(run.data_handle);
    }
    close_run_files(run);
    dos_delete(run.index_name);
}

void refresh_run_files(RepairRun& run) {
    if (!is_open(run.data_handle) || !is_open(run.index_handle)) {
        return;
    }
    flush_records(run.index_handle);
    close_handle(&run.index_handle);
    run.index_handle = dos_open(run.index_name, DOS_READ_WRITE);
    flush_records(run.data_handle);
    close_handle(&run.data_handle);
    run.data_handle = dos_open(run.data_name, DOS_READ_WRITE);
}
