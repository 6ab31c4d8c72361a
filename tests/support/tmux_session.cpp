/*
 * Runs tmux through the shell and hands back what it prints, error messages included. Every
 * TmuxSession command names the server by socket, which keeps it apart from the user's own.
 */
#include "tests/support/tmux_session.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

std::string run_command_output(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    pclose(p);
    return out;
}

bool tmux_available() {
    return std::system("tmux -V >/dev/null 2>&1") == 0;
}

std::string TmuxSession::tmux(const std::string& args) const {
    // The server runs the panes' commands with /bin/sh, whatever the account's login shell.
    return run_command_output("SHELL=/bin/sh tmux -L " + socket + " " + args + " 2>&1");
}

std::string TmuxSession::screen() const {
    return tmux("capture-pane -p -t demo");
}

std::string TmuxSession::wait_for(const std::string& text) const {
    std::string captured;
    // 200 rounds of 50 ms make the ten seconds, plus the time the captures take. On a timeout the
    // caller still gets the last screen to show in its failure message.
    for (int i = 0; i < 200; ++i) {
        captured = screen();
        if (captured.find(text) != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return captured;
}

TmuxSession::~TmuxSession() {
    tmux("kill-server");
    if (!dir.empty())
        run_command_output("rm -rf '" + dir + "'");
}

// The pid separates test processes running side by side, and what separates tests within one:
// "menu" in process 4321 gives "tbx-e2e-menu-4321".
std::string tmux_socket_name(const char* what) {
    return std::string("tbx-e2e-") + what + "-" + std::to_string(getpid());
}
