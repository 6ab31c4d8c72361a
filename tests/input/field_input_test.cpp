/*
 * Checks the field editor, the free line editor and the character ranges that decide what a field
 * accepts. Tests fill slots of the shared input_fields array, queue keys with start_ui and call
 * edit_fields, which works on the first n slots in place and returns the index of the current one.
 * How input ended is read from current_key and cancel_flag, and refusals from the recorded tones.
 * edit_line works on a caller's buffer instead. Ctrl-R and Ctrl-W join paste_buffer to
 * playback_text, the queue from which pasted characters are read back as keys.
 */
#include "input/field_input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "input/hooks.h"
#include "input/keys.h"
#include "input/memory.h"
#include "platform/pc.h"
#include "screen/video.h"
#include "tests/input/ui_fixture.h"
#include "tests/support/headless_run.h"

namespace {

// The length of text becomes the length of the field, so blanks at its end count as room to type.
// Row and column count from 1: row 5, column 10 puts the first character in screen cell (4, 9).
// The strings are copied without a length check and must fit the slot.
void set_field(int index, const char* text, int row, int column, const char* ranges) {
    InputField& f = input_fields[index];
    std::strcpy(f.text, text);
    f.row = row;
    f.column = column;
    f.shown = 0;
    std::strcpy(f.ranges, ranges);
}

// A refused character sounds 330 Hz for one tick. Both values are compared so that other tones are
// not counted as refusals.
int refused_beeps() {
    int n = 0;
    for (int i = 0; i < tone_count(); ++i) {
        n += tone_at(i).frequency == 330 && tone_at(i).ticks == 1;
    }
    return n;
}

struct SingleFieldCase {
    const char* name;
    const char* text;    // initial contents (its length is the field length)
    const char* ranges;  // allowed characters
    const char* typed;   // keys in notation
    const char* result;  // contents afterwards
    int end_key;         // the key that ended input
    int beeps;           // refusal beeps (330 Hz)
};

// Bracketed numbers are key codes; extended keys are 256 plus the scan code, so 333 is Right (77)
// and 324 is F10 (68). A lone field ends on Enter, Up or Down. Del closes the gap and fills the
// end with the field's fill character: in ab***, Right and Del remove the b and add an asterisk,
// giving a****. A single asterisk is ordinary text, so ab* becomes b and an asterisk followed by a
// blank.
const SingleFieldCase SINGLE_CASES[] = {
    {"one-key field ends on the first accepted key", " ", "YYyyNNnn", "xy", "y", 'y', 1},
    {"BA accepts no character", " ", "BA", "ab[13]", " ", KEY_ENTER, 2},
    {"BA ends on F10", " ", "BA", "[324]", " ", KEY_F10, 0},
    {"typing past the end beeps", "   ", RANGE_PATH, "c:\\x[13]", "c:\\", KEY_ENTER, 1},
    {"blank range text allows 32 to 254", "  ", "  ", "\xFE[14][13]", "\xFE ", KEY_ENTER, 1},
    {"Backspace at the first position deletes the last", "abc", "", "[8][13]", "ab ", KEY_ENTER, 0},
    {"Del keeps a fill of asterisks", "ab***", "", "[333][339][13]", "a****", KEY_ENTER, 0},
    {"Del keeps a fill of equals signs", "a==", "", "[339][13]", "===", KEY_ENTER, 0},
    {"Del frees a blank", "abc  ", "", "[333][339][13]", "ac   ", KEY_ENTER, 0},
    {"a lone asterisk is no fill", "ab*", "", "[339][13]", "b* ", KEY_ENTER, 0},
    {"Ins inserts and loses the last character", "abc", "", "[338]X[13]", "Xab", KEY_ENTER, 0},
    {"Ctrl-Right to the next word", "ab cd", "", "[372]X[13]", "ab Xd", KEY_ENTER, 0},
    {"Ctrl-Right stays on a blank when only blanks follow", "ab   ", "", "[372]X[13]", "abX  ",
     KEY_ENTER, 0},
    {"Ctrl-Right without a blank does not move", "abcde", "", "[372]X[13]", "Xbcde", KEY_ENTER, 0},
    {"End then Ctrl-Left", "ab cd", "", "[335][371]X[13]", "ab Xd", KEY_ENTER, 0},
    {"End on a full field stays on the last character", "abc", "", "[335]X[13]", "abX", KEY_ENTER,
     0},
    {"End on a blank field goes to the start", "   ", "", "[335]X[13]", "X  ", KEY_ENTER, 0},
    {"Home after typing", "abc", "", "xy[327]z[13]", "zyc", KEY_ENTER, 0},
    {"Ctrl-B blanks to the end", "hello", "", "[333][333][2][13]", "he   ", KEY_ENTER, 0},
    {"Ctrl-R, Ctrl-B, Ctrl-W restore the text", "hello", "", "[333][333][18][2][23][13]", "hello",
     KEY_ENTER, 0},
    {"Right past the end returns to the start", "ab", "", "[333][333]X[13]", "Xb", KEY_ENTER, 0},
    {"single field ends on Up", "ab", "", "[328]", "ab", KEY_UP, 0},
    {"single field ends on Down", "ab", "", "x[336]", "xb", KEY_DOWN, 0},
    {"control keys without a meaning do nothing", "ab", "", "[4][12][28][360]x[13]", "xb",
     KEY_ENTER, 0},
};

void PrintTo(const SingleFieldCase& c, std::ostream* os) {
    *os << c.name;
}

class SingleField : public ::testing::TestWithParam<SingleFieldCase> {};

TEST_P(SingleField, EditsAsTheKeysSay) {
    const SingleFieldCase& c = GetParam();
    start_ui(c.typed);
    set_field(0, c.text, 5, 10, c.ranges);
    // With one field the returned index can only be 0; how the input ended shows in current_key.
    EXPECT_EQ(edit_fields(1), 0);
    EXPECT_STREQ(input_fields[0].text, c.result);
    EXPECT_EQ(current_key, c.end_key);
    EXPECT_EQ(refused_beeps(), c.beeps);
    // Holds for the cases that press Ins as well: insert mode must not carry over into the next
    // input.
    EXPECT_EQ(insert_mode, 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, SingleField, ::testing::ValuesIn(SINGLE_CASES));

struct SeveralFieldsCase {
    const char* name;
    const char* typed;
    std::vector<std::string> result;
    int index;  // field under the cursor at the end
};

// With several fields Enter only moves on, so the cases end with F10. Ins then q turns abc into
// qab, but Ins, Tab, Shift-Tab and q give qbc, because leaving the field switched back to
// overtyping. In the last case xyz fills the second field and w is refused; typing past the end
// does not move to the next field, while Right does.
const SeveralFieldsCase SEVERAL_CASES[] = {
    {"Enter moves on, only F10 ends", "x[13]y[13]z[324]", {"xbc", "yef", "zhi"}, 2},
    {"Enter wraps to the first field", "[13][13][13]q[324]", {"qbc", "def", "ghi"}, 0},
    {"Up from the first goes to the last", "[328]q[324]", {"abc", "def", "qhi"}, 2},
    {"Down moves on", "[336]q[324]", {"abc", "qef", "ghi"}, 1},
    {"Tab and Shift-Tab", "[9]q[271]r[324]", {"rbc", "qef", "ghi"}, 0},
    {"PgDn and PgUp", "[337]q[329]r[324]", {"rbc", "def", "qhi"}, 0},
    {"Right past the end goes to the next field",
     "[333][333][333]q[324]",
     {"abc", "qef", "ghi"},
     1},
    {"Left before the start goes to the last character before",
     "[331]q[324]",
     {"abc", "def", "ghq"},
     2},
    {"Backspace at a field's start deletes the last of the one before",
     "[9][8][324]",
     {"ab ", "def", "ghi"},
     0},
    {"insert mode ends with its field", "[338][9][271]q[324]", {"qbc", "def", "ghi"}, 0},
    {"insert mode within one field", "[338]q[324]", {"qab", "def", "ghi"}, 0},
    {"a full field beeps and keeps its text", "[9]xyzw[324]", {"abc", "xyz", "ghi"}, 1},
};

void PrintTo(const SeveralFieldsCase& c, std::ostream* os) {
    *os << c.name;
}

class SeveralFields : public ::testing::TestWithParam<SeveralFieldsCase> {};

TEST_P(SeveralFields, MoveBetweenFieldsAndReturnTheCurrentOne) {
    const SeveralFieldsCase& c = GetParam();
    start_ui(c.typed);
    // The slots must be filled from 0 without a gap, since edit_fields(3) takes the first three.
    set_field(0, "abc", 5, 10, "");
    set_field(1, "def", 6, 10, "");
    set_field(2, "ghi", 7, 10, "");
    EXPECT_EQ(edit_fields(3), c.index);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(input_fields[i].text, c.result[static_cast<size_t>(i)]) << "field " << i;
    }
    EXPECT_EQ(current_key, KEY_F10);
    EXPECT_EQ(insert_mode, 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, SeveralFields, ::testing::ValuesIn(SEVERAL_CASES));

TEST(EditFields, ShowsBracketsTrianglesAndTheRespondLine) {
    start_ui("[324]");
    set_field(0, "abc", 5, 10, "");
    set_field(1, "de", 6, 10, "");
    edit_fields(2);
    const std::vector<std::vector<std::string>> screens = snapshot_screens();
    ASSERT_EQ(screens.size(), 1u);
    const std::vector<std::string>& s = screens[0];
    // The current field is marked by triangles, the others by brackets. The literal is split
    // because a hex escape takes in all hex digits that follow, and a, b and c would be read as
    // part of \x10.
    EXPECT_EQ(s[4], std::string(8, ' ') + shown("\x10"
                                                "abc"
                                                "\x11"));
    EXPECT_EQ(s[5], std::string(8, ' ') + "[de]");
    EXPECT_EQ(s[24], RESPOND_LINE);
    // After the end the triangles have turned back into brackets and the bottom line is blank
    // again.
    EXPECT_EQ(screen_row_text(4), std::string(8, ' ') + "[abc]");
    EXPECT_EQ(screen_row_text(24), "");
    EXPECT_EQ(high_byte(screen_cell(24, 0)), 0x07) << "respond line in the second colour";
}

// The profile's second foreground shows on the respond line, whatever attr_second held
// before, and attr_second is made from it afterwards (the boxes that follow use it).
TEST(EditFields, RespondLineIsInTheSecondForegroundOfTheProfile) {
    // Alt-C, code 302, calls the calculator hook while the fields are still being edited. That is
    // the moment to read the respond line, which is gone once edit_fields returns.
    start_ui("[302][324]");
    screen_attrs.fg = 14;
    screen_attrs.fg2 = 3;
    screen_attrs.bg = 1;
    screen_attrs.attr_normal = make_attr(14, 1);
    // Static, so that the lambda can write to it without a capture.
    static uint16_t respond_cell;
    app_hooks.on_calculator_key = [] { respond_cell = screen_cell(24, 0); };
    set_field(0, "abc", 5, 10, "");
    set_field(1, "de", 6, 10, "");
    edit_fields(2);
    // The hooks are shared, so the lambda is removed before another test can reach it.
    reset_hooks();
    EXPECT_EQ(high_byte(respond_cell), make_attr(3, 1));
    EXPECT_EQ(screen_attrs.attr_normal, make_attr(14, 1));
    EXPECT_EQ(screen_attrs.attr_second, make_attr(3, 1));
}

TEST(EditFields, EscEndsWithCancelFlag) {
    start_ui("q[27]");
    set_field(0, "abc", 5, 10, "");
    set_field(1, "def", 6, 10, "");
    EXPECT_EQ(edit_fields(2), 0);
    EXPECT_EQ(cancel_flag, 1);
    // Esc sets the flag but does not take back what was typed: the q stays in the field. A caller
    // that wants the old text must keep a copy.
    EXPECT_STREQ(input_fields[0].text, "qbc");
}

TEST(EditFields, CtrlRCopiesFromTheCursorToTheEnd) {
    start_ui("[333][333][18][2][23][13]");
    set_field(0, "hello", 5, 10, "");
    edit_fields(1);
    // The cursor is two characters in, so Ctrl-R copies llo. Blanking and pasting leave the buffer
    // unchanged, and the paste has been read from the queue to its end.
    EXPECT_STREQ(paste_buffer, "llo");
    EXPECT_STREQ(playback_text, "");
}

TEST(EditFields, PasteIsFittedToTheRoomLeft) {
    start_ui("[23][13]");
    set_field(0, "abcd", 5, 10, "");
    std::strcpy(paste_buffer, "xyzzy");
    edit_fields(1);
    // Five characters meet a field of four: the last y is cut off before it can be typed.
    EXPECT_STREQ(input_fields[0].text, "xyzz");
}

TEST(EditFields, PasteThatPastesItselfStopsWithTheTone) {
    // A one-character field, as the drive prompt: Ctrl-W pastes a Ctrl-W, for ever.
    for (const char* paste : {"\x17", "[23]"}) {
        start_ui("[23][13]");
        // A paste is cut to the room left in the field. The notation [23] needs four cells to
        // arrive whole; in a one-character field only its bracket would be pasted and nothing
        // would repeat. The raw control character fits in one.
        set_field(0, paste[0] == '[' ? "    " : " ", 5, 10, "");
        std::strcpy(paste_buffer, paste);
        // Cleared on each pass, so that the last tone checked belongs to this paste.
        clear_tones();
        edit_fields(1);
        ASSERT_GE(tone_count(), 1) << paste;
        EXPECT_EQ(tone_at(tone_count() - 1).frequency, 800) << paste;
        EXPECT_STREQ(playback_text, "") << paste;
    }
}

TEST(EditFields, PasteIsCutWhenPlaybackIsFull) {
    start_ui("");
    set_field(0, "abcd", 5, 10, "");
    std::strcpy(paste_buffer, "xyz");
    // Ctrl-W, then Enter keys that fill the queue up to its last byte.
    const std::string queued = "\x17" + std::string(PLAYBACK_SIZE - 2, '\r');
    std::strcpy(playback_text, queued.c_str());
    edit_fields(1);
    // Reading the Ctrl-W frees one byte, so only the x of xyz fits in front of the Enters. The x
    // and one Enter are then consumed, which leaves PLAYBACK_SIZE - 3 of them queued.
    EXPECT_STREQ(input_fields[0].text, "xbcd");
    EXPECT_EQ(std::strlen(playback_text), static_cast<size_t>(PLAYBACK_SIZE - 3));
}

TEST(EditFields, NoWorkBufferMeansNothingIsDrawn) {
    start_ui("x");
    set_field(0, "abc", 5, 10, "");
    refuse_block_allocations(true);
    // The index 0 is also a valid result, so only cancel_flag tells the caller that no input took
    // place.
    EXPECT_EQ(edit_fields(1), 0);
    EXPECT_NE(cancel_flag, 0);
    // Switched off again inside the test because the refusal would otherwise reach later
    // allocations. The checks before it do not stop the test when they fail, so this line is still
    // reached.
    refuse_block_allocations(false);
    EXPECT_STREQ(input_fields[0].text, "abc");
    EXPECT_EQ(screen_row_text(4), "");
}

struct LineCase {
    const char* name;
    const char* typed;
    int max_length;
    const char* result;
    int cancel;
    int full_beeps;  // 600 Hz, two ticks
};

// Here Esc empties the text, unlike in a field. In the last case Home, Right, End and Left bring
// the cursor from 0 to 1, 3 and 2, so X replaces the c. With a limit of 3, inserting X before abc
// pushes the c out.
const LineCase LINE_CASES[] = {
    {"Esc empties the buffer", "abc[27]", 61, "", 1, 0},
    {"arrow keys insert nothing", "a[328]b[13]", 61, "ab", 0, 0},
    {"Backspace and Del", "abcd[8][327][339][13]", 61, "bc", 0, 0},
    {"Backspace at the start does nothing", "[8]a[13]", 61, "a", 0, 0},
    {"Ins inserts", "abc[327][338]X[13]", 61, "Xabc", 0, 0},
    {"insert at the limit loses the last character", "abc[327][338]X[13]", 3, "Xab", 0, 0},
    {"overtype replaces", "abc[327]X[13]", 61, "Xbc", 0, 0},
    {"control characters are ignored", "a[6]b[13]", 61, "ab", 0, 0},
    {"End, Left and Right", "abc[327][333][335][331]X[13]", 61, "abX", 0, 0},
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class EditLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(EditLine, EditsTheLine) {
    const LineCase& c = GetParam();
    start_ui(c.typed);
    // The old contents are no starting text: typing begins with an empty line, so junk must not
    // show up in a result. The 64 bytes hold the longest limit used, 61, and the end mark.
    char buffer[64] = "junk";
    edit_line(buffer, c.max_length);
    EXPECT_STREQ(buffer, c.result);
    EXPECT_EQ(cancel_flag, c.cancel);
}

INSTANTIATE_TEST_SUITE_P(Keys, EditLine, ::testing::ValuesIn(LINE_CASES));

TEST(EditLine, SixtySecondCharacterBeeps) {
    const std::string typed = std::string(62, 'a') + "[13]";
    start_ui(typed.c_str());
    // 61 characters and the end mark fit exactly, so a 62nd character that was stored would
    // overrun the buffer. It has to be dropped with the tone.
    char buffer[62];
    edit_line(buffer, 61);
    EXPECT_EQ(std::string(buffer), std::string(61, 'a'));
    ASSERT_EQ(tone_count(), 1);
    EXPECT_EQ(tone_at(0).frequency, 600);
    EXPECT_EQ(tone_at(0).ticks, 2);
}

TEST(EditLine, EchoesAtTheCursorWithTheCellsAttribute) {
    // Two Lefts put the cursor on the c, and Backspace removes the b before it, giving acd. The
    // echo had covered columns 5 to 8, so the shorter text must also blank column 8; the dot in
    // column 9 was never touched.
    start_ui("abcd[331][331][8][13]");
    put_string("..........", 10, 0, 0x1E);
    set_cursor(10, 5);
    char buffer[8];
    edit_line(buffer, 7);
    EXPECT_STREQ(buffer, "acd");
    EXPECT_EQ(screen_chars(10, 0, 10), ".....acd .");  // the rest and one blank
    EXPECT_EQ(high_byte(screen_cell(10, 5)), 0x1E);
}

TEST(EditLine, EchoGoesThroughTheConsoleAndScrollsAtTheBottomRightCorner) {
    start_ui("ab[13]");
    put_string("first", 0, 0, 0x07);
    put_string("second", 1, 0, 0x07);
    // The a goes to column 78 and the b to 79, the last cell of the page. The scroll lifts both to
    // row 23 and brings second up to row 0.
    set_cursor(24, 78);
    char buffer[8];
    edit_line(buffer, 5);
    EXPECT_STREQ(buffer, "ab");
    // The character in the last cell moves the console cursor off the page: it scrolls up.
    EXPECT_EQ(screen_row_text(0), "second");
    EXPECT_EQ(screen_chars(23, 78, 2), "ab");
}

TEST(ClearRow, BlanksInTheFirstCellsAttributeAndMovesTheTextCursor) {
    start_ui("");
    put_string("some text", 24, 0, 0x1F);
    clear_row(25);
    EXPECT_EQ(screen_row_text(24), "");
    // The row number counts from 1, so 25 is screen row 24. Cell 79 lay beyond the text, so its
    // attribute 1F must come from the first cell; 20 is the blank.
    EXPECT_EQ(screen_cell(24, 79), 0x1F20);
}

// A range text is read as pairs of lowest and highest character. BA has its bounds reversed and so
// matches nothing, while an empty text stands for 32 to 254, which lets the blank in and keeps 255
// out. The last check needs unsigned bounds: as signed characters 80 and FF would be negative, and
// 200 would fall outside them.
TEST(Ranges, PairsAreInclusiveAndUnsigned) {
    EXPECT_TRUE(range_allows("AZaz", 'a'));
    EXPECT_FALSE(range_allows("AZaz", '1'));
    EXPECT_FALSE(range_allows("BA", 'A'));
    EXPECT_TRUE(range_allows("", ' '));
    EXPECT_FALSE(range_allows("", 255));
    EXPECT_TRUE(range_allows(RANGE_FILE_NAME, '`'));
    EXPECT_FALSE(range_allows(RANGE_FILE_NAME, ' '));
    EXPECT_TRUE(range_allows(RANGE_FILE_NAME_BLANK, ' '));
    EXPECT_TRUE(range_allows(RANGE_PATH, '\\'));
    EXPECT_TRUE(range_allows("\x80\xFF", 200));
}

}  // namespace
