// The printer device. State: the kind of destination that is open, its descriptor (or the
// command's pipe and process), the destination text and the last error.
//
// While a command's pipe is open SIGPIPE is ignored, so a command that stops reading shows as
// a failed write (EPIPE) instead of ending the program.
#include "platform/printer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Carries printed bytes to one destination at a time, kept in a single static state that every
// function here shares. Opening reads the environment afresh, stores the destination text and
// records a kind; writing and closing then branch on that kind. Formatted output is built in
// memory first and goes through the same write path as raw bytes. Failures leave their text in the
// state for the caller to fetch after a -1 result.
extern char** environ;

namespace {

constexpr int MAX_DESTINATION = 1024;

enum class PrinterKind { Closed, File, Stdout, Command };

struct PrinterState {
    PrinterKind kind = PrinterKind::Closed;
    int fd = -1;                             // file or write end of the command's pipe
    pid_t pid = -1;                          // the command's process
    struct sigaction old_sigpipe {};         // SIGPIPE handling before the pipe opened
    char destination[MAX_DESTINATION] = "";  // TBX_PRINTER or the default, as chosen
    char error[MAX_DESTINATION + 128] = "";  // last failure, "" when none
};

PrinterState printer;

// Prefixes the reason with the destination, so the destination must be chosen first. The buffer is
// 128 bytes larger than the destination's: even a 1023-character destination leaves 126 characters
// for the reason after ": ".
void set_error(const char* what) {
    snprintf(printer.error, sizeof printer.error, "%s: %s", printer.destination, what);
}

// Walks PATH one colon-separated entry at a time. Empty entries, and those too long for the
// buffer, are skipped.
bool lp_on_path() {
    const char* path = getenv("PATH");
    if (path == nullptr) {
        return false;
    }
    while (*path != '\0') {
        const char* end = strchr(path, ':');
        size_t len = end != nullptr ? static_cast<size_t>(end - path) : strlen(path);
        char candidate[MAX_DESTINATION];
        if (len > 0 && len + 4 < sizeof candidate) {
            memcpy(candidate, path, len);
            // The 4 bytes are "/lp" and its terminating NUL: "/usr/bin" (8) becomes "/usr/bin/lp"
            // in 12 bytes.
            memcpy(candidate + len, "/lp", 4);
            if (access(candidate, X_OK) == 0) {
                return true;
            }
        }
        if (end == nullptr) {
            break;
        }
        path = end + 1;
    }
    return false;
}

void choose_destination() {
    const char* chosen = getenv("TBX_PRINTER");
    if (chosen == nullptr || chosen[0] == '\0') {
        chosen = lp_on_path() ? "|lp" : "PRN.TXT";
    }
    snprintf(printer.destination, sizeof printer.destination, "%s", chosen);
}

int open_command(const char* command) {
    int pipe_fds[2];
    // Close-on-exec keeps the write end out of the command; if it held a copy, it would never see
    // end of input. The duplicate made on descriptor 0 does not carry the flag.
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
        set_error(strerror(errno));
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
    // What the command reports goes to standard error (held while the screen is ours),
    // never over the screen or into the snapshots on standard output.
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
    char sh[] = "/bin/sh";
    char dash_c[] = "-c";
    char* argv[] = {sh, dash_c, const_cast<char*>(command), nullptr};
    pid_t pid;
    int err = posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's read end closed, the command holds the reading side, so its exit turns
    // later writes into EPIPE.
    close(pipe_fds[0]);
    // posix_spawn returns the error number itself. A command the shell cannot find is no failure
    // here: the shell starts, exits with 127, and printer_close reports that.
    if (err != 0) {
        close(pipe_fds[1]);
        set_error(strerror(err));
        return -1;
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // Done after the spawn because an ignored signal stays ignored across exec; the command thus
    // starts with the handling the program had before.
    sigaction(SIGPIPE, &ignore, &printer.old_sigpipe);
    printer.kind = PrinterKind::Command;
    printer.fd = pipe_fds[1];
    printer.pid = pid;
    return 0;
}

}  // namespace

int printer_open() {
    if (printer.kind != PrinterKind::Closed) {
        return 0;
    }
    // Clears the previous run's failure. The kind changes only on success, so a failed open leaves
    // the printer closed and can be tried again.
    printer.error[0] = '\0';
    choose_destination();
    const char* d = printer.destination;
    if (strcmp(d, "-") == 0) {
        printer.kind = PrinterKind::Stdout;
        return 0;
    }
    if (d[0] == '|') {
        if (d[1] == '\0') {
            set_error("no command named");
            return -1;
        }
        return open_command(d + 1);
    }
    int fd = open(d, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        set_error(strerror(errno));
        return -1;
    }
    printer.kind = PrinterKind::File;
    printer.fd = fd;
    return 0;
}

int printer_write(const void* data, int count) {
    if (printer.kind == PrinterKind::Closed) {
        snprintf(printer.error, sizeof printer.error, "the printer is not open");
        return -1;
    }
    if (count <= 0) {
        return 0;
    }
    if (printer.kind == PrinterKind::Stdout) {
        // Through the stdout stream, so the bytes keep their order with the console's.
        if (fwrite(data, 1, static_cast<size_t>(count), stdout) != static_cast<size_t>(count)) {
            set_error(strerror(errno));
            return -1;
        }
        return 0;
    }
    const char* p = static_cast<const char*>(data);
    // A write may take only part: of 1000 bytes, 600 may go first and the next turn sends the
    // other 400. An interrupted call is repeated with nothing advanced.
    while (count > 0) {
        ssize_t put = write(printer.fd, p, static_cast<size_t>(count));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            // A result of 0 sets no errno, hence the fixed text.
            set_error(put < 0 ? strerror(errno) : "nothing written");
            return -1;
        }
        p += put;
        count -= static_cast<int>(put);
    }
    return 0;
}

// Formats into the stack buffer and learns the full length from the result: 511 characters still
// fit with the NUL, 512 take the heap path.
int printer_printf(const char* format, ...) {
    char small[512];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) {
        set_error("bad format");
        return -1;
    }
    if (static_cast<size_t>(n) < sizeof small) {
        return printer_write(small, n);
    }
    char* big = static_cast<char*>(malloc(static_cast<size_t>(n) + 1));
    if (big == nullptr) {
        set_error("out of memory");
        return -1;
    }
    // The first pass used up the argument list, so it is started again for the second.
    va_start(args, format);
    vsnprintf(big, static_cast<size_t>(n) + 1, format, args);
    va_end(args);
    int result = printer_write(big, n);
    free(big);
    return result;
}

int printer_close() {
    PrinterKind kind = printer.kind;
    int result = 0;
    switch (kind) {
        case PrinterKind::Closed:
            return 0;
        case PrinterKind::Stdout:
            if (fflush(stdout) != 0) {
                set_error(strerror(errno));
                result = -1;
            }
            break;
        case PrinterKind::File:
            if (close(printer.fd) != 0) {
                set_error(strerror(errno));
                result = -1;
            }
            break;
        case PrinterKind::Command: {
            // Must come before the wait: a command that reads to end of input would otherwise
            // never finish, and waitpid would block forever.
            close(printer.fd);
            int status = 0;
            pid_t done;
            while ((done = waitpid(printer.pid, &status, 0)) < 0 && errno == EINTR) {
            }
            // Restored only after the pipe is closed, so no write to it can raise the signal.
            sigaction(SIGPIPE, &printer.old_sigpipe, nullptr);
            char why[64];
            if (done < 0) {
                set_error(strerror(errno));
                result = -1;
            } else if (WIFSIGNALED(status)) {
                snprintf(why, sizeof why, "command ended by signal %d", WTERMSIG(status));
                set_error(why);
                result = -1;
            } else if (WEXITSTATUS(status) != 0) {
                snprintf(why, sizeof why, "command ended with status %d", WEXITSTATUS(status));
                set_error(why);
                result = -1;
            }
            break;
        }
    }
    // Reached after failures too, so the printer can always be reopened; the destination and error
    // text stay for messages.
    printer.kind = PrinterKind::Closed;
    printer.fd = -1;
    printer.pid = -1;
    return result;
}

bool printer_is_open() {
    return printer.kind != PrinterKind::Closed;
}

const char* printer_destination() {
    return printer.destination;
}

const char* printer_error_text() {
    return printer.error;
}

// Closes first, since a failing close writes an error that is then wiped.
void reset_printer() {
    printer_close();
    printer.destination[0] = '\0';
    printer.error[0] = '\0';
}
