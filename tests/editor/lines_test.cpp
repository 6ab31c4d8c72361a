/*
 * Checks what opening, deleting and restoring lines does to the text and to a mark. The text has a
 * fixed number of lines, so opening one pushes the last out, and the data-loss question guards
 * that line when it is not blank. The first test goes through the keys; the second calls the line
 * functions directly on a prepared state, to reach mark positions without marking keys.
 */
#include "editor/lines.h"

#include <gtest/gtest.h>

#include "tests/editor/editor_fixture.h"

namespace {

const std::string CTRL_V = ctrl_key('V'), CTRL_W = ctrl_key('W');

}  // namespace

using Lines = EditorTest;

// The rows with two lines are full, so Enter would push "z" out. In the second-whoops row the text
// goes a,b,c, then a,c after F5, back to a,b,c, a,c again, and a,x after typing; whoops takes back
// just the x, and one more changes nothing. Whoops restores text, not the cursor: after "xy" from
// column 1 it stays at column 3.
TEST_F(Lines, TheWhoopsCopyAndTheDataLossQuestionFollowTheKeys) {
    // clang-format off
    const EditorCase cases[] = {
        {"N to the data-loss question keeps the text", {"a", "z"}, 2, 20, 0, 0, ENTER + "N",
         {"a", "z"}, 0, 0, ""},
        {"Y to the data-loss question drops the last line", {"a", "z"}, 2, 20, 0, 0, ENTER + "Y",
         {"a"}, 1, 0, ""},
        {"without protection the last line goes silently", {"a", "z"}, 2, 20, 0, 0,
         CTRL_V + "Y" + ENTER + "q", {"a", "q"}, 1, 1, ""},
        {"whoops after F5 restores the line", {"a", "b", "c"}, 3, 20, 1, 0, F5 + CTRL_W,
         {"a", "b", "c"}, 1, 0, ""},
        {"a second whoops restores nothing new", {"a", "b", "c"}, 3, 20, 1, 0,
         F5 + CTRL_W + F5 + "x" + CTRL_W + CTRL_W, {"a", "c"}, 1, 1, ""},
        {"whoops undoes the typing on the cursor line", {"a", "b"}, 2, 20, 0, 1, "xy" + CTRL_W,
         {"a", "b"}, 0, 3, ""},
        {"after the cursor left the line whoops keeps the typing", {"a", "b"}, 2, 20, 0, 1,
         "xy" + DOWN + CTRL_W, {"axy", "b"}, 1, 3, ""},
        {"whoops without protection", {"a"}, 2, 20, 0, 0, CTRL_V + "Y" + F5 + CTRL_W, {}, 0, 0,
         "900 "},
        {"whoops after F6", {"hello world"}, 2, 20, 0, 5, F6 + CTRL_W, {"hello world"}, 0, 5, ""},
    };
    // clang-format on
    for (const EditorCase& c : cases)
        expect_case(c);
}

// Lines and marks count from 0, with 5 the last line. Opening above a mark on 4-5 would give 5-6,
// so its bottom is held at 5.
TEST_F(Lines, AMarkKeepsToItsLinesWhenLinesOpenAndClose) {
    struct Case {
        const char* what;
        int mark_top, mark_bottom;  // a line mark before the operation
        char op;                    // 'o' open_line_after(row), 'd' delete_line(row)
        int row;
        std::vector<std::string> after;
        int kind, top, bottom;  // the mark after; kind 0: dropped
    };
    const std::vector<std::string> text = {"a", "b", "c", "d", "e"};  // the sixth line is blank
    // clang-format off
    const Case cases[] = {
        {"open above the mark", 1, 2, 'o', 0, {"a", "", "b", "c", "d", "e"}, 1, 2, 3},
        {"open inside the mark", 1, 2, 'o', 1, {"a", "b", "", "c", "d", "e"}, 1, 1, 3},
        {"open after the mark", 1, 2, 'o', 2, {"a", "b", "c", "", "d", "e"}, 1, 1, 2},
        {"open above a mark on the last line", 4, 5, 'o', 0, {"a", "", "b", "c", "d", "e"}, 1, 5,
         5},
        {"open after the last line is refused", 1, 2, 'o', 5, text, 1, 1, 2},
        {"delete above the mark", 1, 2, 'd', 0, {"b", "c", "d", "e"}, 1, 0, 1},
        {"delete the mark's first line", 1, 2, 'd', 1, {"a", "c", "d", "e"}, 1, 1, 1},
        {"delete below the mark", 1, 2, 'd', 3, {"a", "b", "c", "e"}, 1, 1, 2},
        {"delete the only marked line", 1, 1, 'd', 1, {"a", "c", "d", "e"}, 0, 0, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load(text, 6, 4);
        // No keys are needed, as the loop is not run; the mark is set by hand on the state this
        // leaves.
        start("");
        e.mark_kind = 1;
        e.mark_top = c.mark_top;
        e.mark_bottom = c.mark_bottom;
        // A refused call returns false and must leave text and mark as they were.
        if (c.op == 'o')
            EXPECT_EQ(open_line_after(e, c.row), c.row < 5);
        else
            delete_line(e, c.row);
        EXPECT_EQ(this->text(), c.after);
        EXPECT_EQ(e.mark_kind, c.kind);
        // A dropped mark has no edges worth comparing.
        if (c.kind != 0) {
            EXPECT_EQ(e.mark_top, c.top);
            EXPECT_EQ(e.mark_bottom, c.bottom);
        }
        EXPECT_EQ(tones(), "") << "no question: the last line was blank";
    }
}
