// tbxmend in a real terminal: a DOS command's output stays on show under the "Press a key"
// line, through a resize too, and the prompt comes back whole after the key.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/tmux_session.h"

namespace {

TEST(TbxmendTerminal, DosCommandOutputStaysUntilTheKey) {
    if (!tmux_available())
        GTEST_SKIP() << "tmux is not installed";
    TmuxSession session{tmux_socket_name("dos"), ""};
    char dir_template[] = "/tmp/tbx-dos-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    session.dir = dir_template;
    const std::string program = std::string(TBX_BINARY_DIR) + "/tbxmend";
    const std::string examples = std::string(TBX_SOURCE_DIR) + "/examples";
    run_command_output("cp " + examples + "/CLIENTS.* " + session.dir);
    session.tmux("-f /dev/null -u new-session -d -s demo -x 80 -y 25 \"cd " + session.dir +
                 " && env -u COMSPEC LANG=C.UTF-8 " + program + "; sleep 60\"");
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
    char dir_template[] = "/tmp/tbx-small-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    session.dir = dir_template;
    const std::string program = std::string(TBX_BINARY_DIR) + "/tbxmend";
    run_command_output("cp " + std::string(TBX_SOURCE_DIR) + "/examples/CLIENTS.* " + session.dir);
    session.tmux("-f /dev/null -u new-session -d -s demo -x 80 -y 24 \"cd " + session.dir +
                 " && env -u COMSPEC LANG=C.UTF-8 " + program + "; echo exit=\\$?; sleep 60\"");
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
        std::string screen = session.wait_for(step.shown[0]);
        for (const char* text : step.shown)
            EXPECT_NE(screen.find(text), std::string::npos) << step.keys << "\n" << screen;
        if (step.keys[0] != '\0') {
            EXPECT_EQ(screen.find("make the terminal 80x25"), std::string::npos) << screen;
        }
    }
    EXPECT_NE(run_command_output("wc -c < " + session.dir + "/CLIENTS.INX"), "130\n");
}

}  // namespace
