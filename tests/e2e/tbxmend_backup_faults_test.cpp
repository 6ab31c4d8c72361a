// tbxmend's command line with --backup killed at every call that changes a file: whatever
// the moment, every backup there is holds a file as it was before the repair, byte for
// byte, and the rerun ends with the files of an undisturbed repair and true backups.
#include <gmock/gmock.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int LENGTH = 101;  // one field of 100 characters and the carriage return
constexpr int RECORDS = 120;

// Runs tbxmend in dir with args and extra environment settings; returns the exit status, or
// 128 + the signal that ended it.
int run_tbxmend(const fs::path& dir, const std::vector<std::string>& args,
                const std::vector<std::string>& env = {}) {
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0 || !std::freopen("/dev/null", "w", stdout) ||
            !std::freopen("/dev/null", "w", stderr)) {
            _exit(120);
        }
        for (const std::string& e : env) {
            putenv(const_cast<char*>(e.c_str()));
        }
        std::string asan = std::string("ASAN_OPTIONS=verify_asan_link_order=0:") +
                           (std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "");
        putenv(asan.data());
        std::vector<char*> argv{const_cast<char*>("tbxmend")};
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        execv(TBX_BINARY_DIR "/tbxmend", argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string preload() {
    return std::string("LD_PRELOAD=") + TBX_BINARY_DIR "/libtbxmend_fault_shim.so";
}

class TbxmendBackupFaults : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = scratch_.str();
        fs::path fixture = root_ / "fixture";
        fs::create_directory(fixture);
        std::string data;
        for (int n = 0; n < RECORDS; ++n) {
            std::string r(LENGTH - 1, static_cast<char>('a' + n % 26));
            r += '\r';
            r[0] = n % 9 == 4 ? '/' : r[0];
            r[50] = n % 13 == 6 ? '\t' : r[50];
            data += r;
        }
        spit(fixture / "B.HDR", "TBX;1,Backups\nNAME\n100\n");
        spit(fixture / "B.DTA", data + "tail");
        spit(fixture / "B.INX", "an old index");
    }
    // A fresh copy of the fixture; linked: its data file has a second link elsewhere, so
    // that the records move inside it.
    fs::path copy(const std::string& name, bool linked = false) {
        fs::path dir = root_ / name;
        fs::path link = root_ / (name + ".link");
        fs::remove_all(dir);
        fs::remove(link);
        fs::copy(root_ / "fixture", dir);
        if (linked) {
            fs::create_hard_link(dir / "B.DTA", link);
        }
        return dir;
    }
    // Every backup in dir holds the data file or the index as it was; after a run that
    // ended in order (settled), no part of a copy is left beside them either.
    void expect_true_backups(const fs::path& dir, const std::string& what, bool settled) {
        const std::string data = slurp(root_ / "fixture" / "B.DTA");
        const std::string index = slurp(root_ / "fixture" / "B.INX");
        for (const auto& [name, bytes] : files_of(dir)) {
            bool part = name.find(".tbxmend-part") != std::string::npos;
            if (name.find(".~") != std::string::npos && !part) {
                const std::string& original = name.rfind("B.DTA", 0) == 0 ? data : index;
                EXPECT_TRUE(bytes == original) << what << ": " << name << " is no true backup";
            }
            EXPECT_FALSE(settled && part) << what << ": " << name << " left";
        }
    }

    ScratchFolder scratch_{"backup-faults"};
    fs::path root_;
};

TEST_F(TbxmendBackupFaults, KilledAtAnyChangeEveryBackupIsTheOriginal) {
    struct Case {
        const char* answer;
        bool linked;
    };
    for (const Case& c : {Case{"--remove-deleted", false}, Case{"--keep-deleted", false},
                          Case{"--remove-deleted", true}}) {
        const char* answer = c.answer;
        const std::vector<std::string> args = {"-y", answer, "--backup", "b"};
        fs::path reference = copy("reference", c.linked);
        ASSERT_EQ(run_tbxmend(reference, args), 1) << answer;
        const std::string data = slurp(reference / "B.DTA");
        const std::string index = slurp(reference / "B.INX");

        fs::path counting = copy("counting", c.linked);
        std::string count_file = (root_ / "count.txt").string();
        ASSERT_EQ(run_tbxmend(counting, args,
                              {preload(), "TBX_FAULT=count:" + counting.string() + ":0",
                               "TBX_FAULT_COUNT=" + count_file}),
                  1);
        int changes = std::atoi(slurp(count_file).c_str());
        ASSERT_GT(changes, 3) << answer;
        for (int k = 1; k <= changes; ++k) {
            std::string what = std::string(answer) + (c.linked ? " linked" : "") +
                               " killed before change " + std::to_string(k);
            fs::path dir = copy("killed", c.linked);
            ASSERT_EQ(run_tbxmend(
                          dir, args,
                          {preload(), "TBX_FAULT=kill:" + dir.string() + ":" + std::to_string(k)}),
                      128 + SIGKILL)
                << what;
            expect_true_backups(dir, what, false);
            EXPECT_EQ(run_tbxmend(dir, args) & 8, 0) << what;
            EXPECT_TRUE(slurp(dir / "B.DTA") == data) << what;
            EXPECT_TRUE(slurp(dir / "B.INX") == index) << what;
            expect_true_backups(dir, what + ", rerun", true);
            EXPECT_FALSE(fs::exists(dir / "B.DTA.tbxmend-run")) << what;
            EXPECT_FALSE(fs::exists(dir / "B.DTA.tbxmend-new")) << what;
        }
    }
}

}  // namespace
