/*
 * Checks the list box in its three modes: a notice that stays open, a message that waits for an
 * accepted key, and a menu with a bar and a description line. The geometry test calls
 * list_geometry alone; the others run pick_list on the patterned screen of BoxTest with keys
 * queued beforehand. Since pick_list closes menus and messages before it returns, their looks are
 * checked through captures that a key takes during the wait. Afterwards the screen must equal the
 * copy made in set-up.
 */
#include "screen/list_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/screen/box_fixture.h"

namespace {

// A ListItem array with its end item, keeping the texts alive.
struct Items {
    std::vector<std::string> texts;
    std::vector<std::string> details;
    // These entries point into the strings above, so an Items object must outlive the pick_list
    // call and must not be copied or moved.
    std::vector<ListItem> items;
    std::string accepted;

    Items(std::vector<std::string> lines, std::string keys = "") : texts(std::move(lines)) {
        accepted = std::move(keys);
        // The details are finished before any pointer is taken: a growing vector moves its
        // strings, and the text of a short string moves with it.
        for (size_t i = 0; i < texts.size(); ++i) {
            details.push_back("detail " + std::to_string(i + 1));
        }
        for (size_t i = 0; i < texts.size(); ++i) {
            // The third value is what choosing the item returns: 'A' for the first, 'B' for the
            // second and so on.
            items.push_back({texts[i].c_str(), details[i].c_str(), static_cast<int16_t>('A' + i)});
        }
        // The end item closes the list and carries the accepted keys in place of a description.
        // The list "\x01" accepts any key.
        items.push_back({"\x02", accepted.c_str(), 0});
    }
    const ListItem* data() const { return items.data(); }
};

// Builds lines such as "(A) item 1", 10 characters long, or 11 from the tenth item on. The letter
// stands in column 2, counted from 1, which the letter_column cases use.
std::vector<std::string> numbered(int count) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        lines.push_back("(" + std::string(1, static_cast<char>('A' + i)) + ") item " +
                        std::to_string(i + 1));
    }
    return lines;
}

ListBoxSpec spec_of(int16_t mode, int16_t position, int16_t top, int16_t left, int16_t bottom,
                    int16_t right) {
    // Fields not set below stay zero, so letter picking and the F10 result are off unless a test
    // turns them on.
    ListBoxSpec descriptor{};
    descriptor.mode = mode;
    descriptor.position = position;
    // -1 means no current item; the bar then starts on the first one.
    descriptor.current = -1;
    descriptor.top_bound = top;
    descriptor.left_bound = left;
    descriptor.bottom_bound = bottom;
    descriptor.right_bound = right;
    return descriptor;
}

}  // namespace

TEST(ListGeometry, SizesAndPlacesBoxes) {
    const std::string text27(27, 'x');
    struct Case {
        const char* name;
        ListBoxSpec descriptor;
        const char* heading;
        std::vector<std::string> lines;
        int height, visible, top, left, bottom, right;
    };
    // Height is the item count plus 4: two frame rows, the heading and the rule below it. Width is
    // the longest line or heading plus 2. For the error box that gives 4 + 4 = 8 rows and 27 + 2 =
    // 29 columns, centred at row (25 - 8) / 2 = 8 and column (80 - 29) / 2 = 25. Position 0 is top
    // left, 4 the centre, 8 bottom right. With 20 items a menu gets 19 visible lines where a
    // message gets 20.
    const Case cases[] = {
        {"error box, 27 characters, centred",
         spec_of(LIST_MESSAGE, 4, 0, 0, 24, 79),
         "Error:",
         {"", text27, "Press a key to continue ...", ""},
         8,
         4,
         8,
         25,
         15,
         53},
        {"20 items as a message", spec_of(LIST_MESSAGE, 4, 0, 0, 24, 79), "H", numbered(20), 24, 20,
         0, 33, 23, 45},
        {"20 items as a menu", spec_of(LIST_MENU, 4, 0, 0, 24, 79), "H", numbered(20), 23, 19, 1,
         33, 23, 45},
        {"one item gets the least height", spec_of(LIST_MESSAGE, 0, 0, 0, 24, 79), "H", numbered(1),
         5, 1, 0, 0, 4, 11},
        {"top left of an inner area", spec_of(LIST_MESSAGE, 0, 2, 3, 20, 70), "H", numbered(2), 6,
         2, 2, 3, 7, 14},
        {"bottom right of an inner area", spec_of(LIST_MESSAGE, 8, 2, 3, 20, 70), "H", numbered(2),
         6, 2, 15, 59, 20, 70},
        {"bounds below 1 default to the screen", spec_of(LIST_NOTICE, 8, 0, 0, 0, 0), "H",
         numbered(2), 6, 2, 18, 68, 23, 79},
        {"the heading sets the width", spec_of(LIST_MESSAGE, 0, 0, 0, 24, 79), "A long heading",
         numbered(2), 6, 2, 0, 0, 5, 15},
        {"centred inside an area below the top", spec_of(LIST_MESSAGE, 4, 10, 0, 24, 79), "H",
         numbered(1), 5, 1, 15, 34, 19, 45},
        {"a menu keeps above its description line", spec_of(LIST_MENU, 0, 0, 0, 10, 79), "H",
         numbered(12), 10, 6, 0, 0, 9, 12},
    };
    for (const Case& c : cases) {
        Items items(c.lines);
        // 25 and 80 are the screen's rows and columns, which stand in for bounds below 1; in that
        // case the box ends at row 23, not 24.
        ListGeometry g = list_geometry(c.descriptor, c.heading, items.data(), 25, 80);
        EXPECT_EQ(g.count, static_cast<int>(c.lines.size())) << c.name;
        EXPECT_EQ(g.height, c.height) << c.name;
        EXPECT_EQ(g.visible, c.visible) << c.name;
        EXPECT_EQ(g.top, c.top) << c.name;
        EXPECT_EQ(g.left, c.left) << c.name;
        EXPECT_EQ(g.bottom, c.bottom) << c.name;
        EXPECT_EQ(g.right, c.right) << c.name;
    }
}

using PickList = BoxTest;

TEST_F(PickList, NoticeDrawsTheBoxAndLeavesItOpen) {
    Items items({"first line", "second"});
    ListBoxSpec descriptor = spec_of(LIST_NOTICE, 0, 2, 4, 24, 79);
    // A notice returns its window handle instead of a key and does not wait; closing the window is
    // left to the caller.
    int handle = pick_list(descriptor, "Heading", items.data());
    ASSERT_GE(handle, 1);
    // 12 columns (10 + frame), 6 rows (2 items + 4) at the top left of the area.
    EXPECT_EQ(row_chars(2, 4, 15), "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF")
        << "notice frames show no arrows";
    EXPECT_EQ(row_chars(3, 4, 15), "\xB3Heading   \xB3");
    EXPECT_EQ(row_chars(4, 4, 15), "\xC6\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xB5");
    EXPECT_EQ(row_chars(5, 4, 15),
              "\xB3"
              "first line\xB3");
    EXPECT_EQ(row_chars(6, 4, 15), "\xB3second    \xB3");
    EXPECT_EQ(row_chars(7, 4, 15), "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9");
    for (int row = 2; row <= 7; ++row) {
        for (int col = 4; col <= 15; ++col) {
            EXPECT_EQ(high_byte(screen_cell(row, col)), BOX_ATTR) << row << "," << col;
        }
    }
    EXPECT_EQ(window_slot(handle).used, 1);
    EXPECT_EQ(BOX_MOVE[8], '\0') << "the shared frame is left with its arrows hidden";
    close_window(handle);
    expect_screen_restored();
}

TEST_F(PickList, MessageBoxShowsArrowsAndRestoresTheScreen) {
    Items items({"a message line"}, "\x01");
    ListBoxSpec descriptor = spec_of(LIST_MESSAGE, 4, 0, 0, 24, 79);
    descriptor.current = 1;  // past the one item: forgotten
    // Leaves the shared frame as a notice would, so the test shows that a message box puts its
    // arrows back itself.
    BOX_MOVE[8] = '\0';
    // The capture key is used up inside the key reader, so although any key ends this box, the
    // answer is q, returned in upper case.
    keys((std::string(CAPTURE) + "q").c_str());
    EXPECT_EQ(pick_list(descriptor, "Info:", items.data()), 'Q');
    EXPECT_EQ(descriptor.current, -1);
    EXPECT_EQ(BOX_MOVE[8], 'C');
    ASSERT_EQ(capture_count, 1);
    BoxPlace box = find_box(0);
    // 14 characters plus 2 make 16 columns from (80 - 16) / 2 = 32; the four arrows start 6
    // columns further in, at 38.
    EXPECT_EQ(box, (BoxPlace{10, 32, 14, 47}));
    EXPECT_EQ(captured_chars(0, 10, 38, 41), "\x1B\x18\x19\x1A") << "arrows centred on the top";
    expect_screen_restored();
}

TEST_F(PickList, MessageKeys) {
    struct Case {
        const char* accepted;
        const char* keys;
        int result;
        const char* tones;
    };
    // Letters match in either case and come back in upper case. Refused keys, Enter included, beep
    // at 800 each. A key code above 256 is returned as the negative of the rest: 315 - 256 = 59
    // gives -59.
    const Case cases[] = {
        {"YN", "y", 'Y', ""},
        {"YN", "N", 'N', ""},
        {"YN", "x[13]y", 'Y', "800/1 800/1 "},
        {"YN", "[27]", 27, ""},
        {"\x01", "[315]", -59, ""},  // F1: any key ends the box
        {"", "q[13][27]", 27, ""},   // nothing accepted: only Esc ends it, silently
    };
    for (const Case& c : cases) {
        Items items({"question"}, c.accepted);
        ListBoxSpec descriptor = spec_of(LIST_MESSAGE, 4, 0, 0, 24, 79);
        // Set on purpose, to show that a message box clears it.
        descriptor.letter_column = 3;
        clear_tones();
        keys(c.keys);
        EXPECT_EQ(pick_list(descriptor, "Q:", items.data()), c.result) << c.keys;
        EXPECT_EQ(tones(), c.tones) << c.keys;
        EXPECT_EQ(descriptor.letter_column, 0) << "message boxes pick no letters by column";
        expect_screen_restored();
    }
}

TEST_F(PickList, ArrowsMoveAMessageBoxAndWrapAtTheBounds) {
    // A box of 29 columns and 8 rows, centred at rows 8-15, columns 25-53.
    struct Case {
        const char* keys;
        BoxPlace place;
    };
    // A step is 5 rows or columns, cut short at the bound; only a further step from the bound
    // wraps. Going right from 25 the left edge takes 30, 35, 40, 45 and 50, then 51 instead of 55,
    // because 51 + 29 - 1 = 79, and the seventh key brings it to 0. Going down from row 8 it takes
    // 13, then 17 instead of 18, then 0.
    const Case cases[] = {
        {"[333]", {8, 30, 15, 58}},                           // Right: 5 columns
        {"[333][333][333][333][333][333]", {8, 51, 15, 79}},  // the last step stops at the bound
        {"[333][333][333][333][333][333][333]", {8, 0, 15, 28}},  // wrap to the left
        {"[331][331][331][331][331]", {8, 0, 15, 28}},            // Left
        {"[331][331][331][331][331][331]", {8, 51, 15, 79}},      // wrap to the right
        {"[336][336]", {17, 25, 24, 53}},                         // Down
        {"[336][336][336]", {0, 25, 7, 53}},                      // wrap to the top
        {"[328][328][328]", {17, 25, 24, 53}},                    // Up: 3, 0, wrap to the bottom
    };
    const std::string text(27, 'm');
    for (const Case& c : cases) {
        Items items({"", text, "", ""}, "\x01");
        ListBoxSpec descriptor = spec_of(LIST_MESSAGE, 4, 0, 0, 24, 79);
        capture_count = 0;
        keys((std::string(c.keys) + CAPTURE + "[13]").c_str());
        EXPECT_EQ(pick_list(descriptor, "Error:", items.data()), KEY_ENTER) << c.keys;
        ASSERT_EQ(capture_count, 1);
        EXPECT_EQ(find_box(0), c.place) << c.keys;
        // The text is the second item: the items start 3 rows below the top edge, after the frame,
        // heading and rule.
        EXPECT_EQ(captured_chars(0, c.place.top + 4, c.place.left + 1, c.place.right - 1), text)
            << c.keys << ": the box moves with its contents";
        expect_screen_restored();
    }
}

TEST_F(PickList, MenuKeys) {
    // 12 items in rows 0-10: the box is 10 rows high with 6 item lines (rows 3-8), and the
    // description line is row 10.
    struct Case {
        const char* name;
        const char* keys;
        int16_t current;  // on entry
        // Column, counted from 1, whose letter moves the bar; 0 turns this off.
        int16_t letter_column;
        // When nonzero, F10 returns LIST_F10 instead of choosing the item under the bar.
        int16_t f10_returns;
        const char* accepted;
        int result;
        int current_after;
        // Null when the keys hold no capture.
        const char* top_line;  // text on the first item line when the capture was taken
        const char* tones;
    };
    // With 6 visible lines the last page starts at index 6. PgDn from index 0 goes there, and a
    // second one changes nothing. PgUp keeps the bar on its line: index 7 on the last page becomes
    // 1 on the first. Ctrl-End gives index 5, not 11, so it stays within the visible lines as End
    // does. On entry, index 9 is placed on the bottom line, so the view starts at 9 - 5 = 4, "(E)
    // item 5"; the letter k goes to index 10 with the last page showing.
    const Case cases[] = {
        {"Enter chooses the first item", "[13]", -1, 0, 0, "", 'A', 0, nullptr, ""},
        {"Down moves the bar", "[336][13]", -1, 0, 0, "", 'B', 1, nullptr, ""},
        {"Down on the last row scrolls", "[336][336][336][336][336][336][302][13]", -1, 0, 0, "",
         'G', 6, "(B) item 2", ""},
        {"Up on the first item wraps to the last", "[328][302][13]", -1, 0, 0, "", 'L', 11,
         "(G) item 7", ""},
        {"Down on the last item wraps to the top", "[336][302][13]", 11, 0, 0, "", 'A', 0,
         "(A) item 1", ""},
        {"Up on the top line scrolls up", "[374][327][328][302][13]", -1, 0, 0, "", 'F', 5,
         "(F) item 6", ""},
        {"PgDn pages down", "[337][302][13]", -1, 0, 0, "", 'G', 6, "(G) item 7", ""},
        {"PgDn stops at the last page", "[337][337][13]", -1, 0, 0, "", 'G', 6, nullptr, ""},
        {"PgUp pages up", "[337][336][329][302][13]", -1, 0, 0, "", 'B', 1, "(A) item 1", ""},
        {"End goes to the last visible line", "[335][13]", -1, 0, 0, "", 'F', 5, nullptr, ""},
        {"Home goes to the first visible line", "[374][327][13]", -1, 0, 0, "", 'G', 6, nullptr,
         ""},
        {"Ctrl-PgDn goes to the last item", "[374][302][13]", -1, 0, 0, "", 'L', 11, "(G) item 7",
         ""},
        {"Ctrl-PgUp goes to the first item", "[374][388][13]", -1, 0, 0, "", 'A', 0, nullptr, ""},
        {"Ctrl-End and Ctrl-Home", "[373][375][373][13]", -1, 0, 0, "", 'F', 5, nullptr, ""},
        {"Tab chooses", "[336][9]", -1, 0, 0, "", 'B', 1, nullptr, ""},
        {"F10 chooses", "[324]", -1, 0, 0, "", 'A', 0, nullptr, ""},
        {"F10 returns when asked to", "[336][324]", -1, 0, 1, "", LIST_F10, 1, nullptr, ""},
        {"Esc", "[336][27]", -1, 0, 0, "", 27, 1, nullptr, ""},
        {"an item's key chooses it", "c", -1, 0, 0, "", 'C', 2, nullptr, ""},
        {"an accepted key chooses by its place", "y", -1, 0, 0, "XY", 'Y', 1, nullptr, ""},
        {"a key that matches nothing beeps", "z[13]", 3, 0, 0, "", 'D', 3, nullptr, "600/1 "},
        {"a letter at the column moves the bar", "k[302][13]", -1, 2, 0, "", 'K', 10, "(G) item 7",
         ""},
        {"a letter matching no item beeps", "z[13]", -1, 2, 0, "", 'A', 0, nullptr, "600/1 "},
        {"current past the end starts at the top", "[13]", 12, 0, 0, "", 'A', 0, nullptr, ""},
        {"a current item starts under the bar", "[302][13]", 9, 0, 0, "", 'J', 9, "(E) item 5", ""},
    };
    for (const Case& c : cases) {
        Items items(numbered(12), c.accepted);
        ListBoxSpec descriptor = spec_of(LIST_MENU, 0, 0, 0, 10, 79);
        descriptor.current = c.current;
        descriptor.letter_column = c.letter_column;
        descriptor.f10_returns = c.f10_returns;
        capture_count = 0;
        clear_tones();
        keys(c.keys);
        EXPECT_EQ(pick_list(descriptor, "Menu", items.data()), c.result) << c.name;
        // The bar's place is written back even when Esc or F10 ends the menu, so a caller can
        // reopen it where the user left off.
        EXPECT_EQ(descriptor.current, c.current_after) << c.name;
        EXPECT_EQ(tones(), c.tones) << c.name;
        if (c.top_line != nullptr) {
            // A capture also proves that the box was still open at that point: with letter_column
            // set, k must only move the bar, although it is an item's key too.
            ASSERT_EQ(capture_count, 1) << c.name;
            // Row 3 is the first item line, and columns 1 to 10 lie just inside the frame.
            EXPECT_EQ(captured_chars(0, 3, 1, 10), c.top_line) << c.name;
        }
        expect_screen_restored();
    }
}

TEST_F(PickList, TabAndF10AreDeliveredAsEnter) {
    Items items(numbered(3));
    for (const char* key : {"[9]", "[324]"}) {
        // A new descriptor for each key, because pick_list writes the chosen place into current.
        ListBoxSpec descriptor = spec_of(LIST_MENU, 0, 0, 0, 10, 79);
        keys(key);
        pick_list(descriptor, "Menu", items.data());
        // Code that looks at current_key after the call need not tell the three choosing keys
        // apart.
        EXPECT_EQ(current_key, KEY_ENTER) << key;
    }
}

TEST_F(PickList, MenuShowsTheBarAndTheDescriptionLine) {
    Items items(numbered(4));
    // Position 0 does not put this menu at the top: its bottom edge stands just above the
    // description line, at 12 - 1 = 11, and its 8 rows then begin at 4.
    ListBoxSpec descriptor = spec_of(LIST_MENU, 0, 0, 5, 12, 60);
    keys("[302][336][302][13]");
    EXPECT_EQ(pick_list(descriptor, "Menu", items.data()), 'B');
    ASSERT_EQ(capture_count, 2);
    // Box rows 4-11 (bottom one above the description line 12), items in rows 7-10.
    for (int n = 0; n < 2; ++n) {
        int bar_row = 7 + n;
        for (int row = 7; row <= 10; ++row) {
            // The bar fills the whole inner width, columns 6 to 15, and the line it has left must
            // return to the box attribute.
            uint16_t attr = row == bar_row ? BAR_ATTR : BOX_ATTR;
            EXPECT_EQ(high_byte(captured_cell(n, row, 6)), attr) << n << ": row " << row;
            EXPECT_EQ(high_byte(captured_cell(n, row, 15)), attr) << n << ": row " << row;
        }
        std::string detail = "detail " + std::to_string(n + 1);
        // The description is padded to the area's 56 columns, 5 to 60, which also wipes the rest
        // of a longer text shown before.
        EXPECT_EQ(captured_chars(n, 12, 5, 60), detail + std::string(56 - detail.size(), ' '));
        EXPECT_EQ(high_byte(captured_cell(n, 12, 60)), BAR_ATTR);
    }
    EXPECT_EQ(captured_cell(0, 12, 4), before[12 * SCREEN_COLS + 4]) << "only the area's width";
    expect_screen_restored();
}

TEST_F(PickList, MenuMovesSidewaysOnly) {
    Items items(numbered(3));
    ListBoxSpec descriptor = spec_of(LIST_MENU, 0, 0, 0, 10, 79);
    // Right takes the left edge from 0 to 5. The first Left returns it to 0 and the second wraps
    // it to 79 - 12 + 1 = 68. The rows stay 3 to 9 throughout, since Up and Down belong to the
    // bar.
    keys("[333][302][331][331][302][336][13]");
    EXPECT_EQ(pick_list(descriptor, "Menu", items.data()), 'B') << "Down still moves the bar";
    ASSERT_EQ(capture_count, 2);
    EXPECT_EQ(find_box(0), (BoxPlace{3, 5, 9, 16}));
    EXPECT_EQ(find_box(1), (BoxPlace{3, 68, 9, 79})) << "Left at the bound wraps to the right";
    expect_screen_restored();
}

TEST_F(PickList, NoWindowMeansNoBox) {
    // Ten windows use up the ordinary slots, so pick_list cannot get one.
    int handles[10];
    for (int& handle : handles) {
        handle = open_window(BOX_SINGLE, 0, 0, -1, 1, 0x07);
        ASSERT_GE(handle, 1);
    }
    ScreenCells full = screen_cells();
    CursorView cursor = cursor_view();
    Items items(numbered(3));
    // No keys are queued here: pick_list has to give up before it waits, and must leave neither a
    // frame nor a description line behind.
    for (int16_t mode : {LIST_MENU, LIST_MESSAGE, LIST_NOTICE}) {
        ListBoxSpec descriptor = spec_of(mode, 0, 0, 0, 10, 79);
        EXPECT_EQ(pick_list(descriptor, "Menu", items.data()), -1) << mode;
        EXPECT_TRUE(screen_cells() == full) << "mode " << mode << " left cells changed";
    }
    EXPECT_EQ(cursor_view().row, cursor.row) << "the cursor is put back";
    EXPECT_EQ(cursor_view().col, cursor.col);
    // The windows lie on the same cells, so they are closed in the reverse order of opening, each
    // giving back what it covered.
    for (int i = 9; i >= 0; --i) {
        close_window(handles[i]);
    }
}

using PutPadded = BoxTest;

TEST_F(PutPadded, CutsAndPads) {
    struct Case {
        const char* text;
        int width;
        const char* shown;
    };
    const Case cases[] = {
        {"abc", 6, "abc   |"},
        {"abcdef", 3, "abc|"},
        {"", 2, "  |"},
    };
    for (const Case& c : cases) {
        // The bars mark the cells beyond the field: the first one after the width must survive
        // both cutting and padding.
        put_string("||||||||", 0, 0, 0x07);
        put_padded(c.text, 0, 0, c.width, 0x70);
        std::string shown = screen_chars(0, 0, c.width + 1);
        EXPECT_EQ(shown, c.shown) << c.text << " in " << c.width;
        EXPECT_EQ(high_byte(screen_cell(0, 0)), 0x70);
    }
    // Text and width both exceed the limit of 149 cells. From row 1, column 0, these fill 80 cells
    // of row 1 and 69 of row 2, so the last w stands in column 68.
    std::string wide(200, 'w');
    put_padded(wide.c_str(), 1, 0, 300, 0x07);
    EXPECT_EQ(low_byte(screen_cell(2, 68)), 'w') << "149 cells, wrapping into the next row";
    // Set-up painted a different character here, 't', so a w could only come from writing one cell
    // too many.
    EXPECT_NE(low_byte(screen_cell(2, 69)), 'w');
}
