#include "mend/passes.h"
#include "mend/record_rules.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dbfiles/records.h"
#include "mend/run.h"
#include "mend/targets.h"
#include "platform/dos_files.h"
#include "platform/faults.h"
#include "tests/mend/recording_reporter.h"
#include "tests/support/scratch_dir.h"

namespace {

using ::testing::HasSubstr;

constexpr int LENGTH = 6;  // records of one field of 5 characters and the carriage return

std::string rec(const std::string& text) {
    return text + std::string(5 - text.size(), ' ') + "\r";
}

std::string records(const std::vector<std::string>& texts) {
    std::string data;
    for (const std::string& t : texts) {
        data += rec(t);
    }
    return data;
}

ino_t inode_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class Passes : public ScratchDir {
  protected:
    void SetUp() override {
        ScratchDir::SetUp();
        reset_dos_files();
        reset_records();
        reset_faults();
        header_.field_count = 1;
        header_.fields[0].length = 5;
        header_.record_length = LENGTH;
        header_.index_entry_length = 4;
    }
    void TearDown() override {
        reset_faults();
        close_run_files(run_);
        unlock_run(run_);
        release_run_buffers(run_);
        ScratchDir::TearDown();
    }
    // The run's buffers, file names and reporter, for run_passes.
    void prepare() {
        ASSERT_TRUE(open_run_buffers(run_, header_));
        std::snprintf(run_.files.data_name, sizeof run_.files.data_name, "%s",
                      dos("D.DTA").c_str());
        std::snprintf(run_.files.index_name, sizeof run_.files.index_name, "%s",
                      dos("D.INX").c_str());
        run_.reporter = &reporter_;
    }
    // Prepared, with both files open and the records read from the data file, for a single
    // pass.
    void open_files() {
        prepare();
        run_.findings = RunFindings{};
        run_.files.data_handle = dos_open(run_.files.data_name, DOS_READ_WRITE);
        run_.files.index_handle = dos_create(run_.files.index_name);
        dos_handle_stamp(run_.files.data_handle, &run_.files.opened);
        run_.source = std::make_unique<FixedRecords>(run_.files.data_handle, LENGTH);
        run_.target = first_target(run_);
    }
    // A whole repair as tbxmend runs it; returns why it stopped (0: it did not).
    int repair(bool remove_deleted) {
        prepare();
        run_.options.remove_deleted = remove_deleted;
        run_passes(run_);
        close_run_files(run_);
        return run_.findings.stopped;
    }

    DatabaseHeader header_{};
    RecordingReporter reporter_;
    RepairRun run_;
};

TEST(RepairRecord, BlanksControlsMarksBackslashesEndsWithCr) {
    struct Case {
        std::string in;
        std::string out;
        int state;
    };
    const Case cases[] = {
        {"ab\tcd\r", "ab cd\r", 1},
        {"\x01\x02\x1b"
         "cd\r",
         "   cd\r", 1},
        {"abcde ", "abcde\r", 1},
        {"\\bcde\r", "@bcde\r", 1},
        {"/bcde\r", "/bcde\r", 0},
        {"a\x7f\xe9\xffz\r", "a\x7f\xe9\xffz\r", 0},
        {"\\\r\r\r\r\n", "@    \r", 1},
    };
    for (const Case& c : cases) {
        std::string r = c.in;
        EXPECT_EQ(repair_record(r.data(), LENGTH), c.state) << c.in;
        EXPECT_EQ(r, c.out);
    }
}

TEST(RepairRecord, FindsAControlCharacterAtAnyPlaceOfALongRecord) {
    for (int at = 0; at < 99; ++at) {
        std::string r(99, static_cast<char>(at % 2 ? 0xE9 : 'k'));
        r += '\r';
        r[static_cast<size_t>(at)] = '\x1f';
        std::string expected = r;
        expected[static_cast<size_t>(at)] = ' ';
        EXPECT_EQ(repair_record(r.data(), 100), 1) << at;
        EXPECT_EQ(r, expected) << at;
    }
    std::string sound(99, ' ');
    sound += '\r';
    EXPECT_EQ(repair_record(sound.data(), 100), 0);
}

TEST_F(Passes, LocateEnd) {
    struct Case {
        const char* what;
        std::string data;
        uint32_t count;
    };
    std::vector<std::string> hundred(100, "x");
    std::vector<std::string> end97 = hundred;
    end97[97] = "\\";
    std::vector<std::string> end50 = hundred;
    end50[50] = "\\";
    std::vector<std::string> two_ends = hundred;
    two_ends[92] = "\\";
    two_ends[95] = "\\";
    const Case cases[] = {
        {"end at 97", records(end97), 97},
        {"backslash far in front", records(end50), 100},
        {"first of two ends", records(two_ends), 92},
        {"empty", "", 0},
        {"partial record", records({"a", "b"}) + "\\xx", 2},
        {"more than 65533", std::string(65534u * LENGTH, 'q'), 65533},
    };
    for (const Case& c : cases) {
        write_file("D.DTA", c.data);
        open_files();
        EXPECT_EQ(locate_end(run_), 0) << c.what;
        EXPECT_EQ(run_.findings.record_count, c.count) << c.what;
        close_run_files(run_);
    }
}

TEST_F(Passes, FailedReadWhileLocatingTheEndCancels) {
    write_file("D.DTA", records({"a", "b", "\\"}));
    open_files();
    forget_records(run_.files.data_handle);
    dos_close(run_.files.data_handle);
    run_.files.data_handle = dos_open(dos("D.DTA").c_str(), DOS_WRITE_ONLY);
    run_.source = std::make_unique<FixedRecords>(run_.files.data_handle, LENGTH);
    EXPECT_EQ(locate_end(run_), RECORD_FAILED);
    EXPECT_THAT(reporter_.failure_text(), HasSubstr("Error reading disk|Bad file descriptor"));
}

TEST_F(Passes, RepairsRecordsAndBuildsTheIndex) {
    // Record 1 begins with a backslash far in front of the last ten; record 2 holds a tab;
    // the end record at 13 is followed by garbage.
    std::vector<std::string> texts = {"AB", "\\cd", "e\tf"};
    texts.resize(13, "zz");
    texts.push_back("\\END");
    write_file("D.DTA", records(texts) + "garbage");
    ASSERT_EQ(repair(false), 0);
    texts[1] = "@cd";
    texts[2] = "e f";
    texts[13] = "\\z";
    EXPECT_EQ(read_file("D.DTA"), records(texts));
    std::string index = read_file("D.INX");
    ASSERT_EQ(index.size(), 14u * 4);
    EXPECT_EQ(index.substr(0, 12), std::string("AB\x01\x00@c\x02\x00"
                                               "e \x03\x00",
                                               12));
    EXPECT_EQ(index.substr(52), "\\(\xFF)");
    EXPECT_EQ(run_.findings.fix_count, 2u);
    EXPECT_EQ(run_.findings.current_record, 13u);
}

TEST_F(Passes, EmptyDataFileGetsOnlyTheEndMarkers) {
    write_file("D.DTA", "");
    ASSERT_EQ(repair(true), 0);
    EXPECT_EQ(read_file("D.DTA"), "\\    \r");
    EXPECT_EQ(read_file("D.INX"), "\\(\xFF)");
}

TEST_F(Passes, RemovesDeletedRecordsIntoANewFile) {
    write_file("D.DTA", records({"a", "/b", "c", "/d", "e", "\\f"}) + records({"x", "y"}));
    chmod(path("D.DTA").c_str(), 0640);
    ino_t before = inode_of(path("D.DTA"));
    ASSERT_EQ(repair(true), 0);
    EXPECT_EQ(run_.findings.deleted_count, 2u);
    EXPECT_EQ(reporter_.values(Counter::Deleted).back(), 2u);
    EXPECT_EQ(read_file("D.DTA"), records({"a", "c", "e", "\\"}));
    EXPECT_EQ(read_file("D.INX"), std::string("a \x01\x00"
                                              "c \x02\x00"
                                              "e \x03\x00\\(\xFF)",
                                              16));
    EXPECT_NE(inode_of(path("D.DTA")), before);
    struct stat st;
    ASSERT_EQ(stat(path("D.DTA").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_FALSE(std::filesystem::exists(path("D.DTA.tbxmend-new")));
}

TEST_F(Passes, MovedRecordsAreRepairedAndCounted) {
    // The backslash record would otherwise move into the last ten records of the shorter
    // file and be taken for its end by the next repair.
    std::vector<std::string> texts = {"k\x01", "/", "/", "\\x"};
    texts.resize(14, "/");
    texts.push_back("keep");
    write_file("D.DTA", records(texts));
    ASSERT_EQ(repair(true), 0);
    EXPECT_EQ(read_file("D.DTA"), records({"k ", "@x", "keep"}) + "\\eep \r");
    EXPECT_EQ(run_.findings.fix_count, 2u);
    std::string repaired = read_file("D.DTA");
    ASSERT_EQ(repair(true), 0);
    EXPECT_EQ(run_.findings.fix_count, 0u);
    EXPECT_EQ(read_file("D.DTA"), repaired);
}

TEST_F(Passes, NoDeletedRecordWritesNothing) {
    write_file("D.DTA", records({"a", "b", "\\"}));
    ino_t before = inode_of(path("D.DTA"));
    ASSERT_EQ(repair(true), 0);
    EXPECT_EQ(inode_of(path("D.DTA")), before);
    EXPECT_EQ(run_.findings.deleted_count, 0u);
}

TEST_F(Passes, LinksStayLinks) {
    std::filesystem::create_directory(path("real"));
    write_file("real/target.dta", records({"a", "/b", "c"}));
    std::filesystem::create_symlink(path("real/target.dta"), path("D.DTA"));
    ASSERT_EQ(repair(true), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(path("D.DTA")));
    EXPECT_EQ(read_file("real/target.dta"), records({"a", "c", "\\"}));

    // A file with a second hard link is compacted in place, so both names see the result;
    // the result is the one of a copy. Enough records for several blocks of the cache.
    std::vector<std::string> texts;
    for (int n = 0; n < 120000; ++n) {
        texts.push_back(n % 3 == 1 ? "/" : n % 7 == 2 ? "t\tb" : std::to_string(n % 9973));
    }
    std::filesystem::remove(path("D.DTA"));
    write_file("D.DTA", records(texts));
    ASSERT_EQ(repair(true), 0);
    std::string copied = read_file("D.DTA");
    uint32_t fixes = run_.findings.fix_count;
    write_file("E.DTA", records(texts));
    std::filesystem::remove(path("D.DTA"));
    std::filesystem::create_hard_link(path("E.DTA"), path("D.DTA"));
    ino_t before = inode_of(path("D.DTA"));
    ASSERT_EQ(repair(true), 0);
    EXPECT_EQ(inode_of(path("D.DTA")), before);
    EXPECT_TRUE(read_file("E.DTA") == copied);
    EXPECT_EQ(run_.findings.fix_count, fixes);
}

TEST_F(Passes, LinksPlantedAtTheNewFilesNamesAreNeverFollowed) {
    write_file("victim", "precious");
    ASSERT_EQ(chmod(path("victim").c_str(), 0600), 0);
    write_file("D.DTA", records({"a", "/b", "c"}));
    ASSERT_EQ(chmod(path("D.DTA").c_str(), 0640), 0);
    std::filesystem::create_symlink(path("victim"), path("D.DTA.tbxmend-new"));
    ASSERT_EQ(repair(true), 0);
    EXPECT_EQ(read_file("D.DTA"), records({"a", "c", "\\"}));
    EXPECT_FALSE(std::filesystem::is_symlink(path("D.DTA")));
    EXPECT_EQ(std::filesystem::status(path("D.DTA")).permissions(), std::filesystem::perms(0640));
    EXPECT_EQ(read_file("victim"), "precious");
    EXPECT_EQ(std::filesystem::status(path("victim")).permissions(), std::filesystem::perms(0600));
}

// Moving records in place (a second link forbids a new file) keeps its journal beside the
// data file; a link planted there is neither followed nor taken for a journal.
TEST_F(Passes, ALinkPlantedAtTheJournalsNameIsNeverFollowed) {
    write_file("victim", "precious");
    write_file("D.DTA", records({"a", "/b", "c"}));
    std::filesystem::create_hard_link(path("D.DTA"), path("D.LNK"));
    std::filesystem::create_symlink(path("victim"), path("D.DTA.tbxmend-journal"));
    ASSERT_EQ(repair(true), 0);
    EXPECT_EQ(read_file("D.DTA"), records({"a", "c", "\\"}));
    EXPECT_EQ(read_file("victim"), "precious");
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::symlink_status(path("D.DTA.tbxmend-journal"))));
}

// A journal that a version before this one wrote (slots without the checksum of the records
// already moved) cannot be checked against the data file: a check and a repair both refuse
// it and leave it and the data file as they are, wherever its last step stands.
TEST_F(Passes, AJournalOfTheLayoutBeforeIsKeptAndNotApplied) {
    const std::string data = records({"a", "/b", "c", "d", "\\"});
    constexpr long OLD_HEADER = 40;  // magic and eight words
    std::string slot = std::string("TBXJNL1\0", 8) + std::string(32, '\x01') + records({"c", "d"});
    for (long at : {0L, OLD_HEADER + 2 * LENGTH}) {
        for (bool check : {false, true}) {
            SCOPED_TRACE(std::string(check ? "check" : "repair") + ", slot at " +
                         std::to_string(at));
            std::filesystem::remove(path("D.LNK"));
            write_file("D.DTA", data);
            std::filesystem::create_hard_link(path("D.DTA"), path("D.LNK"));
            const std::string journal = std::string(static_cast<size_t>(at), '\0') + slot;
            write_file("D.DTA.tbxmend-journal", journal);
            write_file("D.INX", "old index");
            prepare();
            run_.options.check_only = check;
            run_.options.remove_deleted = true;
            run_.options.journal_step_bytes = 2 * LENGTH;
            EXPECT_EQ(static_cast<int>(run_passes(run_)), static_cast<int>(RunOutcome::Failed));
            close_run_files(run_);
            unlock_run(run_);
            EXPECT_EQ(read_file("D.DTA"), data);
            EXPECT_EQ(read_file("D.DTA.tbxmend-journal"), journal);
            EXPECT_EQ(read_file("D.INX"), "old index");
        }
    }
    EXPECT_THAT(reporter_.failure_text(), HasSubstr("does not match the data file"));
}

TEST_F(Passes, IndexLinkedToAnotherOwnersFileIsRefused) {
    // Planted by another user, pointing at a file of this one.
    write_file("mine", "this user's file");
    write_file("D.DTA", records({"a", "b"}));
    std::filesystem::create_symlink(path("mine"), path("D.INX"));
    if (lchown(path("D.INX").c_str(), 4321, 4321) != 0) {
        GTEST_SKIP() << "no other owner can be given here";
    }
    prepare();
    EXPECT_EQ(static_cast<int>(run_passes(run_)), static_cast<int>(RunOutcome::NotOpened));
    EXPECT_EQ(read_file("mine"), "this user's file");
    EXPECT_THAT(reporter_.failure_text(), HasSubstr("Can't open"));
}

TEST_F(Passes, ProgressNumbersEveryTenRecords) {
    write_file("D.DTA", records(std::vector<std::string>(25, "r")));
    open_files();
    locate_end(run_);
    EXPECT_EQ(repair_records(run_), 0);
    EXPECT_EQ(reporter_.stages, std::vector<Stage>{Stage::Indexing});
    EXPECT_EQ(reporter_.values(Counter::Record), (std::vector<uint32_t>{10, 20, 25}));
    EXPECT_EQ(reporter_.values(Counter::Fixes), (std::vector<uint32_t>{0, 0, 0}));
    // Removing deleted records: the number ends at the records kept.
    close_run_files(run_);
    reporter_ = RecordingReporter{};
    write_file("D.DTA", records(std::vector<std::string>(25, "/")));
    run_.options.remove_deleted = true;
    open_files();
    locate_end(run_);
    EXPECT_EQ(repair_records(run_), 0);
    EXPECT_EQ(reporter_.stages, (std::vector<Stage>{Stage::Deleting, Stage::Indexing}));
    EXPECT_EQ(reporter_.values(Counter::Record), (std::vector<uint32_t>{10, 20, 0}));
    EXPECT_EQ(reporter_.values(Counter::Deleted), (std::vector<uint32_t>{10, 20, 25}));
}

// How a run ended is all a caller learns of it, on one run reused from case to case; a run
// that ends before the index is created leaves the old index alone.
TEST_F(Passes, RunPassesReportsHowTheRunEnded) {
    struct Case {
        const char* what;
        std::string data;  // empty: no data file
        FaultOp fault;
        long nth;  // 0: no fault
        bool esc;  // Esc typed: the reporter asks the run to stop
        RunOutcome outcome;
        bool index_created;
    };
    const std::string hundred = records(std::vector<std::string>(100, "r"));
    const Case cases[] = {
        {"undisturbed", hundred, FaultOp::Write, 0, false, RunOutcome::Completed, true},
        {"no data file", "", FaultOp::Write, 0, false, RunOutcome::NotOpened, false},
        {"unreadable data", hundred, FaultOp::Read, 1, false, RunOutcome::Failed, false},
        {"failed write", hundred, FaultOp::Write, 1, false, RunOutcome::Failed, true},
        {"Esc typed", hundred, FaultOp::Write, 0, true, RunOutcome::Cancelled, true},
        {"failed cut", hundred, FaultOp::SetLength, 1, false, RunOutcome::NotSaved, true},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(path("D.DTA"));
        if (!c.data.empty()) {
            write_file("D.DTA", c.data);
        }
        write_file("D.INX", "old index");
        prepare();
        FaultPlan plan;
        plan.op = c.fault;
        plan.nth = c.nth;
        plan.error = EIO;
        plan.persistent = true;
        arm_fault(plan);
        reporter_.answer = c.esc ? StopRequest::Typed : StopRequest::None;
        RunOutcome outcome = run_passes(run_);
        reset_faults();
        close_run_files(run_);
        EXPECT_EQ(static_cast<int>(outcome), static_cast<int>(c.outcome)) << c.what;
        EXPECT_EQ(run_.findings.index_created, c.index_created) << c.what;
        if (!c.index_created) {
            EXPECT_EQ(read_file("D.INX"), "old index") << c.what;
        }
    }
}

TEST_F(Passes, SecondRepairChangesNothing) {
    write_file("D.DTA", records({"a\x05", "/b", "\\c", "d", "/e"}) + "tail");
    ASSERT_EQ(repair(true), 0);
    std::string data = read_file("D.DTA");
    std::string index = read_file("D.INX");
    ASSERT_EQ(repair(true), 0);
    EXPECT_EQ(run_.findings.fix_count, 0u);
    EXPECT_EQ(read_file("D.DTA"), data);
    EXPECT_EQ(read_file("D.INX"), index);
}

}  // namespace

namespace {

// Records behind the limit are not lost: the repair keeps them whole in a file of their own
// before it cuts them off, and a second repair leaves everything as it is.
TEST_F(Passes, RecordsBehindTheLimitAreKeptBeforeTheCut) {
    std::vector<std::string> texts(MAX_RECORDS + 3, "r");
    texts[MAX_RECORDS] = "x1";
    texts[MAX_RECORDS + 2] = "x3";
    std::string data = records(texts);
    write_file("D.DTA", data);
    ASSERT_EQ(repair(false), 0);
    std::string behind = data.substr(static_cast<size_t>(MAX_RECORDS) * LENGTH);
    EXPECT_TRUE(read_file("D.DTA.over") == behind);
    EXPECT_EQ(read_file("D.DTA").size(), static_cast<size_t>(MAX_RECORDS + 1) * LENGTH);
    EXPECT_THAT(std::string(run_.findings.over_name), HasSubstr("D.DTA.over"));
    ASSERT_EQ(repair(false), 0);
    EXPECT_STREQ(run_.findings.over_name, "");
    EXPECT_TRUE(read_file("D.DTA.over") == behind);
}

}  // namespace

namespace {

// The end marker goes where the last whole record ends, over a part of a record the file
// ends in: that part is no record and no read error.
TEST_F(Passes, TheEndMarkerCoversAPartOfARecordAtTheEnd) {
    std::string data = records({"a", "b", "c"}) + "pa";
    write_file("D.DTA", data);
    ASSERT_EQ(repair(false), 0);
    EXPECT_EQ(read_file("D.DTA"), records({"a", "b", "c"}) + "\\    \r");
    EXPECT_TRUE(run_.findings.end_written);
}

}  // namespace

namespace {

// Nothing of a run lives outside it: two databases are worked on in one process, the
// second while the first still holds its files and lock, each reporting to its own reporter.
TEST_F(Passes, TwoRunsInOneProcessKeepApart) {
    write_file("D.DTA", records({"a", "/b", "c\t"}));
    write_file("E.DTA", records({"x\x01", "y", "\\z"}));
    prepare();
    run_.options.remove_deleted = true;
    ASSERT_EQ(run_passes(run_), RunOutcome::Completed);

    ScopedRun second;
    RecordingReporter heard;
    ASSERT_TRUE(open_run_buffers(second.run, header_));
    std::snprintf(second.run.files.data_name, sizeof second.run.files.data_name, "%s",
                  dos("E.DTA").c_str());
    std::snprintf(second.run.files.index_name, sizeof second.run.files.index_name, "%s",
                  dos("E.INX").c_str());
    second.run.reporter = &heard;
    ASSERT_EQ(run_passes(second.run), RunOutcome::Completed);
    close_run_files(second.run);
    close_run_files(run_);

    EXPECT_EQ(read_file("D.DTA"), records({"a", "c ", "\\"}));
    EXPECT_EQ(read_file("E.DTA"), records({"x ", "y", "\\"}));
    EXPECT_EQ(run_.findings.deleted_count, 1u);
    EXPECT_EQ(second.run.findings.deleted_count, 0u);
    EXPECT_EQ(reporter_.findings, (std::vector<std::string>{"deleted 1 6", "control 2 13",
                                                            "end-marker 2 12", "index 2 0"}));
    EXPECT_EQ(heard.findings,
              (std::vector<std::string>{"control 0 1", "end-marker 2 12", "index 2 0"}));
}

}  // namespace

namespace {

// A removed record is named with its own bytes, also among the first records, before any is
// kept, whatever the record buffer held from locating the end.
TEST_F(Passes, ADeletedRecordIsReportedWithItsOwnBytes) {
    write_file("D.DTA", records({"/aaaa", "/bbbb", "cc", "/dd", "ee"}));
    for (bool check : {true, false}) {
        reporter_ = RecordingReporter{};
        prepare();
        run_.options.check_only = check;
        run_.options.remove_deleted = true;
        ASSERT_EQ(run_passes(run_), RunOutcome::Completed);
        close_run_files(run_);
        unlock_run(run_);
        ASSERT_GE(reporter_.findings.size(), 3u);
        EXPECT_EQ(reporter_.findings[0], "deleted 0 0");
        EXPECT_EQ(reporter_.olds[0], rec("/aaaa"));
        EXPECT_EQ(reporter_.olds[1], rec("/bbbb"));
        EXPECT_EQ(reporter_.olds[2], rec("/dd"));
    }
}

}  // namespace

namespace {

// Another program that replaces the data file, or writes to it, while the run works on it:
// the run stops before it sends anything more to the file or makes anything final, and
// what the other program left stays.
TEST_F(Passes, ADataFileChangedUnderTheRunIsNeverOverwritten) {
    std::vector<std::string> texts(200, "r");
    texts[5] = texts[90] = "/gone";
    const std::string original = records(texts) + rec("\\");
    const std::string replacement = records(std::vector<std::string>(40, "other"));
    const std::string written = records(texts) + rec("new") + rec("\\");
    struct Case {
        const char* what;
        bool remove_deleted;
        bool linked;   // a second link: the records move in place
        bool replace;  // renamed over, else a record written over the end marker
    };
    const Case cases[] = {
        {"new file, replaced", true, false, true},
        {"new file, record written", true, false, false},
        {"in place, replaced", false, false, true},
        {"in place, record written", false, false, false},
        {"moving, replaced", true, true, true},
        {"moving, record written", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(path("D.LNK"));
        std::filesystem::remove(path("D.DTA.tbxmend-journal"));  // kept by the case before
        write_file("D.DTA", original);
        if (c.linked) {
            std::filesystem::create_hard_link(path("D.DTA"), path("D.LNK"));
        }
        reporter_ = RecordingReporter{};
        reporter_.at_first_poll = [&] {
            if (c.replace) {
                write_file("OTHER", replacement);
                std::filesystem::rename(path("OTHER"), path("D.DTA"));
            } else {
                std::filesystem::resize_file(path("D.DTA"), 200 * LENGTH);
                std::FILE* f = std::fopen(path("D.DTA").c_str(), "ab");
                std::fputs((rec("new") + rec("\\")).c_str(), f);
                std::fclose(f);
            }
        };
        prepare();
        run_.options.remove_deleted = c.remove_deleted;
        EXPECT_NE(run_passes(run_), RunOutcome::Completed);
        discard_run_index(run_);
        unlock_run(run_);
        EXPECT_THAT(reporter_.failure_text(), HasSubstr("Another program changed|the data file"));
        EXPECT_EQ(read_file("D.DTA"), c.replace ? replacement : written);
        EXPECT_FALSE(std::filesystem::exists(path("D.DTA.tbxmend-new")));
    }
}

}  // namespace

namespace {

// Where no file can be created beside the data file (a directory the user cannot write to),
// a run that needs one is refused before its first change; one that changes only files in
// place goes on.
TEST_F(Passes, ARunThatCannotMakeItsFilesDoesNotStart) {
    const std::string data = records({"a\t", "/b", "c"});
    struct Case {
        const char* what;
        bool remove_deleted;
        bool backups;
        bool completes;
    };
    const Case cases[] = {
        {"removing deleted records", true, false, false},
        {"keeping backups", false, true, false},
        {"in place", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("D.DTA", data);
        write_file("D.INX", "old index");
        reporter_ = RecordingReporter{};
        prepare();
        run_.options.remove_deleted = c.remove_deleted;
        run_.options.keep_backups = c.backups;
        arm_fault({FaultOp::Create, 1, FaultAction::Fail, EACCES, true});
        RunOutcome outcome = run_passes(run_);
        reset_faults();
        close_run_files(run_);
        unlock_run(run_);
        if (c.completes) {
            EXPECT_EQ(outcome, RunOutcome::Completed);
            EXPECT_EQ(read_file("D.DTA"), records({"a ", "/b", "c", "\\"}));
            continue;
        }
        EXPECT_EQ(outcome, RunOutcome::Failed);
        EXPECT_FALSE(run_.findings.index_created);
        EXPECT_THAT(reporter_.failure_text(),
                    HasSubstr("Cannot create files beside|the data file"));
        EXPECT_EQ(read_file("D.DTA"), data);
        EXPECT_EQ(read_file("D.INX"), "old index");
        EXPECT_TRUE(reporter_.findings.empty()) << reporter_.findings.front();
    }
}

}  // namespace

namespace {

// Nothing is cut without a copy: whole records behind an end marker found among the last
// records are kept whole in a side file before the cut; a second run keeps no second copy,
// and a tail that holds no record is only cut.
TEST_F(Passes, RecordsBehindTheEndMarkerAreKeptBeforeTheCut) {
    std::vector<std::string> texts(16, "sound");
    texts[11] = "\\here";
    const std::string behind = records({"sound", "sound", "sound", "sound"});
    for (bool remove_deleted : {false, true}) {
        SCOPED_TRACE(remove_deleted ? "removing deleted records" : "keeping them");
        std::filesystem::remove(path("D.DTA.over"));
        write_file("D.DTA", records(texts) + "tail");
        ASSERT_EQ(repair(remove_deleted), 0);
        EXPECT_TRUE(run_.findings.over_behind_end);
        EXPECT_TRUE(read_file("D.DTA.over") == behind + "tail");
        EXPECT_EQ(read_file("D.DTA").size(), 12u * LENGTH);
        // Killed after the copy: the run after it finds the copy and makes none.
        write_file("D.DTA", records(texts) + "tail");
        ASSERT_EQ(repair(remove_deleted), 0);
        EXPECT_THAT(std::string(run_.findings.over_name), HasSubstr("D.DTA.over"));
        EXPECT_FALSE(std::filesystem::exists(path("D.DTA.over.~1~")));
    }
    std::filesystem::remove(path("D.DTA.over"));
    write_file("D.DTA", records(std::vector<std::string>(12, "sound")) + rec("\\") + "no record");
    ASSERT_EQ(repair(false), 0);
    EXPECT_FALSE(std::filesystem::exists(path("D.DTA.over")));
}

}  // namespace
