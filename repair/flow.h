// tbxmend from start to end: buffers and display, the help file, the database selection,
// the remove-deleted question, the repair run (repair/run.h), and the completion or cancel
// screen. This is the dialogue around the run; the order of the file work is the run's.
//
// repair_run is the run the dialogue works on; its files stay open while the completion
// prompt waits, so a DOS command typed there sees them through refresh_open_files.
#pragma once

#include "mend/run.h"

// Exit statuses.
constexpr int EXIT_DONE = 0;              // completed or cancelled
constexpr int EXIT_CANNOT_OPEN = 3;       // the data or index file cannot be opened
constexpr int EXIT_NO_INDEX_MEMORY = 13;  // no memory for the index entry buffer

extern RepairRun repair_run;  // the run of the chosen database [no buffers, no files]

// The colours tbxmend starts with: white on black, the second foreground grey, boxes in
// reverse.
void set_startup_colours();
// The whole run; returns the exit status. The backend must be started.
int run_tbxmend();
// With the database chosen: the work buffer for its longest field, the run's buffers (the
// record buffer also as the current database's record) and the names of its files. Returns
// EXIT_DONE, or EXIT_NO_INDEX_MEMORY after the shortage was shown and the buffers released.
int prepare_run(RepairRun& run);
// Finds the help file: TBX.HLP in the current directory, else beside the program, else in
// share/tabulix/ of the parent of the program's directory. When it is in none of them,
// help_search (input/help.h) lists the places for Alt-H.
void find_help_file();
// From the program's own path (DOS form): the help file beside it (the path cut to 60
// characters, everything after its last backslash replaced) and the one in share\tabulix
// beside the program's directory ("" when that path is longer than help_file_path holds).
// Both buffers hold MAX_DOS_PATH bytes.
void help_file_places(const char* own, char* beside, char* shared);
// Closes and opens again the database files the run holds open (before a DOS command), so
// everything written so far is on disk while the command runs; not under /FASTWRITE.
void refresh_open_files();

// The database (a Unix path) whose repair the last run cancelled, deleting its index, or "".
const char* cancelled_database();
// Why the last run wrote no log though TBX_LOG named one (it cannot be opened, or it is one
// of the database's own files), or "".
const char* change_log_problem();

void reset_flow();
// Puts every module tbxmend uses back to its load-time state, the emulated PC included.
void reset_tbxmend();
