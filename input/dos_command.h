// The DOS command (Alt-D), offered by the key reader at every prompt: it saves the whole
// screen, asks for a line on a framed bar across rows 9-11, runs it through the command
// interpreter with the real terminal handed over, and puts the screen, cursor and help topic
// back exactly. Before the command runs, the database files the repair holds open are
// closed and reopened (refresh_database_files), so the command sees them complete.
#pragma once

extern int fast_write;  // set by the profile's "/FASTWRITE": no refresh before a command

// Alt-D: asks for a command line, runs it through the command interpreter, restores the
// screen. Does nothing when already running.
void run_dos_command();
// Closes and reopens the database files the repair holds open (through app_hooks).
void refresh_database_files();

void reset_dos_command();
