// Many databases in one run (tbxmend -r): the databases worked on one after the other in
// this process, or side by side by jobs in child processes (platform/jobs.h), as the
// engine keeps some state per process. Either way the output is the same: each database's
// standard error and then its standard output, in the order of the list, and a total.
//
// A job's child works on a run of consecutive databases and sends back each one's output
// and status; the parent prints what a database's work wrote once every database before it
// has been printed. On a terminal the parent
// keeps one progress line on standard error (databases done of found, and the first one
// still being worked on), cleared before anything else is written.
//
// A signal stops the whole run: no database starts after it, the running ones cancel as a
// single run does, and the total counts those never reached.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// The databases of a run, each counted once by its status: an error first, then a cancel,
// then damage left, then a repair.
struct BatchTotal {
    size_t databases = 0;    // found (with the directories that could not be read)
    size_t clean = 0;        // status 0
    size_t repaired = 0;     // repaired (status 1)
    size_t damage_left = 0;  // damage found and left (status 4)
    size_t errors = 0;       // an error (status 8), or a directory that could not be read
    size_t cancelled = 0;    // cancelled by the signal (status 32)
    size_t not_reached = 0;  // the run stopped before it started on them
};

struct BatchOptions {
    int jobs = 1;           // databases at a time; 1: one after the other in this process
    bool progress = false;  // the progress line on standard error
};

// Works on every name with work(name, progress_standing), which returns the database's
// status; progress_standing tells the work (in this process) that the progress line stands
// on standard error and must be cleared before it writes. Returns the statuses OR-ed and
// counts them into total.
int run_batch(const std::vector<std::string>& names, const BatchOptions& options,
              const std::function<int(const char* name, bool progress_standing)>& work,
              BatchTotal& total);

// Counts one database of the given status into total.
void count_status(BatchTotal& total, int status);
// The total line: "total: 3 databases, 1 clean, ...\n"; in JSON an object of kind "total".
std::string total_text(const BatchTotal& total);
std::string total_json(const BatchTotal& total);
