// What /proc tells of a process the test started.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <string>

// True when the process is stopped (state T in /proc).
inline bool stopped(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'T';
}
