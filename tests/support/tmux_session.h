// A private tmux server for end-to-end tests: a program runs in a pane of a known size, keys
// go in with send-keys and the screen comes back with capture-pane. The server and the
// scratch directory go when the session does.
#pragma once

#include <string>

// The output of a shell command.
std::string run_command_output(const std::string& command);

// True when tmux can be run here.
bool tmux_available();

struct TmuxSession {
    std::string socket;  // -L name of the private server
    std::string dir;     // scratch directory removed at the end, or ""

    std::string tmux(const std::string& args) const;
    // The pane of session "demo" as text.
    std::string screen() const;
    // Waits up to ten seconds for text to appear on the pane; returns the last capture.
    std::string wait_for(const std::string& text) const;
    ~TmuxSession();
};

// A socket name of this process for one test.
std::string tmux_socket_name(const char* what);
