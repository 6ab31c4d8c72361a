// What the emulated PC asks of the backend in use; backend.cpp implements these.
#pragma once

// Takes any keys the backend already has, without waiting (a keyboard-status check).
void poll_backend_input();
// Waits for input and raises its key events. False when no key can ever come.
bool wait_backend_input();
// Paints the screen now (before a sleep), whatever the frame rate.
void flush_backend_now();
// The speaker gate opened: the terminal rings its bell (rate-limited there).
void ring_bell();
// Ctrl-Break reached the BIOS: DOS would break the program; we ask it to cancel.
void note_break_request();
