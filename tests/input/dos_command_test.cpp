#include "input/dos_command.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "input/keys.h"
#include "platform/pc.h"
#include "screen/video.h"
#include "screen/window.h"
#include "tests/input/ui_fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

void fill_screen() {
    for (int r = 0; r < video_rows(); ++r) {
        put_string("The prompt that was on the screen before Alt-D. 0123456789 abcdefghij klmnopqr",
                   r, 0, static_cast<uint16_t>(0x10 + r % 7));
    }
    set_cursor(7, 33);
}

// Printed as the case name in test lists.
struct DosCase {
    const char* name;
    const char* keys;  // typed at "DOS command:" and after
    bool runs;         // the command leaves its mark file
};

const DosCase DOS_CASES[] = {
    {"a command runs through the shell", "touch MARK[13]x", true},
    {"Esc at the line runs nothing", "touch MARK[27]", false},
    {"a line of blanks runs nothing", "   [13]", false},
};

void PrintTo(const DosCase& c, std::ostream* os) {
    *os << c.name;
}

class DosCommand : public ::testing::TestWithParam<DosCase> {};

TEST_P(DosCommand, ScreenCursorAndTopicComeBackExactly) {
    const DosCase& c = GetParam();
    std::string mark = scratch_path("dos_mark");
    std::remove(mark.c_str());
    std::string keys = std::string(c.keys);
    size_t at = keys.find("MARK");
    if (at != std::string::npos)
        keys.replace(at, 4, mark);
    start_ui(keys.c_str());
    unsetenv("COMSPEC");
    fill_screen();
    help_topic = 107;
    std::vector<uint16_t> before = whole_screen();
    run_dos_command();
    EXPECT_EQ(whole_screen(), before) << c.name;
    EXPECT_EQ(cursor_view().row, 7);
    EXPECT_EQ(cursor_view().col, 33);
    EXPECT_EQ(help_topic, 107);
    EXPECT_EQ(cancel_flag, 0);
    EXPECT_EQ(std::ifstream(mark).good(), c.runs) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Lines, DosCommand, ::testing::ValuesIn(DOS_CASES),
                         [](const auto& param) { return std::to_string(param.index); });

TEST(DosCommandScreen, AsksOnAFramedBarAndWaitsAfterwards) {
    start_ui("echo hi[13]x");
    unsetenv("COMSPEC");
    run_dos_command();
    auto screens = snapshot_screens();
    ASSERT_GE(screens.size(), 2u);
    // The line is asked inside a single frame across rows 9 to 11.
    EXPECT_EQ(screens[0][9].substr(0, 9), "\u250c\u2500\u2500");
    EXPECT_EQ(screens[0][10],
              "\u2502 DOS command:                                                                 "
              "\u2502");
    // After the command: the prompt on the last row.
    EXPECT_EQ(screens.back()[24], "Press a key to continue");
}

TEST(DosCommandScreen, HardCancelEndsTheLineOpenedFromTheEditor) {
    // Alt-D, then the end of the keys: every key is the hard cancel, which the editor
    // would take as its own.
    start_ui("[288]");
    editor_active = 1;
    read_key();
    EXPECT_EQ(editor_active, 1);
}

TEST(DosCommandScreen, InterpreterThatCannotStartIsReported) {
    // An executable whose own interpreter is missing: starting it fails with ENOENT.
    std::string broken = scratch_path("broken_comspec");
    std::ofstream(broken) << "#!/nonexistent/interpreter\n";
    ASSERT_EQ(system(("chmod +x " + broken).c_str()), 0);
    start_ui("dir[13]x");
    setenv("COMSPEC", broken.c_str(), 1);
    run_dos_command();
    unsetenv("COMSPEC");
    auto screens = snapshot_screens();
    ASSERT_GE(screens.size(), 2u);
    EXPECT_EQ(screens.back()[23], "Can't run DOS (2)");
    EXPECT_EQ(screens.back()[24], "Press a key to continue");
}

}  // namespace
