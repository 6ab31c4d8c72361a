// tbxmend from start to end: buffers and display, the help file, the database selection,
// the remove-deleted question, opening the files, the passes in their fixed order, and the
// completion or cancel screen.
//
// Order once a database is chosen: the data file is opened and the end of its data located
// before the index file is created, so a data file that cannot be opened, or a run that
// ends before the passes start, leaves the existing index as it was. repair_started is set
// when the index has been created; from then on a cancel deletes the index, which no longer
// matches the data.
#pragma once

// Exit statuses.
constexpr int EXIT_DONE = 0;              // completed or cancelled
constexpr int EXIT_CANNOT_OPEN = 3;       // the data or index file cannot be opened
constexpr int EXIT_NO_INDEX_MEMORY = 13;  // no memory for the index entry buffer

constexpr int BASE_NAME_SHOWN_MAX = 45;  // longer base names show as the bare name

extern bool repair_started;  // the index was created and the passes may change the files

// The colours tbxmend starts with: white on black, the second foreground grey, boxes in
// reverse.
void set_startup_colours();
// The whole run; returns the exit status. The backend must be started.
int run_tbxmend();
// With the database chosen: its buffers, the data file opened and the end of its data
// located, then the index file created (repair_started). Returns EXIT_DONE (cancel_flag
// tells whether the passes may run) or the exit status of a failure, already shown, with
// the files closed.
int open_database();
// Finds the help file: TBX.HLP in the current directory, else beside the program.
void find_help_file();
// Closes and opens again the database files the passes hold open (before a DOS command),
// so everything written so far is on disk while the command runs.
void refresh_open_files();

void reset_flow();
// Puts every module tbxmend uses back to its load-time state, the emulated PC included.
void reset_tbxmend();
