// The choice of the backend that makes the emulated PC real: the terminal backend when
// standard input is a terminal (platform/terminal.h), the headless backend otherwise
// (platform/headless.h: keys in smart-key notation on standard input, screen snapshots on
// standard output or into TBX_TRANSCRIPT). The backend in use fills the emulated PC's
// backend_ops (platform/pc.h); this module only starts, stops and lends it.
#pragma once

enum class BackendKind { None, Terminal, Headless };

// The exit status when standard input is a terminal that cannot show a full screen.
constexpr int EXIT_UNUSABLE_TERMINAL = 2;

// Chooses and starts the backend for the process (terminal when stdin is a tty). A terminal
// whose terminfo entry cannot show a full screen (TERM=dumb) ends the process with a
// message on standard error and EXIT_UNUSABLE_TERMINAL.
void start_backend();
// Gives the terminal back as it was found; writes the final headless snapshot. Idempotent.
void stop_backend();
BackendKind backend_kind();

// Hands the real terminal to a child (cooked mode, normal screen) and runs it. Afterwards the
// child's output stays on show, with what the program draws next over it, until the next key
// takes full screen back with a full repaint. Returns the command's exit status, or -1.
int with_real_terminal(int (*run)(void* context), void* context);
