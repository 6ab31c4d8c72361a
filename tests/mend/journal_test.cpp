// The journal of records moved inside the data file (mend/journal.h): a run killed at any
// operation is finished by the next with the files of an undisturbed repair, and a journal
// that does not belong to the data file as it is (written for another file, the file changed
// since, the journal cut short or damaged) is refused, kept, and nothing is written.
#include "mend/journal.h"

#include <gmock/gmock.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "mend/checksum.h"
#include "mend/run.h"
#include "platform/faults.h"
#include "tests/mend/recording_reporter.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr char JOURNAL[] = "D.DTA.tbxmend-journal";
constexpr long HEAD_BYTES = 512;      // the journal's header block
constexpr long SLOT_HEAD_BYTES = 64;  // a slot's header block
constexpr int KILLED = 42;            // the status of a run killed by a fault

TEST(Crc32c, KnownValueAndTheSameSumsWithAndWithoutTheInstruction) {
    EXPECT_EQ(crc32c(0, "123456789", 9), 0xE3069283u);
    EXPECT_EQ(crc32c_portable(0, "123456789", 9), 0xE3069283u);
    std::string bytes;
    for (int i = 0; i < 1000; ++i) {
        bytes += static_cast<char>(i * 7919 % 251);
    }
    for (size_t length : {0, 1, 7, 8, 9, 63, 64, 65, 999}) {
        for (size_t split : {size_t{0}, length / 3, length}) {
            SCOPED_TRACE(std::to_string(length) + " bytes, split at " + std::to_string(split));
            uint32_t whole = crc32c_portable(0, bytes.data(), length);
            EXPECT_EQ(crc32c(0, bytes.data(), length), whole);
            EXPECT_EQ(crc32c(crc32c(0, bytes.data(), split), bytes.data() + split, length - split),
                      whole);
        }
    }
}

// A record of length characters (the carriage return included) that begins with text.
std::string record_of(const std::string& text, int length) {
    std::string r = text.substr(0, static_cast<size_t>(length - 1));
    r.resize(static_cast<size_t>(length - 1), '.');
    return r + "\r";
}

// The newest whole checkpoint of a journal, as its slot header gives it.
struct Checkpoint {
    uint32_t number = 0;
    uint32_t place = 0;
    uint32_t records = 0;
    uint32_t resume = 0;
    uint32_t read = 0;
};
Checkpoint newest_checkpoint(const std::string& journal) {
    Checkpoint newest;
    long slot = (static_cast<long>(journal.size()) - HEAD_BYTES) / 2;
    for (long s = 0; s < 2; ++s) {
        Checkpoint c;
        std::memcpy(&c, journal.data() + HEAD_BYTES + s * slot + 8, sizeof c);
        if (c.number > newest.number) {
            newest = c;
        }
    }
    return newest;
}

// Which records of a database are deleted.
struct Shape {
    const char* name;
    int records;
    bool (*deleted)(int n);
};

// Few deleted records: every checkpoint carries most of its step. Many: the gap soon holds
// several steps, which go to the data file without a checkpoint of their own.
constexpr Shape SHAPES[] = {
    {"four deleted in front", 40, [](int n) { return n == 2 || n == 3 || n == 5 || n == 30; }},
    {"every third deleted", 60, [](int n) { return n % 3 == 1; }},
    {"deleted in runs", 60, [](int n) { return n % 16 >= 10; }},
    {"first and last deleted", 30, [](int n) { return n == 0 || n == 29; }},
};

class Journal : public ScratchDir {
  protected:
    void SetUp() override {
        ScratchDir::SetUp();
        reset_faults();
        set_length(6);
    }
    void TearDown() override {
        reset_faults();
        ScratchDir::TearDown();
    }
    // Records of one field: length characters with the carriage return.
    void set_length(int length) {
        length_ = length;
        header_ = DatabaseHeader{};
        header_.field_count = 1;
        header_.fields[0].length = length - 1;
        header_.record_length = length;
        header_.index_entry_length = 4;
    }
    std::string rec(const std::string& text) const { return record_of(text, length_); }
    // The database name.DTA of shape, with an end marker and bytes behind it, a record to
    // repair, a second link (so that the records move inside the file) and an old index.
    std::string database(const Shape& shape, const std::string& name = "D") const {
        std::string data;
        for (int n = 0; n < shape.records; ++n) {
            std::string text = (shape.deleted(n) ? "/" : "R") + std::to_string(n) + name;
            if (n == 7) {
                text[1] = '\t';
            }
            data += rec(text);
        }
        data += rec("\\") + "tail";
        write_file(name + ".DTA", data);
        write_file(name + ".INX", "old index");
        fs::remove(path(name + ".DTA.tbxmend-journal"));
        fs::remove(path(name + ".LNK"));
        fs::create_hard_link(path(name + ".DTA"), path(name + ".LNK"));
        return data;
    }
    // One repair that removes deleted records, of database name (or a check).
    RunOutcome repair(const std::string& name = "D", bool check = false) {
        reporter_ = RecordingReporter{};
        ScopedRun scoped;
        RepairRun& run = scoped.run;
        EXPECT_TRUE(open_run_buffers(run, header_));
        std::snprintf(run.files.data_name, sizeof run.files.data_name, "%s",
                      dos(name + ".DTA").c_str());
        std::snprintf(run.files.index_name, sizeof run.files.index_name, "%s",
                      dos(name + ".INX").c_str());
        run.reporter = &reporter_;
        run.options.remove_deleted = true;
        run.options.check_only = check;
        run.options.journal_step_bytes = step_bytes_;
        return run_passes(run);
    }
    // A repair killed at the nth operation of kind op.
    void kill_at(FaultOp op, long n) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            FaultPlan plan;
            plan.op = op;
            plan.nth = n;
            plan.action = FaultAction::Exit;
            plan.exit_status = KILLED;
            arm_fault(plan);
            repair();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), KILLED);
    }
    std::set<std::string> files() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }
    // The files of a repair of shape that nothing disturbs, and the writes it makes.
    void undisturbed(const Shape& shape) {
        database(shape);
        reset_faults();
        ASSERT_EQ(repair(), RunOutcome::Completed);
        writes_ = fault_op_count(FaultOp::Write);
        data_ = read_file("D.DTA");
        index_ = read_file("D.INX");
        names_ = files();
        ASSERT_FALSE(fs::exists(path(JOURNAL)));
    }
    void expect_undisturbed_files() const {
        EXPECT_EQ(read_file("D.DTA"), data_);
        EXPECT_EQ(read_file("D.INX"), index_);
        EXPECT_EQ(files(), names_);
    }
    // A run of shape killed at the first write (from the first, or from the last) behind
    // which a journal stands whose newest checkpoint passes the test.
    void kill_where(const Shape& shape, bool from_last, bool (*wanted)(const std::string&)) {
        for (long i = 1; i <= writes_; ++i) {
            database(shape);
            kill_at(FaultOp::Write, from_last ? writes_ + 1 - i : i);
            if (fs::exists(path(JOURNAL)) && wanted(read_file(JOURNAL))) {
                return;
            }
        }
        FAIL() << "no kill point leaves such a journal";
    }
    void kill_after_first_checkpoint(const Shape& shape) {
        kill_where(shape, false, [](const std::string&) { return true; });
    }
    // A refused journal: the run fails with the notices, writes nothing, keeps the journal.
    void expect_refused(const std::string& data, const std::string& journal,
                        const std::string& name = "D") {
        const std::string index = read_file(name + ".INX");
        EXPECT_EQ(repair(name), RunOutcome::Failed);
        EXPECT_THAT(reporter_.failure_text(), HasSubstr("does not match the data file"));
        EXPECT_THAT(reporter_.failure_text(), HasSubstr("It is kept, not applied:|"));
        EXPECT_EQ(read_file(name + ".DTA"), data);
        EXPECT_EQ(read_file(name + ".INX"), index);
        EXPECT_EQ(read_file(name + ".DTA.tbxmend-journal"), journal);
    }

    int length_ = 6;
    long step_bytes_ = 4 * 6;  // steps of four records
    DatabaseHeader header_{};
    RecordingReporter reporter_;
    long writes_ = 0;
    std::string data_;
    std::string index_;
    std::set<std::string> names_;
};

TEST_F(Journal, KilledAtAnyOperationTheRerunGivesTheUndisturbedFiles) {
    const std::pair<FaultOp, const char*> ops[] = {{FaultOp::Write, "write"},
                                                   {FaultOp::Sync, "sync"},
                                                   {FaultOp::SetLength, "set-length"},
                                                   {FaultOp::Rename, "rename"},
                                                   {FaultOp::Read, "read"}};
    for (const Shape& shape : SHAPES) {
        undisturbed(shape);
        std::vector<long> counts;
        for (const auto& op : ops) {
            counts.push_back(fault_op_count(op.first));
        }
        for (size_t kind = 0; kind < std::size(ops); ++kind) {
            for (long n = 1; n <= counts[kind]; ++n) {
                SCOPED_TRACE(std::string(shape.name) + ", killed at " + ops[kind].second + " #" +
                             std::to_string(n));
                database(shape);
                kill_at(ops[kind].first, n);
                EXPECT_EQ(repair(), RunOutcome::Completed) << reporter_.failure_text();
                expect_undisturbed_files();
            }
        }
    }
}

// The rerun itself killed at any write, and then run again.
TEST_F(Journal, ARerunKilledTooIsFinishedByTheNext) {
    const Shape& shape = SHAPES[1];
    undisturbed(shape);
    long writes = writes_;
    for (long first = 1; first <= writes; first += 3) {
        for (long second = 1; second <= writes; second += 2) {
            SCOPED_TRACE("killed at write #" + std::to_string(first) + ", then at write #" +
                         std::to_string(second));
            database(shape);
            kill_at(FaultOp::Write, first);
            pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                FaultPlan plan;
                plan.op = FaultOp::Write;
                plan.nth = second;
                plan.action = FaultAction::Exit;
                plan.exit_status = KILLED;
                arm_fault(plan);
                repair();
                _exit(0);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_EQ(repair(), RunOutcome::Completed) << reporter_.failure_text();
            expect_undisturbed_files();
        }
    }
}

// Many deleted records: most steps go to the data file with no checkpoint, and so no sync.
TEST_F(Journal, WhereTheGapHoldsTheNextStepNoCheckpointIsMade) {
    const Shape half{"every other deleted", 400, [](int n) { return n % 2 == 0; }};
    undisturbed(half);
    long steps = 200 / 4;
    EXPECT_LT(fault_op_count(FaultOp::Sync), steps / 2);
}

// A journal copied beside another database of the same record length is never applied to it.
TEST_F(Journal, AJournalOfAnotherDataFileIsRefused) {
    const Shape small{"small", 60, [](int n) { return n % 5 == 2; }};
    const Shape large{"large", 300, [](int n) { return n % 7 == 3; }};
    undisturbed(small);
    kill_after_first_checkpoint(small);
    const std::string journal = read_file(JOURNAL);
    const std::string other = database(large, "E");
    fs::copy_file(path(JOURNAL), path("E.DTA.tbxmend-journal"));
    expect_refused(other, journal, "E");
}

// The data file changed after the run was killed: each change is refused. (A record the
// killed run had not read yet may change: the rerun reads it as it is then.)
TEST_F(Journal, AJournalOfTheDataFileAsItWasIsRefused) {
    const Shape shape = SHAPES[1];
    struct Change {
        const char* what;
        bool replaced;  // a new file put in its place, else the file written over
        std::string (*make)(const std::string& data, int length, const Checkpoint& c);
    };
    const Change changes[] = {
        {"20 records written in front of the end marker", false,
         [](const std::string& data, int length, const Checkpoint&) {
             size_t end = data.rfind(record_of("\\", length));
             std::string added;
             for (int i = 0; i < 20; ++i) {
                 added += record_of("N" + std::to_string(i), length);
             }
             return data.substr(0, end) + added + data.substr(end);
         }},
        {"the end marker written over", false,
         [](const std::string& data, int length, const Checkpoint&) {
             std::string changed = data;
             changed[data.rfind(record_of("\\", length))] = 'N';
             return changed;
         }},
        {"a record moved written over", false,
         [](const std::string& data, int length, const Checkpoint& c) {
             std::string changed = data;
             changed[static_cast<size_t>(c.place - 1) * length + 2] ^= 1;
             return changed;
         }},
        {"a record read behind the resume point written over", false,
         [](const std::string& data, int length, const Checkpoint& c) {
             std::string changed = data;
             changed[static_cast<size_t>(c.read - 1) * length + 2] ^= 1;
             return changed;
         }},
        {"cut by the bytes behind its end", false,
         [](const std::string& data, int, const Checkpoint&) {
             return data.substr(0, data.size() - 4);
         }},
        {"a copy of it put in its place", true,
         [](const std::string& data, int, const Checkpoint&) { return data; }},
    };
    undisturbed(shape);
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        // Killed with records moved and records read behind the last checkpoint's resume point.
        kill_where(shape, true, [](const std::string& journal) {
            Checkpoint c = newest_checkpoint(journal);
            return c.place > 2 && c.read > c.resume;
        });
        const std::string journal = read_file(JOURNAL);
        const std::string data =
            change.make(read_file("D.DTA"), length_, newest_checkpoint(journal));
        if (change.replaced) {
            write_file("D.DTA.new", data);
            fs::rename(path("D.DTA.new"), path("D.DTA"));
        } else {
            write_file("D.DTA", data);
        }
        expect_refused(data, journal);
    }
}

// The journal's header and both slot headers, each byte of each field flipped; the journal
// cut at every length.
TEST_F(Journal, AJournalCutShortOrWithAnyHeaderByteChangedIsRefused) {
    const Shape shape = SHAPES[0];
    undisturbed(shape);
    // Killed after several checkpoints, with both slots written.
    kill_where(shape, true,
               [](const std::string& journal) { return newest_checkpoint(journal).number > 2; });
    const std::string journal = read_file(JOURNAL);
    const std::string data = read_file("D.DTA");
    long slot = (static_cast<long>(journal.size()) - HEAD_BYTES) / 2;
    std::vector<std::pair<std::string, std::string>> cases;
    for (long at = 0; at < 56; ++at) {
        std::string damaged = journal;
        damaged[static_cast<size_t>(at)] ^= 0x10;
        cases.emplace_back("header byte " + std::to_string(at), damaged);
    }
    for (long s = 0; s < 2; ++s) {
        for (long at = 0; at < 44; ++at) {
            std::string damaged = journal;
            damaged[static_cast<size_t>(HEAD_BYTES + s * slot + at)] ^= 0x01;
            cases.emplace_back("slot " + std::to_string(s) + " byte " + std::to_string(at),
                               damaged);
        }
    }
    for (size_t length = 0; length < journal.size(); ++length) {
        cases.emplace_back("cut to " + std::to_string(length), journal.substr(0, length));
    }
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        write_file("D.DTA", data);
        write_file("D.INX", "old index");
        write_file(JOURNAL, bytes);
        expect_refused(data, bytes);
    }
}

// A slot's records changed is what a checkpoint written half leaves: the other slot is taken
// up when the data file shows that the half-written one's steps never reached it.
TEST_F(Journal, ASlotsRecordsChangedLeaveTheOtherSlotOrARefusal) {
    for (const Shape& shape : SHAPES) {
        undisturbed(shape);
        for (long n = 1; n <= writes_; ++n) {
            database(shape);
            kill_at(FaultOp::Write, n);
            if (!fs::exists(path(JOURNAL))) {
                continue;
            }
            const std::string journal = read_file(JOURNAL);
            const std::string data = read_file("D.DTA");
            long slot = (static_cast<long>(journal.size()) - HEAD_BYTES) / 2;
            for (long s = 0; s < 2; ++s) {
                size_t at = static_cast<size_t>(HEAD_BYTES + s * slot + SLOT_HEAD_BYTES);
                if (journal[at - SLOT_HEAD_BYTES] == '\0' || journal[at] == '\0') {
                    continue;  // an empty slot, or one that carries no record
                }
                SCOPED_TRACE(std::string(shape.name) + ", killed at write #" + std::to_string(n) +
                             ", slot " + std::to_string(s));
                std::string damaged = journal;
                damaged[at] ^= 0x01;
                write_file("D.DTA", data);
                write_file("D.INX", "old index");
                write_file(JOURNAL, damaged);
                if (repair() == RunOutcome::Completed) {
                    expect_undisturbed_files();
                } else {
                    EXPECT_EQ(read_file("D.DTA"), data);
                    EXPECT_EQ(read_file(JOURNAL), damaged);
                }
            }
        }
    }
}

// Journals of the layouts before this one, and files that are no journal: refused and kept,
// by a repair and by a check.
TEST_F(Journal, AJournalOfAnotherLayoutIsRefused) {
    const std::string data = database(SHAPES[1]);
    const std::string slot = std::string(40, '\x01') + rec("R4") + rec("R5");
    const std::string journals[] = {"", std::string(4096, '\0'), std::string("TBXJNL1\0", 8) + slot,
                                    std::string("TBXJNL2\0", 8) + slot,
                                    std::string(200, '\0') + "TBXJNL2" + slot};
    for (const std::string& journal : journals) {
        for (bool check : {false, true}) {
            SCOPED_TRACE(std::to_string(journal.size()) + " bytes, " +
                         (check ? "check" : "repair"));
            write_file(JOURNAL, journal);
            EXPECT_EQ(repair("D", check), RunOutcome::Failed);
            EXPECT_THAT(reporter_.failure_text(), HasSubstr("does not match the data file"));
            EXPECT_EQ(read_file("D.DTA"), data);
            EXPECT_EQ(read_file("D.INX"), "old index");
            EXPECT_EQ(read_file(JOURNAL), journal);
        }
    }
}

// A check finds a journal that matches and says the repair must be finished first.
TEST_F(Journal, ACheckOfAnInterruptedRepairAsksForTheRepair) {
    undisturbed(SHAPES[1]);
    kill_after_first_checkpoint(SHAPES[1]);
    const std::string data = read_file("D.DTA");
    EXPECT_EQ(repair("D", true), RunOutcome::Failed);
    EXPECT_THAT(reporter_.failure_text(), HasSubstr("must be|finished"));
    EXPECT_EQ(read_file("D.DTA"), data);
    ASSERT_EQ(repair(), RunOutcome::Completed);
    expect_undisturbed_files();
}

// A disk with room for half the data file, or for a few records only, still repairs in place:
// the journal's slots are sized from the free space.
TEST_F(Journal, ANearlyFullDiskStillRepairsInPlace) {
    set_length(4000);
    step_bytes_ = JOURNAL_STEP_BYTES;
    const Shape shape{"12 MB, a tenth deleted", 3000, [](int n) { return n % 10 == 4; }};
    undisturbed(shape);
    for (long room : {6L << 20, 8L * 4000}) {
        SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
        database(shape);
        limit_disk_room(room);
        EXPECT_EQ(repair(), RunOutcome::Completed) << reporter_.failure_text();
        reset_faults();
        expect_undisturbed_files();
    }
}

}  // namespace
