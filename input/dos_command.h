// Services the key reader offers at every prompt: the DOS command (Alt-D), printing the
// screen (Ctrl-P, Alt-P), and the one-line centred note that stays up for about a second.
#pragma once

constexpr int NOTE_MIN_TICKS = 18;  // clock ticks a note stays up in end_note

extern int fast_write;  // set by the profile's "/FASTWRITE": no refresh before a command

// Alt-D: asks for a command line, runs it through the command interpreter, restores the
// screen. Does nothing when already running.
void run_dos_command();
// Closes and reopens the database files the repair holds open (through app_hooks).
void refresh_database_files();
// What print_screen sends for each screen character.
extern const unsigned char* const PRINT_MAP;
// Sends the characters of the whole screen to the printer.
void print_screen();
// Opens the note (replacing one that is open); end_note waits until it has been up for
// NOTE_MIN_TICKS and closes it; close_note closes it at once.
void show_note(const char* text);
void end_note();
void close_note();

void reset_dos_command();
