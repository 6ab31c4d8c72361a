// The repair passes: see passes.h.
//
// current_record always ends at the number of the record that carries the end marker,
// which the cutting relies on. During the pass run.record holds the last record kept (the
// end marker is written from it, as it carries that record's bytes) or, while none is kept,
// the last one read; the record in hand is read into the other buffer first. A sound record
// that stays is not copied out at all (keep_as_it_is); the last such one is read into the
// record buffer at the end, for the end marker.
#include "mend/passes.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "dbfiles/index.h"
#include "dbfiles/records.h"
#include "mend/record_rules.h"
#include "mend/targets.h"

namespace {

int record_length(const RepairRun& run) {
    return run.source->length();
}
int entry_length(const RepairRun& run) {
    return run.files.header->index_entry_length;
}

// Every CANCEL_POLL_RECORDS records the reporter is asked whether to stop.
int poll_stop(RepairRun& run, uint32_t record) {
    if ((record + 1) % CANCEL_POLL_RECORDS != 0) {
        return 0;
    }
    switch (run.reporter->poll_stop(run)) {
        case StopRequest::None:
            return 0;
        case StopRequest::Typed:
            return STOP_TYPED;
        case StopRequest::Signalled:
            return STOP_SIGNALLED;
    }
    return 0;
}

// The counts are shown after every PROGRESS_STEP_RECORDS records.
bool progress_step(uint32_t record) {
    return (record + 1) % PROGRESS_STEP_RECORDS == 0;
}

// Compares the entry just built for place with the old index's.
void compare_entry(RepairRun& run, uint32_t place) {
    long length = entry_length(run);
    long offset = static_cast<long>(place) * length;
    if (run.old_index_size < offset + length ||
        std::memcmp(run.old_index + offset, run.entry, static_cast<size_t>(length)) != 0) {
        run.findings.index_changed = true;
    }
}

int write_entry(RepairRun& run, uint32_t place) {
    compare_entry(run, place);
    return run.target->put_entry(run, place);
}

// A deleted record, number, is dropped; the first one swaps the target.
int drop_record(RepairRun& run, const char* record, uint32_t number) {
    RunFindings& f = run.findings;
    ++f.deleted_count;
    fix_problem(run, {Problem::Deleted, number, run.source->offset(number), record,
                      record_length(run), nullptr, 0, 0, 0});
    if (f.deleted_count > 1) {
        return 0;
    }
    std::unique_ptr<RecordTarget> next;
    int result = run.target->first_deleted(run, number, next);
    if (next != nullptr) {
        run.target = std::move(next);
    }
    return result;
}

// The record in run.record, number, is kept: repaired, put where it goes, indexed.
int keep_record(RepairRun& run, uint32_t number) {
    RunFindings& f = run.findings;
    int length = record_length(run);
    char* record = run.record;
    if (record[0] == DELETED_MARK) {
        ++f.deleted_count;  // kept, as asked
    }
    bool repaired = !record_is_sound(record, length);
    if (repaired) {
        std::memcpy(run.old_record, record, static_cast<size_t>(length));
        repair_record(record, length);
        ++f.fix_count;
        note_repair(run, number);
    }
    uint32_t place = f.kept_count++;
    build_index_entry(*run.files.header, record, place, run.entry);
    int result = run.target->put(run, record, number, place, repaired);
    return result != 0 ? result : write_entry(run, place);
}

// A sound record that stays is kept straight from the source's block, without a copy:
// indexed, and put to the target. Returns false when the record has to take the way of a
// copy; *result holds a failure.
bool keep_as_it_is(RepairRun& run, uint32_t number, int* result) {
    RunFindings& f = run.findings;
    int length = record_length(run);
    if (!run.target->takes_unread()) {
        return false;
    }
    const char* record = run.source->peek(number);
    if (record == nullptr) {
        // A block of another file that could not be written out on the way is a failure.
        *result = reported(run, take_record_failure().op != RecordOp::None ? RECORD_FAILED : 0);
        return *result != 0;
    }
    if (!record_is_sound(record, length) ||
        (run.options.remove_deleted && record[0] == DELETED_MARK)) {
        return false;
    }
    if (record[0] == DELETED_MARK) {
        ++f.deleted_count;  // kept, as asked
    }
    uint32_t place = f.kept_count++;
    build_index_entry(*run.files.header, record, place, run.entry);
    *result = run.target->put(run, record, number, place, false);
    if (*result == 0) {
        *result = write_entry(run, place);
    }
    return true;
}

// The part of a record that the file ends in (count bytes of record number), into the second
// buffer, for the change log.
int read_tail(RepairRun& run, uint32_t number, int count) {
    int handle = run.files.data_handle;
    if (int result = reported(run, flush_records(handle)); result != 0) {
        return result;
    }
    if (dos_read_at(handle, run.second_record, count, run.source->offset(number)) != count) {
        return report_io_failure(run, Problem::ReadFailed, EIO);
    }
    return 0;
}

// The end marker as data record k (written from the last record kept) and the end entry
// as index entry k. In place, a marker that is there already is left as it is.
int write_end_markers(RepairRun& run) {
    RunFindings& f = run.findings;
    int length = record_length(run);
    uint32_t k = f.current_record;
    run.record[0] = END_MARK;
    run.record[length - 1] = RECORD_END;
    int old_length = 0;
    int result = 0;
    if (!run.target->rebuilds()) {
        long have = run.source->size() - run.source->offset(k);
        old_length = have <= 0 ? 0 : have < length ? static_cast<int>(have) : length;
        if (old_length == length) {
            result = reported(run, run.source->read(k, run.second_record));
        } else if (old_length > 0) {
            result = read_tail(run, k, old_length);
        }
        if (result != 0) {
            return result;
        }
    }
    bool present = old_length == length &&
                   std::memcmp(run.second_record, run.record, static_cast<size_t>(length)) == 0;
    if (!present) {
        f.end_written = true;
        if (fix_problem(run, {Problem::EndMarker, k, run.source->offset(k), run.second_record,
                              old_length, run.record, length, 0, 0})) {
            result = run.target->put_end(run, run.record, k);
        }
    }
    if (result == 0) {
        mark_end_entry(run.entry, entry_length(run));
        result = write_entry(run, k);
    }
    return result;
}

// Goes on with a compaction a journal described (run_passes wrote its last step again):
// the records in front of the place it reached are indexed (and repaired, should a repair
// of theirs not have reached the disk), and the records behind it move on in place.
int resume_compaction(RepairRun& run) {
    RunFindings& f = run.findings;
    int length = record_length(run);
    int handle = run.files.data_handle;
    f.fix_count = 0;
    f.data_changed = true;
    for (uint32_t k = 0; k < f.kept_count; ++k) {
        int result = run.source->read(k, run.record);
        if (result == 0 && repair_record(run.record, length) != 0) {
            result = write_record(handle, run.record, length, k);
        }
        if (result != 0) {
            return reported(run, result);
        }
        build_index_entry(*run.files.header, run.record, k, run.entry);
        if (int written = write_entry(run, k); written != 0) {
            return written;
        }
    }
    // With no record kept, the end marker carries the last record read, which nothing moved.
    if (f.kept_count == 0 && f.resume_read > 0) {
        if (int result = reported(run, run.source->read(f.resume_read - 1, run.record));
            result != 0) {
            return result;
        }
    }
    if (int result = reported(run, flush_records(handle)); result != 0) {
        return result;
    }
    return resume_moving(run, f.kept_count);
}

// The end-of-file record among the last END_SEARCH_RECORDS records ends the data in front
// of it.
int find_end_marker(RepairRun& run) {
    RunFindings& f = run.findings;
    uint32_t n = f.record_count;
    uint32_t first = n > END_SEARCH_RECORDS ? n - END_SEARCH_RECORDS : 0;
    for (uint32_t k = first; k < n; ++k) {
        // The record buffer, so the end marker written later carries what it carried before.
        if (int result = reported(run, run.source->read(k, run.record)); result != 0) {
            return result;
        }
        if (run.record[0] == END_MARK) {
            f.record_count = k;
            f.end_found = true;
            return 0;
        }
    }
    return 0;
}

// Once every record is read: the counts as they stand and the stage that follows.
void show_pass_end(RepairRun& run) {
    const RunFindings& f = run.findings;
    if (run.options.remove_deleted) {
        run.reporter->count(run, Counter::Deleted, f.deleted_count);
        run.reporter->stage(run, Stage::Indexing);
    }
    run.reporter->count(run, Counter::Record, f.current_record);
    run.reporter->count(run, Counter::Fixes, f.fix_count);
}

}  // namespace

int locate_end(RepairRun& run) {
    RunFindings& f = run.findings;
    int length = record_length(run);
    long size = run.source->size();
    if (size < 0) {
        return report_io_failure(run, Problem::ReadFailed, EIO);
    }
    long whole = run.source->whole_records();
    int result = 0;
    f.end_found = false;
    if (whole > static_cast<long>(MAX_RECORDS)) {
        f.record_count = MAX_RECORDS;
        result = reported(run, run.source->read(MAX_RECORDS, run.second_record));
        f.end_found = result == 0 && run.second_record[0] == END_MARK;
    } else {
        f.record_count = static_cast<uint32_t>(whole);
        result = find_end_marker(run);
    }
    f.end_offset = run.source->offset(f.record_count);
    long end = f.end_offset + length;
    if (result == 0 && size > end) {
        f.bytes_cut = size - end;
        f.records_behind_end = static_cast<uint32_t>(f.bytes_cut / length);
        f.data_changed = true;
    }
    return result;
}

int repair_records(RepairRun& run) {
    RunFindings& f = run.findings;
    int length = record_length(run);
    bool remove_deleted = run.options.remove_deleted;
    run.reporter->stage(run, remove_deleted ? Stage::Deleting : Stage::Indexing);
    char* const own = run.record;
    char* in_hand = run.second_record;
    constexpr uint32_t NONE = UINT32_MAX;
    uint32_t unread_kept = NONE;  // the last record kept, when it was kept without a copy
    int result = 0;
    f.current_record = 0;
    if (f.resuming) {
        result = resume_compaction(run);
        f.current_record = f.resume_read;
    } else {
        f.deleted_count = f.kept_count = f.fix_count = 0;
    }
    const uint32_t first_read = f.current_record;
    for (; result == 0 && f.current_record < f.record_count; ++f.current_record) {
        uint32_t k = f.current_record;
        if ((result = poll_stop(run, k)) != 0) {
            break;
        }
        if (keep_as_it_is(run, k, &result)) {
            unread_kept = k;
        } else if ((result = reported(run, run.source->read(k, in_hand))) == 0) {
            bool deleted = remove_deleted && in_hand[0] == DELETED_MARK;
            if (!deleted) {
                unread_kept = NONE;
            }
            // While none is kept, the record buffer holds the last one read, deleted or not.
            bool swapped = !deleted || f.kept_count == 0;
            if (swapped) {
                std::swap(run.record, in_hand);
            }
            result =
                deleted ? drop_record(run, swapped ? run.record : in_hand, k) : keep_record(run, k);
        }
        if (result != 0) {
            break;
        }
        if (progress_step(k)) {
            run.reporter->count(run, Counter::Record, k + 1);
            run.reporter->count(run, remove_deleted ? Counter::Deleted : Counter::Fixes,
                                remove_deleted ? f.deleted_count : f.fix_count);
        }
    }
    // Another program may have cut the data file since the records were read from it.
    if (result == 0 && f.current_record > first_read) {
        result = reported(run, run.source->check_present(f.current_record));
    }
    // The end marker carries the last record kept, also when it was never copied out.
    if (result == 0 && unread_kept != NONE) {
        result = reported(run, run.source->read(unread_kept, run.record));
    }
    // The record buffer is the one the fields point into: it ends holding the end marker.
    if (run.record != own) {
        std::memcpy(own, run.record, static_cast<size_t>(length));
        run.second_record = run.record;
        run.record = own;
    }
    if (result == 0) {
        result = run.target->end_reading(run);
    }
    if (result != 0) {
        run.target->abandon(run);
        return result;
    }
    f.record_count = f.current_record = f.kept_count;
    result = run.target->end_pass(run);
    show_pass_end(run);
    if (result == 0) {
        result = write_end_markers(run);
    }
    // A failed write shows here, while the run can still be cancelled.
    if (result == 0) {
        result = run.target->flush(run);
    }
    if (result != 0) {
        run.target->abandon(run);
    }
    return result;
}

bool cut_to_length(RepairRun& run) {
    return run.target->finish(run, static_cast<long>(run.findings.current_record) + 1);
}
