// The realigning record source: see realign.h.
#include "mend/realign.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "dbfiles/records.h"
#include "mend/passes.h"
#include "platform/dos_files.h"
#include "platform/file_replace.h"

namespace {

constexpr uint32_t OPEN_END = UINT32_MAX;  // a piece that runs to the end of the file
constexpr char LINE_FEED = '\n';

}  // namespace

// A place found by examine: the pieces that replace those from record on, and what the
// finding says of it.
struct RealignedRecords::Place {
    uint32_t record = 0;         // the first record it changes
    long start = 0;              // where that record begins
    std::vector<Piece> pieces;   // the records from record on
    long old_offset = 0;         // where the records behind it stood in step before
    long new_offset = 0;         // where they stand
    const char* old_bytes = "";  // a conversion: the line end found ...
    int old_length = 0;
    const char* new_bytes = "";  // ... and the one it becomes
    int new_length = 0;
};

RealignedRecords::RealignedRecords(RepairRun& run, int handle, int record_length)
    : run_(run), fixed_(handle, record_length), handle_(handle), length_(record_length) {}

const RealignedRecords::Piece* RealignedRecords::piece_of(uint32_t n) const {
    if (pieces_.empty() || n < pieces_.front().first) {
        return nullptr;
    }
    if (n >= pieces_.back().first) {
        return &pieces_.back();
    }
    auto behind = std::upper_bound(pieces_.begin(), pieces_.end(), n,
                                   [](uint32_t k, const Piece& p) { return k < p.first; });
    return &*(behind - 1);
}

long RealignedRecords::offset(uint32_t n) const {
    const Piece* p = piece_of(n);
    if (p == nullptr) {
        return static_cast<long>(n) * length_;
    }
    return p->offset + static_cast<long>(n - p->first) * p->stride;
}

// count bytes of the file from offset, or null: beyond its end, or a failed read (failed_).
const char* RealignedRecords::bytes_at(long offset, long count) {
    if (size_ < 0) {
        size_ = fixed_.size();
    }
    if (offset < 0 || count < 0 || offset + count > size_) {
        return nullptr;
    }
    if (offset >= window_start_ && offset + count <= window_start_ + window_length_) {
        return window_.data() + (offset - window_start_);
    }
    long wanted = std::max(REALIGN_WINDOW, count);
    if (static_cast<long>(window_.size()) < wanted) {
        window_.resize(static_cast<size_t>(wanted));
    }
    // What the record cache holds unwritten stands in front of the records looked at here.
    long length = std::min(static_cast<long>(window_.size()), size_ - offset);
    window_length_ = 0;
    long have = 0;
    while (have < length) {
        long chunk = std::min(length - have, 1L << 30);
        int got =
            dos_read_at(handle_, window_.data() + have, static_cast<int>(chunk), offset + have);
        if (got <= 0) {
            note_record_failure(RecordOp::Read, EIO);
            failed_ = true;
            return nullptr;
        }
        have += got;
    }
    window_start_ = offset;
    window_length_ = length;
    return window_.data();
}

bool RealignedRecords::at(long offset, char* byte) {
    const char* bytes = bytes_at(offset, 1);
    if (bytes == nullptr) {
        return false;
    }
    *byte = *bytes;
    return true;
}

// Record n of the pieces, into buffer (or, a whole record with buffer null, where the window
// holds it).
const char* RealignedRecords::build(uint32_t n, char* buffer) {
    const Piece& p = *piece_of(n);
    long from = p.offset + static_cast<long>(n - p.first) * p.stride;
    int take = std::min(p.take, length_);
    const char* bytes = take > 0 ? bytes_at(from, take) : "";
    if (bytes == nullptr) {
        if (!failed_) {
            note_record_failure(RecordOp::Read, EIO);  // the file no longer holds it
        }
        return nullptr;
    }
    if (take == length_ && buffer == nullptr) {
        return bytes;
    }
    std::memcpy(buffer, bytes, static_cast<size_t>(take));
    if (take < length_) {
        std::memset(buffer + take, ' ', static_cast<size_t>(length_ - 1 - take));
        buffer[length_ - 1] = RECORD_END;
    }
    return buffer;
}

const char* RealignedRecords::peek(uint32_t n) {
    if (failed_) {
        return nullptr;
    }
    bool looked = armed_ && n >= checked_ && n < run_.findings.record_count;
    if (pieces_.empty() || n < first_place_) {
        const char* record = fixed_.peek(n);
        if (record == nullptr || record[length_ - 1] == RECORD_END || !looked) {
            return record;
        }
        if (!examine(n)) {
            return failed_ ? nullptr : fixed_.peek(n);
        }
    }
    own_.resize(static_cast<size_t>(length_));
    const char* record = build(n, piece_of(n)->take < length_ ? own_.data() : nullptr);
    if (record != nullptr && record[length_ - 1] != RECORD_END && looked && examine(n)) {
        record = build(n, piece_of(n)->take < length_ ? own_.data() : nullptr);
    }
    return failed_ ? nullptr : record;
}

int RealignedRecords::read(uint32_t n, char* buffer) {
    if (failed_) {
        return RECORD_FAILED;
    }
    bool looked = armed_ && n >= checked_ && n < run_.findings.record_count;
    if (pieces_.empty() || n < first_place_) {
        if (int result = fixed_.read(n, buffer); result != 0) {
            return result;
        }
        if (buffer[length_ - 1] == RECORD_END || !looked) {
            return 0;
        }
        if (!examine(n)) {
            return failed_ ? RECORD_FAILED : 0;
        }
    }
    if (build(n, buffer) == nullptr) {
        return RECORD_FAILED;
    }
    if (buffer[length_ - 1] != RECORD_END && looked && examine(n) && build(n, buffer) == nullptr) {
        return RECORD_FAILED;
    }
    return failed_ ? RECORD_FAILED : 0;
}

int RealignedRecords::check_present(uint32_t count) {
    if (pieces_.empty() || count == 0) {
        return fixed_.check_present(count);
    }
    const Piece& p = *piece_of(count - 1);
    long end = offset(count - 1) + std::min(p.take, length_);
    long size = dos_file_size(handle_);
    if (size < 0 || size < end) {
        note_record_failure(RecordOp::Read, EIO);
        return RECORD_FAILED;
    }
    return 0;
}

void RealignedRecords::start_pass() {
    const RunFindings& f = run_.findings;
    // A run that goes on from a journal reads a file in step; behind the limit the records
    // are kept in a file of their own as they stand.
    armed_ = !f.resuming && f.record_count < MAX_RECORDS;
    checked_ = 0;
    size_ = fixed_.size();
}

int RealignedRecords::find_place() {
    dry_ = true;
    found_ = false;
    start_pass();
    std::vector<char> record(static_cast<size_t>(length_));
    for (uint32_t n = 0; armed_ && !found_ && !failed_ && n < run_.findings.record_count; ++n) {
        // Only the last byte is looked at: from the block where it can be.
        const char* last = fixed_.peek(n);
        if (last == nullptr) {
            failed_ = fixed_.read(n, record.data()) != 0;
            last = record.data();
        }
        if (!failed_ && last[length_ - 1] != RECORD_END && n >= checked_) {
            examine(n);
        }
    }
    int result = failed_ ? -1 : found_ ? 1 : 0;
    armed_ = dry_ = found_ = failed_ = false;
    checked_ = in_step_until_ = 0;
    ruled_out_ = 0;
    window_length_ = 0;
    return result;
}

// Record n (read in order, its last byte no carriage return) is looked at for a place.
// Returns true when one was made at n.
bool RealignedRecords::examine(uint32_t n) {
    checked_ = n + 1;
    if (n < in_step_until_) {
        return false;
    }
    Place place;
    bool found = pieces_.empty() && n <= 1 && find_conversion(n, place);
    if (!found && !failed_ && !in_step_behind(n) && !failed_) {
        found = find_shift(n, place);
    }
    return found && !failed_ && make_place(place);
}

// A line end converted all through the file, seen at its first records: a LF or NUL behind
// every carriage return, or no carriage return (nor line feed) at all in a file of records
// one byte short.
bool RealignedRecords::find_conversion(uint32_t n, Place& place) {
    const int length = length_;
    const long size = size_;
    char separator = 0;
    bool extra = size > length && at(length, &separator) &&
                 (separator == LINE_FEED || separator == '\0') &&
                 (size % (length + 1) == 0 || size % (length + 1) == length);
    // Record 1 on: each ends in its carriage return, the separator behind the one before.
    for (int j = 1; extra && j <= CONFIRM_RECORDS; ++j) {
        long start = static_cast<long>(j) * (length + 1);
        char before = 0;
        char last = 0;
        if (start + length > size) {
            break;
        }
        extra = at(start - 1, &before) && before == separator && at(start + length - 1, &last) &&
                last == RECORD_END;
    }
    if (extra) {
        static constexpr char CR_LF[] = {RECORD_END, LINE_FEED};
        static constexpr char CR_NUL[] = {RECORD_END, '\0'};
        place.record = n;
        place.start = static_cast<long>(n) * length;
        place.pieces = {{0, OPEN_END, 0, length + 1, length}};
        place.old_offset = length;
        place.new_offset = length + 1;
        place.old_bytes = separator == LINE_FEED ? CR_LF : CR_NUL;
        place.old_length = 2;
        place.new_bytes = CR_LF;
        place.new_length = 1;
        return true;
    }
    // A few bytes are no evidence of a conversion: CONFIRM_RECORDS records behind the first.
    if (n != 0 || length < 2 || size < (length - 1) * (CONFIRM_RECORDS + 1L) ||
        size % (length - 1) != 0 || size / (length - 1) > static_cast<long>(MAX_RECORDS) + 1) {
        return false;
    }
    for (long from = 0; from < size; from += REALIGN_WINDOW) {
        long count = std::min(REALIGN_WINDOW, size - from);
        const char* bytes = bytes_at(from, count);
        if (bytes == nullptr || std::memchr(bytes, RECORD_END, static_cast<size_t>(count)) ||
            std::memchr(bytes, LINE_FEED, static_cast<size_t>(count))) {
            return false;
        }
    }
    static constexpr char CR[] = {RECORD_END};
    place.record = 0;
    place.start = 0;
    place.pieces = {{0, OPEN_END, 0, length - 1, length - 1}};
    place.old_offset = length;
    place.new_offset = length - 1;
    place.new_bytes = CR;
    place.new_length = 1;
    return true;
}

// One of the next CONFIRM_RECORDS records ends in its carriage return where it stands, or
// the file ends before them: the records behind n are in step.
bool RealignedRecords::in_step_behind(uint32_t n) {
    const Piece* p = piece_of(n);
    int stride = p != nullptr ? p->stride : length_;
    long start = offset(n);
    for (int j = 1; j <= CONFIRM_RECORDS; ++j) {
        long last = start + static_cast<long>(j) * stride + length_ - 1;
        char byte = 0;
        if (last >= size_ || (at(last, &byte) && byte == RECORD_END)) {
            return true;
        }
        if (failed_) {
            return false;
        }
    }
    return false;
}

// The carriage return at cr is one in step: the next CONFIRM_RECORDS records end in theirs,
// a stride apart, or the file ends behind the second of them or a later one.
bool RealignedRecords::confirmed(long cr, int stride, int take) {
    for (int j = 1; j <= CONFIRM_RECORDS; ++j) {
        long last = cr + static_cast<long>(j) * stride;
        if (last >= size_) {
            // Two records in step at least, and nothing behind the last but its separator.
            long behind = size_ - 1 - (cr + static_cast<long>(j - 1) * stride);
            return j > 2 && behind <= stride - take;
        }
        char byte = 0;
        if (!at(last, &byte) || byte != RECORD_END) {
            return false;
        }
    }
    return true;
}

// The first confirmed carriage return behind record n's start, within the search: out of
// step, a place; in step, the records up to it stand as they are.
bool RealignedRecords::find_shift(uint32_t n, Place& place) {
    const Piece* p = piece_of(n);
    const int stride = p != nullptr ? p->stride : length_;
    const int length = length_;
    const long start = offset(n);
    const long own_end = start + length - 1;  // where record n's carriage return belongs
    long limit = start + std::max(SEARCH_BYTES, static_cast<long>(SEARCH_RECORDS) * length);
    limit = std::min(limit, size_);
    long from = std::max(start, ruled_out_);
    while (from < limit) {
        long count = std::min(limit - from, REALIGN_WINDOW / 2);
        const char* bytes = bytes_at(from, count);
        if (bytes == nullptr) {
            return false;
        }
        const void* hit = std::memchr(bytes, RECORD_END, static_cast<size_t>(count));
        if (hit == nullptr) {
            from += count;
            continue;
        }
        long cr = from + (static_cast<const char*>(hit) - bytes);
        from = cr + 1;
        if (!confirmed(cr, stride, length)) {
            if (failed_) {
                return false;
            }
            continue;
        }
        ruled_out_ = cr + 1;
        if (cr >= own_end && (cr - own_end) % stride == 0) {
            in_step_until_ = n + static_cast<uint32_t>((cr - own_end) / stride) + 1;
            return false;
        }
        long span = cr + 1 - start;  // bytes from record n's start through the carriage return
        long next = cr + 1 + (stride - length);
        place.record = n;
        place.start = start;
        if (span < length) {
            place.pieces = {{n, 1, start, stride, static_cast<int>(span - 1)},
                            {n + 1, OPEN_END, next, stride, length}};
        } else {
            // The bytes in front of the record that ends in the carriage return, in records of
            // length - 1 bytes.
            long lead = span - length;
            uint32_t full = static_cast<uint32_t>(lead / (length - 1));
            int rest = static_cast<int>(lead % (length - 1));
            place.pieces.clear();
            if (full > 0) {
                place.pieces.push_back({n, full, start, length - 1, length - 1});
            }
            if (rest > 0) {
                place.pieces.push_back(
                    {n + full, 1, start + static_cast<long>(full) * (length - 1), length, rest});
            }
            uint32_t whole = n + full + (rest > 0 ? 1 : 0);
            place.pieces.push_back({whole, OPEN_END, cr + 1 - length, stride, length});
        }
        long in_frame = std::max(1L, (span + stride / 2) / stride);
        place.old_offset = start + in_frame * stride;
        place.new_offset = next;
        return true;
    }
    ruled_out_ = std::max(ruled_out_, limit);
    return false;
}

// The pieces of the place take the place of those from its record on; the end is located
// again, the place reported and the target told. False when the records would number more
// than a data file holds (nothing changes then), or the run refused it.
bool RealignedRecords::make_place(const Place& place) {
    std::vector<Piece> before = pieces_;
    uint32_t before_first = first_place_;
    while (!pieces_.empty() && pieces_.back().first >= place.record) {
        pieces_.pop_back();
    }
    if (!pieces_.empty()) {
        Piece& last = pieces_.back();
        last.count = std::min(last.count, place.record - last.first);
    }
    pieces_.insert(pieces_.end(), place.pieces.begin(), place.pieces.end());
    first_place_ = std::min(first_place_, place.record);
    const Piece& tail = pieces_.back();
    long behind = size_ - tail.offset - tail.take;
    long whole = behind < 0 ? tail.first : tail.first + behind / tail.stride + 1;
    if (whole > static_cast<long>(MAX_RECORDS) || dry_) {
        // find_place: a place the pass would make is found, and nothing changes.
        found_ = whole <= static_cast<long>(MAX_RECORDS);
        pieces_ = before;
        first_place_ = before_first;
        return false;
    }
    std::unique_ptr<RecordTarget> next;
    int result = run_.target->first_realigned(run_, place.record, next);
    if (next != nullptr) {
        run_.target = std::move(next);
    }
    if (result != 0) {
        failed_ = true;
        return false;
    }
    RunFindings& f = run_.findings;
    ++f.realigned;
    fix_problem(run_,
                {Problem::Realign, place.record, place.start, place.old_bytes, place.old_length,
                 place.new_bytes, place.new_length, place.old_offset, place.new_offset});
    ruled_out_ = std::max(ruled_out_, place.new_offset);
    in_step_until_ = 0;
    relocate_end();
    return true;
}

// The end of the data in the records as they now stand: the end-of-file record among the
// last END_SEARCH_RECORDS, when no record in step stands behind it (those would otherwise
// be cut), else the end of the file.
void RealignedRecords::relocate_end() {
    RunFindings& f = run_.findings;
    const Piece& tail = pieces_.back();
    long behind = size_ - tail.offset - tail.take;
    auto whole =
        static_cast<uint32_t>(behind < 0 ? tail.first : tail.first + behind / tail.stride + 1);
    uint32_t first = whole > static_cast<uint32_t>(END_SEARCH_RECORDS)
                         ? whole - static_cast<uint32_t>(END_SEARCH_RECORDS)
                         : 0;
    first = std::max(first, checked_);
    std::vector<char> record(static_cast<size_t>(length_));
    f.record_count = whole;
    f.end_found = false;
    for (uint32_t k = first; k < whole; ++k) {
        if (build(k, record.data()) == nullptr) {
            return;
        }
        if (record[0] != END_MARK) {
            continue;
        }
        bool records_behind = false;
        for (uint32_t m = k + 1; m < whole && !records_behind; ++m) {
            records_behind = build(m, record.data()) != nullptr && piece_of(m)->take >= length_ &&
                             record[length_ - 1] == RECORD_END;
        }
        if (!records_behind) {
            f.record_count = k;
            f.end_found = true;
        }
        break;
    }
    f.end_offset = offset(f.record_count);
    long end = f.end_offset + length_;
    f.bytes_cut = size_ > end ? size_ - end : 0;
}

int refuse_unrealignable(RepairRun& run, RealignedRecords& records) {
    char real[MAX_RUN_NAME];
    char temp[MAX_RUN_NAME];
    long needed = static_cast<long>(run.findings.record_count) * records.length();
    if (plan_replacement(run.files.data_name, needed, real, temp, MAX_RUN_NAME)) {
        return 0;
    }
    // Bytes lost and put in can add up to whole records and leave the size as it was: the
    // file is read through whatever its size, so that nothing is written in front of a place.
    int found = records.find_place();
    if (found < 0) {
        return reported(run, RECORD_FAILED);
    }
    return found > 0 ? report_failure(run, {Problem::CannotRealign}) : 0;
}
