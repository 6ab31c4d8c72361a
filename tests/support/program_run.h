// Whole runs of the programs for the end-to-end tests: a program of the build started in a
// directory, its standard output and error in files, and a wait bounded in time, so that a
// hang fails its test instead of stopping the suite.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// Starts tbxmend in dir with extra environment settings; keys (for the dialogue) go to its
// standard input through in_fd when given, else the input is empty. With user, a test run
// as root runs it as that user.
inline pid_t start(const std::filesystem::path& dir, const std::vector<std::string>& args,
                   const std::filesystem::path& out, const std::filesystem::path& err,
                   int in_fd = -1, const std::vector<std::string>& env = {}, int user = -1) {
    pid_t pid = fork();
    if (pid == 0) {
        int in = in_fd >= 0 ? in_fd : open("/dev/null", O_RDONLY);
        dup2(in, 0);
        for (const std::string& e : env) {
            putenv(const_cast<char*>(e.c_str()));
        }
        FILE* o = std::freopen(out.c_str(), "w", stdout);
        FILE* e = std::freopen(err.c_str(), "w", stderr);
        (void)o;
        (void)e;
        if (chdir(dir.c_str()) != 0 || (user >= 0 && setuid(static_cast<uid_t>(user)) != 0)) {
            _exit(120);
        }
        std::vector<char*> argv{const_cast<char*>("tbxmend")};
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        std::string asan = std::string("ASAN_OPTIONS=verify_asan_link_order=0:") +
                           (std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "");
        putenv(asan.data());
        execv(TBX_BINARY_DIR "/tbxmend", argv.data());
        _exit(127);
    }
    return pid;
}

// The run's exit status once it has ended within ms; a run still going then is killed and
// gives -1.
inline int wait_at_most(pid_t pid, int ms) {
    int status = 0;
    for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; ++waited) {
        if (waited == ms) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        usleep(1000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
