// Chooses, starts and stops the backend; see backend.h.
#include "platform/backend.h"

#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/headless.h"
#include "platform/terminal.h"

void start_backend() {
    if (backend_kind() != BackendKind::None)
        return;
    if (isatty(STDIN_FILENO)) {
        if (terminal_start())
            return;
        // A terminal that cannot show the screen is no reason to read keys as a script.
        if (const char* why = terminal_refusal()) {
            std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, why);
            std::exit(EXIT_UNUSABLE_TERMINAL);
        }
    }
    start_headless(stdin);
}

void stop_backend() {
    switch (backend_kind()) {
        case BackendKind::Terminal:
            terminal_flush(false);
            terminal_stop();
            break;
        case BackendKind::Headless:
            stop_headless();
            break;
        case BackendKind::None:
            break;
    }
}

// A test's headless run may stand in for a terminal that is still taken.
BackendKind backend_kind() {
    if (headless_running())
        return BackendKind::Headless;
    if (terminal_running())
        return BackendKind::Terminal;
    return BackendKind::None;
}

int with_real_terminal(int (*run)(void* context), void* context) {
    if (backend_kind() != BackendKind::Terminal)
        return run(context);
    terminal_suspend();
    int status = run(context);
    terminal_resume_after_child();
    return status;
}
