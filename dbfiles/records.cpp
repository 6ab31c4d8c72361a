// Record I/O through per-handle block caches: see records.h.
//
// A cache covers the file bytes [start, start + RECORD_BLOCK_BYTES). Of those, the first
// `valid` bytes are known (read from the file or written since); the bytes in [dirty_begin,
// dirty_end) have been written and not yet sent to the file. The dirty range is always one
// piece inside the block, so one seek and one write send it: a record written apart from it
// joins it when the bytes between are known, and they go out again unchanged with it, so
// that scattered repairs in one block cost one write. `single_until` marks a region
// after a failed block read in which records are read one at a time.
#include "dbfiles/records.h"

#include <cerrno>
#include <cstring>

#include "platform/dos_files.h"

namespace {

struct RecordCache {
    bool in_use;         // the slot serves handle
    int handle;          // DOS handle served
    long start;          // file offset of block[0]
    long valid;          // bytes of block known from start on
    long dirty_begin;    // first unwritten byte, relative to start
    long dirty_end;      // end of the unwritten bytes; equal to dirty_begin when none
    long single_until;   // file offset up to which records are read one by one
    unsigned long used;  // age stamp for choosing a slot to reuse
};

struct RecordsState {
    RecordCache caches[MAX_RECORD_CACHES];  // one per handle in use
    unsigned long clock;                    // last age stamp given
};

RecordsState state;
alignas(64) char blocks[MAX_RECORD_CACHES][RECORD_BLOCK_BYTES];

char* block_of(const RecordCache& cache) {
    return blocks[&cache - state.caches];
}

thread_local RecordFailure last_failure;  // the failure left for the caller to report

// Keeps the failure of op with the system's last error, or error when none is known.
void note_failure(RecordOp op, int error) {
    last_failure = {op, dos_last_error() != 0 ? dos_last_error() : error};
}

// A record the file does not hold whole: no call failed, so no error of the system applies.
int records_missing() {
    last_failure = {RecordOp::Read, EIO};
    return RECORD_FAILED;
}

RecordCache* find_cache(int handle) {
    for (RecordCache& c : state.caches) {
        if (c.in_use && c.handle == handle) {
            c.used = ++state.clock;
            return &c;
        }
    }
    return nullptr;
}

// Sends the dirty range to the file. A failed seek returns RECORD_FAILED without a notice, as a
// record write does; a failed or short write shows the write notice.
int send_dirty(RecordCache& c) {
    if (c.dirty_end <= c.dirty_begin) {
        return 0;
    }
    long length = c.dirty_end - c.dirty_begin;
    long offset = c.start + c.dirty_begin;
    const char* from = block_of(c) + c.dirty_begin;
    c.dirty_begin = c.dirty_end = 0;
    if (dos_seek(c.handle, offset, DOS_SEEK_SET) != offset) {
        c.valid = 0;
        return RECORD_FAILED;
    }
    if (dos_write(c.handle, from, static_cast<int>(length)) != length) {
        c.valid = 0;
        note_failure(RecordOp::Write, ENOSPC);
        return RECORD_FAILED;
    }
    return 0;
}

// The handle's cache, or a slot taken for it (the oldest one, flushed first). Null when
// flushing the slot that had to be reused failed.
RecordCache* cache_for(int handle, int* result) {
    *result = 0;
    if (RecordCache* c = find_cache(handle)) {
        return c;
    }
    RecordCache* pick = &state.caches[0];
    for (RecordCache& c : state.caches) {
        if (!c.in_use) {
            pick = &c;
            break;
        }
        if (c.used < pick->used) {
            pick = &c;
        }
    }
    if (pick->in_use && (*result = send_dirty(*pick)) != 0) {
        return nullptr;
    }
    *pick = RecordCache{true, handle, 0, 0, 0, 0, 0, ++state.clock};
    return pick;
}

// Reads one record straight into buffer, bypassing the block.
int read_single(int handle, char* buffer, int length, long offset) {
    int got = -1;
    if (dos_seek(handle, offset, DOS_SEEK_SET) == offset) {
        got = dos_read(handle, buffer, length);
    }
    if (got < 0) {
        note_failure(RecordOp::Read, EIO);
        return RECORD_FAILED;
    }
    return got < length ? records_missing() : 0;
}

}  // namespace

namespace {

// Loads the block of whole records that starts at offset. Returns the bytes got, or -1 after a
// failed read, from which on records are read one by one for a block's length.
long load_block(RecordCache& c, int handle, long offset, int length) {
    long want = RECORD_BLOCK_BYTES - RECORD_BLOCK_BYTES % length;
    c.start = offset;
    c.valid = 0;
    long got = -1;
    if (dos_seek(handle, offset, DOS_SEEK_SET) == offset) {
        got = dos_read(handle, block_of(c), static_cast<int>(want));
    }
    if (got < 0) {
        c.single_until = offset + want;
        return -1;
    }
    c.valid = got;
    return got;
}

}  // namespace

int read_record(int handle, char* buffer, int length, uint32_t number) {
    long offset = static_cast<long>(number) * length;
    int result = 0;
    RecordCache* c = cache_for(handle, &result);
    if (c == nullptr) {
        return result;
    }
    if (offset >= c->start && offset + length <= c->start + c->valid) {
        std::memcpy(buffer, block_of(*c) + (offset - c->start), static_cast<size_t>(length));
        return 0;
    }
    if ((result = send_dirty(*c)) != 0) {
        return result;
    }
    if (offset < c->single_until) {
        c->valid = 0;
        return read_single(handle, buffer, length, offset);
    }
    // Whole records only, so a record never straddles two blocks.
    long got = load_block(*c, handle, offset, length);
    if (got < 0) {
        return read_single(handle, buffer, length, offset);
    }
    if (got < length) {
        return records_missing();
    }
    std::memcpy(buffer, block_of(*c), static_cast<size_t>(length));
    return 0;
}

const char* peek_record(int handle, int length, uint32_t number) {
    long offset = static_cast<long>(number) * length;
    int result = 0;
    RecordCache* c = cache_for(handle, &result);
    if (c == nullptr) {
        return nullptr;
    }
    if (offset < c->start || offset + length > c->start + c->valid) {
        // Unwritten bytes, a region read one by one or a failed read: read_record's business.
        if (c->dirty_end > c->dirty_begin || offset < c->single_until ||
            load_block(*c, handle, offset, length) < length) {
            return nullptr;
        }
    }
    return block_of(*c) + (offset - c->start);
}

int check_records_present(int handle, int length, uint32_t count) {
    long size = dos_file_size(handle);
    if (size < 0) {
        note_failure(RecordOp::Read, EIO);
        return RECORD_FAILED;
    }
    return size < static_cast<long>(count) * length ? records_missing() : 0;
}

int write_record(int handle, const char* buffer, int length, uint32_t number) {
    long offset = static_cast<long>(number) * length;
    int result = 0;
    RecordCache* c = cache_for(handle, &result);
    if (c == nullptr) {
        return result;
    }
    long at = offset - c->start;
    bool fits = at >= 0 && at + length <= RECORD_BLOCK_BYTES;
    bool joins = c->dirty_end <= c->dirty_begin ||
                 (at <= c->dirty_end && at + length >= c->dirty_begin) ||
                 (at > c->dirty_end && at <= c->valid) ||
                 (at + length < c->dirty_begin && c->dirty_begin <= c->valid);
    if (!fits || !joins) {
        if ((result = send_dirty(*c)) != 0) {
            return result;
        }
        if (!fits) {
            c->start = offset;
            c->valid = 0;
            at = 0;
        }
    }
    std::memcpy(block_of(*c) + at, buffer, static_cast<size_t>(length));
    if (c->dirty_end <= c->dirty_begin) {
        c->dirty_begin = at;
        c->dirty_end = at + length;
    } else {
        c->dirty_begin = at < c->dirty_begin ? at : c->dirty_begin;
        c->dirty_end = at + length > c->dirty_end ? at + length : c->dirty_end;
    }
    // Bytes written behind the known part leave a gap of unknown bytes: not known then.
    if (at <= c->valid && at + length > c->valid) {
        c->valid = at + length;
    }
    return 0;
}

int flush_records(int handle) {
    RecordCache* c = find_cache(handle);
    return c == nullptr ? 0 : send_dirty(*c);
}

int sync_records(int handle) {
    if (int result = flush_records(handle); result != 0) {
        return result;
    }
    if (dos_sync(handle) != 0) {
        note_failure(RecordOp::Write, EIO);
        return RECORD_FAILED;
    }
    return 0;
}

void forget_records(int handle) {
    for (RecordCache& c : state.caches) {
        if (c.in_use && c.handle == handle) {
            c = RecordCache{};
        }
    }
}

RecordFailure take_record_failure() {
    RecordFailure failure = last_failure;
    last_failure = RecordFailure{};
    return failure;
}

void note_record_failure(RecordOp op, int fallback) {
    note_failure(op, fallback);
}

void reset_records() {
    state = RecordsState{};
    last_failure = RecordFailure{};
}
