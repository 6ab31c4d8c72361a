// The headless backend, for scripts and tests: keys come from a text in smart-key notation
// (standard input, or a string for tests), screen snapshots go to standard output, to the
// file TBX_TRANSCRIPT names, or into memory for tests.
//
// Model: only a wait for a key takes one key of the text; a keyboard-status check never finds
// one, so every run is the same. Before each key taken (not the Ctrl-Break keys after the
// end of the text) and once at the stop the screen is written as a snapshot: a line
// "--- screen ---", then video_rows() lines of UTF-8, trailing blanks removed. Past the end
// of the text, and from a wait that finds a cancel request on (a signal, also one that comes
// while standard input is awaited), every key is Ctrl-Break, the hard cancel (cancel.h).
//
// States: stopped -> (start_headless, start_headless_from_text) running -> (stop_headless)
// stopped. While running it fills the emulated PC's backend_ops.
//
// No reset function: start_headless_from_text first puts every field back to its load-time
// value, so each test starts there.
#pragma once

#include <cstdio>

// Starts with keys read from input (standard input, read through its descriptor); catches
// SIGINT, SIGTERM and SIGHUP as cancel requests.
void start_headless(FILE* input);
// Writes the final snapshot and closes the transcript; nothing when not running.
void stop_headless();
bool headless_running();

// Tests: a headless run in this process whose keys come from text and whose snapshots are
// collected in memory instead of standard output.
void start_headless_from_text(const char* keys);
const char* headless_snapshots();  // all snapshots written so far
