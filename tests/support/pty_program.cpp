/*
 * Runs a program on the child side of a pseudo-terminal while the test plays the user on the
 * master side. The constructor forks, the child prepares its environment and execs, and a pipe
 * brings the program's pid back. Output is collected only while pump, wait_for or wait_exit runs;
 * read_output passes it to both output_ and the emulator, whose cells row_text turns back into
 * UTF-8. status_ stays negative until wait_exit has reaped the child, which tells the destructor
 * whether there is still something to kill.
 */
#include "tests/support/pty_program.h"

#ifdef TBX_HAVE_VTERM

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>

namespace {

constexpr const char* UNSET_BY_DEFAULT[] = {"ESCDELAY", "SSH_CONNECTION", "SSH_TTY",
                                            "LC_ALL",   "LC_CTYPE",       "TBX_TRANSCRIPT"};

long long now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Runs in the forked child, so the test's own environment stays as it is. Entries are applied in
// order after the defaults: "-LANG" removes the LANG just set, and "A=b=c" splits at the first
// sign, giving A the value "b=c".
void set_environment(const std::vector<std::string>& env) {
    for (const char* name : UNSET_BY_DEFAULT)
        unsetenv(name);
    setenv("TERM", "xterm", 1);
    setenv("LANG", "C.UTF-8", 1);
    for (const std::string& entry : env) {
        if (entry.starts_with("-")) {
            unsetenv(entry.c_str() + 1);
        } else if (const size_t eq = entry.find('='); eq != std::string::npos) {
            setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
        }
    }
}

[[noreturn]] void exec_program(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only when execv fails. _exit keeps the child from running the exit handlers and
    // flushing the stdio buffers it copied from the test process.
    _exit(127);
}

void send_pid(int fd, pid_t pid) {
    [[maybe_unused]] const ssize_t n = write(fd, &pid, sizeof pid);
}

// The session leader of as_job: puts the program in a process group of its own in the
// foreground of the terminal and waits until it ends, passing its status on.
[[noreturn]] void lead_job(const PtyOptions& options, int pid_fd) {
    const pid_t job = fork();
    if (job == 0) {
        setpgid(0, 0);
        // Taking the foreground from a background group raises SIGTTOU, which would stop the
        // process here. The default comes back before the exec, since an ignored signal stays
        // ignored across it.
        signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(STDIN_FILENO, getpid());
        signal(SIGTTOU, SIG_DFL);
        exec_program(options.argv);
    }
    // Parent and child both set the group, so it exists whichever of them runs first.
    setpgid(job, job);
    send_pid(pid_fd, job);
    int status = 0;
    while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
    }
    // A job killed by SIGKILL, signal 9, is passed on as 137.
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

}  // namespace

PtyProgram::PtyProgram(const PtyOptions& options) : rows_(options.rows), cols_(options.cols) {
    int pid_pipe[2];
    if (pipe2(pid_pipe, O_CLOEXEC) != 0)
        return;
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows_);
    size.ws_col = static_cast<unsigned short>(cols_);
    child_ = forkpty(&master_, nullptr, nullptr, &size);
    if (child_ == 0) {
        close(pid_pipe[0]);
        set_environment(options.env);
        if (!options.dir.empty() && chdir(options.dir.c_str()) != 0)
            _exit(126);
        if (options.as_job)
            lead_job(options, pid_pipe[1]);
        send_pid(pid_pipe[1], getpid());
        exec_program(options.argv);
    }
    // The parent's copy of the write end has to be closed before the read; otherwise a child that
    // exits without sending a pid, as when chdir fails, would leave the read waiting forever
    // instead of at end of file.
    close(pid_pipe[1]);
    if (child_ > 0 && read(pid_pipe[0], &program_, sizeof program_) != sizeof program_)
        program_ = -1;
    close(pid_pipe[0]);
    // Lets the loop in read_output end once the terminal is drained, rather than block in read.
    fcntl(master_, F_SETFL, O_NONBLOCK);
    terminal_ = open_emulated_terminal(rows_, cols_, true);
}

PtyProgram::~PtyProgram() {
    // With as_job the program is a grandchild in its own group, so it is killed by its own pid
    // before the leader. Without it both pids are the same, and the second kill is harmless
    // because the pid stays reserved until waitpid.
    if (child_ > 0 && status_ < 0) {
        if (program_ > 0)
            kill(program_, SIGKILL);
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0)
        close(master_);
    if (terminal_ != nullptr)
        close_emulated_terminal(terminal_);
}

// The first write offers the whole string. If the terminal takes only part of it, the loop goes on
// from done, waiting up to 100 ms at a time for room; any other error drops the rest.
void PtyProgram::send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{master_, POLLOUT, 0};
            poll(&p, 1, 100);
        } else {
            return;
        }
    }
}

void PtyProgram::read_output(int wait_ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0)
        return;
    char buffer[4096];
    ssize_t n;
    while ((n = read(master_, buffer, sizeof buffer)) > 0) {
        output_.append(buffer, static_cast<size_t>(n));
        feed_emulated_terminal(terminal_, buffer, static_cast<int>(n));
    }
}

void PtyProgram::pump(int ms) {
    const long long end = now_ms() + ms;
    for (long long left = ms; left > 0; left = end - now_ms())
        read_output(static_cast<int>(left));
}

// The screen is checked before the deadline, so text already there is found even with ms at 0.
// Text that wraps onto the next row is not matched, because screen_text puts a line feed between
// rows.
bool PtyProgram::wait_for(const std::string& text, int ms) {
    const long long end = now_ms() + ms;
    for (;;) {
        if (screen_text().find(text) != std::string::npos)
            return true;
        const long long left = end - now_ms();
        if (left <= 0)
            return false;
        read_output(static_cast<int>(left < 50 ? left : 50));
    }
}

std::string PtyProgram::row_text(int row) {
    std::string text;
    for (int col = 0; col < cols_; ++col) {
        const uint32_t c = emulated_cell(terminal_, row, col).ch;
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            // Two bytes: U+00E9 becomes C3 A9.
            text += static_cast<char>(0xC0 | c >> 6);
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // Three bytes: U+2500 becomes E2 94 80.
            text += static_cast<char>(0xE0 | c >> 12);
            text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    // On a blank row the search gives npos, and npos + 1 wraps to 0, so the result is empty.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::string PtyProgram::screen_text() {
    std::string text;
    for (int row = 0; row < rows_; ++row)
        text += row_text(row) + "\n";
    return text;
}

int PtyProgram::wait_exit(int ms) {
    const long long end = now_ms() + ms;
    while (status_ < 0) {
        int status = 0;
        const pid_t done = waitpid(child_, &status, WNOHANG);
        if (done == child_) {
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        const long long left = end - now_ms();
        if (done < 0 || left <= 0)
            break;
        // Output is read while waiting, since a program blocked on a full terminal could not end.
        read_output(static_cast<int>(left < 20 ? left : 20));
    }
    // Picks up what the program wrote just before it ended.
    read_output(0);
    return status_;
}

termios PtyProgram::modes() const {
    termios t{};
    tcgetattr(master_, &t);
    return t;
}

#endif
