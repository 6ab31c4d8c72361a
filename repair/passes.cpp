// The repair passes: see passes.h.
//
// current_record always ends at the number of the record that carries the end marker,
// which the cutting relies on.
#include "repair/passes.h"

#include <cstring>

#include "dbfiles/index.h"
#include "dbfiles/records.h"
#include "input/dialogs.h"
#include "input/keys.h"
#include "platform/cancel.h"
#include "platform/file_replace.h"
#include "platform/pc.h"
#include "repair/progress.h"
#include "screen/key_trap.h"

namespace {

int record_length(const RepairRun& run) {
    return run.header->record_length;
}
int entry_length(const RepairRun& run) {
    return run.header->index_entry_length;
}

// Every CANCEL_POLL_RECORDS records: a look at the keyboard and the signals, and the screen
// brought up to date (the terminal limits how often it repaints).
bool poll_now(uint32_t record) {
    if ((record + 1) % CANCEL_POLL_RECORDS != 0) {
        return false;
    }
    flush_screen();
    return poll_cancel();
}

// Where the records kept by the deleted-record pass go.
struct Compaction {
    int handle;                    // the new file; in place, a second handle of the data file;
                                   // -1 when there is neither
    bool in_place;                 // no copy can be made: records move inside the file
    char real_name[MAX_DOS_PATH];  // the data file itself (a link's target)
    char temp_name[MAX_DOS_PATH];  // the new file's name until it replaces the old one
};

// Ends the work on the compaction's handle: a new file that did not replace the old one is
// deleted; records moved in place are sent to the file, and the data file's own cache, which
// still holds them at their old places, is forgotten. Returns 0 or RECORD_FAILED.
int end_compaction(RepairRun& run, Compaction& c) {
    int result = 0;
    if (c.handle >= 0) {
        if (c.in_place) {
            result = flush_records(c.handle);
            forget_records(run.data_handle);
        }
        forget_records(c.handle);
        dos_close(c.handle);
        if (!c.in_place) {
            dos_delete(c.temp_name);
        }
        c.handle = -1;
    }
    return result;
}

// The counts are shown after every PROGRESS_STEP_RECORDS records.
bool progress_step(uint32_t record) {
    return (record + 1) % PROGRESS_STEP_RECORDS == 0;
}

// Where kept records go: the new file, or the data file itself.
int target_handle(const RepairRun& run, const Compaction& c) {
    return c.handle >= 0 ? c.handle : run.data_handle;
}

// Writes a kept record, repaired, at its new place.
int write_kept(RepairRun& run, const Compaction& c, char* record, uint32_t place) {
    if (repair_record(record, record_length(run)) != 0) {
        ++run.fix_count;
        ++run.copied_fixes;
    }
    return write_record(target_handle(run, c), record, record_length(run), place);
}

// Called at the first deleted record: opens the new file beside the data file and copies
// the records in front of the deleted one (through the second buffer, so the record buffer
// keeps the record just read); when no copy can be made there, the records will move inside
// the data file instead. Returns 0 or RECORD_FAILED.
int start_compaction(RepairRun& run, Compaction& c) {
    long needed = static_cast<long>(run.record_count) * record_length(run);
    c.in_place = true;
    c.handle = -1;
    if (plan_replacement(run.data_name, needed, c.real_name, c.temp_name, MAX_DOS_PATH)) {
        c.handle = create_replacement(c.real_name, c.temp_name);
        c.in_place = c.handle < 0;
    }
    if (c.in_place) {
        // The records move inside the data file, written through a handle of their own, so
        // that reading ahead and writing behind each keep their block. Without a second
        // handle they go through the one of the data file.
        c.handle = dos_open(run.data_name, DOS_READ_WRITE);
        return 0;
    }
    for (uint32_t k = 0; k < run.current_record; ++k) {
        int result = read_record(run.data_handle, run.second_record, record_length(run), k);
        if (result == 0) {
            result = write_kept(run, c, run.second_record, k);
        }
        if (result != 0) {
            return result;
        }
    }
    return 0;
}

// Puts the complete new file in place of the old one: durable first, then renamed over it,
// then the rename made durable. From then on the new file is the data file.
int commit_compaction(RepairRun& run, Compaction& c) {
    if (int result = sync_records(c.handle); result != 0) {
        return result;
    }
    if (dos_rename(c.temp_name, c.real_name) != 0) {
        show_write_error();
        return RECORD_FAILED;
    }
    int old = run.data_handle;
    run.data_handle = c.handle;
    c.handle = -1;
    forget_records(old);
    dos_close(old);
    if (sync_directory(c.real_name) != 0) {
        show_write_error();
        return RECORD_FAILED;
    }
    return 0;
}

}  // namespace

int repair_record(char* record, int length) {
    int state = 0;
    // Sound records are the rule: look for a control character eight bytes at a time
    // (a byte below 32 sets its top bit in (w - 0x20..20) & ~w) before touching anything.
    constexpr uint64_t ONES = 0x0101010101010101ULL;
    int body = length - 1;
    int i = 0;
    for (; i + 32 <= body; i += 32) {
        uint64_t w[4];
        std::memcpy(w, record + i, 32);
        uint64_t found = 0;
        for (uint64_t x : w) {
            found |= (x - ONES * 32) & ~x;
        }
        if ((found & ONES * 0x80) != 0) {
            break;
        }
    }
    for (; i < body; ++i) {
        if (static_cast<unsigned char>(record[i]) < 32) {
            record[i] = ' ';
            state = 1;
        }
    }
    if (record[length - 1] != '\r') {
        state = 1;
    }
    if (record[0] == '\\') {
        record[0] = '@';
        state = 1;
    }
    record[length - 1] = '\r';
    return state;
}

bool poll_cancel() {
    if (cancel_requested()) {
        clear_cancel_request();
        cancel_flag = 2;
        return true;
    }
    while (bios_key_waiting()) {
        Registers regs;
        regs.ax = 0;
        bios_interrupt(0x16, regs);
        uint8_t character = low_byte(regs.ax);
        if (character == 27) {
            cancel_flag = 1;
            return true;
        }
        // Ctrl-C, and Ctrl-Break (the BIOS word 0), also in the keyboard trap's forms.
        if (character == 3 || regs.ax == 0 || regs.ax == TRAPPED_CTRL_BREAK ||
            regs.ax == TRAPPED_CTRL_C) {
            cancel_flag = 2;
            return true;
        }
    }
    return false;
}

void locate_end(RepairRun& run) {
    int length = record_length(run);
    long size = dos_file_size(run.data_handle);
    if (size < 0) {
        show_read_error();
        cancel_flag = RECORD_FAILED;
        return;
    }
    long whole = size / length;
    run.copied_fixes = 0;
    if (whole > static_cast<long>(MAX_RECORDS)) {
        run.record_count = MAX_RECORDS;
        return;
    }
    uint32_t n = static_cast<uint32_t>(whole);
    run.record_count = n;
    uint32_t first = n > END_SEARCH_RECORDS ? n - END_SEARCH_RECORDS : 0;
    for (uint32_t k = first; k < n; ++k) {
        // The record buffer, so the end marker written later carries what it carried before.
        if ((cancel_flag = read_record(run.data_handle, run.record, length, k)) != 0) {
            return;
        }
        if (run.record[0] == END_MARK) {
            run.record_count = k;
            return;
        }
    }
}

void remove_deleted_records(RepairRun& run) {
    int length = record_length(run);
    show_progress_stage(ProgressStage::Deleting);
    run.deleted_count = run.kept_count = run.current_record = 0;
    run.copied_fixes = 0;
    Compaction c{-1, true, "", ""};
    while (run.current_record < run.record_count) {
        if (poll_now(run.current_record)) {
            break;
        }
        cancel_flag = read_record(run.data_handle, run.record, length, run.current_record);
        if (cancel_flag != 0) {
            break;
        }
        if (run.record[0] == DELETED_MARK) {
            if (++run.deleted_count == 1) {
                cancel_flag = start_compaction(run, c);
            }
        } else {
            if (run.deleted_count > 0) {
                cancel_flag = write_kept(run, c, run.record, run.kept_count);
            }
            ++run.kept_count;
        }
        if (cancel_flag != 0) {
            break;
        }
        if (progress_step(run.current_record)) {
            show_record_number(run.current_record + 1);
            show_deleted_count(run.deleted_count);
        }
        ++run.current_record;
    }
    if (cancel_flag != 0) {
        end_compaction(run, c);
        return;
    }
    show_deleted_count(run.deleted_count);
    run.record_count = run.current_record = run.kept_count;
    if (run.deleted_count == 0) {
        return;
    }
    int data = run.data_handle;
    run.data_handle = target_handle(run, c);
    write_end_markers(run, run.current_record);
    run.data_handle = data;
    if (cancel_flag == 0 && !c.in_place) {
        cancel_flag = commit_compaction(run, c);
    }
    int ended = end_compaction(run, c);
    if (cancel_flag == 0) {
        cancel_flag = ended;
    }
}

void build_index(RepairRun& run) {
    int length = record_length(run);
    show_progress_stage(ProgressStage::Indexing);
    // Repairs made while copying kept records are this pass's fixes, made earlier.
    run.fix_count = run.copied_fixes;
    run.current_record = 0;
    while (run.current_record < run.record_count) {
        if (poll_now(run.current_record)) {
            return;
        }
        run.record_state = 0;
        cancel_flag = read_record(run.data_handle, run.record, length, run.current_record);
        if (cancel_flag != 0) {
            return;
        }
        run.record_state = repair_record(run.record, length);
        if (run.record_state == 1) {
            cancel_flag = write_record(run.data_handle, run.record, length, run.current_record);
            if (cancel_flag != 0) {
                return;
            }
            ++run.fix_count;
        }
        if (progress_step(run.current_record)) {
            show_record_number(run.current_record + 1);
            show_fix_count(run.fix_count);
        }
        build_index_entry(*run.header, run.record, run.current_record, run.entry);
        cancel_flag =
            write_record(run.index_handle, run.entry, entry_length(run), run.current_record);
        if (cancel_flag != 0) {
            return;
        }
        ++run.current_record;
    }
    show_record_number(run.current_record);
    show_fix_count(run.fix_count);
    cancel_flag = check_records_present(run.data_handle, length, run.current_record);
    if (cancel_flag != 0) {
        return;
    }
    write_end_markers(run, run.current_record);
    if (cancel_flag == 0) {
        cancel_flag = flush_records(run.data_handle);
    }
    if (cancel_flag == 0) {
        cancel_flag = flush_records(run.index_handle);
    }
}

void write_end_markers(RepairRun& run, uint32_t k) {
    int length = record_length(run);
    run.record[0] = END_MARK;
    run.record[length - 1] = RECORD_END;
    if ((cancel_flag = write_record(run.data_handle, run.record, length, k)) != 0) {
        return;
    }
    mark_end_entry(run.entry, entry_length(run));
    cancel_flag = write_record(run.index_handle, run.entry, entry_length(run), k);
}

bool cut_to_length(RepairRun& run) {
    long entries = static_cast<long>(run.current_record) + 1;
    bool saved = true;
    if (flush_records(run.index_handle) != 0 ||
        dos_set_length(run.index_handle, entries * entry_length(run)) != 0 ||
        dos_sync(run.index_handle) != 0 || sync_directory(run.index_name) != 0) {
        show_notice("Problem saving .INX file");
        saved = false;
    }
    if (flush_records(run.data_handle) != 0 ||
        dos_set_length(run.data_handle, entries * record_length(run)) != 0 ||
        dos_sync(run.data_handle) != 0) {
        show_notice("Problem saving .DTA file");
        saved = false;
    }
    return saved;
}
