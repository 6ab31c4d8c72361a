// The terminal backend in a real terminal: a small program runs in a tmux pane, gets keys by
// `tmux send-keys`, is read back with `capture-pane`, and must leave the terminal as it found
// it. Skips when tmux is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/tmux_session.h"

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Starts the demo in a fresh tmux server; the pane's shell records the tty modes before and
// after it and its exit status. False (with a test failure) when it does not come up.
bool start_demo(TmuxSession& session) {
    const std::string demo = std::string(TBX_BINARY_DIR) + "/tests/terminal_demo";
    EXPECT_EQ(access(demo.c_str(), X_OK), 0) << demo;
    char dir_template[] = "/tmp/tbx-tmux-XXXXXX";
    if (mkdtemp(dir_template) == nullptr)
        return false;
    session.dir = dir_template;
    const std::string& dir = session.dir;
    const std::string script = "stty -g > " + dir + "/before; DEMO_PID_FILE=" + dir + "/pid " +
                               demo + " 2>&1; echo exit=\\$?; " + "stty -g > " + dir +
                               "/after; sleep 60";
    session.tmux(
        "-f /dev/null -u new-session -d -s demo -x 100 -y 30 \"env LANG=C.UTF-8 "
        "LC_ALL=C.UTF-8 sh -c '" +
        script + "'\"");
    const std::string screen = session.wait_for("TERMINAL DEMO");
    EXPECT_NE(screen.find("TERMINAL DEMO"), std::string::npos) << screen;
    return screen.find("TERMINAL DEMO") != std::string::npos;
}

// After the demo ended: the normal screen is back with what went to stderr, and the tty
// modes are those found before.
void expect_restored(const TmuxSession& session, const std::string& exit_line) {
    const std::string screen = session.wait_for(exit_line);
    EXPECT_NE(screen.find(exit_line), std::string::npos) << screen;
    EXPECT_EQ(screen.find("TERMINAL DEMO"), std::string::npos) << screen;
    EXPECT_NE(screen.find("held while full screen"), std::string::npos) << screen;
    const std::string& dir = session.dir;
    for (int i = 0; i < 100 && read_file(dir + "/after").empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(read_file(dir + "/after"), read_file(dir + "/before"));
    EXPECT_FALSE(read_file(dir + "/before").empty());
}

TEST(TerminalBackend, RunsUnderTmuxAndRestoresTheTerminal) {
    if (!tmux_available())
        GTEST_SKIP() << "tmux is not installed";
    TmuxSession session{tmux_socket_name("run"), ""};
    ASSERT_TRUE(start_demo(session));
    const std::string& dir = session.dir;
    std::string screen = session.wait_for("TERMINAL DEMO");
    ASSERT_NE(screen.find("TERMINAL DEMO"), std::string::npos) << screen;
    // Cells holding control codes show as their glyphs.
    EXPECT_NE(screen.find("\u263A\u2022\u25D9\u266A\u2190\u2302\u00A2\u2554\u2550\u2557"),
              std::string::npos)
        << screen;

    struct Step {
        const char* keys;      // send-keys arguments
        const char* expected;  // line the program shows for them
    };
    const Step steps[] = {
        {"C-c", "key 2E03"},  {"Up", "key 4800"},     {"C-Up", "key 8D00"}, {"M-x", "key 2D00"},
        {"F1", "key 3B00"},   {"Escape", "key 011B"}, {"C-a", "key 1E01"},  {"M-1", "key 7800"},
        {"BTab", "key 0F00"}, {"A", "key 1E41"},
    };
    for (const Step& step : steps) {
        session.tmux(std::string("send-keys -t demo ") + step.keys);
        screen = session.wait_for(step.expected);
        EXPECT_NE(screen.find(step.expected), std::string::npos) << step.keys << "\n" << screen;
    }

    // Too small a terminal shows only a notice; large enough again, the screen comes back.
    session.tmux("resize-window -t demo -x 60 -y 20");
    screen = session.wait_for("enlarge");
    EXPECT_NE(screen.find("enlarge the terminal to at least 80x24"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("TERMINAL DEMO"), std::string::npos) << screen;
    session.tmux("resize-window -t demo -x 100 -y 30");
    screen = session.wait_for("TERMINAL DEMO");
    EXPECT_NE(screen.find("key 1E41"), std::string::npos) << screen;

    // The pane's shell leads the session, so the system discards a stop signal: the program
    // keeps the terminal and its keys.
    const std::string pid = read_file(dir + "/pid");
    ASSERT_FALSE(pid.empty());
    run_command_output("kill -TSTP " + pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    session.tmux("send-keys -t demo B");
    screen = session.wait_for("key 3042");
    EXPECT_NE(screen.find("key 3042"), std::string::npos) << screen;

    session.tmux("send-keys -t demo q");
    expect_restored(session, "exit=0");
    EXPECT_NE(session.screen().find("demo ended"), std::string::npos);
}

TEST(TerminalBackend, CrashesGiveTheTerminalBack) {
    if (!tmux_available())
        GTEST_SKIP() << "tmux is not installed";
    struct Case {
        const char* key;   // what makes the demo fail
        const char* what;  // how it fails
    };
    const Case cases[] = {{"!", "abort"}, {"?", "uncaught exception"}};
    for (const Case& c : cases) {
        TmuxSession session{tmux_socket_name(c.key[0] == '!' ? "abort" : "throw"), ""};
        ASSERT_TRUE(start_demo(session)) << c.what;
        session.tmux(std::string("send-keys -t demo '") + c.key + "'");
        expect_restored(session, "exit=134");
    }
}

}  // namespace
