// tbxmend in a real terminal: a DOS command's output stays on show under the "Press a key"
// line, through a resize too, and the prompt comes back whole after the key; keys typed while
// the terminal is too small for the screen answer nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/tmux_session.h"

namespace {

// Starts tbxmend in a tmux pane of cols x rows, in a scratch copy of the sample database
// (session.dir); the pane shows "exit=N" once the program ends.
void start_on_sample(TmuxSession& session, const char* what, int cols, int rows) {
    std::string dir_template = std::string("/tmp/tbx-") + what + "-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template.data()), nullptr);
    session.dir = dir_template;
    const std::string program = std::string(TBX_BINARY_DIR) + "/tbxmend";
    run_command_output("cp " + std::string(TBX_SOURCE_DIR) + "/examples/CLIENTS.* " + session.dir);
    session.tmux("-f /dev/null -u new-session -d -s demo -x " + std::to_string(cols) + " -y " +
                 std::to_string(rows) + " \"cd " + session.dir +
                 " && env -u COMSPEC LANG=C.UTF-8 " + program + "; echo exit=\\$?; sleep 60\"");
}

TEST(TbxmendTerminal, DosCommandOutputStaysUntilTheKey) {
    if (!tmux_available())
        GTEST_SKIP() << "tmux is not installed";
    TmuxSession session{tmux_socket_name("dos"), ""};
    start_on_sample(session, "dos", 80, 25);
    std::string screen = session.wait_for("Which drive contains the database?");
    ASSERT_NE(screen.find("Which drive contains the database?"), std::string::npos) << screen;

    session.tmux("send-keys -t demo M-d");
    screen = session.wait_for("DOS command:");
    ASSERT_NE(screen.find("DOS command:"), std::string::npos) << screen;
    session.tmux("send-keys -t demo 'echo hello-from-dos' Enter");
    screen = session.wait_for("Press a key to continue");
    EXPECT_NE(screen.find("hello-from-dos"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Press a key to continue"), std::string::npos) << screen;
    // A resize meanwhile leaves the output where it is.
    session.tmux("resize-window -t demo -x 90 -y 27");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    screen = session.screen();
    EXPECT_NE(screen.find("hello-from-dos"), std::string::npos) << screen;

    session.tmux("send-keys -t demo x");
    screen = session.wait_for("Which drive contains the database?");
    EXPECT_NE(screen.find("Which drive contains the database?"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("hello-from-dos"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Press a key to continue"), std::string::npos) << screen;
}

// Ctrl-C during a DOS command interrupts the command, not the program.
TEST(TbxmendTerminal, InterruptKeyDuringADosCommandIsTheCommands) {
    if (!tmux_available())
        GTEST_SKIP() << "tmux is not installed";
    TmuxSession session{tmux_socket_name("intr"), ""};
    char dir_template[] = "/tmp/tbx-intr-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    session.dir = dir_template;
    const std::string program = std::string(TBX_BINARY_DIR) + "/tbxmend";
    // The program leads the pane's session: no shell around it takes the interrupt.
    session.tmux("-f /dev/null -u new-session -d -s demo -x 80 -y 25 \"cd " + session.dir +
                 " && exec env -u COMSPEC LANG=C.UTF-8 " + program + "\"");
    ASSERT_NE(session.wait_for("Which drive").find("Which drive"), std::string::npos);
    session.tmux("send-keys -t demo M-d");
    ASSERT_NE(session.wait_for("DOS command:").find("DOS command:"), std::string::npos);
    session.tmux("send-keys -t demo 'echo started; sleep 30' Enter");
    ASSERT_NE(session.wait_for("started").find("started"), std::string::npos);
    session.tmux("send-keys -t demo C-c");
    std::string screen = session.wait_for("Press a key to continue");
    ASSERT_NE(screen.find("Press a key to continue"), std::string::npos) << screen;
    session.tmux("send-keys -t demo x");
    screen = session.wait_for("Which drive contains the database?");
    EXPECT_NE(screen.find("Which drive contains the database?"), std::string::npos) << screen;
    // Still running: the pane (and its server) would be gone with the program.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    screen = session.screen();
    EXPECT_NE(screen.find("Which drive contains the database?"), std::string::npos) << screen;
}

// An 80x24 terminal shows the 80x25 screen through a 24-row view that follows the cursor
// and the last changed row: a whole repair, and a DOS command's output, can be read there.
TEST(TbxmendTerminal, RepairsInAnEightyByTwentyFourTerminal) {
    if (!tmux_available())
        GTEST_SKIP() << "tmux is not installed";
    TmuxSession session{tmux_socket_name("small"), ""};
    start_on_sample(session, "small", 80, 24);
    struct Step {
        const char* keys;      // send-keys arguments
        const char* shown[2];  // texts that must be on the pane afterwards
    };
    const Step steps[] = {
        {"", {"Which drive contains the database?", "make the terminal 80x25"}},
        {"M-d", {"DOS command:", "DOS command:"}},
        {"'echo hello-from-dos' Enter", {"hello-from-dos", "Press a key to continue"}},
        {"x", {"Which drive contains the database?", "TBXMEND"}},
        {"Enter", {"Which path?", "TBXMEND"}},
        {"Enter", {"Type a name or number", "Please respond.  (F10) when complete."}},
        {"1 F10", {"Do you want to remove deleted records?", "CLIENTS"}},
        {"Enter", {"TBXMEND processing completed.", "Number of fixes made:"}},
        {"Enter", {"exit=0", "exit=0"}},
    };
    for (const Step& step : steps) {
        if (step.keys[0] != '\0')
            session.tmux(std::string("send-keys -t demo ") + step.keys);
        // Each text is waited for: a loaded machine may draw the second a moment later.
        std::string screen;
        for (const char* text : step.shown) {
            screen = session.wait_for(text);
            EXPECT_NE(screen.find(text), std::string::npos) << step.keys << "\n" << screen;
        }
        if (step.keys[0] != '\0') {
            EXPECT_EQ(screen.find("make the terminal 80x25"), std::string::npos) << screen;
        }
    }
    EXPECT_NE(run_command_output("wc -c < " + session.dir + "/CLIENTS.INX"), "130\n");
}

// Keys typed while the terminal is too small, and only the notice is on show, answer none of
// the questions behind it: they are dropped, and the run goes on where it was once the screen
// fits. The hard cancel still ends the run then.
TEST(TbxmendTerminal, KeysWhileTheScreenDoesNotFitAnswerNothing) {
    if (!tmux_available())
        GTEST_SKIP() << "tmux is not installed";
    TmuxSession session{tmux_socket_name("notice"), ""};
    start_on_sample(session, "notice", 80, 25);
    const std::string data_size = "wc -c < " + session.dir + "/CLIENTS.DTA";
    const std::string size_before = run_command_output(data_size);
    ASSERT_NE(session.wait_for("Which drive contains the database?").find("Which drive"),
              std::string::npos);

    const char* notice = "Please enlarge the terminal";
    session.tmux("resize-window -t demo -x 40 -y 10");
    std::string screen = session.wait_for(notice);
    ASSERT_NE(screen.find(notice), std::string::npos) << screen;
    // What a whole repair takes: the drive and path, the first database, remove deleted.
    for (const char* keys : {"Enter", "Enter", "1 C-a", "y", "Enter"}) {
        session.tmux(std::string("send-keys -t demo ") + keys);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(run_command_output(data_size), size_before);

    session.tmux("resize-window -t demo -x 80 -y 25");
    screen = session.wait_for("Which drive contains the database?");
    EXPECT_NE(screen.find("Which drive contains the database?"), std::string::npos) << screen;
    EXPECT_EQ(screen.find(notice), std::string::npos) << screen;

    session.tmux("resize-window -t demo -x 40 -y 10");
    ASSERT_NE(session.wait_for(notice).find(notice), std::string::npos);
    session.tmux("send-keys -t demo C-c");
    screen = session.wait_for("exit=0");
    EXPECT_NE(screen.find("exit=0"), std::string::npos) << screen;
    EXPECT_EQ(run_command_output(data_size), size_before);
}

}  // namespace
