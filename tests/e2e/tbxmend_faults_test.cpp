// tbxmend as a program, with file faults and kills injected at chosen points: whatever goes
// wrong is reported, and a second run always ends with the files an undisturbed run gives.
#include <gmock/gmock.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// The files of a run's directory, without the snapshots it wrote.
std::map<std::string, std::string> files_of_run(const fs::path& dir) {
    // run_tbxmend puts out.txt into the same directory, and a killed or repeated run prints other
    // text than the reference run, so only the remaining files can be compared.
    return files_of(dir, "out.txt");
}
using ::testing::HasSubstr;
using ::testing::Not;

constexpr char KEYS_YES[] = "[13][13]1[324][13][13]";  // first database, remove deleted
constexpr char KEYS_NO[] = "[13][13]1[324]N[13]";
constexpr int FIELDS = 8;
constexpr int FIELD_LENGTH = 250;
// 8 * 250 + 1 = 2001 bytes: the fields, then the carriage return that SetUp puts behind them.
constexpr int LENGTH = FIELDS * FIELD_LENGTH + 1;
constexpr int RECORDS = 300;  // more than two blocks of the record cache

struct ProgramRun {
    int status;       // exit status, or 128 + signal
    std::string out;  // the snapshots
};

// Runs tbxmend in dir with keys on standard input and extra environment settings;
// closed_fd, when not -1, is a standard descriptor the program starts without.
ProgramRun run_tbxmend(const fs::path& dir, const std::string& keys,
                       const std::vector<std::string>& env = {}, int closed_fd = -1) {
    fs::path out = dir / "out.txt";
    int in_pipe[2];
    if (pipe(in_pipe) != 0) {
        // No exit status or signal gives -1, so the caller's check of the status fails.
        return {-1, ""};
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        close(in_pipe[0]);
        close(in_pipe[1]);
        // Opened before the chdir, so a relative dir would still name the right place. Mode "w"
        // empties the file, so a rerun in the same directory leaves only its own snapshots.
        FILE* o = std::freopen(out.c_str(), "w", stdout);
        (void)o;
        if (chdir(dir.c_str()) != 0) {
            _exit(120);
        }
        for (const std::string& e : env) {
            // putenv keeps the pointer and makes no copy. The strings live until execl replaces
            // the process, and as this is the child, the environment of the test itself stays as
            // it was.
            putenv(const_cast<char*>(e.c_str()));
        }
        // AddressSanitizer refuses to start when another library is loaded ahead of its runtime,
        // as a preloaded shim is. This turns that check off and keeps inherited options behind the
        // colon.
        std::string asan = std::string("ASAN_OPTIONS=verify_asan_link_order=0:") +
                           (std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "");
        putenv(asan.data());
        // Closed only after the redirection. The next file the program opens would get this lowest
        // free number; with 1 closed, out.txt also gets nothing through standard output.
        if (closed_fd >= 0) {
            close(closed_fd);
        }
        execl(TBX_BINARY_DIR "/tbxmend", "tbxmend", static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit skips the exit handlers and buffered output the
        // child inherited from the test process.
        _exit(127);
    }
    close(in_pipe[0]);
    ssize_t put = write(in_pipe[1], keys.data(), keys.size());
    (void)put;
    // The program sees the end of its input once no write end is open. The child closed its own
    // copy above; if either stayed open, a program waiting for another key would hang and waitpid
    // with it.
    close(in_pipe[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A run ended by SIGKILL (9) gives 137, which can't be mistaken for the 0, 120 or 127 used
    // here.
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return {code, slurp(out)};
}

std::string preload() {
    return std::string("LD_PRELOAD=") + TBX_BINARY_DIR "/libtbxmend_fault_shim.so";
}

// Builds a damaged database once per test; each run then works on a copy. The usual path is
// reference() for the expected files, copy() for a new directory, run_tbxmend with a fault, and
// expect_rerun_gives on what that run left.
class TbxmendFaults : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = scratch_.str();
        fs::path fixture = root_ / "fixture";
        fs::create_directory(fixture);
        std::string header = "TBX;1,Faults\n";
        for (int i = 0; i < FIELDS; ++i) {
            header += "F" + std::to_string(i) + "\n" + std::to_string(FIELD_LENGTH) + "\n";
        }
        std::string data;
        for (int n = 0; n < RECORDS; ++n) {
            // 2000 equal letters and a carriage return; the letter follows the record number, so
            // record 27 is all "b" and a lost or misplaced record changes the data.
            std::string r(LENGTH - 1, static_cast<char>('a' + n % 26));
            r += '\r';
            if (n % 7 == 3) {
                r[0] = '/';
            }
            // Byte 100 lies inside the first field. Some records get both marks: 38 % 7 is 3 and
            // 38 % 11 is 5.
            if (n % 11 == 5) {
                r[100] = '\t';
            }
            if (n == 1 || n == 200) {
                r[0] = '\\';  // far in front of the end: repaired to "@"
            }
            // Must come after the "/" step: record 297 also has n % 7 == 3, and its "/" has to
            // give way to the end marker. Records 298 and 299 stay behind the end.
            if (n == RECORDS - 3) {
                r[0] = '\\';  // the end of the data
            }
            data += r;
        }
        data += "garbage behind the end";
        spit(fixture / "FAULTS.HDR", header);
        spit(fixture / "FAULTS.DTA", data);
        spit(fixture / "FAULTS.INX", "stale");
    }
    // A fresh copy of the fixture.
    fs::path copy(const std::string& name) {
        fs::path dir = root_ / name;
        // Tests reuse the same name in their loops. fs::copy without options fails on files that
        // exist, and leftovers of the last run would spoil the next one.
        fs::remove_all(dir);
        fs::copy(root_ / "fixture", dir);
        return dir;
    }
    // The files an undisturbed repair gives.
    std::map<std::string, std::string> reference(const std::string& keys,
                                                 const std::vector<std::string>& env = {}) {
        // The repaired directory stays in place until the next call, and SecondRepairMakesNoFix
        // runs the program in it again.
        fs::path dir = copy("reference");
        ProgramRun r = run_tbxmend(dir, keys, env);
        EXPECT_EQ(r.status, 0);
        EXPECT_THAT(r.out, HasSubstr("Processing complete."));
        return files_of_run(dir);
    }
    void expect_rerun_gives(const fs::path& dir, const std::string& keys,
                            const std::map<std::string, std::string>& expected,
                            const std::string& what) {
        // No fault rules are passed, so this run is undisturbed and starts from whatever the
        // failed one left.
        ProgramRun again = run_tbxmend(dir, keys);
        EXPECT_EQ(again.status, 0) << what;
        // Compared inside EXPECT_TRUE, so a mismatch prints the case and not hundreds of kilobytes
        // of records.
        EXPECT_TRUE(files_of_run(dir) == expected) << what;
    }

    ScratchFolder scratch_{"faults"};
    fs::path root_;
};

TEST_F(TbxmendFaults, SecondRepairMakesNoFix) {
    auto expected = reference(KEYS_YES);
    fs::path dir = root_ / "reference";
    ProgramRun again = run_tbxmend(dir, KEYS_YES);
    EXPECT_EQ(again.status, 0);
    EXPECT_THAT(again.out, HasSubstr("Number of fixes made:     0"));
    EXPECT_THAT(again.out, Not(HasSubstr("NOTE: All repaired records")));
    EXPECT_TRUE(files_of_run(dir) == expected);
}

// A first run under a count rule tells how many changing calls an undisturbed repair makes. Then
// each k from 1 to that number gets a new copy, a kill just before call k, and a rerun that must
// reach the reference files.
TEST_F(TbxmendFaults, KilledAtAnyChangeTheRerunGivesTheSameFiles) {
    for (const char* keys : {KEYS_YES, KEYS_NO}) {
        auto expected = reference(keys);
        fs::path counting = copy("counting");
        std::string count_file = (root_ / "count.txt").string();
        ProgramRun counted = run_tbxmend(counting, keys,
                                         {preload(), "TBX_FAULT=count:" + counting.string() + ":0",
                                          "TBX_FAULT_COUNT=" + count_file});
        ASSERT_EQ(counted.status, 0);
        int changes = std::atoi(slurp(count_file).c_str());
        // Without this, a shim that was not loaded or matched nothing would leave the loop empty
        // and the test would pass having killed nothing.
        ASSERT_GT(changes, 3) << keys;
        for (int k = 1; k <= changes; ++k) {
            fs::path dir = copy("killed");
            ProgramRun killed = run_tbxmend(
                dir, keys, {preload(), "TBX_FAULT=kill:" + dir.string() + ":" + std::to_string(k)});
            // Shows that the kill really happened; a run that finished before call k would end
            // with 0 and the rerun would prove nothing.
            ASSERT_EQ(killed.status, 128 + SIGKILL) << keys << " change " << k;
            expect_rerun_gives(dir, keys, expected,
                               std::string(keys) + " killed before change " + std::to_string(k));
        }
    }
}

TEST_F(TbxmendFaults, FailuresAreShownAndTheRerunRepairs) {
    struct Case {
        const char* what;
        const char* keys;
        std::string fault;
        const char* notice;
        const char* reason;
        bool cancel_screen;   // the repair had started
        bool data_untouched;  // the failure came before the data file was replaced
    };
    // A byte offset inside record n: record 150 gives 150 * 2001 + 7 = 300157. The read that
    // covers this byte fails, whatever block size the program reads in.
    auto at_record = [](int n) { return std::to_string(static_cast<long>(n) * LENGTH + 7); };
    // The shim looks for the part anywhere in the path. A rule for FAULTS.DTA therefore also
    // matches FAULTS.DTA.tbxmend-new, while one for tbxmend-new leaves the old data file alone.
    const Case cases[] = {
        {"read error while locating the end", KEYS_YES, "read:FAULTS.DTA:" + at_record(RECORDS - 5),
         "Error reading disk", "Input/output error", false, true},
        {"read error in the deleted-record pass", KEYS_YES, "read:FAULTS.DTA:" + at_record(150),
         "Error reading disk", "Input/output error", true, true},
        {"read error in the index pass", KEYS_NO, "read:FAULTS.DTA:" + at_record(150),
         "Error reading disk", "Input/output error", true, false},
        {"full disk for the index", KEYS_YES, "space:FAULTS.INX:100", "Error writing on disk",
         "No space left on device", true, false},
        {"full disk for the new data file", KEYS_YES, "space:tbxmend-new:300000",
         "Error writing on disk", "No space left on device", true, true},
        {"failed sync of the new data file", KEYS_YES, "sync:tbxmend-new:0",
         "Error writing on disk", "Input/output error", true, true},
        {"failed sync when saving", KEYS_NO, "sync:FAULTS.INX:0", "Problem saving .INX file", "",
         false, false},
    };
    std::map<std::string, std::map<std::string, std::string>> expected;
    for (const char* keys : {KEYS_YES, KEYS_NO}) {
        expected[keys] = reference(keys);
    }
    for (const Case& c : cases) {
        fs::path dir = copy("fault");
        std::string original = slurp(dir / "FAULTS.DTA");
        // The spaces are further keys for the prompts a failure brings up, which an undisturbed
        // run doesn't have.
        ProgramRun r =
            run_tbxmend(dir, std::string(c.keys) + "   ", {preload(), "TBX_FAULT=" + c.fault});
        // A failed repair still exits with 0, so the screen text is what tells it from a good one.
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_THAT(r.out, HasSubstr(c.notice)) << c.what;
        EXPECT_THAT(r.out, HasSubstr(c.reason)) << c.what;
        if (c.cancel_screen) {
            EXPECT_THAT(r.out, HasSubstr("TBXMEND processing canceled.")) << c.what;
            // The fixture starts with an index, so its absence means the canceled repair removed
            // it and left none that disagrees with the data.
            EXPECT_FALSE(fs::exists(dir / "FAULTS.INX")) << c.what;
            EXPECT_THAT(r.out, Not(HasSubstr("Processing complete."))) << c.what;
        }
        if (c.data_untouched) {
            EXPECT_TRUE(slurp(dir / "FAULTS.DTA") == original) << c.what << ": data untouched";
        }
        EXPECT_FALSE(fs::exists(dir / "FAULTS.DTA.tbxmend-new")) << c.what;
        expect_rerun_gives(dir, c.keys, expected[c.keys], c.what);
    }
}

TEST_F(TbxmendFaults, ShortReadsAreReadOnAndACutDataFileIsAReadError) {
    for (const char* keys : {KEYS_YES, KEYS_NO}) {
        auto expected = reference(keys);
        fs::path dir = copy("short");
        // 1000 bytes are less than one record of 2001, so even a single record takes at least
        // three reads.
        ProgramRun r = run_tbxmend(dir, keys, {preload(), "TBX_FAULT=short:FAULTS.DTA:1000"});
        EXPECT_EQ(r.status, 0) << keys;
        EXPECT_TRUE(files_of_run(dir) == expected) << keys;
    }
    // Cut in half before the index pass reads the second block of the cache (the reads in
    // front of it locate the end and copy the records behind the end marker aside).
    fs::path dir = copy("cut");
    // The same halving as in the shim: 600322 / 2 = 300161, a few bytes into record 150, so the
    // cut also splits a record.
    const auto half = fs::file_size(dir / "FAULTS.DTA") / 2;
    ProgramRun r =
        run_tbxmend(dir, std::string(KEYS_NO) + "   ", {preload(), "TBX_FAULT=cut:FAULTS.DTA:5"});
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.out, HasSubstr("Error reading disk"));
    EXPECT_THAT(r.out, Not(HasSubstr("Processing complete.")));
    EXPECT_FALSE(fs::exists(dir / "FAULTS.INX"));
    EXPECT_EQ(fs::file_size(dir / "FAULTS.DTA"), half) << "the data file grew back";
    // The fixture has no zero bytes. A write behind the cut end would leave a gap that reads as
    // zeros, so one found here means the file was extended.
    EXPECT_EQ(slurp(dir / "FAULTS.DTA").find('\0'), std::string::npos);
}

TEST_F(TbxmendFaults, ClosedStandardStreamNeverBecomesADatabaseFile) {
    // Ctrl-P at the completion prompt, while both files are open: the printer command
    // writes to its standard error, which is the program's.
    const std::string keys = "[13][13]1[324]N[16][13]";
    const std::vector<std::string> env = {"TBX_PRINTER=|cat >/dev/null; echo printer trouble >&2"};
    auto expected = reference(keys, env);
    // If a database file were opened under the missing number 2, the printer command's message
    // would land in it and the comparison would show it.
    for (int fd : {1, 2}) {
        fs::path dir = copy("closed");
        ProgramRun r = run_tbxmend(dir, keys, env, fd);
        EXPECT_EQ(r.status, 0) << "descriptor " << fd;
        EXPECT_TRUE(files_of_run(dir) == expected) << "descriptor " << fd;
    }
}

// The soft and hard limits on core files of a running process, from /proc.
std::string core_limits(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
    std::string line;
    while (std::getline(in, line)) {
        // rfind with position 0 matches only at the start of the line.
        if (line.rfind("Max core file size", 0) == 0) {
            std::istringstream words(line.substr(std::strlen("Max core file size")));
            std::string soft, hard;
            words >> soft >> hard;
            return soft + " " + hard;
        }
    }
    // Also the result when the process is gone and the file can't be opened; the caller takes it
    // as "not yet" and keeps polling.
    return "";
}

TEST(TbxmendProcess, NeverDumpsCoreWhileItHoldsTheProfile) {
    int in_pipe[2];
    ASSERT_EQ(pipe(in_pipe), 0);
    pid_t pid = fork();
    if (pid == 0) {
        // Started allowed to dump core of any size, waiting at the first prompt.
        rlimit any{RLIM_INFINITY, RLIM_INFINITY};
        setrlimit(RLIMIT_CORE, &any);
        dup2(in_pipe[0], 0);
        close(in_pipe[0]);
        close(in_pipe[1]);
        FILE* o = std::freopen("/dev/null", "w", stdout);
        (void)o;
        if (chdir("/tmp") != 0) {
            _exit(120);
        }
        execl(TBX_BINARY_DIR "/tbxmend", "tbxmend", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The write end stays open and empty, so the program waits for a key and is still alive while
    // its limits are read.
    close(in_pipe[0]);
    std::string limits;
    // The limits stay as inherited until the program has started and lowered them, so they are
    // polled every 10 ms, for about 5 seconds at most.
    for (int i = 0; i < 500 && limits != "0 0"; ++i) {
        usleep(10000);
        limits = core_limits(pid);
    }
    EXPECT_EQ(limits, "0 0");
    close(in_pipe[1]);  // the input ends: every key is the hard cancel
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
