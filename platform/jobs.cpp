// Work side by side in child processes: see jobs.h.
//
// The parent keeps, for every running child, its process id and the read ends of its two
// pipes; a task's output is kept until every task before it has been handed on. The parent
// sleeps in poll() on the pipes and on the wake pipe of the cancel signals, so a signal is
// seen at once.
#include "platform/jobs.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/cancel.h"

namespace {

struct Child {
    size_t task = 0;
    pid_t pid = -1;
    int out = -1;  // read end of its standard output, -1 at its end
    int err = -1;  // read end of its standard error, -1 at its end
    JobOutput output;
};

void close_fd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Reads what is there; closes the pipe at its end.
void drain(int& fd, std::string& into) {
    char bytes[65536];
    for (;;) {
        ssize_t n = ::read(fd, bytes, sizeof bytes);
        if (n > 0) {
            into.append(bytes, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n == 0 || errno != EAGAIN) {
            close_fd(fd);
        }
        return;
    }
}

// In the child: its output into the pipes, the other children's pipes closed, the task
// done. Never returns.
[[noreturn]] void be_child(const JobHooks& hooks, size_t task, int out[2], int err[2],
                           const std::vector<Child>& running) {
    for (const Child& c : running) {
        if (c.out >= 0) {
            ::close(c.out);
        }
        if (c.err >= 0) {
            ::close(c.err);
        }
    }
    ::close(out[0]);
    ::close(err[0]);
    if (dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0) {
        _exit(255);
    }
    ::close(out[1]);
    ::close(err[1]);
    int status = hooks.work(task);
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status & 0xFF);
}

// Forks the child of a task. Returns false (errno kept) when it could not be made.
bool start(const JobHooks& hooks, size_t task, std::vector<Child>& running) {
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        return false;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        int saved = errno;
        ::close(out[0]);
        ::close(out[1]);
        errno = saved;
        return false;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        be_child(hooks, task, out, err, running);
    }
    int saved = errno;
    ::close(out[1]);
    ::close(err[1]);
    if (pid < 0) {
        ::close(out[0]);
        ::close(err[0]);
        errno = saved;
        return false;
    }
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    fcntl(err[0], F_SETFL, O_NONBLOCK);
    Child child;
    child.task = task;
    child.pid = pid;
    child.out = out[0];
    child.err = err[0];
    running.push_back(std::move(child));
    return true;
}

// Waits for the child whose pipes have both ended and keeps its status.
void reap(Child& child) {
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        child.output.status = WEXITSTATUS(status);
    } else {
        child.output.status = -1;
        child.output.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
}

}  // namespace

int processor_count() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) {
            return n;
        }
    }
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

bool run_child_jobs(size_t count, int jobs, const JobHooks& hooks) {
    std::vector<Child> running;
    std::vector<std::optional<JobOutput>> ended(count);
    size_t next = 0;    // the next task to start
    size_t handed = 0;  // tasks handed on so far
    size_t ended_count = 0;
    bool stopping = false;  // no task starts more
    bool forwarded = false;
    bool failed = false;
    int failure = 0;
    auto first_running = [&] {
        size_t first = count;
        for (const Child& c : running) {
            first = c.task < first ? c.task : first;
        }
        return first;
    };
    while (handed < count) {
        if (cancel_requested()) {
            stopping = true;
            if (!forwarded) {
                forwarded = true;
                for (const Child& c : running) {
                    kill(c.pid, SIGTERM);
                }
            }
        }
        bool started = false;
        while (!stopping && next < count && running.size() < static_cast<size_t>(jobs)) {
            if (!start(hooks, next, running)) {
                failure = errno;
                failed = stopping = true;
                break;
            }
            ++next;
            started = true;
        }
        if (started && hooks.progress) {
            hooks.progress(ended_count, first_running());
        }
        // Every task before the first one not ended is handed on; after a stop, those that
        // never started too.
        while (handed < count && (ended[handed] || (stopping && handed >= next))) {
            if (ended[handed]) {
                hooks.done(handed, true, *ended[handed]);
                ended[handed].reset();
            } else {
                JobOutput none;
                hooks.done(handed, false, none);
            }
            ++handed;
        }
        if (running.empty()) {
            continue;
        }
        std::vector<pollfd> fds;
        for (const Child& c : running) {
            for (int fd : {c.out, c.err}) {
                if (fd >= 0) {
                    fds.push_back({fd, POLLIN, 0});
                }
            }
        }
        int wake = wake_fd();
        if (wake >= 0) {
            fds.push_back({wake, POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR) {
            failure = errno;
            failed = stopping = true;
        }
        drain_wake_pipe();
        for (size_t i = 0; i < running.size();) {
            Child& c = running[i];
            if (c.out >= 0) {
                drain(c.out, c.output.out);
            }
            if (c.err >= 0) {
                drain(c.err, c.output.err);
            }
            if (c.out >= 0 || c.err >= 0) {
                ++i;
                continue;
            }
            reap(c);
            ended[c.task] = std::move(c.output);
            ++ended_count;
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            if (hooks.progress) {
                hooks.progress(ended_count, first_running());
            }
        }
    }
    errno = failure;
    return !failed;
}
