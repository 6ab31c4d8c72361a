// Where the records of a repair come from: a record source says how many records the data
// file holds, where record n stands and reads it. The passes know records only through it,
// so a source that finds the records elsewhere than at n times the record length can take
// the place of today's fixed-length one without a change of the passes.
//
// Record numbers count from 0. Reads return 0, or RECORD_FAILED with the failure left for
// the caller to report (dbfiles/records.h).
#pragma once

#include <cstdint>

class RecordSource {
  public:
    virtual ~RecordSource() = default;
    // The characters of a record, its carriage return included.
    virtual int length() const = 0;
    // Bytes of the file, or -1 when its size cannot be had.
    virtual long size() = 0;
    // Whole records the file holds, or -1 when its size cannot be had.
    virtual long whole_records() = 0;
    // Where record n begins in the file.
    virtual long offset(uint32_t n) const = 0;
    // Reads record n into buffer (length() characters).
    virtual int read(uint32_t n, char* buffer) = 0;
    // Record n where the source holds it already, without a copy, or null (read it then).
    virtual const char* peek(uint32_t n) = 0;
    // The file still holds the first count records: 0, or RECORD_FAILED (a read failure).
    virtual int check_present(uint32_t count) = 0;
};

// The records of the data file as the format lays them out: record n at n * length.
class FixedRecords : public RecordSource {
  public:
    FixedRecords(int handle, int record_length) : handle_(handle), length_(record_length) {}
    int length() const override { return length_; }
    long size() override;
    long whole_records() override;
    long offset(uint32_t n) const override { return static_cast<long>(n) * length_; }
    int read(uint32_t n, char* buffer) override;
    const char* peek(uint32_t n) override;
    int check_present(uint32_t count) override;

  private:
    int handle_;  // the data file, open for reading
    int length_;  // the record length
};
