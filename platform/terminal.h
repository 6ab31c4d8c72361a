// The terminal backend: shows the emulated screen memory on a real terminal and turns the
// bytes the terminal sends into PC key presses (keyboard_event of pc.h).
//
// backend.cpp starts, stops and lends it; while it runs it fills the emulated PC's
// backend_ops, through which the BIOS polls, waits, flushes and rings. The renderer keeps a
// copy of what the terminal shows and writes only the difference, in one write per flush.
// While the program works, a frame goes out only once the terminal has answered the status
// request written behind the last one, so a slow link shows the latest screen, no backlog.
//
// States: idle -> (terminal_start) full screen -> (terminal_suspend) lent to a child ->
// (terminal_resume_after_child) on the child's screen -> (the next key) full screen ->
// (terminal_stop, exit, fatal signal) idle. SIGTSTP leaves full screen for the stop and
// SIGCONT takes it again with a full repaint (at once when the system discards the stop).
// SIGINT, SIGTERM and SIGHUP while a key is awaited end every wait from then on with the
// hard cancel. A terminal one row short shows the screen through a view of its height.
//
// No reset function: terminal_start sets every field it reads and terminal_stop gives back
// all it took, so a stopped terminal backend is as loaded (the exit hooks stay installed).
#pragma once

// Takes the terminal: raw mode, alternate screen, application keypad; installs the signal
// handlers. Returns false when standard input is no terminal or cannot be set up, or when
// the terminal cannot show a full screen (terminal_refusal says why).
bool terminal_start();
// Why the last terminal_start refused a terminal (for the user), or nullptr.
const char* terminal_refusal();
// Gives the terminal back in reverse order; safe to call twice and from a signal handler path.
void terminal_stop();
// True from a successful terminal_start to terminal_stop.
bool terminal_running();
// Paints what changed since the last flush. force: paint every cell (after SIGCONT, a child).
void terminal_flush(bool force);
// True when the last paint is at least 1/60 s old: frames of work go out at most 60 times a
// second (and only once the terminal has answered the status request behind the last).
bool terminal_flush_due();
// Decodes input for up to timeout_ms (0: only what has arrived, -1: until a key) and raises
// keyboard events for each key found. Returns true when at least one key press was raised.
// A check with timeout 0 also paints a frame of work when one may go out.
bool terminal_poll_input(int timeout_ms);
// Leaves full-screen mode for a child process.
void terminal_suspend();
// After a child: raw mode again, but the child's output stays on show and what the program
// changes next (the "Press a key" line) is drawn over it in place; the first key the user
// presses takes full screen back with a full repaint.
void terminal_resume_after_child();
// Rings the bell for the speaker (at most a few times a second).
void terminal_bell();
