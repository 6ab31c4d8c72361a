// PLACEHOLDER until the terminal backend lands: it makes every terminal unusable, so the
// headless backend is chosen. Delete this file when platform/terminal*.cpp define these.
#include "platform/terminal.h"

bool terminal_start() {
    return false;
}
void terminal_stop() {}
void terminal_flush(bool) {}
bool terminal_poll_input(int) {
    return false;
}
void terminal_suspend() {}
void terminal_resume() {}
void terminal_bell() {}
