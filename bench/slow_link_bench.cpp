// The screen over a slow link: a program on the terminal backend shows its screen and waits
// for a key, then shows its progress while it works for a few seconds, then its final
// screen; the terminal at the other end reads 240 bytes a second (2400 baud), answers status
// requests once it has read what came before them, and presses the key once it shows the
// first screen. The figure is how long after the work's end the final screen is shown.
//
//   slow_link_bench
//
// Prints the figure and ends with status 1 when the target is missed: the final screen
// within 2 s of the end of the work (one frame in flight and the final one, at 2400 baud).
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/backend.h"
#include "platform/pc.h"

namespace {

constexpr int BYTES_PER_SECOND = 240;
constexpr int WORK_MS = 3000;
constexpr long long TARGET_MS = 2000;

long long now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void put_text(int row, const char* text) {
    for (int i = 0; text[i] != '\0'; ++i)
        video_poke(COLOUR_SEGMENT, static_cast<uint16_t>(row * 160 + i * 2),
                   make_word(0x07, static_cast<uint8_t>(text[i])));
}

void wait_for_key() {
    Registers r;
    r.ax = 0;
    bios_interrupt(0x16, r);
}

// The program: a first screen, then progress as fast as it can for WORK_MS, the time of the
// end to end_fd, then the final screen and a wait for a key.
[[noreturn]] void work(int end_fd) {
    setenv("TERM", "xterm", 1);
    start_backend();
    put_text(0, "Press a key to start.");
    wait_for_key();
    char line[64];
    for (long long end = now_ms() + WORK_MS, n = 0; now_ms() < end; ++n) {
        std::snprintf(line, sizeof line, "Working on record number: %lld", n);
        put_text(5, line);
        flush_screen();
        bios_key_waiting();
    }
    const long long ended = now_ms();
    [[maybe_unused]] const ssize_t put = write(end_fd, &ended, sizeof ended);
    put_text(10, "Processing complete.");
    wait_for_key();
    stop_backend();
    _exit(0);
}

}  // namespace

int main() {
    int end_pipe[2];
    if (pipe(end_pipe) != 0)
        return 2;
    int master = -1;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0)
        return 2;
    if (pid == 0)
        work(end_pipe[1]);
    close(end_pipe[1]);

    // The terminal: reads at the link's speed, answers each status request once read.
    std::string shown;
    long long read_total = 0;
    long long shown_at = -1;
    bool started = false;
    const long long start = now_ms();
    while (shown_at < 0 && now_ms() - start < 120000) {
        const long long allowed = (now_ms() - start) * BYTES_PER_SECOND / 1000 - read_total;
        if (allowed <= 0) {
            usleep(10000);
            continue;
        }
        char buffer[256];
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = read(master, buffer, allowed < 256 ? static_cast<size_t>(allowed) : 256);
        if (n <= 0)
            break;
        read_total += n;
        const size_t before = shown.size() > 4 ? shown.size() - 4 : 0;
        shown.append(buffer, static_cast<size_t>(n));
        for (size_t at = shown.find("\x1b[5n", before); at != std::string::npos;
             at = shown.find("\x1b[5n", at + 1)) {
            [[maybe_unused]] const ssize_t put = write(master, "\x1b[0n", 4);
        }
        pollfd more{master, POLLIN, 0};
        if (!started && shown.find("to start.") != std::string::npos && poll(&more, 1, 0) == 0) {
            [[maybe_unused]] const ssize_t key = write(master, "g", 1);
            started = true;
        }
        if (shown.find("Processing complete.") != std::string::npos)
            shown_at = now_ms();
    }
    long long ended = 0;
    const bool have_end = read(end_pipe[0], &ended, sizeof ended) == sizeof ended;
    [[maybe_unused]] const ssize_t put = write(master, "q", 1);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (!have_end || shown_at < 0) {
        std::printf("final screen never shown\n");
        return 1;
    }
    const long long lag = shown_at - ended;
    std::printf("2400 baud: final screen %lld ms after the work ended (target <= %lld ms)\n", lag,
                TARGET_MS);
    return lag <= TARGET_MS ? 0 : 1;
}
