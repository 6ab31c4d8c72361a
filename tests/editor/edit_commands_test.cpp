/*
 * Checks what typing and editing keys do to the text, the cursor and the tones. A table of cases
 * goes through expect_case, which runs the whole editor loop. Two tests skip the loop, setting
 * current_key and calling carry_out_key themselves: one to hand over raw key codes, one to look at
 * which screen cells typing redraws.
 */
#include "editor/edit_commands.h"

#include <gtest/gtest.h>

#include <cstring>

#include "input/keys.h"
#include "platform/pc.h"
#include "screen/video.h"
#include "tests/editor/editor_fixture.h"
#include "tests/support/headless_run.h"

namespace {

// Made by function calls, not from the fixture's constants: the order in which globals of
// different source files are initialised is not fixed.
const std::string CTRL_A = ctrl_key('A'), CTRL_E = ctrl_key('E'), CTRL_V = ctrl_key('V'),
                  CTRL_W = ctrl_key('W'), CTRL_R = ctrl_key('R');

}  // namespace

using EditCommands = EditorTest;

// Expected texts are compared with text(), so a blanked one-line text is {}. Answers to questions
// are part of the keys: in the Ctrl-V case both N's must be taken as answers, or they would show
// up in the text. The literal for character 27 is split before "bc" because b and c are hex digits
// and would join the escape.
TEST_F(EditCommands, KeysChangeTheTextAsTheTableSays) {
    // clang-format off
    const EditorCase cases[] = {
        {"overlay typing", {}, 3, 20, 0, 0, "abc", {"abc"}, 0, 3, ""},
        {"insert typing", {"abc"}, 3, 20, 0, 0, INS + "xy", {"xyabc"}, 0, 2, ""},
        {"a space past the end goes to the next line, a second one is swallowed", {"abc"}, 3, 3, 0,
         3, "  x", {"abc", "x"}, 1, 1, ""},
        {"Del that empties a line deletes it", {"a", "b"}, 3, 20, 0, 0, DEL, {"b"}, 0, 0, ""},
        {"without auto-wrap the line stays blank", {"a", "b"}, 3, 20, 0, 0, CTRL_A + DEL, {"", "b"},
         0, 0, ""},
        {"Del in the middle", {"abcd"}, 3, 20, 0, 1, DEL, {"acd"}, 0, 1, ""},
        {"Backspace deletes left of the cursor", {"abcd"}, 3, 20, 0, 2, BKSP, {"acd"}, 0, 1, ""},
        {"Backspace at column 0 only moves to the end of the line above", {"a", "b", "c", "d"}, 4,
         20, 3, 0, BKSP, {"a", "b", "c", "d"}, 2, 20, ""},
        {"Backspace at the very start", {"a"}, 2, 20, 0, 0, BKSP, {"a"}, 0, 0, "600 600 "},
        {"Enter opens an empty line at the indent", {"  abc", "next"}, 3, 20, 0, 4, ENTER,
         {"  abc", "", "next"}, 1, 2, ""},
        {"Enter on the last line only moves to the indent", {"a", "  x"}, 2, 20, 1, 3, ENTER,
         {"a", "  x"}, 1, 2, ""},
        {"Ctrl-V answered N or Esc keeps protection", {"a", "z"}, 2, 20, 0, 0,
         CTRL_V + "N" + CTRL_V + ESC + ENTER + "N", {"a", "z"}, 0, 0, ""},
        {"split at the cursor", {"hello world"}, 3, 20, 0, 6, CTRL_BACKSLASH, {"hello", "world"}, 0,
         6, ""},
        {"F5 deletes the line", {"a", "b", "c"}, 3, 20, 1, 0, F5, {"a", "c"}, 1, 0, ""},
        {"F6 clears to the end of the line", {"hello world"}, 2, 20, 0, 5, F6, {"hello"}, 0, 5, ""},
        {"Ctrl-E erases from the cursor line on", {"a", "b", "c"}, 3, 20, 1, 0, CTRL_E + "Y", {"a"},
         1, 0, ""},
        {"Ctrl-E answered Esc goes on editing", {"a", "b", "c"}, 3, 20, 1, 0, CTRL_E + ESC + "q",
         {"a", "q", "c"}, 1, 1, ""},
        {"Esc answered N types the character 27", {"abc"}, 2, 20, 0, 0, ESC + "N", {"\x1b" "bc"}, 0,
         1, ""},
        {"keys the editor does not use", {"abc"}, 2, 20, 0, 0, key(-59) + ctrl_key('G'), {"abc"}, 0,
         0, "600 600 "},
        {"one line: F5 blanks it and Ctrl-W has no recall text", {"abc"}, 1, 20, 0, 1,
         F5 + CTRL_W + CTRL_R, {}, 0, 1, "900 900 "},
        {"one line: typing stops at the last column", {}, 1, 5, 0, 0, "abcdef", {"abcde"}, 0, 5,
         "800 "},
        {"one line: the multi-line keys are refused", {"abc"}, 1, 20, 0, 0,
         CTRL_A + CTRL_E + CTRL_BACKSLASH + F3 + ctrl_key('B'), {"abc"}, 0, 0,
         "600 600 600 600 600 "},
    };
    // clang-format on
    for (const EditorCase& c : cases)
        expect_case(c);
}

TEST_F(EditCommands, ProtectionSwitchesOnWithoutAQuestion) {
    load({"a"}, 2, 20);
    // The first Ctrl-V asks and takes Y, which switches protection off; the second switches it on
    // again. Had that one asked, x would have been its answer and the line would still be "a".
    run(ctrl_key('V') + "Y" + ctrl_key('V') + "x");
    EXPECT_EQ(data_protection, 1);
    EXPECT_EQ(line(0), "x") << "no question the second time, so x was typed";
    EXPECT_EQ(e.whoops_state, WhoopsState::Typing);
}

TEST_F(EditCommands, CtrlHAndTheKeypadMinusTypeTheirCharacters) {
    // The key reader gives Ctrl-H as 2056 and the keypad minus as -1045 inside the editor.
    load({}, 2, 20);
    // The queued F10 is not used, as the loop is not entered.
    start("");
    // -1045 is -(1000 + 45), and 45 is the code of '-'; 42 and 43 are '*' and '+'.
    for (int k : {int{KEY_EDITOR_CTRL_H}, -1045, -1042, -1043}) {
        current_key = static_cast<KeyCode>(k);
        carry_out_key(e);
    }
    EXPECT_EQ(line(0), "\x08-*+");
}

TEST_F(EditCommands, OneLineRecallWritesAndRemembers) {
    char recall[32] = "XYZ";
    recall_text = recall;
    load({"abcdef"}, 1, 10);
    // -1023 is Ctrl-W, the 23rd letter. XYZ is written from column 2, and the old f at column 5
    // goes blank.
    run(key(-1023), 0, 2);
    EXPECT_EQ(line(0), "abXYZ");
    EXPECT_EQ(e.cursor_col, 5) << "to the end of the line text";
    // -1018 is Ctrl-R. Without a new load the line is still "abXYZ"; columns 1 to 9 give nine
    // characters, "bXYZ" and five blanks.
    run(key(-1018), 0, 1);
    EXPECT_EQ(std::string(recall), "bXYZ     ") << "from the cursor to the end, blanks kept";
    // recall is a local array, so the pointer must not outlive it.
    recall_text = nullptr;
}

TEST_F(EditCommands, TypingRedrawsOnlyTheCursorRow) {
    load({"one", "two"}, 2, 20);
    start_headless_run("");
    // The window's size includes its frame: 2 rows and 20 columns become 4 and 22. With its corner
    // at 2, 2 the text begins at screen row 3, column 3.
    init_editor_state(e, buffer.data() + GUARD, lines, width, 1, 4, 22, 2, 2, 0, 0,
                      copy.data() + GUARD, carry.data() + GUARD, spare.data() + GUARD);
    // The marks below must go on after this first draw, which would overwrite them.
    draw_text_rows(e, e.inner_top);
    put_string("##", 4, 3, 0x07);   // over "two": a full redraw would bring it back
    put_string("##", 3, 10, 0x07);  // on the cursor row, right of the cursor
    for (int k : {'a', 'b', 'c'}) {
        current_key = static_cast<KeyCode>(k);
        carry_out_key(e);
    }
    EXPECT_EQ(e.cursor_col, 3);
    EXPECT_EQ(e.redraw_all, 0);
    EXPECT_EQ(low_byte(screen_cell(3, 3)), 'a');
    EXPECT_EQ(low_byte(screen_cell(3, 5)), 'c');
    EXPECT_EQ(low_byte(screen_cell(4, 3)), '#') << "the row below was not drawn";
    EXPECT_EQ(low_byte(screen_cell(3, 10)), ' ') << "the row part right of the cursor was";
}
