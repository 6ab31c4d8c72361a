// The cancel request and the end of a run's keys; see cancel.h.
#include "platform/cancel.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <initializer_list>

namespace {

volatile sig_atomic_t cancel_request = 0;  // set by a signal or Ctrl-Break, cleared by the loop

// The wake pipe: handlers write to wake_write, waits poll wake_read (both -1 until made).
volatile sig_atomic_t wake_read = -1;
volatile sig_atomic_t wake_write = -1;

bool keys_over = false;  // a wait found a cancel request, or the input ended
int hard_cancels = 0;    // hard cancels given since

void on_cancel_signal(int) {
    request_cancel();
    wake_key_wait();
}

}  // namespace

// The current step stops as after Esc, so no file is left half-written.
void catch_cancel_signals() {
    wake_fd();
    struct sigaction action {};
    action.sa_handler = on_cancel_signal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &action, nullptr);
}

bool cancel_requested() {
    return cancel_request != 0;
}

void clear_cancel_request() {
    cancel_request = 0;
}

void request_cancel() {
    cancel_request = 1;
}

int wake_fd() {
    if (wake_read < 0) {
        int fds[2];
        if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
            return -1;
        wake_write = fds[1];
        wake_read = fds[0];
    }
    return wake_read;
}

void wake_key_wait() {
    const int saved_errno = errno;
    if (wake_write >= 0) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t n = write(wake_write, &byte, 1);
    }
    errno = saved_errno;
}

void drain_wake_pipe() {
    char bytes[64];
    while (wake_read >= 0 && read(wake_read, bytes, sizeof bytes) > 0) {
    }
}

bool keys_ended(bool input_ended, bool waiting) {
    if (input_ended || (waiting && cancel_requested()))
        keys_over = true;
    return keys_over;
}

void count_hard_cancel(void (*stop)()) {
    if (++hard_cancels <= MAX_HARD_CANCELS)
        return;
    // Before stop: a terminal shows what was written to stderr once it is given back.
    std::fprintf(stderr, "%s: cancelled, but the program does not stop\n",
                 program_invocation_short_name);
    stop();
    _exit(2);
}

void reset_cancel() {
    cancel_request = 0;
    keys_over = false;
    hard_cancels = 0;
}
