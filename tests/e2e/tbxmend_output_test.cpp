// What tbxmend's command line writes for scripts: numbers that mean one thing in text and
// JSON, paths a script can open, the JSON it asked for also with -q, no escape sequence for
// a terminal that takes none, a lock holder named as what it is, and a failed write to
// standard output told as an error.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

struct Output {
    int status;
    std::string out;
    std::string err;
};

// Runs the program with args in dir; standard output goes to out_path when given.
Output run_in(const std::string& dir, const std::vector<std::string>& args,
              const std::string& out_path = "") {
    std::string out = dir + "/.out";
    std::string err = dir + "/.err";
    pid_t pid = fork();
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        if (std::freopen((out_path.empty() ? out : out_path).c_str(), "w", stdout) == nullptr ||
            std::freopen(err.c_str(), "w", stderr) == nullptr || chdir(dir.c_str()) != 0) {
            _exit(120);
        }
        std::vector<char*> argv;
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    Output r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
    fs::remove(out);
    fs::remove(err);
    return r;
}

const std::string TBXMEND = TBX_BINARY_DIR "/tbxmend";

class TbxmendOutput : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* ext : {"HDR", "DTA", "INX"}) {
            fs::copy_file(std::string(TBX_SOURCE_DIR "/examples/CLIENTS.") + ext,
                          dir_.path(std::string("CLIENTS.") + ext));
        }
    }
    ScratchFolder dir_{"output"};
};

TEST_F(TbxmendOutput, RecordsAndPathsMeanTheSameInTextAndJson) {
    fs::copy(dir_.str(), dir_.str() + "-copy");  // the same database twice
    std::string copy = dir_.str() + "-copy";
    Output text = run_in(dir_.str(), {TBXMEND, "-y", "--remove-deleted", "--backup", "clients"});
    Output json =
        run_in(copy, {TBXMEND, "-y", "--remove-deleted", "--backup", "--json", "clients"});
    fs::remove_all(copy);
    EXPECT_THAT(text.out, HasSubstr("clients: 14 records,"));
    EXPECT_THAT(json.out, HasSubstr("\"records\":14,"));
    // The backup by the path a script opens.
    EXPECT_THAT(json.out, HasSubstr("\"backups\":[\"" + copy + "/CLIENTS.DTA.~1~\""));
}

TEST_F(TbxmendOutput, QuietKeepsTheJsonAScriptAskedFor) {
    Output r = run_in(dir_.str(), {TBXMEND, "-n", "-q", "--json", "clients"});
    EXPECT_EQ(r.status, 4);
    EXPECT_THAT(r.out, HasSubstr("{\"database\":\"clients\",\"mode\":\"check\",\"changes\":[{"));
    Output text = run_in(dir_.str(), {TBXMEND, "-n", "-q", "clients"});
    EXPECT_EQ(text.out, "");
}

TEST_F(TbxmendOutput, AFailedWriteToStandardOutputIsAnError) {
    Output r = run_in(dir_.str(), {TBXMEND, "-n", "--json", "clients"}, "/dev/full");
    EXPECT_EQ(r.status & 8, 8);
    EXPECT_THAT(r.err, HasSubstr("tbxmend: write error: No space left on device"));
}

TEST_F(TbxmendOutput, ALockIsNamedByItsHolder) {
    int fd = open(dir_.path("CLIENTS.DTA").c_str(), O_RDONLY);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    pid_t holder = fork();  // a program that is no tbxmend holds it
    if (holder == 0) {
        execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fd);  // the child's copy of the open holds the lock
    Output r = run_in(dir_.str(), {TBXMEND, "-n", "clients"});
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(r.status, 8);
    EXPECT_THAT(r.err, HasSubstr("in use by another program (pid "));
}

TEST_F(TbxmendOutput, UsageErrorsOfTheSmallKind) {
    Output r = run_in(dir_.str(), {TBXMEND, "-n", "--log=", "clients"});
    EXPECT_EQ(r.status, 16);
    EXPECT_THAT(r.err, HasSubstr("option '--log' needs a file name"));
    Output help = run_in(dir_.str(), {TBXMEND, "--help"});
    EXPECT_THAT(help.out, HasSubstr("  --  "));
}

// The progress on a terminal that takes no escape sequence is blanked, not erased with one.
TEST_F(TbxmendOutput, ADumbTerminalGetsNoEscapeSequence) {
    if (access("/usr/bin/script", X_OK) != 0) {
        GTEST_SKIP() << "no script(1) here to give the program a terminal";
    }
    std::string command = "TERM=dumb " + TBXMEND + " -n clients";
    Output r = run_in(dir_.str(), {"/usr/bin/script", "-qfc", command, "/dev/null"});
    EXPECT_THAT(r.out, HasSubstr("record "));  // the progress was there
    EXPECT_THAT(r.out, Not(HasSubstr("\x1b")));
}

}  // namespace
