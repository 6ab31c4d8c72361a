// tbxmend --rebuild-header: the command line's front end to the header rebuild of the engine
// (mend/header_rebuild.h).
//
//     tbxmend --rebuild-header [-n] [--force] [--json] [-q] DATABASE...
//
// For each database whose data file is there, the layout is inferred from the data file and
// the index file, and NAME.HDR written (an existing one kept as a numbered backup first);
// with -n the header is printed on standard output and nothing is written. A header that
// loads and agrees with the data is left as it is unless --force is given. Standard output
// gets one summary line (or JSON object) per database, standard error the errors
// ("tbxmend: DATABASE: message"); with -n the summary line goes to standard error, behind
// the header text on standard output.
#pragma once

struct HeaderRebuildOptions {
    bool check = false;  // -n: print the header, write nothing
    bool force = false;  // rebuild a header that loads and agrees with the data too
    bool json = false;   // summaries as JSON objects
    bool quiet = false;  // print nothing but errors (and, with -n, the header)
};

// The options that do not go with --rebuild-header, as a usage message, or null.
const char* header_rebuild_misuse(bool yes, bool deleted_choice, bool log, bool backup);

// Rebuilds the headers of the count databases named; returns the exit status (0, or
// STATUS_ERROR of repair/command_line.h when one could not be rebuilt).
int rebuild_headers(int count, char* const* names, const HeaderRebuildOptions& options);
