// The realigning record source: the records of a data file whose records no longer stand at
// n times the record length, because bytes were lost or put in somewhere (a lost or
// cross-linked cluster, a text-mode transfer), found and put back in step in the one pass.
//
// Model. The file is read as a list of pieces, in record order; a piece is a run of records
// that stand stride bytes apart from a byte offset on, each made of take bytes of the file
// (take < length: the record is those bytes, blanks up to its last character and a carriage
// return). Until the first place there is no piece and every call goes to the fixed-length
// source (record_source.h) unchanged, so a file in which nothing moved is read exactly as
// before, at its cost.
//
// Places. While the pass reads record n in order (start_pass armed the source), a record
// whose last byte is not a carriage return is looked at more closely:
//   - the records behind it stand in step (one of the next CONFIRM_RECORDS ends in its
//     carriage return where it should, or the file ends): ordinary damage, left to the repair;
//   - else the first carriage return behind the record's start that the next
//     CONFIRM_RECORDS records confirm (each ends in one, a stride further on, or the file
//     ends there) ends a record in step again. Where that carriage return lies a whole number
//     of strides behind the record, nothing moved (a run of damaged records in step, such as
//     a sector of zeros); else the records are put back in step there: the bytes from the
//     record's start to that carriage return (the span) become the record that ends in it,
//     kept whole, and in front of it the bytes left over, in records of length - 1 bytes
//     each with its carriage return put behind (the last blank-padded). So no byte of the
//     file is dropped: bytes that belong to no record in step become records of their own,
//     which the repair blanks where they hold control bytes.
//   - a file that has a LF (or NUL) behind every carriage return is read with that byte
//     dropped; a file without a single carriage return or line feed whose size is a whole
//     number of records one byte short gets its carriage return put behind every
//     length - 1 bytes. Either counts as one place, found at the first records.
// Each place is one finding (Problem::Realign) and counts once in findings.realigned; the
// records from the place on go to a new data file (RecordTarget::first_realigned); the end
// of the data is located again in the records as they now stand.
//
// Record numbers count from 0; offsets are bytes of the data file from 0.
#pragma once

#include <cstdint>
#include <vector>

#include "mend/context.h"

constexpr int CONFIRM_RECORDS = 4;         // records in step that confirm a carriage return
constexpr long SEARCH_BYTES = 16L << 10;   // bytes searched for it behind a record at least
constexpr int SEARCH_RECORDS = 8;          // ... or this many records, when they are longer
constexpr long REALIGN_WINDOW = 1L << 20;  // bytes the source reads at a time once shifted

class RealignedRecords : public RecordSource {
  public:
    RealignedRecords(RepairRun& run, int handle, int record_length);
    int length() const override { return length_; }
    long size() override { return fixed_.size(); }
    long whole_records() override { return fixed_.whole_records(); }
    long offset(uint32_t n) const override;
    int read(uint32_t n, char* buffer) override;
    const char* peek(uint32_t n) override;
    int check_present(uint32_t count) override;
    // The pass begins: from now on the records in front of the end, read in order, are
    // looked at for places.
    void start_pass();
    // Reads the records in front of the end for a place without reporting or changing
    // anything: true when one is there. Returns -1 after a read failure (left for the
    // caller to report), else 0 or 1. The source is as new afterwards.
    int find_place();

  private:
    struct Piece {
        uint32_t first;  // its first record
        uint32_t count;  // its records (UINT32_MAX: up to the end of the file)
        long offset;     // where its first record begins
        int stride;      // bytes from one record's start to the next one's
        int take;        // bytes of the file a record is made of
    };
    struct Place;  // what examine found (realign.cpp)

    const Piece* piece_of(uint32_t n) const;
    const char* bytes_at(long offset, long count);
    const char* build(uint32_t n, char* buffer);
    bool at(long offset, char* byte);
    bool examine(uint32_t n);
    bool find_conversion(uint32_t n, Place& place);
    bool in_step_behind(uint32_t n);
    bool find_shift(uint32_t n, Place& place);
    bool confirmed(long cr, int stride, int take);
    bool make_place(const Place& place);
    void relocate_end();

    RepairRun& run_;
    FixedRecords fixed_;
    int handle_;
    int length_;
    std::vector<Piece> pieces_;          // empty while nothing moved
    uint32_t first_place_ = UINT32_MAX;  // the first record a place moved
    bool armed_ = false;                 // the pass reads: records are looked at
    bool dry_ = false;                   // find_place: places are found, nothing reported
    bool found_ = false;                 // ... and one was
    bool failed_ = false;                // a read failed or the run refused: every read fails
    uint32_t checked_ = 0;               // records in front of this one were looked at
    uint32_t in_step_until_ = 0;         // records in front of this one stand in step as they are
    long ruled_out_ = 0;        // no carriage return in front of this offset confirms a place
    long size_ = -1;            // the file's size, once had
    std::vector<char> window_;  // bytes of the file from window_start_
    long window_start_ = 0;
    long window_length_ = 0;
    std::vector<char> own_;  // a record built from bytes of the file
};

// Before anything is written: when no new data file can be made beside the data file, a
// file with a place is refused (reported, RECORD_FAILED), as is a failed read; else 0. The
// file is read through for it whatever its size (shifts can add up to whole records), so a
// refused run has repaired nothing in place and moved no record through the journal.
int refuse_unrealignable(RepairRun& run, RealignedRecords& records);
