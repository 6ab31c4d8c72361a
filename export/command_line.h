// tbxexport: reads databases out to CSV, JSON Lines or SQLite, changing nothing.
//
//     tbxexport [options] DATABASE...
//     options: --format csv|jsonl|sqlite, -o FILE, --force, --numbers, --keep-blanks,
//              --encoding NAME, --deleted skip|include|only, --as-is, -q, -h, -V
//
// A DATABASE is named as tbxmend takes it: a Unix or DOS name, with or without an
// extension, each component matched without regard to case. Each database is read under
// the shared lock a check takes, and checked first: one whose records a repair would change
// is refused (nothing written) unless --as-is. Then its records in front of the end, in the
// order of the data file, go to the output once each. CSV and JSON Lines take one database
// (to standard output without -o); SQLite takes several, one table each, into the file -o
// names. Standard error gets the messages ("tbxexport: DATABASE: message") and, on a
// terminal, the progress.
#pragma once

// Exit statuses, one bit each, OR-ed over the databases (the values tbxmend gives them).
constexpr int EXPORT_DONE = 0;        // exported
constexpr int EXPORT_DAMAGED = 4;     // damaged records, refused (nothing written)
constexpr int EXPORT_ERROR = 8;       // cannot open, invalid header, in use, output failed
constexpr int EXPORT_USAGE = 16;      // the command line is wrong
constexpr int EXPORT_CANCELLED = 32;  // a signal stopped the work

// Returns the exit status.
int run_export(int argc, char** argv);
