/*
 * Tests marks and the commands that work on them: copy, move, overlay, delete, fill, change of
 * case and reformat. Key strings are put together from small helpers that place the cursor and set
 * corners, the editor runs them, and the resulting text, mark and tones are compared with a table
 * row. Where the cursor ends up matters as much as the mark, since it is the target of copies,
 * moves and overlays. A separate test runs the commands again with whoops behind them and expects
 * the first text back.
 */
#include "editor/marks.h"

#include <gtest/gtest.h>

#include "editor/lines.h"
#include "platform/pc.h"
#include "screen/video.h"
#include "tests/editor/editor_fixture.h"

namespace {

// Ctrl-M is sent like Enter by keyboards and terminals, so the tests move through the menu.
const std::string CTRL_B = ctrl_key('B'), CTRL_L = ctrl_key('L'), CTRL_U = ctrl_key('U'),
                  CTRL_C = ctrl_key('C'), CTRL_M = F3 + "MM", CTRL_O = ctrl_key('O'),
                  CTRL_D = ctrl_key('D'), CTRL_F = ctrl_key('F'), CTRL_R = ctrl_key('R'),
                  CTRL_W = ctrl_key('W');

// Leaves the cursor on the second corner, (bottom, right). A command that follows without another
// at() acts there: after block(0, 2, 1, 4) a typed letter lands on row 1, column 4.
std::string block(int top, int left, int bottom, int right) {
    return at(top, left) + CTRL_B + at(bottom, right) + CTRL_B;
}
// The cursor stays on the bottom line, so a line copy straight after it goes below the mark.
std::string line_mark(int top, int bottom) {
    return at(top, 0) + CTRL_L + at(bottom, 0) + CTRL_L;
}

// Edges are inclusive and count from 0. Kind 1 is a line mark, which spans the full width, and
// kind 2 a block.
struct Mark {
    int kind, top, bottom, left, right;
    bool operator==(const Mark&) const = default;
};
// Lets a failed comparison print the edges in words instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Mark& m) {
    return out << "kind " << m.kind << " lines " << m.top << "-" << m.bottom << " columns "
               << m.left << "-" << m.right;
}

struct BlockCase {
    const char* what;
    std::vector<std::string> before;
    int lines, width;
    std::string keys;  // the mark, the cursor and the command
    std::vector<std::string> after;
    Mark mark;  // kind 0: no mark afterwards
    const char* tones;
};

// Each line is different, so the expected text shows where a line went and which one fell off the
// end.
const std::vector<std::string> LETTERS = {"aaaa", "bbbb", "cccc", "dddd",
                                          "eeee", "ffff", "gggg", "hhhh"};
const std::vector<std::string> GRID = {"0123456789", "abcdefghij", "ABCDEFGHIJ", "klmnopqrst"};
const std::vector<std::string> WIDE = {"0123456789ABCDEFGHIJ", "abcdefghijklmnopqrst", "",
                                       "KLMNOPQRSTUVWXYZ!@#$"};
constexpr Mark NONE = {0, 0, 0, 0, 0};

}  // namespace

using Marks = EditorTest;

TEST_F(Marks, CornersMoveTheNearerEdges) {
    load({}, 10, 20);
    run(at(2, 5) + CTRL_B + at(4, 9) + CTRL_B);
    EXPECT_EQ((Mark{e.mark_kind, e.mark_top, e.mark_bottom, e.mark_left, e.mark_right}),
              (Mark{2, 2, 4, 5, 9}));
    // The third corner lies halfway: row 3 is one from both 2 and 4, column 7 two from both 5 and
    // 9. On a tie the bottom and right edges move, giving rows 2-3 and columns 5-7.
    run(at(2, 5) + CTRL_B + at(4, 9) + CTRL_B + at(3, 7) + CTRL_B);
    EXPECT_EQ((Mark{e.mark_kind, e.mark_top, e.mark_bottom, e.mark_left, e.mark_right}),
              (Mark{2, 2, 3, 5, 7}));
    // The lower corner comes first here, yet top and bottom end up in order, and the cursor
    // columns 3 and 8 play no part in a line mark.
    run(at(6, 3) + CTRL_L + at(3, 8) + CTRL_L);
    EXPECT_EQ((Mark{e.mark_kind, e.mark_top, e.mark_bottom, e.mark_left, e.mark_right}),
              (Mark{1, 3, 6, 0, 19}));
    run(at(6, 0) + CTRL_L + at(3, 8) + CTRL_B);
    EXPECT_EQ((Mark{e.mark_kind, e.mark_top, e.mark_bottom, e.mark_left, e.mark_right}),
              (Mark{2, 3, 6, 0, 8}))
        << "a block corner after one line mark: column 0 to the cursor";
    run(at(1, 20) + CTRL_B);
    EXPECT_EQ(e.mark_right, 19) << "a corner past the end takes the last column";
}

TEST_F(Marks, MarkChangesRepaintAttributesOnly) {
    load(LETTERS, 8, 20, 8, 20);
    run(line_mark(1, 2));
    const uint16_t normal = screen_attrs.attr_normal, reverse = screen_attrs.attr_reverse;
    // The window's inner rectangle starts at row 3, column 3; line 1 is on row 4.
    EXPECT_EQ(high_byte(screen_cell(4, 3)), reverse);
    EXPECT_EQ(high_byte(screen_cell(5, 22)), reverse);
    EXPECT_EQ(high_byte(screen_cell(3, 3)), normal);
    EXPECT_EQ(high_byte(screen_cell(6, 3)), normal);
    put_string("#", 4, 5, reverse);  // unlike the text: shows whether the row is redrawn
    // This changes the state alone; the screen follows with the next call. The '#' must survive it
    // with the normal attribute, which a redraw from the text would have replaced by a letter.
    unmark(e);
    paint_mark_attributes(e);
    EXPECT_EQ(screen_cell(4, 5), make_word(static_cast<uint8_t>(normal), '#'));
    EXPECT_EQ(high_byte(screen_cell(5, 22)), normal);
}

// The text never grows: copying three lines into a text with eight of its ten in use drops "hhhh".
// A block is cut at the right edge: ten characters inserted at column 15 of 20 leave five,
// "01234", and push the old ones off. An insert of "012" at column 2 shifts the rest by three and
// loses "@#$". An overlay replaces characters in place. Copies keep the mark, while a move,
// delete, fill or overlay command that succeeds drops it. A fill with key -59 stores its low byte,
// 0xC5.
TEST_F(Marks, BlockCommandsFollowTheTable) {
    // clang-format off
    const BlockCase cases[] = {
        {"line copy after the mark's last line", LETTERS, 10, 20, line_mark(2, 4) + CTRL_C,
         {"aaaa", "bbbb", "cccc", "dddd", "eeee", "cccc", "dddd", "eeee", "ffff", "gggg"},
         {1, 2, 4, 0, 19}, ""},
        {"line copy onto a marked line", LETTERS, 10, 20, line_mark(2, 4) + at(3, 0) + CTRL_C,
         LETTERS, {1, 2, 4, 0, 19}, "800 "},
        {"line copy above the mark moves the mark down", LETTERS, 10, 20,
         line_mark(4, 5) + at(1, 0) + CTRL_C,
         {"aaaa", "bbbb", "eeee", "ffff", "cccc", "dddd", "eeee", "ffff", "gggg", "hhhh"},
         {1, 6, 7, 0, 19}, ""},
        {"line copy after the last line does nothing", LETTERS, 8, 20,
         line_mark(1, 1) + at(7, 0) + CTRL_C, LETTERS, {1, 1, 1, 0, 19}, ""},
        {"line move just below the cursor is refused", LETTERS, 10, 20,
         line_mark(5, 6) + at(4, 0) + CTRL_M, LETTERS, {1, 5, 6, 0, 19}, "800 "},
        {"line move up", LETTERS, 10, 20, line_mark(5, 6) + at(1, 0) + CTRL_M,
         {"aaaa", "bbbb", "ffff", "gggg", "cccc", "dddd", "eeee", "hhhh"}, NONE, ""},
        {"line move down", LETTERS, 10, 20, line_mark(1, 2) + at(5, 0) + CTRL_M,
         {"aaaa", "dddd", "eeee", "ffff", "bbbb", "cccc", "gggg", "hhhh"}, NONE, ""},
        {"block overlay leaves blanks behind", GRID, 6, 10, block(0, 2, 1, 4) + at(3, 5) + CTRL_O,
         {"01   56789", "ab   fghij", "ABCDEFGHIJ", "klmno234st", "     cde"}, NONE, ""},
        {"line overlay copies", GRID, 6, 10, line_mark(0, 1) + at(3, 0) + CTRL_O,
         {"0123456789", "abcdefghij", "ABCDEFGHIJ", "0123456789", "abcdefghij"}, NONE, ""},
        {"block copy by overlay keeps the mark", GRID, 6, 10,
         block(0, 2, 1, 4) + at(2, 8) + CTRL_C + "o",
         {"0123456789", "abcdefghij", "ABCDEFGH23", "klmnopqrcd"}, {2, 0, 1, 2, 4}, ""},
        {"block move by overlay", GRID, 6, 10, block(0, 2, 1, 4) + at(2, 8) + CTRL_M + "O",
         {"01   56789", "ab   fghij", "ABCDEFGH23", "klmnopqrcd"}, NONE, ""},
        {"Esc at the overlay-or-insert question", GRID, 6, 10,
         block(0, 2, 1, 4) + CTRL_C + ESC + "x",
         {"0123456789", "abcdxfghij", "ABCDEFGHIJ", "klmnopqrst"}, {2, 0, 1, 2, 4}, ""},
        {"block insert cut at the line end", WIDE, 6, 20, block(0, 0, 1, 9) + at(3, 15) + CTRL_C +
         "I", {"0123456789ABCDEFGHIJ", "abcdefghijklmnopqrst", "", "KLMNOPQRSTUVWXY01234",
         "               abcde"}, {2, 0, 1, 0, 9}, ""},
        {"block insert pushes the rest right", WIDE, 6, 20, block(0, 0, 1, 2) + at(3, 2) + CTRL_C +
         "I", {"0123456789ABCDEFGHIJ", "abcdefghijklmnopqrst", "", "KL012MNOPQRSTUVWXYZ!",
         "  abc"}, {2, 0, 1, 0, 2}, ""},
        {"block move by insert closes the gap", WIDE, 6, 20, block(0, 0, 1, 2) + at(3, 2) +
         CTRL_M + "I", {"3456789ABCDEFGHIJ", "defghijklmnopqrst", "", "KL012MNOPQRSTUVWXYZ!",
         "  abc"}, NONE, ""},
        {"block delete", GRID, 6, 10, block(0, 2, 1, 4) + CTRL_D,
         {"0156789", "abfghij", "ABCDEFGHIJ", "klmnopqrst"}, NONE, ""},
        {"line delete", GRID, 6, 10, line_mark(1, 2) + CTRL_D, {"0123456789", "klmnopqrst"}, NONE,
         ""},
        {"fill", GRID, 6, 10, block(0, 2, 1, 4) + CTRL_F + "*",
         {"01***56789", "ab***fghij", "ABCDEFGHIJ", "klmnopqrst"}, NONE, ""},
        {"fill with an extended key takes its low byte", GRID, 6, 10,
         block(0, 0, 0, 1) + CTRL_F + key(-59), {"\xC5\xC5" "23456789", "abcdefghij",
         "ABCDEFGHIJ", "klmnopqrst"}, NONE, ""},
        {"fill cancelled by Esc", GRID, 6, 10, block(0, 2, 1, 4) + CTRL_F + ESC, GRID,
         {2, 0, 1, 2, 4}, ""},
        {"no mark", GRID, 6, 10, CTRL_C + CTRL_O + CTRL_D + CTRL_F, GRID, NONE,
         "800 800 800 800 "},
    };
    // clang-format on
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.what);
        load(c.before, c.lines, c.width);
        run(c.keys);
        EXPECT_EQ(text(), c.after);
        // Once the mark is dropped its edges may hold old values, so kind 0 is turned into NONE
        // before the comparison.
        const Mark mark =
            e.mark_kind ? Mark{e.mark_kind, e.mark_top, e.mark_bottom, e.mark_left, e.mark_right}
                        : NONE;
        EXPECT_EQ(mark, c.mark);
        EXPECT_EQ(tones(), c.tones);
        expect_guards_intact();
    }
}

// Copy and move appear in their line, overlay and insert forms. The keys that set the mark change
// no text, so the one whoops has just the command to take back, however many lines that touched.
TEST_F(Marks, WhoopsAfterEveryBlockCommandRestoresTheText) {
    const std::vector<std::string> prose = {"one two", "three four.", "", "six seven"};
    const std::string commands[] = {
        line_mark(0, 1) + at(3, 0) + CTRL_C,
        block(0, 0, 1, 3) + at(3, 4) + CTRL_C + "O",
        block(0, 0, 1, 3) + at(3, 4) + CTRL_C + "I",
        line_mark(0, 0) + at(3, 0) + CTRL_M,
        block(0, 0, 1, 3) + at(3, 4) + CTRL_M + "O",
        block(0, 0, 1, 3) + at(3, 4) + CTRL_M + "I",
        line_mark(0, 1) + at(2, 0) + CTRL_O,
        block(0, 4, 1, 8) + CTRL_D,
        line_mark(1, 1) + CTRL_D,
        block(0, 4, 1, 8) + CTRL_F + "#",
        at(0, 3) + CTRL_R,
        block(0, 4, 3, 12) + CTRL_R,
        block(0, 0, 3, 5) + F3 + "M" + "U",
    };
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        load(prose, 6, 14, 6, 14);
        run(command);
        // Without this check, a command that was refused would pass the whoops test for nothing.
        EXPECT_NE(text(), prose) << "the command changed nothing";
        // The second run needs the original text again, as the first has already changed it.
        load(prose, 6, 14, 6, 14);
        run(command + CTRL_W);
        EXPECT_EQ(text(), prose);
    }
}

// The block covers the six bytes of the line. The hyphen and the byte 0xE4 must come through both
// directions unchanged, so only the letters A to Z count as letters here.
TEST_F(Marks, CaseChangeKeepsTheMarkAndOnlyLetters) {
    load({"abc-\xE4Z"}, 2, 10);
    run(block(0, 0, 0, 5) + F3 + "MU");
    EXPECT_EQ(line(0), "ABC-\xE4Z");
    EXPECT_EQ(e.mark_kind, 2);
    load({"abc-\xE4Z"}, 2, 10);
    run(block(0, 0, 0, 5) + F3 + "ML");
    EXPECT_EQ(line(0), "abc-\xE4z");
}

namespace {

// Has no mark to compare, unlike the table above: the text and the tones decide.
struct ReformatCase {
    const char* what;
    std::vector<std::string> before;
    int lines, width;
    std::string keys;
    std::vector<std::string> after;
    const char* tones;
};

}  // namespace

// Without a mark the paragraph around the cursor is laid out, from its first line even if the
// cursor is lower; a block gives the columns instead. A word ending in a period is followed by two
// blanks. Columns 0-4 hold five characters, so "aaa bbb", which needs seven, takes two lines. The
// four words then fill four lines, and with the blank and "zz" six: enough room in a text of six,
// but in one of five "zz" would be lost, so the question comes. N must leave the text untouched.
TEST_F(Marks, ReformatLaysWordsOutAndMovesTheRestUp) {
    const std::vector<std::string> narrow = {"aaa bbb", "ccc ddd", "", "zz"};
    // Five words need five lines at that width, but there are three, so Y loses "ddd" and "eee"
    // from the paragraph itself.
    const std::vector<std::string> tall = {"aaa bbb", "ccc ddd", "eee"};
    // clang-format off
    const ReformatCase cases[] = {
        {"a paragraph joins up, the blank line after it stays",
         {"The quick brown", "fox jumps.", "Over the", "", "next para"}, 6, 40, at(1, 0) + CTRL_R,
         {"The quick brown fox jumps.  Over the", "", "next para"}, ""},
        {"a long word is cut at the paragraph width", {"abcdefg hi"}, 3, 10,
         block(0, 0, 0, 4) + CTRL_R, {"abcde", "fg hi"}, ""},
        {"a block mark gives the columns", {"aaa bbb ccc ddd eee fff ggg hhh"}, 4, 40,
         block(0, 10, 0, 29) + CTRL_R,
         {"          aaa bbb ccc ddd eee", "          fff ggg hhh"}, ""},
        {"more lines, with room below: no question", narrow, 6, 10,
         block(0, 0, 1, 4) + CTRL_R, {"aaa", "bbb", "ccc", "ddd", "", "zz"}, ""},
        {"text pushed past the end: N keeps everything", narrow, 5, 10,
         block(0, 0, 1, 4) + CTRL_R + "N", narrow, ""},
        {"text pushed past the end: Y loses it", narrow, 5, 10,
         block(0, 0, 1, 4) + CTRL_R + "Y", {"aaa", "bbb", "ccc", "ddd"}, ""},
        {"the paragraph reaches the last line: asked too", narrow, 4, 10,
         block(0, 0, 1, 4) + CTRL_R + "N", narrow, ""},
        {"words past the last line: N keeps everything", tall, 3, 10,
         block(0, 0, 2, 4) + CTRL_R + "N", tall, ""},
        {"words past the last line: Y drops them", tall, 3, 10,
         block(0, 0, 2, 4) + CTRL_R + "Y", {"aaa", "bbb", "ccc"}, ""},
        {"a blank cursor line without a mark", narrow, 5, 10, at(2, 0) + CTRL_R, narrow, "800 "},
    };
    // clang-format on
    for (const ReformatCase& c : cases) {
        SCOPED_TRACE(c.what);
        load(c.before, c.lines, c.width);
        run(c.keys);
        EXPECT_EQ(text(), c.after);
        EXPECT_EQ(tones(), c.tones);
        expect_guards_intact();
    }
}
