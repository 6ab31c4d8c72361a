// tbxmend's command line: with arguments, tbxmend checks or repairs the databases named on
// it one after the other, with no questions and no screen, through the same repair run as
// the dialogue (repair/run.h).
//
//     tbxmend -n|--check [options] DATABASE...
//     tbxmend -y|--yes --remove-deleted|--keep-deleted [options] DATABASE...
//     tbxmend -h|--help        tbxmend -V|--version
//     options: --log FILE, --json, --backup, -q|--quiet
//
// A DATABASE is named as tbxdesc takes it: a Unix or DOS name, with or without an
// extension, each component matched without regard to case. Standard output gets one
// summary line (or JSON object) per database, and in a check the changes a repair would
// make; standard error gets the errors ("tbxmend: DATABASE: message") and, on a terminal,
// the progress.
#pragma once

// Exit statuses, one bit each, OR-ed over the databases.
constexpr int STATUS_CLEAN = 0;        // no damage
constexpr int STATUS_REPAIRED = 1;     // damage repaired
constexpr int STATUS_DAMAGE_LEFT = 4;  // damage found and left (a check)
constexpr int STATUS_ERROR = 8;        // cannot open, invalid header, in use, read or write error
constexpr int STATUS_USAGE = 16;       // the command line is wrong
constexpr int STATUS_CANCELLED = 32;   // a signal stopped the work

// Runs the command line (argc > 1); returns the exit status.
int run_command_line(int argc, char** argv);
