/*
 * Checks that a planned fault strikes the chosen file operation and leaves the others alone. A
 * test arms a plan with a kind of operation, a position and an error or exit, then makes ordinary
 * dos_ calls on the file opened in SetUp. Plans and counters are shared by the whole process, so
 * they are reset before and after each test.
 */
#include "platform/faults.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/dos_files.h"

#include "tests/support/scratch_dir.h"

namespace {

class Faults : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_dos_files();
        reset_faults();
        dir_ = scratch_.str();
        handle_ = dos_create((dir_ + "/F.DAT").c_str());
        ASSERT_GE(handle_, FIRST_FILE_HANDLE);
    }
    void TearDown() override {
        reset_faults();
        reset_dos_files();
    }
    ScratchFolder scratch_{"faults"};
    std::string dir_;
    int handle_ = -1;
};

TEST_F(Faults, TheNthOperationOfItsKindFails) {
    struct Case {
        long nth;
        bool persistent;
        int results[4];  // of four writes of one byte: 1, or -1 for a failure
    } cases[] = {
        {0, false, {1, 1, 1, 1}},
        {1, false, {-1, 1, 1, 1}},
        {3, false, {1, 1, -1, 1}},
        {2, true, {1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        FaultPlan plan;
        plan.op = FaultOp::Write;
        plan.nth = c.nth;
        plan.error = ENOSPC;
        plan.persistent = c.persistent;
        // Arming starts the counts afresh, so each case sees exactly 4 writes and 1 seek, whatever
        // the case before did.
        arm_fault(plan);
        // Operations of other kinds are not counted against the write.
        EXPECT_GE(dos_seek(handle_, 0, DOS_SEEK_END), 0);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(dos_write(handle_, "x", 1), c.results[i]) << "nth " << c.nth << " #" << i;
            if (c.results[i] < 0) {
                EXPECT_EQ(dos_last_error(), ENOSPC);
            }
        }
        EXPECT_EQ(fault_op_count(FaultOp::Write), 4);
        EXPECT_EQ(fault_op_count(FaultOp::Seek), 1);
        // Position 0 means that no operation fails, though operations are still counted.
        EXPECT_EQ(fault_struck(), c.nth != 0);
    }
    // The cases wrote 4, 3, 3 and 1 bytes, which makes 11.
    EXPECT_EQ(dos_file_size(handle_), 11);  // the failed writes wrote nothing
}

TEST_F(Faults, EachKindCanFail) {
    arm_fault(FaultOp::Sync, 1, EIO);
    EXPECT_EQ(dos_sync(handle_), -1);
    EXPECT_EQ(dos_last_error(), EIO);
    arm_fault(FaultOp::SetLength, 1, EIO);
    EXPECT_EQ(dos_set_length(handle_, 5), -1);
    arm_fault(FaultOp::Read, 1, EIO);
    char byte;
    EXPECT_EQ(dos_read(handle_, &byte, 1), -1);
    arm_fault(FaultOp::Rename, 1, ENOSPC);
    EXPECT_EQ(dos_rename((dir_ + "/F.DAT").c_str(), (dir_ + "/G.DAT").c_str()), -1);
    // The fault comes before the real rename, so the file still has its old name.
    EXPECT_EQ(access((dir_ + "/F.DAT").c_str(), F_OK), 0);
}

TEST_F(Faults, AnExitFaultEndsTheProcessBeforeTheOperation) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FaultPlan plan;
        plan.op = FaultOp::Write;
        plan.nth = 2;
        plan.action = FaultAction::Exit;
        plan.exit_status = 42;
        arm_fault(plan);
        dos_write(handle_, "a", 1);
        dos_write(handle_, "b", 1);
        // Status 0 is reached only if the fault did not strike. _exit keeps the child from running
        // on into the parent's test code and exit handlers.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 42);
    // The child's first write went to the same open file, so the parent sees one byte; the second
    // never happened.
    EXPECT_EQ(dos_file_size(handle_), 1);
}

}  // namespace
