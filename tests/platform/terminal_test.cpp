#include "platform/terminal.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/pc.h"

namespace {

constexpr char STATUS_REQUEST[] = "\x1b[5n";

long long now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Runs body in a child whose standard input and output are a terminal of 80x25; returns
// everything the child wrote to the terminal. With answer_ms >= 0 the terminal answers each
// status request that long after it read it, as a terminal at the end of a slow link does;
// answers counts them.
std::string run_on_terminal(void (*body)(), int answer_ms = -1, int* answers = nullptr) {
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
    std::vector<long long> due;  // when the requests read so far are answered
    size_t scanned = 0;
    for (;;) {
        const long long now = now_ms();
        while (!due.empty() && due.front() <= now) {
            [[maybe_unused]] const ssize_t put = write(master, "\x1b[0n", 4);
            due.erase(due.begin());
            if (answers != nullptr)
                ++*answers;
        }
        pollfd p{master, POLLIN, 0};
        const int wait = due.empty() ? 5000 : static_cast<int>(due.front() - now);
        const int ready = poll(&p, 1, wait > 0 ? wait : 0);
        if (ready == 0 && !due.empty())
            continue;
        if (ready <= 0)
            break;
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        output.append(buffer, static_cast<size_t>(n));
        for (size_t at; (at = output.find(STATUS_REQUEST, scanned)) != std::string::npos;) {
            scanned = at + 1;
            if (answer_ms >= 0)
                due.push_back(now_ms() + answer_ms);
        }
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

int count_paints(const std::string& output) {
    int paints = 0;
    for (char c : output)
        paints += c == '%' || c == '#';
    return paints;
}

TEST(Terminal, FlushesWhileWorkingAreLimitedToTheFrameRate) {
    const std::string output = run_on_terminal(flush_while_working);
    ASSERT_NE(output.find("\x1b[?1049h"), std::string::npos);
    EXPECT_GE(count_paints(output), 1);
    EXPECT_LE(count_paints(output), 20);
}

// Work that brings the screen up to date as often as it can for 2 s.
void flush_for_a_while() {
    stop_backend();
    reset_pc();
    start_backend();
    for (long long end = now_ms() + 2000, i = 0; now_ms() < end; ++i) {
        video_poke(COLOUR_SEGMENT, 0, i % 2 != 0 ? 0x0725 : 0x0723);
        flush_screen();
        usleep(500);
    }
    stop_backend();
}

// A frame of work goes out only once the terminal has answered the status request behind
// the last one, so a slow terminal gets no backlog; one that never answers is paced by the
// clock once it has had its chance.
TEST(Terminal, FramesOfWorkWaitUntilTheTerminalHasTakenTheLast) {
    int answers = 0;
    const std::string slow = run_on_terminal(flush_for_a_while, 100, &answers);
    // One answer is for the request at start; each frame of work waits for one, and the
    // last paint comes as the work ends.
    EXPECT_GE(answers, 5);
    EXPECT_GE(count_paints(slow), answers - 2);
    EXPECT_LE(count_paints(slow), answers + 1) << "frames written before the last was taken";
    const std::string silent = run_on_terminal(flush_for_a_while, -1);
    EXPECT_GE(count_paints(silent), 5) << "a terminal that never answers stays without frames";
}

}  // namespace
