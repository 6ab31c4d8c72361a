// The backends that make the emulated PC real: the terminal backend when standard input is a
// terminal, the headless backend otherwise (keys in smart-key notation on standard input,
// screen snapshots on standard output or into TBX_TRANSCRIPT).
#pragma once

#include <cstdio>

enum class BackendKind { None, Terminal, Headless };

// Chooses and starts the backend for the process (terminal when stdin is a tty).
void start_backend();
// Gives the terminal back as it was found; writes the final headless snapshot. Idempotent.
void stop_backend();
BackendKind backend_kind();

// Brings the terminal up to date with the emulated screen during long work; at most 60 times
// a second, more often asks are skipped (a wait for a key or a sleep always paints).
void flush_screen();

// SIGINT, SIGTERM and SIGHUP ask the program to cancel; the program's loops test this.
bool cancel_requested();
void clear_cancel_request();
// Signal handlers and the BIOS Ctrl-Break ask for the cancel through this.
void request_cancel();

// Hands the real terminal to a child (cooked mode, normal screen) and runs it. Afterwards the
// child's output stays on show, with what the program draws next over it, until the next key
// takes full screen back with a full repaint. Returns the command's exit status, or -1.
int with_real_terminal(int (*run)(void* context), void* context);

// Tests: a headless backend in this process whose keys come from text and whose snapshots
// are collected in memory instead of standard output.
void start_headless_from_text(const char* keys);
const char* headless_snapshots();  // all snapshots written so far
void write_snapshot(FILE* out);    // one "--- screen ---" snapshot of the current screen
