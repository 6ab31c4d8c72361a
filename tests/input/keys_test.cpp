/*
 * Feeds the key reader from two sources, the text queued in playback_text and the scripted
 * keyboard given to start_ui, and checks which key codes come out. Most tests follow one path:
 * start_ui puts the library back to its start, the test then fills the text, the smart key slots
 * or the mode flags, and read_key or read_keys delivers through current_key. That order matters,
 * since state set before start_ui would not outlast its reset. Side effects such as tones, cursor
 * shape, cancel_flag and the text still queued show how a key was handled. The GetKey and FetchKey
 * tests call the lower layers directly.
 */
#include "input/keys.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "input/hooks.h"
#include "input/smart_keys.h"
#include "platform/cancel.h"
#include "platform/pc.h"
#include "screen/key_trap.h"
#include "screen/video.h"
#include "tests/input/ui_fixture.h"

namespace {

// One run of the reader. The size of expected also sets how many keys are read, so a key left over
// after the last one goes unnoticed.
struct PlaybackCase {
    const char* name;
    const char* playback;  // queued in playback_text before the first read
    const char* typed;     // the keyboard, in notation
    int editor;            // editor_active while reading
    std::vector<int> expected;
};

// Smart keys every playback case can call: Alt-1 has a title, Alt-2 calls Alt-1.
void store_test_smart_keys() {
    // Slots count from 0 while the notation counts from 1: slot 0 is Alt-1 and is called as ^1. So
    // ^2 plays m, then x y z from slot 0, then n.
    store_smart_key(0, "(Greeting)xyz");
    store_smart_key(1, "m^1n");
}

// Numbers above 256 in brackets stand for extended keys, whose codes are negative: [324] is 256 +
// 68, so KEY_F10 is -68. Control keys in the editor come out as -1000 minus the character, which
// makes Ctrl-A -1001. Text in brackets that is no valid key number is typed character by
// character.
const PlaybackCase PLAYBACK_CASES[] = {
    {"plain and bracketed keys", "ab[13]", "", 0, {'a', 'b', KEY_ENTER}},
    {"extended and control codes",
     "[324][329][327][336][6]",
     "",
     0,
     {KEY_F10, KEY_PGUP, KEY_HOME, KEY_DOWN, 6}},
    {"blank and sign before the number", "[ 13][+9]", "", 0, {KEY_ENTER, KEY_TAB}},
    {"zero is no key number", "[0]", "", 0, {'[', '0', ']'}},
    {"1601 is no key number", "[1601]", "", 0, {'[', '1', '6', '0', '1', ']'}},
    {"five digits are too many", "[12345]", "", 0, {'[', '1', '2', '3', '4', '5', ']'}},
    {"bracket never closed", "[12", "", 0, {'[', '1', '2'}},
    {"title of a called key is not typed", "^1", "", 0, {'x', 'y', 'z'}},
    {"called key plays in place", "a^1b", "", 0, {'a', 'x', 'y', 'z', 'b'}},
    {"nested reference", "^2", "", 0, {'m', 'x', 'y', 'z', 'n'}},
    {"empty slot reference plays nothing", "a^0b", "", 0, {'a', 'b'}},
    {"caret at the very end", "a^", "", 0, {'a', '^'}},
    {"caret with another character", "^x^[13]", "", 0, {'^', 'x', '^', KEY_ENTER}},
    {"bracketed smart key is delivered, not played", "[376]", "", 0, {KEY_ALT_1}},
    {"numbered caret and bracket are keys of their own",
     "[94]1[94]k[91]13]",
     "",
     0,
     {'^', '1', '^', 'k', '[', '1', '3', ']'}},
    {"pause hands over to the keyboard until Enter",
     "abc^kdef",
     "Q[13]",
     0,
     {'a', 'b', 'c', 'Q', 'd', 'e', 'f'}},
    {"F10 and Ctrl-A end a pause too", "a^Kb^kc", "[324][1]", 0, {'a', 'b', 'c'}},
    {"smart key during a pause replaces the paused text",
     "a^kb",
     "[376][13]",
     0,
     {'a', 'x', 'y', 'z'}},
    {"Esc in a pause is delivered and drops the rest",
     "ab^kcd",
     "[27]z",
     0,
     {'a', 'b', KEY_ESC, 'z'}},
    {"Esc written in a text plays on", "[27]ab", "", 0, {KEY_ESC, 'a', 'b'}},
    {"smart key from the keyboard", "", "[376]", 0, {'x', 'y', 'z'}},
    {"empty smart key from the keyboard", "", "[385]q", 0, {'q'}},
    {"Ctrl-A outside the editor is F10", "", "[1]", 0, {KEY_F10}},
    {"Ctrl-A in the editor is its control code", "", "[1]", 1, {-1001}},
    {"Ctrl-C outside the editor", "", "[3]", 0, {KEY_ESC}},
    {"Ctrl-C in the editor", "", "[3]", 1, {-1003}},
    // Alt-D asks for a command line: Esc there runs nothing; Alt-T switched on shows help,
    // which a key closes.
    {"hot keys are not delivered", "", "[281][288][27][276][27][276][26]q", 0, {'q'}},
    {"the editor gets Ctrl-P, Ctrl-Z and Alt-M", "", "[16][26][306]", 1, {-1016, -1026, KEY_ALT_M}},
    {"Ins is delivered", "", "[338][338]", 0, {KEY_INS, KEY_INS}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PlaybackCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const PlaybackCase& c, std::ostream* os) {
    *os << c.name;
}

// Used by the TEST_P below. The plain TEST(Playback, ...) cases form a suite of their own, as the
// parameterized ones run under Notation/Playback.
class Playback : public ::testing::TestWithParam<PlaybackCase> {};

TEST_P(Playback, DeliversTheKeysOfTheNotation) {
    const PlaybackCase& c = GetParam();
    start_ui(c.typed);
    store_test_smart_keys();
    std::strcpy(playback_text, c.playback);
    editor_active = c.editor;
    EXPECT_EQ(read_keys(static_cast<int>(c.expected.size())), c.expected) << c.name;
}

// GoogleTest accepts only letters, digits and underscores here and needs each name to be unique.
// "a^1b" would become "a_1b", so two case names must differ in more than punctuation.
std::string case_name(const ::testing::TestParamInfo<PlaybackCase>& info) {
    std::string name;
    for (const char* p = info.param.name; *p != '\0'; ++p) {
        // The cast keeps isalnum defined for characters that are negative as plain char.
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Notation, Playback, ::testing::ValuesIn(PLAYBACK_CASES), case_name);

// The first read takes c from the text; the second meets ^k and waits for the keyboard, which
// gives Q. The pause is still on at that point, so its cursor can be checked.
TEST(Playback, PauseShowsTheUpperCursorUntilItEnds) {
    start_ui("Q[13]");
    std::strcpy(playback_text, "c^kd");
    set_cursor(5, 10);
    EXPECT_EQ(read_keys(2), (std::vector<int>{'c', 'Q'}));
    EXPECT_EQ(cursor_view().shape, CursorShape::UpperHalf);
    EXPECT_EQ(entry_pause, 1);
    // This read swallows the Enter that ends the pause and goes on to d in the text. The cursor
    // must then have its old shape and place again.
    EXPECT_EQ(read_keys(1), std::vector<int>{'d'});
    EXPECT_EQ(cursor_view().shape, CursorShape::Underline);
    EXPECT_EQ(cursor_view().row, 5);
    EXPECT_EQ(cursor_view().col, 10);
}

// Putting 300 characters in place of ^1 before the 600 others makes 900, which is cut to 640. The
// called text stands in front, so the cut falls on the r's: after one c is read, 299 c's and 340
// r's remain.
TEST(Playback, NestedReferenceKeepsTheCalledTextAndCutsTheRestAt640) {
    start_ui("");
    std::string called(300, 'c');
    store_smart_key(0, called.c_str());
    std::string text = "^1" + std::string(600, 'r');
    std::strcpy(playback_text, text.c_str());
    read_key();
    EXPECT_EQ(current_key, 'c');
    EXPECT_EQ(std::strlen(playback_text), 639u);
    EXPECT_EQ(std::string(playback_text, 299), std::string(299, 'c'));
}

// A text that calls itself would play for ever without a key from the user. The reader must notice
// the repeat, sound 800 Hz, drop the text and turn to the keyboard. In the last case x y z and
// once more x y are delivered before the stop, and then the typed a.
TEST(Playback, KeyThatPlaysItselfStopsWithTheTone) {
    struct Case {
        const char* what;
        const char* slots[3];  // Alt-1 .. Alt-3
        const char* playback;  // queued before the first read
        const char* typed;
        std::vector<int> expected;  // until the text comes round again; then the one typed
    };
    const Case cases[] = {
        {"plays itself", {"^1", "", ""}, "^1", "a", {'a'}},
        {"two call each other", {"", "^3", "^2"}, "^2", "a", {'a'}},
        {"started from the keyboard", {"^1", "", ""}, "", "[376]a", {'a'}},
        {"grows until cut at 640", {"^1x", "", ""}, "^1", "a", {'a'}},
        {"types a key each round", {"x^1", "", ""}, "^1", "a", {'x', 'a'}},
        {"a round of several keys", {"xy^2", "z^1", ""}, "^1", "a", {'x', 'y', 'z', 'x', 'y', 'a'}},
    };
    for (const Case& c : cases) {
        start_ui(c.typed);
        for (int slot = 0; slot < 3; ++slot)
            store_smart_key(slot, c.slots[slot]);
        std::strcpy(playback_text, c.playback);
        clear_tones();
        EXPECT_EQ(read_keys(static_cast<int>(c.expected.size())), c.expected) << c.what;
        // An assertion that ends the test, because tone_at(0) needs a tone to look at.
        ASSERT_GE(tone_count(), 1) << c.what;
        EXPECT_EQ(tone_at(0).frequency, 800) << c.what;
        EXPECT_STREQ(playback_text, "") << c.what;
    }
}

TEST(Playback, RepeatedTextAfterAKeyboardKeyPlaysOn) {
    // Each Alt-1 typed plays its text again: only a round without the keyboard repeats.
    start_ui("[376][376]");
    store_smart_key(0, "xy");
    clear_tones();
    EXPECT_EQ(read_keys(4), (std::vector<int>{'x', 'y', 'x', 'y'}));
    EXPECT_EQ(tone_count(), 0);
}

// A cancel request comes out as Esc with cancel_flag 2, where the Esc key itself gives 1. The
// request is used up by that read.
TEST(Playback, CancelRequestEndsAPlayingText) {
    start_ui("");
    // Long enough that 297 characters are still waiting when the request comes, so the empty text
    // afterwards is due to the cancel.
    std::strcpy(playback_text, std::string(300, 'x').c_str());
    EXPECT_EQ(read_keys(3), (std::vector<int>{'x', 'x', 'x'}));
    request_cancel();
    read_key();
    EXPECT_EQ(current_key, KEY_ESC);
    EXPECT_EQ(cancel_flag, 2);
    EXPECT_STREQ(playback_text, "");
    EXPECT_FALSE(cancel_requested());
}

// An ordinary key from the text leaves cancel_flag as the caller had it; Esc sets it to 1 even
// when it is written in the text.
TEST(Playback, KeyFromTheTextKeepsCancelFlagAndEscSetsIt) {
    start_ui("");
    std::strcpy(playback_text, "a[27]");
    cancel_flag = 13;
    read_key();
    EXPECT_EQ(cancel_flag, 13);
    read_key();
    EXPECT_EQ(current_key, KEY_ESC);
    EXPECT_EQ(cancel_flag, 1);
}

// A key pressed while a text is queued is written into that text at the next read. With "ab^kcd"
// the x goes in before the mark, giving "abx^kcd", so it is not taken as an answer to the pause.
TEST(TypeAhead, GoesBeforeThePauseMarkOrAfterTheText) {
    start_ui("");
    std::strcpy(playback_text, "ab^kcd");
    type_ahead('x');
    EXPECT_EQ(read_keys(3), (std::vector<int>{'a', 'b', 'x'}));
    EXPECT_STREQ(playback_text, "^kcd");

    start_ui("");
    std::strcpy(playback_text, "ab");
    type_ahead(KEY_F10);
    read_key();
    // The key is added in notation, as its code has no single character.
    EXPECT_STREQ(playback_text, "b[324]");
    EXPECT_EQ(read_keys(2), (std::vector<int>{'b', KEY_F10}));
}

TEST(TypeAhead, SmartKeyTypedAheadMergesItsText) {
    start_ui("");
    store_test_smart_keys();
    std::strcpy(playback_text, "a");
    type_ahead(KEY_ALT_1);
    EXPECT_EQ(read_keys(4), (std::vector<int>{'a', 'x', 'y', 'z'}));
}

// Added as bare characters, ^ and 1 would call Alt-1 and [13] would become Enter. The smart keys
// are stored so that such a mix-up would show as x y z.
TEST(TypeAhead, CaretAndBracketTypedAheadStayTheKeysTheyAre) {
    start_ui("");
    store_test_smart_keys();
    std::strcpy(playback_text, "ab");
    for (const int key : {'^', '1', '[', '1', '3', ']'})
        type_ahead(key);
    EXPECT_EQ(read_keys(8), (std::vector<int>{'a', 'b', '^', '1', '[', '1', '3', ']'}));
}

// Esc pressed during playback only stops the text: it is not delivered and cancel_flag stays 0, so
// the read goes on to the q of the script. With nothing playing, as in the next test, the same key
// is delivered.
TEST(TypeAhead, EscStopsPlaybackAndIsSwallowed) {
    start_ui("q");
    std::strcpy(playback_text, "abc");
    type_ahead(KEY_ESC);
    EXPECT_EQ(read_keys(1), std::vector<int>{'q'});
    EXPECT_STREQ(playback_text, "");
    EXPECT_EQ(cancel_flag, 0);
}

TEST(TypeAhead, EscWithNothingPlayingIsDelivered) {
    start_ui("");
    insert_mode = 1;
    type_ahead(KEY_ESC);
    read_key();
    EXPECT_EQ(current_key, KEY_ESC);
    EXPECT_EQ(cancel_flag, 1);
    EXPECT_EQ(insert_mode, 0);
}

// PLAYBACK_SIZE - 1 characters and the terminator fill the buffer. The x is refused with a 600 Hz
// tone, and the text loses just the one a that was read.
TEST(TypeAhead, KeyThatDoesNotFitIsDroppedWithABeep) {
    start_ui("");
    std::string full(PLAYBACK_SIZE - 1, 'a');
    std::strcpy(playback_text, full.c_str());
    type_ahead('x');
    read_key();
    EXPECT_EQ(current_key, 'a');
    EXPECT_EQ(std::strlen(playback_text), static_cast<size_t>(PLAYBACK_SIZE - 2));
    EXPECT_EQ(std::strchr(playback_text, 'x'), nullptr);
    ASSERT_EQ(tone_count(), 1);
    EXPECT_EQ(tone_at(0).frequency, 600);
}

// Ins is delivered as a key as well as switching the mode, hence three reads. The a between them
// shows that the block cursor stays until the next Ins.
TEST(HotKeys, InsTogglesInsertModeAndTheCursor) {
    start_ui("[338]a[338]");
    read_key();
    EXPECT_EQ(insert_mode, 1);
    EXPECT_EQ(cursor_view().shape, CursorShape::Block);
    read_key();
    EXPECT_EQ(cursor_view().shape, CursorShape::Block);
    read_key();
    EXPECT_EQ(insert_mode, 0);
    EXPECT_EQ(cursor_view().shape, CursorShape::Underline);
}

// Kept outside the test because the hook is a plain function without access to its locals. A test
// that counts must set it to 0 first.
int calc_runs = 0;
void count_calc() {
    ++calc_runs;
}

// One read_key works through all the hot keys: two calls of the hook, Alt-T, the Esc that closes
// the help, and then q, the first key it delivers.
TEST(HotKeys, AltCRunsTheCalculatorHookAndAltTTogglesAutoHelp) {
    start_ui("[302][302][276][27]q");  // Alt-T switched on shows help until a key
    calc_runs = 0;
    app_hooks.on_calculator_key = count_calc;
    read_key();
    EXPECT_EQ(current_key, 'q');
    EXPECT_EQ(calc_runs, 2);
    EXPECT_EQ(auto_help, 1);

    start_ui("[302]q");  // no hook: nothing happens
    read_key();
    EXPECT_EQ(current_key, 'q');
}

// The text starts with a pause, so the reader goes to the keyboard at once and meets Esc there.
// Unlike an Esc written in the text, it drops the rest and ends the pause.
TEST(HotKeys, EscFromTheKeyboardEmptiesPlaybackAndInsertMode) {
    start_ui("[27]");
    std::strcpy(playback_text, "^kabc");
    insert_mode = 1;
    read_key();
    EXPECT_EQ(current_key, KEY_ESC);
    EXPECT_EQ(cancel_flag, 1);
    EXPECT_STREQ(playback_text, "");
    EXPECT_EQ(insert_mode, 0);
    EXPECT_EQ(entry_pause, 0);
}

struct WordCase {
    uint16_t word;  // BIOS word put into the keyboard buffer
    int editor;     // editor_active
    int expected;   // KeyCode
    int cancel;     // cancel_flag after get_key
};

// The high byte of a word is the scan code, the low byte the character. The scan code separates
// keys that share a character: in the editor 0x0E08 stays 8 while 0x2308 gives 2056, and 0x092A
// stays 42 while 0x372A gives -1042. A low byte of 0 marks an extended key, as 0x2300 for
// KEY_ALT_H.
const WordCase WORD_CASES[] = {
    {0x1E61, 0, 'a', 0},   {0x1E01, 0, 1, 0},      {0x1E01, 1, -1001, 0},     {0x011B, 0, 27, 1},
    {0x011B, 1, 27, 1},    {0x2EFF, 0, 27, 2},     {0x2EFF, 1, -1003, 0},     {0x46FF, 0, 27, 2},
    {0x46FF, 1, -1027, 2}, {0x2308, 0, 8, 0},      {0x2308, 1, 2056, 0},      {0x0E08, 1, 8, 0},
    {0x372A, 0, 42, 0},    {0x372A, 1, -1042, 0},  {0x092A, 1, 42, 0},        {0x1C0D, 1, 13, 0},
    {0xE00D, 0, 13, 0},    {0xE00D, 1, 13, 0},     {0x001B, 0, 27, 1},        {0x001B, 1, 6939, 0},
    {0x1A1B, 0, 227, 0},   {0x1A1B, 1, -1227, 0},  {0x2300, 0, KEY_ALT_H, 0}, {0x0000, 0, 0, 0},
    {0x34FA, 0, 250, 0},   {0x39FE, 1, 254, 0},    {0x52FF, 1, -1250, 0},     {0x19FF, 0, 16, 0},
    {0x1910, 1, -1016, 0}, {0x4800, 0, KEY_UP, 0}, {0x0E7F, 0, 127, 0},       {0x1C0A, 1, -1010, 0},
    {0x0231, 0, '1', 0},
};

TEST(GetKey, TranslatesBiosWords) {
    for (const WordCase& c : WORD_CASES) {
        // Started anew for each word, as cancel_flag would otherwise carry over from the word
        // before.
        start_ui("");
        editor_active = c.editor;
        // 0xE0 has the release bit 0x80 set and could not pass as a key press, so the scan code of
        // Enter is sent with the word unchanged.
        const uint8_t scan = high_byte(c.word) == 0xE0 ? 0x1C : high_byte(c.word);  // keypad Enter
        keyboard_event(scan, c.word, 0);
        EXPECT_EQ(get_key(), c.expected) << std::hex << c.word << " editor " << c.editor;
        EXPECT_EQ(cancel_flag, c.cancel) << std::hex << c.word << " editor " << c.editor;
        // The trap must be gone again once get_key has returned.
        EXPECT_FALSE(key_trap_installed());
    }
}

TEST(GetKey, TrapRewritesCtrlCOnlyWhileWaiting) {
    start_ui("[3]");  // pressed while get_key waits: trapped
    EXPECT_EQ(get_key(), KEY_ESC);
    EXPECT_EQ(cancel_flag, 2);
    // Clears the cancel_flag of 2 that the trapped key left.
    start_ui("");
    type_ahead(3);  // pressed while busy: the BIOS word of Ctrl-C
    EXPECT_EQ(get_key(), 3);
    EXPECT_EQ(cancel_flag, 0);
}

TEST(FetchKey, TakesCharacter255AsEscAndEmptiesPlayback) {
    start_ui("");
    std::strcpy(playback_text, "abc");
    // Character 255 with scan code 0. It comes out before the a of the text, so the keyboard is
    // looked at before playback goes on.
    keyboard_event(0, 0x00FF, 0);
    EXPECT_EQ(fetch_key(), KEY_ESC);
    EXPECT_STREQ(playback_text, "");
}

// Arguments count from 1, the cursor from 0. Columns past 80 run on into the following rows:
// column 161 is two full rows and one more, so (5, 161) lands on row 4 + 2 = 6, column 0. Row 26
// wraps to the top.
TEST(PlaceCursor, WrapsRowsAndColumns) {
    struct {
        int row, column, want_row, want_col;
    } cases[] = {{1, 1, 0, 0}, {25, 80, 24, 79}, {26, 1, 0, 0}, {3, 85, 3, 4}, {5, 161, 6, 0}};
    start_ui("");
    for (const auto& c : cases) {
        place_cursor(c.row, c.column);
        EXPECT_EQ(cursor_view().row, c.want_row) << c.row << "," << c.column;
        EXPECT_EQ(cursor_view().col, c.want_col) << c.row << "," << c.column;
    }
}

}  // namespace
