// The repair run: see run.h.
#include "repair/run.h"

#include <cstring>

#include "dbfiles/records.h"
#include "input/dialogs.h"
#include "input/keys.h"
#include "input/memory.h"
#include "platform/file_replace.h"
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
    char real[MAX_DOS_PATH];
    char stale[MAX_DOS_PATH];
    if (plan_replacement(run.data_name, 0, real, stale, MAX_DOS_PATH)) {
        dos_delete(stale);
    }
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
    run.entry = renew_block(run.entry, static_cast<size_t>(header.index_entry_length));
    if (run.entry == nullptr) {
        return false;
    }
    std::memset(run.entry, 0, static_cast<size_t>(header.index_entry_length));
    return true;
}

void release_run_buffers(RepairRun& run) {
    run.record = release_block(run.record);
    run.second_record = release_block(run.second_record);
    run.entry = release_block(run.entry);
}

RunOutcome run_passes(RepairRun& run) {
    cancel_flag = 0;
    run.index_created = false;  // a reused run must not discard an index it did not create
    run.data_handle = dos_open(run.data_name, DOS_READ_WRITE);
    if (!is_open(run.data_handle)) {
        report_cannot_open(run.data_name);
        return RunOutcome::NotOpened;
    }
    delete_stale_side_file(run);
    locate_end(run);
    if (cancel_flag != 0) {
        return stopped_outcome();
    }
    run.index_handle = dos_create(run.index_name);
    if (!is_open(run.index_handle)) {
        report_cannot_open(run.index_name);
        return RunOutcome::NotOpened;
    }
    run.index_created = true;
    if (run.remove_deleted) {
        remove_deleted_records(run);
    }
    if (cancel_flag == 0) {
        build_index(run);
    }
    if (cancel_flag != 0) {
        return stopped_outcome();
    }
    return cut_to_length(run) ? RunOutcome::Completed : RunOutcome::NotSaved;
}

void close_run_files(RepairRun& run) {
    close_handle(&run.index_handle);
    close_handle(&run.data_handle);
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
