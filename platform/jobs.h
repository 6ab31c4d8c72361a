// Work side by side in child processes: a list of tasks, done by processes that the parent
// forks, each taking a run of consecutive tasks (so that making processes costs little
// beside small tasks); each task's standard output and standard error and its result (the
// work's return value) go back to the parent. The parent hands each task's output on
// in the order of the tasks, whatever order they end in, so the output of a run is the same
// for any number of jobs.
//
// A child is a copy of the parent at the fork: it needs no state handed to it, and state the
// parent keeps per process (caches, open files) is its own from then on. It ends with _exit,
// so nothing of the parent's (its buffers, its destructors) runs twice.
//
// A stop (a cancel request, platform/cancel.h) starts no task more and is passed on to the
// running children as SIGTERM, once: each ends the task in hand and begins no other of its
// run; the parent waits for them and hands on what they wrote.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// What one task's child left.
struct JobOutput {
    std::string out;  // its standard output
    std::string err;  // its standard error
    int status = 0;   // its exit status, or -1 when it did not exit (signal says why)
    int signal = 0;   // the signal that ended it, or 0
};

struct JobHooks {
    std::function<int(size_t task)> work;  // in a child: does the task, returns 0..255
    // In the parent, in task order: the task's output, or started false for a task that never
    // ran because the work stopped before it.
    std::function<void(size_t task, bool started, JobOutput& output)> done;
    // In the parent whenever a task starts or ends: the tasks ended so far and the first task
    // still running (count when none).
    std::function<void(size_t ended, size_t running)> progress;
};

// Runs tasks 0 .. count-1, at most jobs (1 or more) at a time. Returns false when no child
// could be made or a pipe failed (errno kept): the tasks not started are then handed on as
// not started. Standard output and error are flushed before each fork.
bool run_child_jobs(size_t count, int jobs, const JobHooks& hooks);

// The number of processors this process may run on (1 at least).
int processor_count();
