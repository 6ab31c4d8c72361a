// The program's request to cancel its current step. The signals SIGINT, SIGTERM and SIGHUP
// (caught by the backend in use) and a Ctrl-Break that reaches the BIOS set it, as DOS noted
// a break; the program's long loops test it and clear it once they have stopped.
//
// The flag is a volatile sig_atomic_t, so a signal handler may set it.
#pragma once

bool cancel_requested();
void clear_cancel_request();
// Async-signal-safe.
void request_cancel();
// Catches SIGINT, SIGTERM and SIGHUP as cancel requests.
void catch_cancel_signals();
