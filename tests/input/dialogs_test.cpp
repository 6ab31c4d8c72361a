/*
 * Checks the message boxes and one-line questions by feeding them scripted keys and then looking
 * at screen snapshots, tones and shared state. start_ui queues the keys, the dialog under test
 * consumes them, and snapshot_screens gives the screen as it stood at the key waits, so the index
 * of a snapshot follows the order of the keys. Much of the checking concerns what a dialog must
 * leave behind: the covered screen, the cursor, the caller's input field, cancel_flag and the
 * playback queue.
 */
#include "input/dialogs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "input/field_input.h"
#include "input/keys.h"
#include "input/memory.h"
#include "platform/pc.h"
#include "screen/text_cursor.h"
#include "screen/video.h"
#include "tests/input/ui_fixture.h"
#include "tests/support/headless_run.h"

namespace {

// Screen column of text in a snapshot row (each UTF-8 glyph is one column), or -1.
int col_of(const std::string& row, const std::string& text) {
    const size_t at = row.find(text);
    if (at == std::string::npos) {
        return -1;
    }
    // Bytes of the form 10xxxxxx continue a UTF-8 glyph and are not counted, so a three-byte frame
    // character before the text adds one column, not three.
    int col = 0;
    for (size_t i = 0; i < at; ++i) {
        col += (static_cast<unsigned char>(row[i]) & 0xC0) != 0x80;
    }
    return col;
}

// Records the attribute of one cell whenever a key is pressed, then lets the BIOS store it.
InterruptHandler bios_keyboard = nullptr;
uint16_t attr_at_key = 0;
// Runs as the handler of interrupt 9, while the box is still up. It must pass the key on to the
// saved handler, or the dialog would never receive it.
void peek_attr_then_bios() {
    attr_at_key = high_byte(screen_cell(12, 26));
    call_interrupt_handler(bios_keyboard);
}

std::vector<uint16_t> whole_screen() {
    std::vector<uint16_t> cells;
    for (int r = 0; r < 25; ++r) {
        for (int c = 0; c < 80; ++c) {
            cells.push_back(screen_cell(r, c));
        }
    }
    return cells;
}

void fill_screen() {
    for (int r = 0; r < 25; ++r) {
        // A different letter for each row shows which row a cell came from: row 11 is all l and
        // row 12 all m, which the notice test relies on beside the box.
        put_string(std::string(80, static_cast<char>('a' + r % 26)).c_str(), r, 0, 0x1E);
    }
}

TEST(ShowNotice, TwoLinesInAWidthOf28) {
    start_ui("x");
    fill_screen();
    // Taken after the fill and before the box, so the comparison at the end proves that characters
    // and attributes under the box are both put back.
    const std::vector<uint16_t> before = whole_screen();
    show_notice("Invalid HDR file|Please investigate");
    const std::vector<std::string> s = snapshot_screens().at(0);
    // W = 28, L = 26, R = 13: frame rows 12 to 16 and columns 25 to 54, counted from 1.
    const std::string top = shown("\xDB\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF Error  \x18\x19 ");
    EXPECT_EQ(s[11].substr(0, 24), std::string(24, 'l'));
    EXPECT_EQ(s[11].find(top), 24u);
    // The box takes 28 columns plus two for the frame, from 24 to 53 counted from 0. That leaves
    // 80 - 54 = 26 cells of the row's own letter on its right.
    EXPECT_EQ(s[12].substr(24),
              shown("\xDB Invalid HDR file           \xDB") + std::string(26, 'm'));
    EXPECT_EQ(s[13].find(shown("\xDB Please investigate")), 24u);
    EXPECT_EQ(s[14].find(shown("\xDB Press a key to continue    \xDB")), 24u);
    EXPECT_EQ(s[15].find(shown("\xDB\xDC")), 24u);
    EXPECT_EQ(whole_screen(), before);
    ASSERT_GE(tone_count(), 1);
    EXPECT_EQ(tone_at(0).frequency, 540);
    EXPECT_EQ(tone_at(0).ticks, 3);
    EXPECT_EQ(cancel_flag, 0);
}

TEST(ShowNotice, OneLineOf40CharactersHasWidth44) {
    start_ui("x");
    show_notice(std::string(40, 'n').c_str());
    const std::vector<std::string> s = snapshot_screens().at(0);
    // L = 18: the frame spans columns 17 to 62, counted from 1.
    EXPECT_EQ(col_of(s[11], shown("\xDB\xDF")), 16);
    // The width is 40 + 4 = 44, and the frame adds one column on either side. Counted from 0 it
    // runs from 16 to 61, so the text starts at 18 and the last corner pair at 60.
    EXPECT_EQ(col_of(s[12], std::string(40, 'n')), 18);
    EXPECT_EQ(col_of(s[12], shown("\xDB")), 16);
    EXPECT_EQ(col_of(s[13], "Press a key"), 18);
    EXPECT_EQ(col_of(s[14], shown("\xDC\xDB")), 60);
}

TEST(ShowNotice, GreyTextShowsBrightWhiteOnTheBackground) {
    start_ui("x");
    screen_attrs.fg = 7;
    screen_attrs.bg = 1;
    bios_keyboard = get_interrupt_vector(9);
    // The vector is shared by the whole program, so it is put back right after the notice; the
    // peeking handler must not stay installed for later tests.
    set_interrupt_vector(9, peek_attr_then_bios);
    show_notice("abc");
    set_interrupt_vector(9, bios_keyboard);
    // Background 1 fills the high half of the attribute and bright white, 15, the low half,
    // although the foreground was set to grey, 7.
    EXPECT_EQ(attr_at_key, 0x1F);
}

TEST(ShowNotice, ArrowsMoveTheBoxTwoRowsAndWrap) {
    // Six times Down, twice Up, then Enter: nine keys give nine snapshots, and so nine rows in the
    // expected list.
    start_ui("[336][336][336][336][336][336][328][328][13]");
    show_notice("one line");
    const std::vector<std::vector<std::string>> screens = snapshot_screens();
    std::vector<int> rows;
    for (const std::vector<std::string>& s : screens) {
        for (int r = 0; r < 25; ++r) {
            if (s[static_cast<size_t>(r)].find("one line") != std::string::npos) {
                rows.push_back(r + 1);
            }
        }
    }
    // Text row R from 13 down by two; past 22 back to 2; up from 2 to 22.
    EXPECT_EQ(rows, (std::vector<int>{13, 15, 17, 19, 21, 2, 4, 2, 22}));
}

TEST(ShowNotice, EscSetsCancelFlagAndPlaybackIsEmptied) {
    start_ui("[27]");
    std::strcpy(playback_text, "abc");
    show_notice("x");
    EXPECT_EQ(cancel_flag, 1);
    EXPECT_STREQ(playback_text, "");
}

TEST(ShowNotice, OverlongFirstLineStaysOnTheScreen) {
    start_ui("x");
    show_notice(std::string(90, 'w').c_str());
    const std::vector<std::string> s = snapshot_screens().at(0);
    EXPECT_EQ(col_of(s[11], shown("\xDB\xDF")), 0);
    // Finding 73 letters but not 74 pins the exact cut of the 90-character line. The frame then
    // starts in column 0 and the text in column 2.
    EXPECT_EQ(col_of(s[12], std::string(73, 'w')), 2);
    EXPECT_EQ(s[12].find(std::string(74, 'w')), std::string::npos);
}

TEST(Messages, PrefixesAndTheMemoryShortage) {
    // One key for each of the four messages; with fewer, a later box would have no key of its own
    // to end it.
    start_ui("xxxx");
    report_file_not_found("A.HDR");
    report_cannot_open("B.DTA");
    report_path_error("C:\\X");
    report_no_memory();
    EXPECT_EQ(cancel_flag, 1);
    const std::vector<std::vector<std::string>> screens = snapshot_screens();
    ASSERT_EQ(screens.size(), 4u);
    EXPECT_NE(screens[0][12].find("File not found - A.HDR"), std::string::npos);
    EXPECT_NE(screens[1][12].find("Can't open B.DTA"), std::string::npos);
    EXPECT_NE(screens[2][12].find("Path error - C:\\X"), std::string::npos);
    EXPECT_NE(screens[3][12].find("Not enough RAM for"), std::string::npos);
    EXPECT_NE(screens[3][13].find("this operation"), std::string::npos);
}

TEST(AskInBox, UpMovesTheBoxAndKeepsTheTypedAnswer) {
    start_ui("ab[328][13]");
    char result[9] = "unset";
    // The question must not disturb a field its caller has already set up in slot 0, so both text
    // and row are checked again afterwards.
    std::strcpy(input_fields[0].text, "kept");
    input_fields[0].row = 3;
    ask_in_box("Name of the file to read: ", "", "", result, 108, 1, 10, 5);
    // The answer comes back in upper case and padded to eight characters, which fill the nine
    // bytes with the end mark. On the screen it stays in lower case as typed.
    EXPECT_STREQ(result, "AB      ");
    const std::vector<std::vector<std::string>> screens = snapshot_screens();
    ASSERT_EQ(screens.size(), 4u);
    // The prompt stands on row 10 (from 0), then two rows higher with "ab" kept.
    EXPECT_EQ(col_of(screens[0][10], "Name of the file"), 6);
    EXPECT_EQ(col_of(screens[3][8], "Name of the file"), 6);
    // The prompt has 26 characters and starts at column 6, so it ends before column 32. One cell
    // lies between it and the answer at 33.
    EXPECT_EQ(col_of(screens[3][8], "ab      "), 33);
    EXPECT_STREQ(input_fields[0].text, "kept");
    EXPECT_EQ(input_fields[0].row, 3);
}

TEST(AskInBox, TitleOnlyFrom18Characters) {
    // One Enter for each question. The prompts are 17 and 18 characters long, just either side of
    // the limit for the title.
    start_ui("[13][13]");
    char result[2];
    ask_in_box("Seventeen chars: ", " ", "", result, 1, 0, 10, 5);
    ask_in_box("Eighteen   chars: ", " ", "", result, 1, 0, 10, 5);
    const std::vector<std::vector<std::string>> screens = snapshot_screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(col_of(screens[0][9], "Please reply"), -1);
    EXPECT_NE(col_of(screens[1][9], shown(" Please reply  \x18\x19 ")), -1);
}

TEST(AskInBox, BAAcceptsOnlyEnterAndEscLeavesTheResult) {
    start_ui("x[13]");
    char result[2] = "r";
    ask_in_box("Press (Enter) ", " ", RANGE_NONE, result, 1, 0, 12, 30);
    // The x is refused with the 330 Hz tone, and Enter then returns the default blank in place of
    // the old r.
    EXPECT_STREQ(result, " ");
    EXPECT_EQ(tone_at(0).frequency, 330);

    start_ui("ab[27]");
    char kept[4] = "old";
    ask_in_box("Drive? ", "", "AZaz", kept, 3, 1, 12, 30);
    EXPECT_STREQ(kept, "old");
    EXPECT_EQ(cancel_flag, 1);
}

TEST(AskInBox, RestoresTextCursorAndCursor) {
    start_ui("[13]");
    text_row = 7;
    text_column = 9;
    set_cursor(3, 4);
    char result[2];
    ask_in_box("Question: ", " ", "", result, 1, 0, 12, 30);
    EXPECT_EQ(text_row, 7);
    EXPECT_EQ(text_column, 9);
    EXPECT_EQ(cursor_view().row, 3);
    EXPECT_EQ(cursor_view().col, 4);
}

TEST(PauseWithMessage, CentredAtRow12AndNotFoundEmptiesPlayback) {
    start_ui("[13]");
    std::strcpy(playback_text, "xyz");
    // The message also ends whatever playback was queued, so xyz is not left over as input for
    // what follows.
    pause_with_message(NOT_FOUND);
    EXPECT_STREQ(playback_text, "");
    // "Not found.  Press (Enter) " has 26 characters: the prompt starts at column 38 - 13 + 1.
    EXPECT_EQ(col_of(snapshot_screens().at(0)[12], "Not found.  Press (Enter) "), 26);
}

}  // namespace
