// The repair passes: see passes.h.
//
// current_record always ends at the number of the record that carries the end marker,
// which the cutting relies on. During the pass run.record holds the last record kept (the
// end marker is written from it, as it carries that record's bytes) or, while none is kept,
// the last one read; the record in hand is read into the other buffer first. A sound record
// that stays is not copied out at all (keep_as_it_is); the last such one is read into the
// record buffer at the end, for the end marker.
#include "repair/passes.h"

#include <cstring>
#include <utility>

#include "dbfiles/index.h"
#include "dbfiles/records.h"
#include "input/dialogs.h"
#include "input/keys.h"
#include "platform/cancel.h"
#include "platform/file_replace.h"
#include "platform/pc.h"
#include "repair/compaction.h"
#include "repair/journal.h"
#include "repair/progress.h"
#include "screen/key_trap.h"

namespace {

int record_length(const RepairRun& run) {
    return run.header->record_length;
}
int entry_length(const RepairRun& run) {
    return run.header->index_entry_length;
}
long record_offset(const RepairRun& run, uint32_t number) {
    return static_cast<long>(number) * record_length(run);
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

// The counts are shown after every PROGRESS_STEP_RECORDS records.
bool progress_step(uint32_t record) {
    return (record + 1) % PROGRESS_STEP_RECORDS == 0;
}

void note_change(const RepairRun& run, const RunChange& change) {
    if (run.on_change != nullptr) {
        run.on_change(run, change);
    }
}

// The kind of a changed byte at index i of a record of length characters.
ChangeKind byte_kind(const char* old_record, int i, int length) {
    if (i == length - 1) {
        return ChangeKind::CarriageReturn;
    }
    return i == 0 && old_record[0] == '\\' ? ChangeKind::Backslash : ChangeKind::ControlBytes;
}

// One change for each run of changed bytes of one kind between the record as read
// (old_record) and as repaired (record).
void note_repair(const RepairRun& run, uint32_t number) {
    int length = record_length(run);
    const char* before = run.old_record;
    const char* after = run.record;
    for (int i = 0; i < length;) {
        if (before[i] == after[i]) {
            ++i;
            continue;
        }
        ChangeKind kind = byte_kind(before, i, length);
        int end = i + 1;
        while (end < length && before[end] != after[end] &&
               byte_kind(before, end, length) == kind) {
            ++end;
        }
        note_change(run, {kind, number, record_offset(run, number) + i, before + i, end - i,
                          after + i, end - i, 0, 0});
        i = end;
    }
}

int write_in_place(RepairRun& run, const char* record, uint32_t number) {
    if (int result = before_change_in_place(run); result != 0) {
        return result;
    }
    return write_record(run.data_handle, record, record_length(run), number);
}

// The data file is rebuilt without its deleted records (or, in a check, would be).
bool rebuilding(const RepairRun& run) {
    return compacting(run) || (run.check_only && run.remove_deleted && run.deleted_count > 0);
}

// Compares the entry just built for place with the old index's.
void compare_entry(RepairRun& run, uint32_t place) {
    long length = entry_length(run);
    long offset = static_cast<long>(place) * length;
    if (run.old_index_size < offset + length ||
        std::memcmp(run.old_index + offset, run.entry, static_cast<size_t>(length)) != 0) {
        run.index_changed = true;
    }
}

int write_entry(RepairRun& run, uint32_t place) {
    compare_entry(run, place);
    if (run.check_only) {
        return 0;
    }
    return write_record(run.index_handle, run.entry, entry_length(run), place);
}

// A deleted record, number, is dropped. Returns 0 or RECORD_FAILED.
int drop_record(RepairRun& run, Deferred& deferred, const char* record, uint32_t number) {
    ++run.deleted_count;
    run.data_changed = true;
    note_change(run, {ChangeKind::Deleted, number, record_offset(run, number), record,
                      record_length(run), nullptr, 0, 0, 0});
    if (run.deleted_count > 1 || run.check_only) {
        return 0;
    }
    return start_compaction(run, deferred, number);
}

// The record in run.record, number, is kept: repaired, written where it goes, indexed.
// Returns 0 or RECORD_FAILED.
int keep_record(RepairRun& run, Deferred& deferred, uint32_t number) {
    int length = record_length(run);
    char* record = run.record;
    if (record[0] == DELETED_MARK) {
        ++run.deleted_count;  // kept, as asked
    }
    bool repaired = !record_is_sound(record, length);
    if (repaired) {
        std::memcpy(run.old_record, record, static_cast<size_t>(length));
        repair_record(record, length);
        ++run.fix_count;
        run.data_changed = true;
        note_repair(run, number);
    }
    uint32_t place = run.kept_count++;
    build_index_entry(*run.header, record, place, run.entry);
    int result = 0;
    if (run.check_only) {
        // Nothing is written.
    } else if (run.step_records != nullptr) {
        result = gather_record(run, record, number);
    } else if (compacting(run)) {
        result = write_record(target_handle(run), record, length, place);
        if (result == 0 && run.new_data_handle >= 0) {
            result = write_behind(run, place);
        }
    } else if (repaired && run.remove_deleted) {
        deferred.push_back(number);
    } else if (repaired) {
        result = write_in_place(run, record, number);
    }
    return result != 0 ? result : write_entry(run, place);
}

// The part of a record that the file ends in (count bytes of record number), into the second
// buffer, for the change log. Returns 0 or RECORD_FAILED.
int read_tail(RepairRun& run, uint32_t number, int count) {
    if (int result = flush_records(run.data_handle); result != 0) {
        return result;
    }
    if (dos_read_at(run.data_handle, run.second_record, count, record_offset(run, number)) !=
        count) {
        show_read_error();
        return RECORD_FAILED;
    }
    return 0;
}

// The end marker as data record k (written from the last record kept) and the end entry
// as index entry k. In place, a marker that is there already is left as it is.
void write_end_markers(RepairRun& run) {
    int length = record_length(run);
    uint32_t k = run.current_record;
    run.record[0] = END_MARK;
    run.record[length - 1] = RECORD_END;
    int old_length = 0;
    if (!rebuilding(run)) {
        long size = dos_file_size(run.data_handle);
        long have = size - record_offset(run, k);
        old_length = have <= 0 ? 0 : have < length ? static_cast<int>(have) : length;
        if (old_length == length) {
            cancel_flag = read_record(run.data_handle, run.second_record, length, k);
        } else if (old_length > 0) {
            cancel_flag = read_tail(run, k, old_length);
        }
        if (cancel_flag != 0) {
            return;
        }
    }
    bool present = old_length == length &&
                   std::memcmp(run.second_record, run.record, static_cast<size_t>(length)) == 0;
    if (!present) {
        run.end_written = true;
        run.data_changed = true;
        note_change(run, {ChangeKind::EndMarker, k, record_offset(run, k), run.second_record,
                          old_length, run.record, length, 0, 0});
        if (!run.check_only) {
            cancel_flag = compacting(run) ? write_record(target_handle(run), run.record, length, k)
                                          : write_in_place(run, run.record, k);
        }
    }
    if (cancel_flag == 0) {
        mark_end_entry(run.entry, entry_length(run));
        cancel_flag = write_entry(run, k);
    }
}

// The data file in place is cut behind its end marker (entries records long). Returns 0
// or -1.
int cut_in_place(RepairRun& run, long entries) {
    long size = dos_file_size(run.data_handle);
    long wanted = entries * record_length(run);
    if (size < 0) {
        return -1;
    }
    if (size <= wanted) {
        return 0;
    }
    run.data_changed = true;
    note_change(
        run, {ChangeKind::Cut, run.current_record, wanted, nullptr, 0, nullptr, 0, size, wanted});
    if (before_change_in_place(run) != 0) {
        return -1;
    }
    return dos_set_length(run.data_handle, wanted);
}

bool save_index(RepairRun& run, long entries) {
    long length = entries * entry_length(run);
    if (run.old_index_size != length) {
        run.index_changed = true;
    }
    if (flush_records(run.index_handle) != 0 || dos_set_length(run.index_handle, length) != 0 ||
        dos_sync(run.index_handle) != 0) {
        show_notice("Problem saving .INX file");
        return false;
    }
    return true;
}

bool save_data(RepairRun& run, long entries) {
    bool saved = true;
    if (run.new_data_handle >= 0) {
        saved = flush_records(run.new_data_handle) == 0 &&
                dos_set_length(run.new_data_handle, entries * record_length(run)) == 0 &&
                commit_new_data_file(run) == 0;
        end_compaction(run);
    } else {
        bool journal = run.journal_handle >= 0;
        saved = end_compaction(run) == 0 && flush_records(run.data_handle) == 0 &&
                cut_in_place(run, entries) == 0 && dos_sync(run.data_handle) == 0;
        // Only once the data file is whole on disk is the journal of no further use.
        if (saved && journal) {
            end_journal(run, true);
        }
    }
    if (!saved) {
        show_notice("Problem saving .DTA file");
    }
    return saved;
}

// A sound record that stays is kept straight from the data file's block, without a copy:
// indexed, and written to the new file when there is one. Not while records move inside
// the data file, where its place may be written over before the end marker is made from it.
// Returns false when the record has to take the way of a copy; cancel_flag holds a failure.
bool keep_as_it_is(RepairRun& run, uint32_t number) {
    int length = record_length(run);
    if (run.step_records != nullptr || run.moving_handle >= 0) {
        return false;
    }
    const char* record = peek_record(run.data_handle, length, number);
    if (record == nullptr || !record_is_sound(record, length) ||
        (run.remove_deleted && record[0] == DELETED_MARK)) {
        return false;
    }
    if (record[0] == DELETED_MARK) {
        ++run.deleted_count;  // kept, as asked
    }
    uint32_t place = run.kept_count++;
    build_index_entry(*run.header, record, place, run.entry);
    if (!run.check_only && run.new_data_handle >= 0) {
        cancel_flag = write_record(run.new_data_handle, record, length, place);
        if (cancel_flag == 0) {
            cancel_flag = write_behind(run, place);
        }
    }
    if (cancel_flag == 0) {
        cancel_flag = write_entry(run, place);
    }
    return true;
}

// Goes on with a compaction a journal described (run_passes wrote its last step again):
// the records in front of the place it reached are indexed (and repaired, should a repair
// of theirs not have reached the disk), and the records behind it move on in place.
// Returns 0 or RECORD_FAILED.
int resume_compaction(RepairRun& run) {
    int length = record_length(run);
    run.fix_count = 0;
    run.data_changed = true;
    for (uint32_t k = 0; k < run.kept_count; ++k) {
        int result = read_record(run.data_handle, run.record, length, k);
        if (result == 0 && repair_record(run.record, length) != 0) {
            result = write_record(run.data_handle, run.record, length, k);
        }
        if (result == 0) {
            build_index_entry(*run.header, run.record, k, run.entry);
            result = write_entry(run, k);
        }
        if (result != 0) {
            return result;
        }
    }
    // With no record kept, the end marker carries the last record read, which nothing moved.
    if (run.kept_count == 0 && run.resume_read > 0) {
        if (int result = read_record(run.data_handle, run.record, length, run.resume_read - 1);
            result != 0) {
            return result;
        }
    }
    if (int result = flush_records(run.data_handle); result != 0) {
        return result;
    }
    return start_moving_in_place(run, run.kept_count);
}

// The end-of-file record among the last END_SEARCH_RECORDS records ends the data in front
// of it.
void find_end_marker(RepairRun& run) {
    int length = record_length(run);
    uint32_t n = run.record_count;
    uint32_t first = n > END_SEARCH_RECORDS ? n - END_SEARCH_RECORDS : 0;
    for (uint32_t k = first; k < n; ++k) {
        // The record buffer, so the end marker written later carries what it carried before.
        if ((cancel_flag = read_record(run.data_handle, run.record, length, k)) != 0) {
            return;
        }
        if (run.record[0] == END_MARK) {
            run.record_count = k;
            run.end_found = true;
            return;
        }
    }
}

}  // namespace

__attribute__((target_clones("avx2", "default"))) bool record_is_sound(const char* record,
                                                                       int length) {
    // Sound records are the rule: the smallest byte of each 64 is looked at first (a loop of
    // fixed length, which the compiler turns into vector instructions), before byte by byte.
    constexpr int CHUNK = 64;
    const auto* bytes = reinterpret_cast<const unsigned char*>(record);
    int body = length - 1;
    int i = 0;
    for (; i + CHUNK <= body; i += CHUNK) {
        unsigned char smallest = 255;
        for (int j = 0; j < CHUNK; ++j) {
            smallest = bytes[i + j] < smallest ? bytes[i + j] : smallest;
        }
        if (smallest < 32) {
            break;
        }
    }
    for (; i < body; ++i) {
        if (bytes[i] < 32) {
            return false;
        }
    }
    return record[length - 1] == RECORD_END && record[0] != END_MARK;
}

int repair_record(char* record, int length) {
    if (record_is_sound(record, length)) {
        return 0;
    }
    for (int i = 0; i < length - 1; ++i) {
        if (static_cast<unsigned char>(record[i]) < 32) {
            record[i] = ' ';
        }
    }
    if (record[0] == END_MARK) {
        record[0] = REPAIRED_MARK;
    }
    record[length - 1] = RECORD_END;
    return 1;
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
    run.end_found = false;
    if (whole > static_cast<long>(MAX_RECORDS)) {
        run.record_count = MAX_RECORDS;
        cancel_flag = read_record(run.data_handle, run.second_record, length, MAX_RECORDS);
        run.end_found = cancel_flag == 0 && run.second_record[0] == END_MARK;
    } else {
        run.record_count = static_cast<uint32_t>(whole);
        find_end_marker(run);
    }
    run.end_offset = record_offset(run, run.record_count);
    long end = run.end_offset + length;
    if (cancel_flag == 0 && size > end) {
        run.bytes_cut = size - end;
        run.data_changed = true;
    }
}

void repair_records(RepairRun& run) {
    int length = record_length(run);
    show_progress_stage(run.remove_deleted ? ProgressStage::Deleting : ProgressStage::Indexing);
    char* const own = run.record;
    char* in_hand = run.second_record;
    Deferred deferred;
    constexpr uint32_t NONE = UINT32_MAX;
    uint32_t unread_kept = NONE;  // the last record kept, when it was kept without a copy
    run.current_record = 0;
    if (run.resuming) {
        cancel_flag = resume_compaction(run);
        run.current_record = run.resume_read;
    } else {
        run.deleted_count = run.kept_count = run.fix_count = 0;
    }
    const uint32_t first_read = run.current_record;
    for (; cancel_flag == 0 && run.current_record < run.record_count; ++run.current_record) {
        uint32_t k = run.current_record;
        if (poll_now(k)) {
            break;
        }
        if (keep_as_it_is(run, k)) {
            unread_kept = k;
        } else if ((cancel_flag = read_record(run.data_handle, in_hand, length, k)) == 0) {
            bool deleted = run.remove_deleted && in_hand[0] == DELETED_MARK;
            if (!deleted) {
                unread_kept = NONE;
            }
            if (!deleted || run.kept_count == 0) {
                std::swap(run.record, in_hand);
            }
            cancel_flag =
                deleted ? drop_record(run, deferred, in_hand, k) : keep_record(run, deferred, k);
        }
        if (cancel_flag != 0) {
            break;
        }
        if (progress_step(k)) {
            show_record_number(k + 1);
            if (run.remove_deleted) {
                show_deleted_count(run.deleted_count);
            } else {
                show_fix_count(run.fix_count);
            }
        }
    }
    // Another program may have cut the data file since the records were read from it.
    if (cancel_flag == 0 && run.current_record > first_read) {
        cancel_flag = check_records_present(run.data_handle, length, run.current_record);
    }
    // The end marker carries the last record kept, also when it was never copied out.
    if (cancel_flag == 0 && unread_kept != NONE) {
        cancel_flag = read_record(run.data_handle, run.record, length, unread_kept);
    }
    // The record buffer is the one the fields point into: it ends holding the end marker.
    if (run.record != own) {
        std::memcpy(own, run.record, static_cast<size_t>(length));
        run.second_record = run.record;
        run.record = own;
    }
    if (cancel_flag == 0 && run.step_records != nullptr) {
        cancel_flag = commit_step(run, run.record_count);
    }
    if (cancel_flag != 0) {
        if (!deferred.empty()) {
            note_discarded(run);  // the waiting repairs were never written
        }
        end_compaction(run);
        return;
    }
    run.record_count = run.current_record = run.kept_count;
    if (!run.check_only && !compacting(run)) {
        cancel_flag = write_deferred(run, deferred, run.data_handle);
    }
    if (run.remove_deleted) {
        show_deleted_count(run.deleted_count);
        show_progress_stage(ProgressStage::Indexing);
    }
    show_record_number(run.current_record);
    show_fix_count(run.fix_count);
    if (cancel_flag == 0) {
        write_end_markers(run);
    }
    // A failed write shows here, while the run can still be cancelled.
    if (cancel_flag == 0 && !run.check_only && compacting(run)) {
        cancel_flag = flush_records(target_handle(run));
    }
    if (cancel_flag == 0 && !run.check_only) {
        cancel_flag = flush_records(run.data_handle);
    }
    if (cancel_flag == 0 && !run.check_only) {
        cancel_flag = flush_records(run.index_handle);
    }
    if (cancel_flag != 0) {
        end_compaction(run);
    }
}

bool cut_to_length(RepairRun& run) {
    long entries = static_cast<long>(run.current_record) + 1;
    if (run.check_only) {
        long wanted = entries * record_length(run);
        if (!rebuilding(run) && run.bytes_cut > 0) {
            note_change(run, {ChangeKind::Cut, run.current_record, wanted, nullptr, 0, nullptr, 0,
                              wanted + run.bytes_cut, wanted});
        }
        if (run.old_index_size != entries * entry_length(run)) {
            run.index_changed = true;
        }
        return true;
    }
    bool saved = save_index(run, entries);
    saved = save_data(run, entries) && saved;
    // One sync covers the creation of the index and the rename of the data file when both
    // are in one directory.
    if (sync_directory(run.index_name) != 0 ||
        (run.real_data_name[0] != '\0' && !same_directory(run.index_name, run.real_data_name) &&
         sync_directory(run.real_data_name) != 0)) {
        show_notice("Problem saving .INX file");
        saved = false;
    }
    return saved;
}
