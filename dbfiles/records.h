// Records of the data file and the fixed-length I/O that the repair does with them.
//
// A record is record_length characters (the fields, then a carriage return); record n
// starts at byte n * record_length, computed in 32 bits or more. read_record and
// write_record serve any fixed-length file: the index file is written with them too.
//
// The I/O is batched: each open handle that records are moved through gets a block cache of
// RECORD_BLOCK_BYTES. Reads are served from the block, writes are collected in it and go to
// the file when the block moves on, when flush_records is called, or when the cache of the
// handle is closed. A failed write therefore shows its notice at the operation that flushes
// the block, which may be a later record's read or write, never later than flush_records.
// A failed block read is retried record by record, so a read error is reported at the record
// that cannot be read and the records before it are read normally.
//
// Results: 0 for success, RECORD_FAILED for a failure. Nothing is shown: a failure that has
// a notice (a failed read or write, not a failed seek) is kept, with the system's reason,
// until the caller takes it to report it (take_record_failure).
#pragma once

#include <cstdint>

constexpr int RECORD_FAILED = 13;  // a record or file operation failed

constexpr int RECORD_BLOCK_BYTES = 256 * 1024;  // bytes one handle's block cache holds
constexpr int MAX_RECORD_CACHES = 4;            // handles with a block cache at one time

// Record first characters with a meaning of their own.
constexpr char DELETED_MARK = '/';
constexpr char END_MARK = '\\';
constexpr char REPAIRED_MARK = '@';
constexpr char RECORD_END = '\r';

// Reads record number of length characters into buffer. The repair reads only records the
// file held when it began, so a record the file no longer holds whole (another program cut
// it) is a read error, as a failed read is.
int read_record(int handle, char* buffer, int length, uint32_t number);
// The record as the handle's block holds it, without copying it: valid until the next record
// operation on this handle, or on a fifth handle. Null when the block cannot serve it (a
// failure, unwritten bytes, the end of the file): read_record then reads it and reports.
const char* peek_record(int handle, int length, uint32_t number);
// Writes length characters from buffer as record number.
int write_record(int handle, const char* buffer, int length, uint32_t number);

// The file still holds count records of length characters: its end is looked at again
// before anything is written behind them. Returns 0, or RECORD_FAILED after the read notice.
int check_records_present(int handle, int length, uint32_t count);
// Writes what the handle's cache still holds to the file (no notice when nothing waits).
int flush_records(int handle);
// flush_records, then makes the file's data durable (dos_sync); a failed sync shows the
// write notice too.
int sync_records(int handle);
// Forgets the handle's cache without writing it (after the handle was closed, or when what
// it holds is to be thrown away).
void forget_records(int handle);

// What failed: the notice of a failed read is "Error reading disk" with the reason as its
// second line, of a failed write "Error writing on disk".
enum class RecordOp {
    None,  // nothing to report (no failure, or a failed seek, which has no notice)
    Read,
    Write,
};
struct RecordFailure {
    RecordOp op = RecordOp::None;
    int error = 0;  // the system's error number
};
// The failure the last failed operation of this thread left, which is then forgotten.
RecordFailure take_record_failure();
// Keeps a failure of op from outside the record I/O (a header read, a file size): the
// system's last error, or fallback when none is known.
void note_record_failure(RecordOp op, int fallback);

void reset_records();
