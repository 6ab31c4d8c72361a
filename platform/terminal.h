// The terminal backend: shows the emulated screen memory on a real terminal and turns the
// bytes the terminal sends into PC key presses (keyboard_event of pc.h).
//
// backend.cpp calls these; nothing else does. The renderer keeps a copy of what the terminal
// shows and writes only the difference, in one write per flush.
#pragma once

// Takes the terminal: raw mode, alternate screen, application keypad; installs the signal
// handlers. Returns false when standard input is no terminal or cannot be set up.
bool terminal_start();
// Gives the terminal back in reverse order; safe to call twice and from a signal handler path.
void terminal_stop();
// Paints what changed since the last flush. force: paint every cell (after SIGCONT, a child).
void terminal_flush(bool force);
// Decodes input for up to timeout_ms (0: only what has arrived, -1: until a key) and raises
// keyboard events for each key found. Returns true when at least one key press was raised.
bool terminal_poll_input(int timeout_ms);
// Leaves full-screen mode for a child process and takes it again (with a full repaint).
void terminal_suspend();
void terminal_resume();
// Rings the bell for the speaker (at most a few times a second).
void terminal_bell();
