#include "platform/headless.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/cancel.h"
#include "platform/pc.h"
#include "tests/support/headless_run.h"

namespace {

TEST(Headless, NotationBecomesBiosWords) {
    struct Case {
        const char* keys;
        std::vector<uint16_t> words;
    } cases[] = {
        {"a", {0x1E61}},
        {"A?", {0x1E41, 0x353F}},
        {"[13][27][8][9]", {0x1C0D, 0x011B, 0x0E08, 0x0F09}},
        {"[324][291][302][288]", {0x4400, 0x2300, 0x2E00, 0x2000}},
        {"[329][336][376]", {0x4900, 0x5000, 0x7800}},
        {"[3]", {0x2E03}},
        {"x\ny", {0x2D78, 0x1579}},
        {"[x]", {0x1A5B, 0x2D78, 0x1B5D}},
        {"[1601]", {0x1A5B, 0x0231, 0x0736, 0x0B30, 0x0231, 0x1B5D}},
        {"[12345]", {0x1A5B, 0x0231, 0x0332, 0x0433, 0x0534, 0x0635, 0x1B5D}},
        {"[ 13][+27][013]", {0x1C0D, 0x011B, 0x1C0D}},
        {"[-13]", {0x1A5B, 0x0C2D, 0x0231, 0x0433, 0x1B5D}},
        {"[1 3]", {0x1A5B, 0x0231, 0x3920, 0x0433, 0x1B5D}},
    };
    for (const Case& c : cases) {
        start_headless_run(c.keys);
        for (uint16_t expected : c.words)
            EXPECT_EQ(read_key_word(), expected) << c.keys;
        // Past the end the hard cancel arrives: the BIOS stores word 0 and notes the break.
        EXPECT_EQ(read_key_word(), 0x0000) << c.keys;
        EXPECT_TRUE(cancel_requested());
    }
}

// The extended keys of the enhanced keyboard (Alt with Esc, Backspace, Tab, Enter and the
// punctuation keys, the grey keys with Ctrl or Alt, F11 and F12 with a shift) can be typed in
// the notation as well as on the terminal.
TEST(Headless, NotationTypesEveryExtendedKeyOfTheKeyboard) {
    const uint8_t scans[] = {0x01, 0x0E, 0x1A, 0x1C, 0x27, 0x33, 0x34, 0x35, 0x37, 0x4A, 0x4E, 0x87,
                             0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8E, 0x90, 0x94, 0x95, 0x96, 0x97, 0x98,
                             0x99, 0x9B, 0x9D, 0x9F, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6};
    for (uint8_t scan : scans) {
        const std::string keys = "[" + std::to_string(256 + scan) + "]";
        start_headless_run(keys.c_str());
        EXPECT_EQ(read_key_word(), scan << 8) << keys;
    }
}

TEST(Headless, SnapshotBeforeEachKeyAndTrailingBlanksRemoved) {
    start_headless_run("ab");
    video_poke(COLOUR_SEGMENT, 0, 0x0748);
    video_poke(COLOUR_SEGMENT, 2, 0x07C9);  // a frame corner
    read_key_word();
    read_key_word();
    read_key_word();  // past the end: no snapshot
    std::string text = headless_snapshots();
    std::string one = "--- screen ---\nH\xE2\x95\x94\n" + std::string(24, '\n');
    EXPECT_EQ(text, one + one);
}

// Stopping takes the backend off the emulated PC: keys left in the text are never typed, and
// a wait for a key gets the hard cancel that the BIOS gives when no key can come.
TEST(Headless, StopLeavesTheBiosWithoutKeys) {
    start_headless_run("ab");
    EXPECT_EQ(read_key_word(), 0x1E61);
    stop_headless();
    EXPECT_FALSE(headless_running());
    clear_cancel_request();
    EXPECT_EQ(read_key_word(), 0x0000);
    EXPECT_TRUE(cancel_requested());
    EXPECT_EQ(bda_peek(BDA_SHIFT_FLAGS), 0);
}

TEST(Headless, CancelSignalsAskToCancelInsteadOfKilling) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int null_in = open("/dev/null", O_RDONLY);
            dup2(null_in, STDIN_FILENO);
            stop_backend();  // a headless run of an earlier test may still be in place
            start_backend();
            raise(sig);
            _exit(backend_kind() == BackendKind::Headless && cancel_requested() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status)) << sig;
        EXPECT_EQ(WEXITSTATUS(status), 0) << sig;
    }
}

// Standard input is read ahead for "[" that is no key number, and read again in order.
TEST(Headless, StandardInputGivesBackWhatABracketReadAhead) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[1]);
        dup2(fds[0], STDIN_FILENO);
        int null_out = open("/dev/null", O_WRONLY);
        dup2(null_out, STDOUT_FILENO);
        stop_backend();  // a headless run of an earlier test may still be in place
        start_backend();
        const uint16_t expected[] = {0x1A5B, 0x0231, 0x0332, 0x0433,
                                     0x0534, 0x0635, 0x1B5D, 0x1C0D};
        for (uint16_t word : expected) {
            Registers r;
            bios_interrupt(0x16, r);
            if (r.ax != word)
                _exit(1);
        }
        _exit(0);
    }
    close(fds[0]);
    const char keys[] = "[12345][13]";
    ASSERT_EQ(write(fds[1], keys, sizeof keys - 1), static_cast<ssize_t>(sizeof keys - 1));
    close(fds[1]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
