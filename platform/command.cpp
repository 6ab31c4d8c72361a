/*
 * Turns a command line into a child process and its outcome into one int. run_command_line picks
 * the interpreter, then sends spawn_and_wait and a Child record through with_real_terminal. The
 * record carries the arguments in and the error number of a failed start or wait back out.
 */
#include "platform/command.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/backend.h"

extern char** environ;

namespace {

constexpr int PATH_SIZE = 4096;

bool is_executable(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, X_OK) == 0;
}

// name as given when it holds a slash, else the first executable of that name along PATH.
bool find_program(const char* name, char* path) {
    // An unset COMSPEC arrives here as null and, like an empty one, lets the search move on to
    // command.com.
    if (!name || !*name)
        return false;
    if (strchr(name, '/')) {
        if (!is_executable(name) || strlen(name) >= PATH_SIZE)
            return false;
        strcpy(path, name);
        return true;
    }
    const char* dirs = getenv("PATH");
    if (!dirs)
        return false;
    while (*dirs) {
        const char* end = strchr(dirs, ':');
        size_t len = end ? static_cast<size_t>(end - dirs) : strlen(dirs);
        // An empty entry means the current directory: in "/bin::/usr/bin" the middle one gives
        // "./command.com". A path too long for the buffer is skipped.
        int n = snprintf(path, PATH_SIZE, "%.*s/%s", static_cast<int>(len), len ? dirs : ".", name);
        if (n > 0 && n < PATH_SIZE && is_executable(path))
            return true;
        dirs += len;
        if (*dirs == ':')
            ++dirs;
    }
    return false;
}

struct Child {
    const char* program;  // interpreter path
    const char* flag;     // "/c" or "-c"
    const char* line;     // the command line, one argument
    int error;            // errno of a failed start
};

int spawn_and_wait(void* context) {
    auto* child = static_cast<Child*>(context);
    char* argv[] = {const_cast<char*>(child->program), const_cast<char*>(child->flag),
                    const_cast<char*>(child->line), nullptr};
    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno.
    int rc = posix_spawn(&pid, child->program, nullptr, nullptr, argv, environ);
    if (rc != 0) {
        child->error = rc;
        return -1;
    }
    int status = 0;
    // A caught signal can interrupt the wait while the child still runs, so EINTR waits again.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            child->error = errno;
            return -1;
        }
    }
    // Death by signal 9 gives 137, so -1 stays reserved for failures.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

bool find_command_interpreter(char* path, const char** switch_text) {
    *switch_text = "/c";
    if (find_program(getenv("COMSPEC"), path) || find_program("command.com", path))
        return true;
    *switch_text = "-c";
    if (is_executable("/bin/sh")) {
        strcpy(path, "/bin/sh");
        return true;
    }
    return false;
}

int run_command_line(const char* line) {
    static char program[PATH_SIZE];
    Child child{program, nullptr, line, 0};
    if (!find_command_interpreter(program, &child.flag)) {
        errno = ENOENT;
        return -1;
    }
    fflush(stdout);
    int status = with_real_terminal(spawn_and_wait, &child);
    // Set last, because restoring the terminal may have changed errno since the failure.
    if (status < 0)
        errno = child.error;
    return status;
}
