#include "platform/terminal.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/backend.h"
#include "platform/pc.h"

namespace {

// Runs body in a child whose standard input and output are a terminal of 80x25; returns
// everything the child wrote to the terminal.
std::string run_on_terminal(void (*body)()) {
    int master = -1;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        setenv("TERM", "xterm", 1);
        setenv("LANG", "C.UTF-8", 1);
        unsetenv("LC_ALL");
        unsetenv("LC_CTYPE");
        body();
        _exit(0);
    }
    std::string output;
    if (pid < 0)
        return output;
    char buffer[4096];
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0)
            break;
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        output.append(buffer, static_cast<size_t>(n));
    }
    close(master);
    waitpid(pid, nullptr, 0);
    return output;
}

// A long step that brings the screen up to date after every few records: the terminal is
// painted at most 60 times a second however often it is asked.
void flush_while_working() {
    stop_backend();
    reset_pc();
    start_backend();
    for (int i = 0; i < 2000; ++i) {
        video_poke(COLOUR_SEGMENT, 0, i % 2 != 0 ? 0x0725 : 0x0723);  // '%' and '#' by turns
        flush_screen();
    }
    stop_backend();
}

TEST(Terminal, FlushesWhileWorkingAreLimitedToTheFrameRate) {
    const std::string output = run_on_terminal(flush_while_working);
    ASSERT_NE(output.find("\x1b[?1049h"), std::string::npos);
    int paints = 0;
    for (char c : output)
        paints += c == '%' || c == '#';
    EXPECT_GE(paints, 1);
    EXPECT_LE(paints, 20);
}

}  // namespace
