// The cancel request; see cancel.h.
#include "platform/cancel.h"

#include <csignal>

namespace {

volatile sig_atomic_t cancel_request = 0;  // set by a signal or Ctrl-Break, cleared by the loop

}  // namespace

bool cancel_requested() {
    return cancel_request != 0;
}

void clear_cancel_request() {
    cancel_request = 0;
}

void request_cancel() {
    cancel_request = 1;
}
