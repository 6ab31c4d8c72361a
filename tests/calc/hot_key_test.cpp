// The Alt-C calculator at a prompt, driven through the headless backend.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "calc/calculator.h"
#include "calc/evaluator.h"
#include "calc/lookup.h"
#include "dbfiles/database.h"
#include "editor/editor.h"
#include "editor/editor_menu.h"
#include "input/dialogs.h"
#include "input/field_input.h"
#include "input/help.h"
#include "input/hooks.h"
#include "input/keys.h"
#include "input/library.h"
#include "input/memory.h"
#include "input/smart_keys.h"
#include "platform/backend.h"
#include "platform/headless.h"
#include "screen/far_memory.h"
#include "screen/key_trap.h"
#include "screen/message_box.h"
#include "screen/text_cursor.h"
#include "screen/video.h"
#include "screen/window.h"
#include "tests/support/headless_run.h"
#include "tests/support/scratch_dir.h"

namespace {

class HotKeyTest : public ::testing::Test {
  protected:
    void start(const char* keys) {
        start_headless_run(keys);
        reset_library();
        reset_editor();
        reset_editor_menu();
        reset_calculator();
        reset_database();
        reset_lookup();
        app_hooks.on_calculator_key = calc_hot_key;
    }
    void TearDown() override {
        stop_backend();
        reset_hooks();
        reset_calculator();
    }

    // Whether some snapshot row holds text.
    static bool shown_anywhere(const std::string& text) {
        return std::string(headless_snapshots()).find(text) != std::string::npos;
    }

    // The path question of the database selection, answered with the keys given to start.
    static std::string ask_path() {
        help_topic = 3;
        char answer[51] = {};
        ask_in_box("Which path? ", "", RANGE_PATH, answer, 50, 1, 15, 8);
        std::string text = answer;
        while (!text.empty() && text.back() == ' ') {
            text.pop_back();
        }
        return text;
    }
};

TEST_F(HotKeyTest, ResultGoesToTheNoteAndCtrlWTypesIt) {
    // Alt-C, the expression, Enter; a key closes the note; Ctrl-W types the result; Enter.
    start("[302]2+3*4[13]x[23][13]");
    EXPECT_EQ(ask_path(), "14");
    EXPECT_EQ(cancel_flag, 0);
    EXPECT_STREQ(paste_buffer, "14");
    EXPECT_TRUE(shown_anywhere(" Calc "));
    EXPECT_TRUE(shown_anywhere("1:200"));
    EXPECT_TRUE(shown_anywhere("│ 14 "));  // the note
    EXPECT_EQ(help_topic, 3);              // given back
}

TEST_F(HotKeyTest, DatesAndTextsAreShownWhole) {
    start("[302](32323)@DATE,YMD.[13]x[23][13]");
    EXPECT_EQ(ask_path(), "89.06.30");
    EXPECT_STREQ(paste_buffer, "89.06.30");
}

TEST_F(HotKeyTest, EscInTheEditorLeavesThePasteBufferAlone) {
    start("[302]2+2[27]Yx[13]");  // Esc, then Y: leave the editor
    std::strcpy(paste_buffer, "old");
    ask_path();
    EXPECT_STREQ(paste_buffer, "old");
    EXPECT_FALSE(shown_anywhere("│ 4 │"));
}

TEST_F(HotKeyTest, EmptyExpressionShowsNothing) {
    start("[302][13][13]");
    std::strcpy(paste_buffer, "old");
    EXPECT_EQ(ask_path(), "");
    EXPECT_STREQ(paste_buffer, "old");
}

TEST_F(HotKeyTest, AltCInsideTheCalculatorRefusesAndAtItsNoteDoesNothing) {
    // Alt-C while typing the expression: the refusal note, one key (9) closes it, the edit
    // goes on. Alt-C while the result note waits: nothing, the next key closes the note.
    start("[302]2+[302]93[13][302]y[23][13]");
    EXPECT_EQ(ask_path(), "5");
    EXPECT_TRUE(shown_anywhere("No calc in editor"));
    EXPECT_STREQ(paste_buffer, "5");
}

TEST_F(HotKeyTest, RefusedInTheDosCommandOpenedFromTheCalculator) {
    // Alt-D while typing the expression, Alt-C at its command line: the calculator's editor
    // is still running beneath, so no second one may start over it.
    unsetenv("COMSPEC");
    start("[302]1+[288][302]x[27]2[13]y[23][13]");
    EXPECT_EQ(ask_path(), "3");
    EXPECT_TRUE(shown_anywhere("No calc in editor"));
}

TEST_F(HotKeyTest, RefusedInTheEditorAndWithoutAHelpTopic) {
    start("x");
    editor_active = 1;
    help_topic = 3;
    calc_hot_key();
    editor_active = 0;
    EXPECT_TRUE(shown_anywhere("No calc in editor"));

    // Without a help topic (no prompt on screen) the hot key reads no key at all.
    start("2");
    help_topic = 0;
    calc_hot_key();
    read_key();
    EXPECT_EQ(current_key, '2');
}

}  // namespace

namespace {

// The tbxmend program itself, at its path question, with a lookup in a database of the
// current directory (no database has been chosen yet).
TEST(TbxmendCalculator, LookupAtThePathQuestion) {
    ScratchFolder scratch("calc-run");
    const std::string& dir = scratch.str();
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    };
    write("clients.hdr", "TBX,Clients\r\nNAME\r\n10\r\nPHONE\r\n8\r\n");
    write("clients.dta", "Jones     555-0001\rSmith     555-1234\r\\                 \r");
    write("clients.inx", std::string("Jo55\x01\x00Sm55\x02\x00\\(\xff)", 16) + std::string(2, ' '));
    // Enter takes the drive; at the path: Alt-C, the lookup, Enter, a key for the note,
    // Ctrl-W, Enter.
    write("keys.txt", "[13][302]@smith,CLIENTS,NAME,PHONE[13]x[23][13]");
    std::string command = "cd '" + dir + "' && TBX_TRANSCRIPT='" + dir +
                          "/screens.txt' '" TBX_BINARY_DIR "/tbxmend' < keys.txt > /dev/null 2>&1";
    ASSERT_NE(std::system(command.c_str()), -1);
    std::ifstream in(dir + "/screens.txt");
    std::string screens((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(screens.find("═ Calc ══ 1:200 ═"), std::string::npos);
    EXPECT_NE(screens.find("│ 555-1234 "), std::string::npos);            // the note
    EXPECT_NE(screens.find("Which path? ►555-1234"), std::string::npos);  // typed by Ctrl-W
}

}  // namespace
