// Key-file saves under failing and interrupted file operations: the old file survives every
// one of them whole, the user is told, and the next save writes the right file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "input/smart_keys.h"
#include "platform/faults.h"
#include "tests/input/ui_fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

// Differs from what the saves under test write, so a comparison tells the old file from a new or
// partly written one.
constexpr char OLD_FILE[] = "\"precious\"\r\n\"old two\"\r\n";

class KeyFileFaults : public ::testing::Test {
  protected:
    // Faults are cleared before and after each test, because an armed fault or a count left over
    // would reach into the next one.
    void SetUp() override {
        dir_ = scratch_.str();
        reset_faults();
    }
    void TearDown() override { reset_faults(); }
    std::string base(const char* name) const { return dir_ + "/" + name; }
    // A missing file reads as an empty string, so a lost old file fails the comparison with
    // OLD_FILE too.
    std::string read(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A fresh library with the slots a save writes.
    void start(const char* keys) {
        // The slots go in after start_ui, which sets the library up afresh. They leave gaps
        // between 0, 5 and 21, so the saved file must also keep empty slots in their places.
        start_ui(keys);
        store_smart_key(0, "(Greeting)Hello[13]");
        store_smart_key(5, "abc");
        store_smart_key(21, "[324]");
    }
    // The file a save of those slots writes when nothing fails.
    std::string clean_save(long* writes, long* syncs, long* renames) {
        start("");
        std::string copy = base("clean");
        // The counts are cleared right before the save so that they cover its operations alone;
        // they become the upper bounds of the fault loops.
        reset_faults();
        save_key_file(copy.c_str());
        *writes = fault_op_count(FaultOp::Write);
        *syncs = fault_op_count(FaultOp::Sync);
        *renames = fault_op_count(FaultOp::Rename);
        return read(copy + ".key");
    }
    void write_old(const std::string& name) const {
        std::ofstream(name + ".key", std::ios::binary) << OLD_FILE;
    }

    ScratchFolder scratch_{"keys"};
    std::string dir_;
};

// Looks through every snapshot, since a notice is on the screen just until its key is taken and
// may be missing from later ones.
bool notice_shown(const char* text) {
    for (const auto& screen : snapshot_screens()) {
        for (const std::string& row : screen) {
            if (row.find(text) != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}

TEST_F(KeyFileFaults, EveryFailingOperationKeepsTheOldFileAndARerunWritesTheNewOne) {
    long writes = 0, syncs = 0, renames = 0;
    const std::string expected = clean_save(&writes, &syncs, &renames);
    ASSERT_GT(writes, 0);
    ASSERT_EQ(syncs, 1);
    ASSERT_EQ(renames, 1);
    struct Plan {
        FaultOp op;
        long count;
    } plans[] = {{FaultOp::Write, writes}, {FaultOp::Sync, syncs}, {FaultOp::Rename, renames}};
    for (const Plan& plan : plans) {
        // Faults count from 1, so n reaches each operation the clean save made. With W writes, one
        // sync and one rename, the two error numbers give 2 x (W + 2) rounds.
        for (long n = 1; n <= plan.count; ++n) {
            for (int error : {ENOSPC, EIO}) {
                SCOPED_TRACE("operation " + std::to_string(static_cast<int>(plan.op)) + " #" +
                             std::to_string(n) + " errno " + std::to_string(error));
                std::string name = base("macros");
                write_old(name);
                // The Enter answers the error notice; taking it also makes the snapshot that
                // notice_shown searches.
                start("[13]");
                arm_fault(plan.op, n, error);
                save_key_file(name.c_str());
                // Proves that the save really reached the operation; otherwise the checks below
                // would say nothing about a failure there.
                ASSERT_TRUE(fault_struck());
                // Disarmed before the second save, which has to run undisturbed.
                reset_faults();
                EXPECT_EQ(read(name + ".key"), OLD_FILE);
                EXPECT_TRUE(notice_shown("Error writing on KEY file"));
                EXPECT_STREQ(smart_keys[0], "(Greeting)Hello[13]");
                // Saves again under the same name from the slots still in memory, so whatever the
                // failed attempt left must not get in the way.
                save_key_file(name.c_str());
                EXPECT_EQ(read(name + ".key"), expected);
            }
        }
    }
}

TEST_F(KeyFileFaults, ASaveKilledAtAnyWriteLeavesTheOldFileWhole) {
    long writes = 0, syncs = 0, renames = 0;
    const std::string expected = clean_save(&writes, &syncs, &renames);
    // Every write, the sync and the rename itself: the process ends just before each.
    struct Plan {
        FaultOp op;
        long nth;
    };
    std::vector<Plan> plans;
    for (long n = 1; n <= writes; ++n) {
        plans.push_back({FaultOp::Write, n});
    }
    plans.push_back({FaultOp::Sync, 1});
    plans.push_back({FaultOp::Rename, 1});
    for (const Plan& p : plans) {
        SCOPED_TRACE("killed at operation " + std::to_string(static_cast<int>(p.op)) + " #" +
                     std::to_string(p.nth));
        std::string name = base("killed");
        write_old(name);
        start("");
        // The child inherits the slots and ends inside the save, while the parent keeps its own
        // copy of them for the save that follows.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            FaultPlan plan;
            plan.op = p.op;
            plan.nth = p.nth;
            plan.action = FaultAction::Exit;
            // Tells the planned end from a save that ran through: if the fault is not reached, the
            // child leaves with 0 and the status check fails.
            plan.exit_status = 42;
            arm_fault(plan);
            save_key_file(name.c_str());
            // _exit keeps the child from running the test program's exit handlers or going on with
            // the parent's tests.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 42);
        EXPECT_EQ(read(name + ".key"), OLD_FILE);
        // The parent saves over whatever the killed child left in the folder and must still get
        // the complete new file.
        save_key_file(name.c_str());
        EXPECT_EQ(read(name + ".key"), expected);
    }
}

TEST(KeyFileLines, AnOverlongSlotKeepsTheSlotsBehindItInPlace) {
    // A loaded unquoted line may fill a slot with more than a quoted line can carry.
    ScratchFolder scratch("keys");
    const std::string& dir = scratch.str();
    std::string name = dir + "/long";
    // Unquoted, the line fills the limit exactly; saved again it gains two quotes and would be two
    // characters over.
    std::string line(KEY_FILE_LINE_MAX, 'a');
    std::ofstream(name + ".key", std::ios::binary) << line << "\r\n\"second\"\r\n";
    start_ui("");
    load_key_file(name.c_str());
    ASSERT_EQ(std::string(smart_keys[0]), line);
    save_key_file(name.c_str());
    load_key_file(name.c_str());
    // The two quotes count towards the limit, so the saved slot loses its last two characters.
    // Were the line written whole and read back in pieces, the rest could land in slot 1 and push
    // "second" to slot 2, which the next two checks rule out.
    EXPECT_EQ(std::string(smart_keys[0]), line.substr(0, KEY_FILE_LINE_MAX - 2));
    EXPECT_STREQ(smart_keys[1], "second");
    EXPECT_EQ(smart_keys[2] == nullptr ? std::string() : std::string(smart_keys[2]), "");
}

}  // namespace
