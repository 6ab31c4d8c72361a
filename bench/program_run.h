// Whole programs timed for the benchmarks that compare tbxmend and tbxexport with cp, sync
// and the like: a run's wall time, its peak memory and its exit status.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

struct Run {
    double seconds;
    long peak_kb;  // largest resident set of the program run
    int status;    // its exit status, or -1 when it did not exit
};

// Runs argv (argv[0] found on PATH) with standard output on out (/dev/null when empty), and
// waits for it.
inline Run run(const std::vector<std::string>& argv, const std::string& out = "") {
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::fflush(stdout);  // else the child would write the buffered lines again
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int fd = out.empty() ? open("/dev/null", O_WRONLY)
                             : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) {
            _exit(127);
        }
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    bool waited = pid > 0 && wait4(pid, &status, 0, &usage) == pid;
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int code = waited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return {seconds, usage.ru_maxrss, code};
}

// The median of values (not empty).
inline double median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}
