// The program's request to cancel its current step, and how a backend's wait for a key obeys
// it. The signals SIGINT, SIGTERM and SIGHUP (caught by the backend in use) and a Ctrl-Break
// that reaches the BIOS set the request, as DOS noted a break; the program's long loops test
// it and clear it once they have stopped.
//
// A wait for a key sleeps in poll() on its input and on wake_fd(). The cancel signals'
// handlers write to the pipe behind it, so a signal ends the wait at once, even one that came
// just before the wait began. A wait that finds a cancel request, or a backend whose input has
// ended, ends the run: that wait and every one after it give the hard cancel (Ctrl-Break,
// which every prompt and the editor obey) instead of a key. A check whether a key waits (the
// polling during work) leaves the request to the work's own loop.
//
// The flag is a volatile sig_atomic_t, so a signal handler may set it.
#pragma once

bool cancel_requested();
void clear_cancel_request();
// Async-signal-safe.
void request_cancel();
// Catches SIGINT, SIGTERM and SIGHUP as cancel requests that also wake a wait for a key.
void catch_cancel_signals();

// The read end of the wake pipe, made at the first call and kept for the process (both ends
// close on exec); -1 when no pipe can be made.
int wake_fd();
// Makes a wait in poll() on wake_fd() end; the byte stays until the wait drains it.
// Async-signal-safe.
void wake_key_wait();
void drain_wake_pipe();

// At a wait for a key (waiting) or a check whether one waits, before it takes input: true when
// the run's keys have ended, because the backend's input has (input_ended) or because this or
// an earlier wait found a cancel request. A wait then gives the hard cancel, a check no key.
bool keys_ended(bool input_ended, bool waiting);
// Counts a hard cancel that a wait gives. A program that asks for more than MAX_HARD_CANCELS
// of them ignores the hard cancel: stop gives its backend back, and the process ends with a
// message on standard error and status 2.
constexpr int MAX_HARD_CANCELS = 1000;
void count_hard_cancel(void (*stop)());
// No request, and a run whose keys have not ended (the wake pipe stays); backends call it when
// they start, tests before a run.
void reset_cancel();
