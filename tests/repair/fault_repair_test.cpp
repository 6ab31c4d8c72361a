// tbxmend's whole run under failing and interrupted file operations. For every read,
// seek, write, set-length, rename and sync of a repair of a small database: a run in which
// a writing operation fails reports it and never shows success without the saving
// problem; after any failure, and after a run killed at any of them, the next run makes
// exactly the files of a repair that nothing disturbed.
#include <gmock/gmock.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "mend/run.h"
#include "platform/backend.h"
#include "platform/faults.h"
#include "platform/headless.h"
#include "repair/flow.h"
#include "tests/support/headless_run.h"
#include "tests/support/scratch_dir.h"

namespace {

// The current drive and directory, the first listed database, remove deleted records, and
// Enter at the completion prompt; spare Enters for the notices of a failure and the pause
// of the cancel screen, so that their screens are shown.
constexpr char REPAIR_KEYS[] = "[13][13]1[324][13][13][13][13][13]";

// A record of the fields NAME (5 characters) and CITY (4).
std::string rec(const std::string& name, const std::string& city = "") {
    return name + std::string(5 - name.size(), ' ') + city + std::string(4 - city.size(), ' ') +
           "\r";
}

struct Operation {
    FaultOp op;
    const char* name;
    bool writes;  // changes a file: its failure must be reported
};
constexpr Operation OPERATIONS[] = {
    {FaultOp::Write, "write", true},   {FaultOp::SetLength, "set-length", true},
    {FaultOp::Rename, "rename", true}, {FaultOp::Sync, "sync", true},
    {FaultOp::Read, "read", false},    {FaultOp::Seek, "seek", false}};

class RepairFaults : public ScratchDir {
  protected:
    void SetUp() override {
        ScratchDir::SetUp();
        reset_faults();
    }
    void TearDown() override {
        reset_faults();
        reset_tbxmend();
        ScratchDir::TearDown();
    }
    // Deleted records (so the data file is rebuilt beside the old one), records to repair,
    // the end-of-file record and garbage behind it.
    void make_database() {
        write_file("CLUB.HDR", "TBX;1,Members\r\nNAME\r\n5\r\nCITY\r\n4\r\n");
        write_file("CLUB.DTA", rec("Ann", "Rome") + rec("/Bob") + rec("\x01Cy", "Oslo") +
                                   rec("\\Dee") + rec("/Eve") + "Fay  \tNis\n" + rec("\\") +
                                   "junk");
        if (in_place_) {
            // Records enough to move in several steps.
            write_file("CLUB.DTA", rec("Ann", "Rome") + rec("/Bob") + rec("\x01Cy", "Oslo") +
                                       rec("Dee") + rec("/Eve") + "Fay  \tNis\n" + rec("Gus") +
                                       rec("/Hal") + rec("Ivy") + rec("\\") + "junk");
        }
        write_file("CLUB.INX", "old index");
        // A second link: no new file may replace the data file, so the records move inside it.
        std::filesystem::remove(path("CLUB.LNK"));
        if (in_place_) {
            std::filesystem::create_hard_link(path("CLUB.DTA"), path("CLUB.LNK"));
        }
    }
    // Steps of two records, so that moving in place takes several.
    void set_up_run() {
        reset_tbxmend();
        repair_run.options.journal_step_bytes = 2 * 10;
    }
    // One whole run; the screens it showed.
    std::string run() {
        set_up_run();
        start_headless_run(REPAIR_KEYS);
        EXPECT_EQ(run_tbxmend(), EXIT_DONE);
        stop_backend();
        return headless_snapshots();
    }
    std::set<std::string> files() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }
    // The files of an undisturbed repair, and how many operations of each kind it made.
    void clean_repair() {
        make_database();
        reset_faults();
        std::string shown = run();
        ASSERT_THAT(shown, ::testing::HasSubstr("Processing complete."));
        for (const Operation& o : OPERATIONS) {
            counts_.push_back(fault_op_count(o.op));
        }
        data_ = read_file("CLUB.DTA");
        index_ = read_file("CLUB.INX");
        names_ = files();
        ASSERT_GT(counts_[0], 0);
    }
    void expect_clean_files_after_a_rerun() {
        reset_faults();
        run();
        EXPECT_EQ(read_file("CLUB.DTA"), data_);
        EXPECT_EQ(read_file("CLUB.INX"), index_);
        EXPECT_EQ(files(), names_);
    }

    void fail_each(bool writing_operations);
    void kill_at(const Operation& operation, long n);
    void kill_each();

    bool in_place_ = false;
    std::vector<long> counts_;
    std::string data_;
    std::string index_;
    std::set<std::string> names_;
};

// Runs the repair with the nth operation of each listed kind failing, for every n that an
// undisturbed repair reaches, and checks what the run showed and what a rerun makes.
void RepairFaults::fail_each(bool writing_operations) {
    clean_repair();
    for (size_t kind = 0; kind < std::size(OPERATIONS); ++kind) {
        if (OPERATIONS[kind].writes != writing_operations) {
            continue;
        }
        for (long n = 1; n <= counts_[kind]; ++n) {
            for (int error : {ENOSPC, EIO}) {
                SCOPED_TRACE(std::string(OPERATIONS[kind].name) + " #" + std::to_string(n) +
                             " fails with errno " + std::to_string(error));
                make_database();
                arm_fault(OPERATIONS[kind].op, n, error);
                std::string shown = run();
                ASSERT_TRUE(fault_struck());
                auto has = [&shown](const char* text) {
                    return shown.find(text) != std::string::npos;
                };
                // Only a file that could not be cut lets the run end as complete; every
                // other failed change cancels it.
                if (OPERATIONS[kind].writes && has("Processing complete.")) {
                    EXPECT_TRUE(has("Problem saving")) << "success shown after a failure";
                } else if (OPERATIONS[kind].writes) {
                    EXPECT_TRUE(has("TBXMEND processing canceled")) << "neither end shown";
                }
                expect_clean_files_after_a_rerun();
            }
        }
    }
}

TEST_F(RepairFaults, EveryFailedChangeIsReportedAndARerunRepairs) {
    fail_each(true);
}

// A read that fails part-way through the header must not leave a shorter header that the
// repair then applies to the data file: with the first field loaded alone, records of the
// wrong length would be "repaired" and the data damaged for good.
TEST_F(RepairFaults, AFailedReadNeverDamagesTheData) {
    fail_each(false);
}

TEST_F(RepairFaults, ARunKilledAtAnyOperationLeavesFilesTheNextRunRepairs) {
    kill_each();
}

// Records moved inside the data file are safe too, step by step, through the journal.
TEST_F(RepairFaults, MovedInPlaceEveryFailureAndKillIsRepairedByTheNextRun) {
    in_place_ = true;
    fail_each(true);
    counts_.clear();
    kill_each();
}

// A run killed at the nth operation of its kind.
void RepairFaults::kill_at(const Operation& operation, long n) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        set_up_run();
        start_headless_run(REPAIR_KEYS);
        FaultPlan plan;
        plan.op = operation.op;
        plan.nth = n;
        plan.action = FaultAction::Exit;
        plan.exit_status = 42;
        arm_fault(plan);
        run_tbxmend();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 42);
}

void RepairFaults::kill_each() {
    clean_repair();
    for (size_t kind = 0; kind < std::size(OPERATIONS); ++kind) {
        for (long n = 1; n <= counts_[kind]; ++n) {
            SCOPED_TRACE(std::string("killed at ") + OPERATIONS[kind].name + " #" +
                         std::to_string(n));
            make_database();
            kill_at(OPERATIONS[kind], n);
            expect_clean_files_after_a_rerun();
        }
    }
}

// The data file put back as it was after a run that moved records in place was killed: the
// journal is taken up only while what it holds still leads to the undisturbed repair (after
// its first step); later, the run refuses it and leaves the data file as it was put back,
// and once the user has removed the journal, a repair is undisturbed again.
TEST_F(RepairFaults, MovedInPlaceKilledAndTheDataFilePutBackIsNeverFinishedWrongly) {
    in_place_ = true;
    clean_repair();
    make_database();
    const std::string restored = read_file("CLUB.DTA");
    int taken_up = 0;
    int refused = 0;
    for (long n = 1; n <= counts_[0]; ++n) {
        SCOPED_TRACE("killed at write #" + std::to_string(n) + ", the data file put back");
        make_database();
        kill_at(OPERATIONS[0], n);
        bool journal = std::filesystem::exists(path("CLUB.DTA.tbxmend-journal"));
        make_database();
        reset_faults();
        std::string shown = run();
        if (shown.find("does not match the data file") == std::string::npos) {
            EXPECT_EQ(read_file("CLUB.DTA"), data_);
            EXPECT_EQ(read_file("CLUB.INX"), index_);
            EXPECT_EQ(files(), names_);
            taken_up += journal ? 1 : 0;
            continue;
        }
        ++refused;
        EXPECT_THAT(shown, ::testing::HasSubstr("CLUB.DTA.tbxmend-journal"));
        EXPECT_EQ(read_file("CLUB.DTA"), restored);
        EXPECT_EQ(read_file("CLUB.INX"), "old index");
        ASSERT_TRUE(std::filesystem::exists(path("CLUB.DTA.tbxmend-journal")));
        std::filesystem::remove(path("CLUB.DTA.tbxmend-journal"));
        expect_clean_files_after_a_rerun();
    }
    EXPECT_GT(taken_up, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
