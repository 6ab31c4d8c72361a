// Work side by side in child processes: see jobs.h.
//
// A child takes a run of consecutive tasks (a process costs about a millisecond to make and
// end, as much as a small task): before each task it points its standard output and error
// at two memory files, and after it sends the task's result to the parent as one frame on
// its pipe (task, status, the two outputs). The parent keeps, for every running child, its
// process id, its pipe and the frame bytes read so far; a task's output is kept until every
// task before it has been handed on. The parent sleeps in poll() on the pipes and on the
// wake pipe of the cancel signals, so a signal is seen at once.
#include "platform/jobs.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/cancel.h"

namespace {

constexpr size_t MAX_RUN_TASKS = 64;  // tasks one child takes at most

// The head of a task's frame; the outputs follow it.
struct FrameHead {
    uint64_t task;
    int32_t status;
    uint64_t out_length;
    uint64_t err_length;
};

struct Child {
    size_t first = 0;  // its run of tasks: first .. end-1
    size_t end = 0;
    size_t next = 0;  // the first of them whose frame has not come
    pid_t pid = -1;
    int pipe = -1;       // read end of its frames, -1 at its end
    std::string frames;  // bytes read and not yet taken as frames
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

bool write_all(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, bytes, length);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// In the child: what the memory file holds, which is then emptied for the next task.
std::string take_file(int fd) {
    std::string bytes;
    off_t length = lseek(fd, 0, SEEK_END);
    if (length > 0) {
        bytes.resize(static_cast<size_t>(length));
        if (pread(fd, bytes.data(), bytes.size(), 0) != length) {
            bytes.clear();
        }
    }
    if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) {
        _exit(255);
    }
    return bytes;
}

// In the child: the tasks of its run, each with its outputs in the memory files, sent as
// frames; a stop ends the run after the task in hand. Never returns.
[[noreturn]] void be_child(const JobHooks& hooks, const Child& self, int pipe_fds[2],
                           const std::vector<Child>& running) {
    for (const Child& c : running) {
        if (c.pipe >= 0) {
            ::close(c.pipe);
        }
    }
    ::close(pipe_fds[0]);
    int out = memfd_create("tbx-job-out", MFD_CLOEXEC);
    int err = memfd_create("tbx-job-err", MFD_CLOEXEC);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
        _exit(255);
    }
    for (size_t task = self.first; task < self.end && !cancel_requested(); ++task) {
        int status = hooks.work(task) & 0xFF;
        std::fflush(stdout);
        std::fflush(stderr);
        std::string out_bytes = take_file(out);
        std::string err_bytes = take_file(err);
        FrameHead head{task, status, out_bytes.size(), err_bytes.size()};
        std::string frame(reinterpret_cast<const char*>(&head), sizeof head);
        frame += out_bytes;
        frame += err_bytes;
        if (!write_all(pipe_fds[1], frame.data(), frame.size())) {
            _exit(255);
        }
    }
    _exit(0);
}

// Forks the child of a run of tasks. Returns false (errno kept) when it could not be made.
bool start(const JobHooks& hooks, size_t first, size_t end, std::vector<Child>& running) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    Child child;
    child.first = child.next = first;
    child.end = end;
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        be_child(hooks, child, fds, running);
    }
    int saved = errno;
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        errno = saved;
        return false;
    }
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    child.pid = pid;
    child.pipe = fds[0];
    running.push_back(std::move(child));
    return true;
}

// The whole frames a child has sent, taken into ended.
void take_frames(Child& child, std::vector<std::optional<JobOutput>>& ended, size_t& count) {
    size_t at = 0;
    while (child.frames.size() - at >= sizeof(FrameHead)) {
        FrameHead head;
        std::memcpy(&head, child.frames.data() + at, sizeof head);
        size_t whole = sizeof head + head.out_length + head.err_length;
        if (child.frames.size() - at < whole || head.task != child.next) {
            break;
        }
        JobOutput output;
        output.status = head.status;
        output.out = child.frames.substr(at + sizeof head, head.out_length);
        output.err = child.frames.substr(at + sizeof head + head.out_length, head.err_length);
        ended[head.task] = std::move(output);
        ++count;
        ++child.next;
        at += whole;
    }
    child.frames.erase(0, at);
}

// Waits for a child whose pipe has ended. A task it was on when a signal ended it ends with
// that signal; the tasks of its run it never began are left for the parent to hand on as
// not started.
void reap(Child& child, std::vector<std::optional<JobOutput>>& ended, size_t& count) {
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (child.next < child.end && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        JobOutput output;
        output.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        output.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        ended[child.next++] = std::move(output);
        ++count;
    }
}

// The run of tasks the next child takes: small enough that every job gets work to the end.
size_t run_length(size_t left, int jobs) {
    size_t share = left / (static_cast<size_t>(jobs) * 4);
    return share < 1 ? 1 : share > MAX_RUN_TASKS ? MAX_RUN_TASKS : share;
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
    std::vector<bool> skipped(count, false);  // in a run that ended before it began them
    size_t next = 0;                          // the first task no child has taken
    size_t handed = 0;                        // tasks handed on so far
    size_t ended_count = 0;
    bool stopping = false;  // no task starts more
    bool forwarded = false;
    bool failed = false;
    int failure = 0;
    auto first_running = [&] {
        size_t first = count;
        for (const Child& c : running) {
            first = c.next < first ? c.next : first;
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
            size_t end = next + run_length(count - next, jobs);
            if (!start(hooks, next, end, running)) {
                failure = errno;
                failed = stopping = true;
                break;
            }
            next = end;
            started = true;
        }
        if (started && hooks.progress) {
            hooks.progress(ended_count, first_running());
        }
        // Every task before the first one not ended is handed on; those that never started
        // (after a stop, or left by a run that ended) too.
        while (handed < count &&
               (ended[handed] || skipped[handed] || (stopping && handed >= next))) {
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
            if (c.pipe >= 0) {
                fds.push_back({c.pipe, POLLIN, 0});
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
            size_t before = ended_count;
            drain(c.pipe, c.frames);
            take_frames(c, ended, ended_count);
            if (c.pipe >= 0) {
                ++i;
                if (ended_count != before && hooks.progress) {
                    hooks.progress(ended_count, first_running());
                }
                continue;
            }
            reap(c, ended, ended_count);
            for (size_t task = c.next; task < c.end; ++task) {
                skipped[task] = true;
            }
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            if (hooks.progress) {
                hooks.progress(ended_count, first_running());
            }
        }
    }
    errno = failure;
    return !failed;
}
