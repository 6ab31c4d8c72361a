// The repair run: see run.h.
#include "mend/run.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dbfiles/records.h"
#include "mend/journal.h"
#include "mend/passes.h"
#include "mend/realign.h"
#include "mend/run_marker.h"
#include "mend/targets.h"
#include "platform/file_replace.h"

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
    std::free(old);
    auto* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (buffer != nullptr) {
        std::memset(buffer, ' ', static_cast<size_t>(length));
        buffer[length] = '\0';
    }
    return buffer;
}

// A new data file left behind by a run that was stopped is of no use; deleting it is
// reported, since the change log must know that the stopped run's changes are gone.
void delete_stale_side_file(RepairRun& run) {
    char real[MAX_RUN_NAME];
    char stale[MAX_RUN_NAME];
    if (plan_replacement(run.files.data_name, 0, real, stale, MAX_RUN_NAME) &&
        dos_delete(stale) == 0) {
        fix_problem(run, {Problem::StaleNewFile, 0, 0, nullptr, 0, nullptr, 0, 0, 0});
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
    int handle = dos_open(run.files.index_name, DOS_READ_ONLY);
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
    const RunFindings& f = run.findings;
    // A killed run's backup stands for the index as it was; one it was rewriting is no
    // original.
    if (!run.options.keep_backups || f.index_backup[0] != '\0' || f.index_half_done ||
        !dos_readable(run.files.index_name)) {
        return true;
    }
    if (next_backup_name(run.files.index_name, run.findings.index_backup, MAX_RUN_NAME) &&
        copy_backup(run.files.index_name, run.findings.index_backup) == 0) {
        return true;
    }
    run.findings.index_backup[0] = '\0';
    report_failure(run, {Problem::IndexBackupFailed});
    return false;
}

// Where the records that the end marker and the cut would take from the data file begin, or
// -1 when there are none: the records behind the MAX_RECORDS a data file holds, and whole
// records in step behind an end marker found among the last records (one at least ending
// in its carriage return, as a record does). Sets findings.over_behind_end for the latter.
long records_behind_from(RepairRun& run, int* result) {
    RunFindings& f = run.findings;
    int length = run.files.header->record_length;
    long size = dos_file_size(run.files.data_handle);
    long end = static_cast<long>(f.record_count) * length;
    if (f.resuming || size < end + length) {
        return -1;
    }
    if (f.record_count < MAX_RECORDS) {
        // Only a marker found leaves records behind it: else the end is the file's.
        for (uint32_t k = f.record_count + 1;
             f.end_found && static_cast<long>(k + 1) * length <= size; ++k) {
            if ((*result = reported(
                     run, read_record(run.files.data_handle, run.second_record, length, k))) != 0) {
                return -1;
            }
            if (run.second_record[length - 1] == RECORD_END) {
                f.over_behind_end = true;
                return end + length;
            }
        }
        return -1;
    }
    // An end marker already there (a repaired file) is no record to keep.
    if ((*result = reported(run, read_record(run.files.data_handle, run.second_record, length,
                                             MAX_RECORDS))) != 0) {
        return -1;
    }
    if (run.second_record[0] == END_MARK) {
        end += length;
    }
    return size > end ? end : -1;
}

// The records behind the end (records_behind_from) are first copied whole to NAME.DTA.over
// (numbered when that exists), on disk before any change: nothing is cut without a copy.
bool keep_records_behind_end(RepairRun& run) {
    RunFindings& f = run.findings;
    int result = 0;
    long offset = records_behind_from(run, &result);
    if (result != 0) {
        return false;
    }
    if (offset < 0) {
        return true;
    }
    char real[MAX_RUN_NAME];
    int n = real_file_name(run.files.data_name, real, sizeof real)
                ? std::snprintf(f.over_name, sizeof f.over_name, "%s%s", real, OVER_SUFFIX)
                : -1;
    if (n > 0 && n < MAX_RUN_NAME &&
        find_copy_from(run.files.data_name, offset, f.over_name, f.over_name, MAX_RUN_NAME)) {
        return true;  // kept already by a run that did not finish
    }
    bool named = n > 0 && n < MAX_RUN_NAME &&
                 (!dos_readable(f.over_name) ||
                  next_backup_name(f.over_name, f.over_name, sizeof f.over_name));
    if (named && reported(run, flush_records(run.files.data_handle)) == 0 &&
        copy_file_from(run.files.data_name, offset, f.over_name) == 0) {
        return true;
    }
    f.over_name[0] = '\0';
    report_failure(run, {f.over_behind_end ? Problem::BehindEndFailed : Problem::OverFileFailed});
    return false;
}

// A backup of an index that came out the same is of no use.
void drop_unneeded_backup(RepairRun& run) {
    if (!run.findings.index_changed && !run.findings.backups_inherited &&
        run.findings.index_backup[0] != '\0') {
        dos_delete(run.findings.index_backup);
        run.findings.index_backup[0] = '\0';
    }
}

// A compaction in place that a run before did not finish: the records its last checkpoint
// carries go to their places again, and the run goes on reading from where it says,
// removing deleted records whatever it was asked, as the interrupted run was.
int take_up_journal(RepairRun& run, const JournalTaken& taken) {
    RunFindings& f = run.findings;
    const JournalCheckpoint& c = taken.checkpoint;
    int length = run.files.header->record_length;
    int result = 0;
    auto bytes = static_cast<int>(taken.records.size());
    if (bytes > 0 && dos_write_at(run.files.data_handle, taken.records.data(), bytes,
                                  static_cast<long>(c.place) * length) != bytes) {
        result = report_io_failure(run, Problem::WriteFailed, ENOSPC);
    }
    f.resuming = true;
    run.options.remove_deleted = true;
    f.resume_read = c.resume;
    f.record_count = taken.end;
    f.kept_count = c.place + c.records;
    // Every record read from the first place on that is not kept was deleted.
    f.deleted_count = c.resume - f.kept_count;
    continue_journal(run, taken);
    f.end_offset = static_cast<long>(taken.end) * length;
    return result;
}

// The journal of an interrupted compaction: taken up when it belongs to the data file as it
// is (mend/journal.h), refused and kept otherwise, before anything is written. One left
// under its temporary name moved nothing: it goes.
int take_up_or_locate(RepairRun& run) {
    if (!run.options.check_only) {
        delete_unfinished_journal(run);
    }
    JournalTaken taken;
    switch (read_journal(run, taken)) {
        case JournalRead::None:
            return locate_end(run);
        case JournalRead::Refused:
        case JournalRead::Failed:
            return RECORD_FAILED;
        case JournalRead::Taken:
            break;
    }
    if (run.options.check_only) {
        return report_failure(run, {Problem::JournalUnfinished});
    }
    return take_up_journal(run, taken);
}

// The index, created (emptied) for the new one once nothing stands in the way; backed up
// first when asked. Returns the outcome to end with, or Completed to go on.
RunOutcome create_index(RepairRun& run) {
    if (!back_up_index(run) || mark_run(run) != 0) {
        run.findings.stopped = RECORD_FAILED;
        return RunOutcome::Failed;
    }
    run.files.index_handle = dos_create(run.files.index_name);
    if (!is_open(run.files.index_handle)) {
        report_failure(run, {Problem::CannotOpen, dos_last_error(), run.files.index_name});
        return RunOutcome::NotOpened;
    }
    run.findings.index_created = true;
    return RunOutcome::Completed;
}

// The outcome of a stop of the passes.
RunOutcome stopped_outcome(RepairRun& run, int result) {
    run.findings.stopped = result;
    return result == RECORD_FAILED ? RunOutcome::Failed : RunOutcome::Cancelled;
}

SilentReporter nobody;  // the reporter of a run that was given none

}  // namespace

bool open_run_buffers(RepairRun& run, const DatabaseHeader& header) {
    run.files.header = &header;
    run.record = blank_buffer(run.record, header.record_length);
    run.second_record = blank_buffer(run.second_record, header.record_length);
    if (run.record == nullptr || run.second_record == nullptr) {
        return false;
    }
    run.old_record = blank_buffer(run.old_record, header.record_length);
    std::free(run.entry);
    run.entry = static_cast<char*>(std::malloc(static_cast<size_t>(header.index_entry_length)));
    if (run.old_record == nullptr || run.entry == nullptr) {
        return false;
    }
    std::memset(run.entry, 0, static_cast<size_t>(header.index_entry_length));
    return true;
}

void release_run_buffers(RepairRun& run) {
    for (char** buffer : {&run.record, &run.second_record, &run.old_record, &run.entry}) {
        std::free(*buffer);
        *buffer = nullptr;
    }
    std::free(run.old_index);
    run.old_index = nullptr;
    run.old_index_size = -1;
}

LockResult lock_run(RepairRun& run, int* holder) {
    if (is_open(run.files.lock_handle)) {
        return LockResult::Locked;
    }
    // A repair that replaced the file while this one waited leaves a file no longer named:
    // the lock is taken again on the one the name stands for.
    for (int attempt = 0; attempt < 3; ++attempt) {
        int handle = dos_open(run.files.data_name, DOS_READ_ONLY);
        if (!is_open(handle)) {
            return LockResult::Failed;
        }
        if (dos_lock(handle, !run.options.check_only) != 0) {
            bool busy = dos_last_error() == EWOULDBLOCK;
            if (busy && holder != nullptr) {
                *holder = dos_lock_holder(handle);
            }
            dos_close(handle);
            return busy ? LockResult::InUse : LockResult::Failed;
        }
        if (dos_same_file(handle, run.files.data_name)) {
            run.files.lock_handle = handle;
            return LockResult::Locked;
        }
        dos_close(handle);
    }
    return LockResult::Failed;
}

void unlock_run(RepairRun& run) {
    if (is_open(run.files.lock_handle)) {
        dos_close(run.files.lock_handle);
    }
    run.files.lock_handle = -1;
}

namespace {

// The pass over the records and the cutting, once the index is created.
RunOutcome repair_and_save(RepairRun& run) {
    if (int result = repair_records(run); result != 0) {
        return stopped_outcome(run, result);
    }
    bool saved = cut_to_length(run);
    const RunFindings& f = run.findings;
    if (f.index_changed) {
        long size = static_cast<long>(f.current_record + 1) * run.files.header->index_entry_length;
        fix_problem(run, {Problem::Index, f.current_record, 0, nullptr, 0, nullptr, 0,
                          run.old_index_size < 0 ? 0 : run.old_index_size, size});
    }
    drop_unneeded_backup(run);
    return saved ? RunOutcome::Completed : RunOutcome::NotSaved;
}

}  // namespace

RunOutcome run_passes(RepairRun& run) {
    run.findings = RunFindings{};
    if (run.reporter == nullptr) {
        run.reporter = &nobody;
    }
    if (lock_run(run, nullptr) == LockResult::InUse) {
        return RunOutcome::InUse;
    }
    bool check = run.options.check_only;
    run.files.data_handle = dos_open(run.files.data_name, check ? DOS_READ_ONLY : DOS_READ_WRITE);
    if (!is_open(run.files.data_handle)) {
        report_failure(run, {Problem::CannotOpen, dos_last_error(), run.files.data_name});
        return RunOutcome::NotOpened;
    }
    dos_handle_stamp(run.files.data_handle, &run.files.opened);
    auto source = std::make_unique<RealignedRecords>(run, run.files.data_handle,
                                                     run.files.header->record_length);
    RealignedRecords& records = *source;
    run.source = std::move(source);
    if (!check) {
        take_over_killed_run(run);
        delete_stale_side_file(run);
    }
    if (int result = take_up_or_locate(run); result != 0) {
        return stopped_outcome(run, result);
    }
    run.target = first_target(run);
    if (!read_old_index(run)) {
        report_failure(run, {Problem::CannotOpen, dos_last_error(), run.files.index_name});
        return RunOutcome::NotOpened;
    }
    if (!check) {
        if (!keep_records_behind_end(run) || refuse_unrealignable(run, records) != 0) {
            return stopped_outcome(run, RECORD_FAILED);
        }
        RunOutcome created = create_index(run);
        if (created != RunOutcome::Completed) {
            remove_run_marker(run);
            return created;
        }
    }
    records.start_pass();
    RunOutcome outcome = repair_and_save(run);
    remove_run_marker(run);
    return outcome;
}

void close_run_files(RepairRun& run) {
    close_handle(&run.files.index_handle);
    close_handle(&run.files.data_handle);
    // A large file the new one replaced is freed in the background: its blocks take a while.
    if (is_open(run.files.replaced_handle)) {
        forget_records(run.files.replaced_handle);
        if (dos_file_size(run.files.replaced_handle) >= CLOSE_BEHIND_BYTES) {
            dos_close_behind(run.files.replaced_handle);
        } else {
            dos_close(run.files.replaced_handle);
        }
    }
    run.files.replaced_handle = -1;
}

void discard_run_index(RepairRun& run) {
    if (!run.findings.index_created) {
        close_run_files(run);
        return;
    }
    // What the passes wrote to the data file stays.
    if (is_open(run.files.data_handle)) {
        flush_records(run.files.data_handle);
    }
    close_run_files(run);
    dos_delete(run.files.index_name);
}

void refresh_run_files(RepairRun& run) {
    if (!is_open(run.files.data_handle) || !is_open(run.files.index_handle)) {
        return;
    }
    flush_records(run.files.index_handle);
    close_handle(&run.files.index_handle);
    run.files.index_handle = dos_open(run.files.index_name, DOS_READ_WRITE);
    flush_records(run.files.data_handle);
    close_handle(&run.files.data_handle);
    run.files.data_handle = dos_open(run.files.data_name, DOS_READ_WRITE);
}
