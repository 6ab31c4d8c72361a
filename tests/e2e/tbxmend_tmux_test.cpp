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

}  // namespace
