// The cancel request; see cancel.h.
#include "platform/cancel.h"

#include <csignal>
#include <initializer_list>

namespace {

volatile sig_atomic_t cancel_request = 0;  // set by a signal or Ctrl-Break, cleared by the loop

void on_cancel_signal(int) {
    cancel_request = 1;
}

}  // namespace

// The current step stops as after Esc, so no file is left half-written.
void catch_cancel_signals() {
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
