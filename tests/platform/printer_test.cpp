/*
 * Prints to each kind of destination and checks the bytes and error texts that come out.
 * TBX_PRINTER names a file to append to or, after a "|", a shell command to feed; when it is
 * unset, lp is used if PATH has it, else PRN.TXT. Most tests go through print, which opens, writes
 * and closes once, so a setting made before it applies to that job.
 */
#include "platform/printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/scratch_dir.h"

namespace {

// A scratch working directory; TBX_PRINTER and PATH are put back afterwards.
class Printer : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_printer();
        dir_ = scratch_.str();
        ASSERT_NE(getcwd(old_cwd_, sizeof old_cwd_), nullptr);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        // A copy is kept because the pointer from getenv may no longer be valid once a test has
        // set PATH.
        old_path_ = getenv("PATH") != nullptr ? getenv("PATH") : "";
    }
    void TearDown() override {
        reset_printer();
        unsetenv("TBX_PRINTER");
        setenv("PATH", old_path_.c_str(), 1);
        ASSERT_EQ(chdir(old_cwd_), 0);
    }
    std::string read_file(const std::string& name) {
        std::ifstream in(dir_ + "/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Opens, prints the bytes, closes; the result of the first step that failed, else 0.
    int print(const std::string& bytes) {
        if (printer_open() != 0) {
            return -1;
        }
        int wrote = printer_write(bytes.data(), static_cast<int>(bytes.size()));
        // The printer is closed even after a failed write, so the next job can open it. For a
        // command, closing is also where its exit status can be learnt.
        int closed = printer_close();
        return wrote != 0 ? wrote : closed;
    }
    ScratchFolder scratch_{"prn"};
    std::string dir_;
    std::string old_path_;
    char old_cwd_[4096];
};

// The length is passed because the text holds a zero byte, where a plain C string would end.
const std::string BYTES("line\r\n\0\x1a\x0c\xff end", 12);

TEST_F(Printer, FileIsAppendedWithBytesUnchanged) {
    setenv("TBX_PRINTER", (dir_ + "/out.prn").c_str(), 1);
    ASSERT_EQ(print(BYTES), 0);
    ASSERT_EQ(print(BYTES), 0);
    EXPECT_EQ(read_file("out.prn"), BYTES + BYTES);
}

TEST_F(Printer, CommandGetsTheBytesThroughAPipe) {
    setenv("TBX_PRINTER", ("|cat > '" + dir_ + "/piped'").c_str(), 1);
    ASSERT_EQ(print(BYTES), 0) << printer_error_text();
    EXPECT_EQ(read_file("piped"), BYTES);
}

// What the command says (a print queue's "request id") must not land on the screen or in
// the snapshots on standard output; it goes to standard error.
TEST_F(Printer, CommandOutputGoesToStandardError) {
    setenv("TBX_PRINTER", "|cat > /dev/null; echo request id is 7", 1);
    // Text still buffered would otherwise be written into the redirected files and spoil the
    // comparison.
    fflush(stdout);
    fflush(stderr);
    const int saved_out = dup(STDOUT_FILENO);
    const int saved_err = dup(STDERR_FILENO);
    const int out = open((dir_ + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = open((dir_ + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    // The result is only kept here and checked after both streams are restored, so that a failure
    // message reaches the real output.
    const int result = print(BYTES);
    dup2(saved_out, STDOUT_FILENO);
    dup2(saved_err, STDERR_FILENO);
    for (int fd : {saved_out, saved_err, out, err})
        close(fd);
    EXPECT_EQ(result, 0) << printer_error_text();
    EXPECT_EQ(read_file("out"), "");
    EXPECT_EQ(read_file("err"), "request id is 7\n");
}

TEST_F(Printer, FailuresAreReported) {
    struct Case {
        const char* destination;
        const char* error_part;
    };
    // A path fails on opening, with the system's own text, while a command is reported by its exit
    // status. 127 is the shell's status for a command it cannot find.
    const Case cases[] = {
        {"/no/such/dir/out.prn", strerror(ENOENT)},
        {"/", strerror(EISDIR)},
        {"|exit 3", "status 3"},
        {"|no-such-command-here", "status 127"},
        {"|", "no command"},
    };
    for (const Case& c : cases) {
        setenv("TBX_PRINTER", c.destination, 1);
        EXPECT_EQ(print(BYTES), -1) << c.destination;
        EXPECT_NE(strstr(printer_error_text(), c.error_part), nullptr)
            << c.destination << ": " << printer_error_text();
        EXPECT_FALSE(printer_is_open());
    }
}

TEST_F(Printer, CommandThatStopsReadingFailsWithoutEndingTheProgram) {
    setenv("TBX_PRINTER", "|exit 0", 1);
    ASSERT_EQ(printer_open(), 0);
    // A mebibyte is more than a pipe holds by default, so the write cannot succeed just by filling
    // the pipe. Writing with no reader raises SIGPIPE, which normally ends a process; here it must
    // come back as EPIPE.
    std::string big(1 << 20, 'x');
    int wrote = 0;
    for (int i = 0; i < 8 && wrote == 0; ++i) {
        wrote = printer_write(big.data(), static_cast<int>(big.size()));
    }
    EXPECT_EQ(wrote, -1);
    EXPECT_NE(strstr(printer_error_text(), strerror(EPIPE)), nullptr) << printer_error_text();
    printer_close();
}

TEST_F(Printer, UnsetUsesLpWhenOnPathElsePrnTxt) {
    unsetenv("TBX_PRINTER");
    // With no lp to be found on PATH, output falls back to PRN.TXT in the current directory.
    setenv("PATH", "/nonexistent", 1);
    ASSERT_EQ(print("to file"), 0);
    EXPECT_STREQ(printer_destination(), "PRN.TXT");
    EXPECT_EQ(read_file("PRN.TXT"), "to file");
    // A stand-in lp that keeps what it is given.
    mkdir((dir_ + "/bin").c_str(), 0777);
    std::ofstream(dir_ + "/bin/lp") << "#!/bin/sh\ncat > '" << dir_ << "/lp.out'\n";
    chmod((dir_ + "/bin/lp").c_str(), 0755);
    // The scratch bin comes first so that it wins over an installed lp, and the system directories
    // stay because the script needs cat.
    setenv("PATH", (dir_ + "/bin:/usr/bin:/bin").c_str(), 1);
    ASSERT_EQ(print("to lp"), 0) << printer_error_text();
    EXPECT_STREQ(printer_destination(), "|lp");
    EXPECT_EQ(read_file("lp.out"), "to lp");
}

}  // namespace
