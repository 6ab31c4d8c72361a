// A program on a pseudo-terminal for whole-program tests: what it writes goes into a real
// terminal emulator (libvterm), keys go in as bytes (each string in one write, as a paste or
// a fast typist sends them), and the test can signal it, read the terminal's modes and wait
// for it to end.
//
// The program is the session leader of its terminal, as under `tmux new-session PROGRAM`
// or `ssh -t host PROGRAM` (a stop signal is then discarded by the system), or, with
// as_job, a foreground job of a session leader that waits for it, as a shell with job
// control starts it (a stop signal then stops it). Needs libvterm (TBX_HAVE_VTERM).
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <vector>

#include "tests/support/vterm_screen.h"

struct PtyOptions {
    std::vector<std::string> argv;  // the program's path first
    std::vector<std::string> env;   // NAME=VALUE set, or -NAME unset, after the defaults
    std::string dir;                // working directory ("" keeps the current one)
    int rows = 25;                  // terminal size
    int cols = 80;
    bool as_job = false;  // run as a job of a waiting session leader (see above)
};

class PtyProgram {
  public:
    // Starts the program with TERM=xterm and LANG=C.UTF-8, and without the variables
    // that change how it talks to the terminal (ESCDELAY, SSH_*, LC_ALL, TBX_TRANSCRIPT).
    explicit PtyProgram(const PtyOptions& options);
    ~PtyProgram();
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    bool started() const { return program_ > 0; }
    pid_t pid() const { return program_; }
    // Writes bytes in one write.
    void send(const std::string& bytes);
    // Reads the program's output into the emulator for ms milliseconds.
    void pump(int ms);
    // Reads output until text is on the screen, at most ms milliseconds.
    bool wait_for(const std::string& text, int ms = 10000);
    // The emulator's screen, rows joined by line feeds, trailing blanks removed (UTF-8).
    std::string screen_text();
    std::string row_text(int row);
    // Waits at most ms milliseconds for the program to end, reading its output; its exit
    // status (128 + signal when killed), or -1 while it still runs.
    int wait_exit(int ms = 10000);
    // The terminal's modes now.
    termios modes() const;
    EmulatedTerminal* terminal() { return terminal_; }
    // Every byte the program wrote.
    const std::string& output() const { return output_; }

  private:
    void read_output(int wait_ms);

    pid_t child_ = -1;    // the forked session leader (the program itself unless as_job)
    pid_t program_ = -1;  // the program
    int master_ = -1;     // the test's side of the terminal
    int rows_ = 25;
    int cols_ = 80;
    int status_ = -1;  // exit status once known
    EmulatedTerminal* terminal_ = nullptr;
    std::string output_;
};
