// tbxdesc: prints a report on the structure of one database (its header file NAME.HDR) to the
// printer.
//
// The run: banner on the console; the database name from the first argument (or the one after
// "--") or typed at the prompt; the header opened in text mode; the report written to the
// printer; exit status. The header is read with a reader of this program's own that checks nothing:
// lines of at most REPORT_LINE_LENGTH characters (a longer line comes in parts), the line feed
// kept.
//
// Page layout: the heading block does not count; every field, clause, ruler and screen line
// counts one. At PAGE_LINES counted lines a page break comes before the next header line and
// the new page starts at 1; the screen starts on a new page when more than SCREEN_PAGE_LIMIT
// lines are counted.
#pragma once

constexpr int REPORT_DONE = 0;
constexpr int REPORT_USAGE = 2;  // an unknown option: the usage went to standard error
constexpr int REPORT_CANT_OPEN = 3;
constexpr int REPORT_PRINTER_FAILED = 4;

constexpr int MAX_DATABASE_NAME = 255;  // characters of a typed or given database name
constexpr int REPORT_TITLE_LENGTH = 60;
constexpr int REPORT_LINE_LENGTH = 84;
constexpr int PAGE_LINES = 56;
constexpr int SCREEN_PAGE_LIMIT = 35;

// Runs the program with its command line; returns the exit status.
int run_tbxdesc(int argc, const char* const* argv);

// From the name as typed: database = the name without the extension of its last component,
// letters a to z in upper case; header_file = database + ".HDR". Both buffers hold size bytes.
// False when the name is longer than MAX_DATABASE_NAME.
bool database_names(const char* typed, char* database, char* header_file, int size);

// Prints the report of the header open on handle (text mode, at its start) to the open
// printer. False when a write to the printer failed; the report stops there.
bool print_structure_report(int handle, const char* database);
