/*
 * Drives the record reads and writes through real files in a scratch directory and checks both the
 * bytes on disk and the failure kept for the caller. A record written goes into a cache first, so
 * a test flushes before it looks at the file by another way. The cache, the kept failure and the
 * table of open handles outlive a single test, which is why the fixture resets them on both sides
 * of each one.
 */
#include "dbfiles/records.h"

#include <gmock/gmock.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>

#include "platform/dos_files.h"
#include "platform/faults.h"
#include "tests/support/scratch_dir.h"

namespace {

// The failure the record I/O kept for its caller to report, as "read: reason".
std::string kept() {
    // Taking the failure also clears it, so a test calls this once for each failure it expects.
    RecordFailure f = take_record_failure();
    const char* op = f.op == RecordOp::Read ? "read" : f.op == RecordOp::Write ? "write" : "none";
    // With nothing kept the error text is left out, giving exactly "none: ".
    return std::string(op) + ": " + (f.op == RecordOp::None ? "" : std::strerror(f.error));
}

class Records : public ScratchDir {
  protected:
    void SetUp() override {
        ScratchDir::SetUp();
        reset_records();
        reset_dos_files();
    }
    void TearDown() override {
        // Runs even when an ASSERT has ended the test early, before its own dos_close.
        reset_records();
        reset_dos_files();
        ScratchDir::TearDown();
    }
};

TEST_F(Records, RecordsStandAtNumberTimesLength) {
    // Fields of 5, 10 and 20 characters: records of 36, record 2 from byte 72 to 107.
    write_file("d.dta", "");
    int h = dos_open("d.dta", DOS_READ_WRITE);
    ASSERT_GE(h, FIRST_FILE_HANDLE);
    for (uint32_t n = 0; n < 3; ++n) {
        std::string rec(35, static_cast<char>('a' + n));
        rec += '\r';
        ASSERT_EQ(write_record(h, rec.data(), 36, n), 0);
    }
    ASSERT_EQ(flush_records(h), 0);
    std::string bytes = read_file("d.dta");
    ASSERT_EQ(bytes.size(), 108u);
    EXPECT_EQ(bytes[72], 'c');
    EXPECT_EQ(bytes[107], '\r');
    char back[36];
    ASSERT_EQ(read_record(h, back, 36, 1), 0);
    EXPECT_EQ(std::string(back, 36), std::string(35, 'b') + "\r");
    dos_close(h);
}

TEST_F(Records, PositionsBeyondSixteenBits) {
    write_file("big.dta", "");
    int h = dos_open("big.dta", DOS_READ_WRITE);
    std::string rec(3999, 'z');
    rec += '\r';
    // The record starts at 65532 * 4000 = 262128000; an offset cut to 16 bits would put it at
    // 49536 instead, and the size below would come out far too small.
    ASSERT_EQ(write_record(h, rec.data(), 4000, 65532), 0);
    ASSERT_EQ(flush_records(h), 0);
    EXPECT_EQ(dos_file_size(h), 65533L * 4000);
    dos_close(h);
}

TEST_F(Records, ARecordTheFileDoesNotHoldWholeIsAReadError) {
    write_file("d.dta", "0123456789ABC");
    int h = dos_open("d.dta", DOS_READ_ONLY);
    char buffer[10];
    // Record 1 needs bytes 10 to 19 and the file ends after byte 12. The 13 returned is the error
    // status, which a failed flush gives too, not a count of bytes.
    EXPECT_EQ(read_record(h, buffer, 10, 1), 13) << "partly beyond the end";
    EXPECT_EQ(kept(), "read: Input/output error");
    EXPECT_EQ(read_record(h, buffer, 10, 2), 13) << "wholly beyond the end";
    EXPECT_EQ(kept(), "read: Input/output error");
    EXPECT_EQ(kept(), "none: ") << "a failure is taken once";
    dos_close(h);

    // Cut by another program while its first block is in the cache: the records behind
    // the cut are not taken from the stale buffer.
    const int length = 1000;
    std::string data;
    for (int n = 0; n < 600; ++n) {
        data += std::string(length - 1, static_cast<char>('a' + n % 26)) + "\r";
    }
    write_file("big.dta", data);
    h = dos_open("big.dta", DOS_READ_WRITE);
    std::string record(length, '?');
    ASSERT_EQ(read_record(h, record.data(), length, 0), 0);
    // The file shrinks from 600000 to 300000 bytes behind the open handle; record 400 would start
    // at byte 400000.
    ASSERT_EQ(truncate(path("big.dta").c_str(), 300L * length), 0);
    EXPECT_EQ(read_record(h, record.data(), length, 400), 13);
    // The last argument is a number of records, not an index: 300 records end exactly at the cut,
    // while 301 would need 1000 bytes more.
    EXPECT_EQ(check_records_present(h, length, 300), 0);
    EXPECT_EQ(check_records_present(h, length, 301), 13);
    dos_close(h);
}

TEST_F(Records, CachedReadsAndWritesMatchTheFile) {
    // Random reads and writes over two files against a model of their contents; lengths
    // that do not divide the block size make records end at block edges.
    std::mt19937 random(7);
    for (int length : {7, 4000, 1}) {
        reset_records();
        std::string model[2];
        int handles[2];
        for (int f = 0; f < 2; ++f) {
            write_file("f" + std::to_string(f), "");
            handles[f] = dos_open(("f" + std::to_string(f)).c_str(), DOS_READ_WRITE);
        }
        // Records of one byte need a high count to spread over 600000 bytes; 200 of them would
        // stay within the first 200 bytes.
        uint32_t records = length == 1 ? 600000 : 200;
        for (int step = 0; step < 3000; ++step) {
            int f = random() % 2;
            uint32_t n = random() % records;
            size_t at = static_cast<size_t>(n) * length;
            if (random() % 2 == 0) {
                std::string rec(static_cast<size_t>(length), static_cast<char>('A' + step % 26));
                ASSERT_EQ(write_record(handles[f], rec.data(), length, n), 0);
                // A write past the end leaves a gap that reads as zeros. With length 7 and n 10,
                // an empty model grows to 77 bytes, 70 of them zero; records in that gap then
                // count as present.
                if (model[f].size() < at + length) {
                    model[f].resize(at + length, '\0');
                }
                model[f].replace(at, length, rec);
            } else {
                std::string back(static_cast<size_t>(length), '?');
                if (at + length > model[f].size()) {
                    // Not in the file (yet): a read error.
                    ASSERT_EQ(read_record(handles[f], back.data(), length, n), 13);
                    continue;
                }
                ASSERT_EQ(read_record(handles[f], back.data(), length, n), 0);
                ASSERT_EQ(back, model[f].substr(at, length))
                    << "length " << length << " step " << step;
            }
        }
        for (int f = 0; f < 2; ++f) {
            ASSERT_EQ(flush_records(handles[f]), 0);
            EXPECT_EQ(read_file("f" + std::to_string(f)), model[f]) << "length " << length;
            forget_records(handles[f]);
            dos_close(handles[f]);
        }
    }
}

TEST_F(Records, FailuresAreReportedWithTheSystemText) {
    // A full disk: the write fails when the block goes out.
    write_file("full.dta", "");
    int full = dos_open("full.dta", DOS_READ_WRITE);
    ASSERT_GE(full, FIRST_FILE_HANDLE);
    char rec[8] = "abcdef\r";
    // Succeeds because the record only reaches the cache; the fault is armed afterwards, to hit
    // the flush.
    EXPECT_EQ(write_record(full, rec, 8, 0), 0);
    arm_fault({FaultOp::Write, 1, FaultAction::Fail, ENOSPC, true});
    EXPECT_EQ(flush_records(full), 13);
    EXPECT_EQ(kept(), "write: No space left on device");
    EXPECT_EQ(flush_records(full), 0) << "a failed block is reported once";
    // Disarmed before the close, so that the failure below comes from the handle's mode alone.
    reset_faults();
    dos_close(full);
    // A file open for writing only cannot be read.
    write_file("w.dta", "abcdefgh");
    int h = dos_open("w.dta", DOS_WRITE_ONLY);
    // The file holds all 8 bytes, so this cannot be the error for a short record.
    EXPECT_EQ(read_record(h, rec, 8, 0), 13);
    EXPECT_EQ(kept(), "read: Bad file descriptor");
    dos_close(h);
}

}  // namespace
