/*
 * Drives the editor's menu by keys alone and judges it by the screens captured on the way. A
 * screen is stored before each key is taken, so screens[n] shows what the first n keys left: with
 * F3 and "a" as the keys, screens[1] has the open menu and screens[2] the text after the choice.
 * The effect of a choice is then read from the settings, the mark in the editor state, or a letter
 * typed once the menu has closed.
 */
#include "editor/editor_menu.h"

#include <gtest/gtest.h>

#include "screen/list_box.h"
#include "tests/editor/editor_fixture.h"

namespace {

// The row after the one showing text, or "" when no row shows it.
std::string row_after(const std::vector<std::string>& screen, const std::string& text) {
    for (size_t i = 0; i + 1 < screen.size(); ++i)
        if (screen[i].find(text) != std::string::npos)
            return screen[i + 1];
    return "";
}

// The list must hold an entry whose first character is LIST_END, as nothing else stops the loop;
// that entry is not counted.
int item_count(const ListItem* items) {
    int n = 0;
    while (items[n].text[0] != LIST_END)
        ++n;
    return n;
}

}  // namespace

class EditorMenu : public EditorTest {
  protected:
    // A text with room for the whole menu above its last row.
    void load_tall() { load({"abc", "def"}, 20, 50, 18, 48); }
};

TEST_F(EditorMenu, AutoWrapDescriptionFollowsTheSetting) {
    load_tall();
    run(F3 + "a" + F3 + ESC);
    const auto screens = snapshots();
    ASSERT_GE(screens.size(), 4u);
    EXPECT_TRUE(screen_shows(screens[1], "Turn auto-wrap off. (or Ctrl A)"));
    EXPECT_TRUE(screen_shows(screens[3], "Turn auto-wrap on.  (or Ctrl A)"));
    EXPECT_EQ(auto_wrap, 0);
}

// Ctrl-V asks before it turns protection off, hence the Y, but turns it on again without a
// question. Ctrl-V, Y, F3 put the short menu in screens[3]; ESC, Ctrl-V, F3 put the long one in
// screens[6].
TEST_F(EditorMenu, WhoopsItemIsThereOnlyWithDataProtection) {
    load_tall();
    run(ctrl_key('V') + "Y" + F3 + ESC + ctrl_key('V') + F3 + ESC);
    const auto screens = snapshots();
    ASSERT_GE(screens.size(), 7u);
    EXPECT_FALSE(screen_shows(screens[3], "(W)hoops"));
    EXPECT_NE(row_after(screens[3], "(U)nmark").find("e(X)it menu"), std::string::npos);
    EXPECT_NE(row_after(screens[6], "(U)nmark").find("(W)hoops"), std::string::npos);
    EXPECT_NE(row_after(screens[6], "(W)hoops").find("e(X)it menu"), std::string::npos);
    EXPECT_EQ(item_count(editor_menu_items()), 14);
    data_protection = 0;
    update_whoops_item();
    EXPECT_EQ(item_count(editor_menu_items()), 13);
    update_whoops_item();
    EXPECT_EQ(item_count(editor_menu_items()), 13) << "a second update changes nothing";
}

TEST_F(EditorMenu, ALetterChoosesItsCommand) {
    load_tall();
    run(at(1, 2) + F3 + "b");
    EXPECT_EQ(e.mark_kind, 2);
    EXPECT_EQ(e.corners, 1);
    EXPECT_EQ(e.mark_top, 1);
    EXPECT_EQ(e.mark_left, 2);
    // run() starts the cursor at row 0, column 0 again, so the q replaces the a.
    run(F3 + "x" + "q");
    EXPECT_EQ(line(0), "qbc") << "X leaves the menu and the edit goes on";
}

TEST_F(EditorMenu, MarkOperationsWithoutAMarkShowTheErrorAndTheMenuAgain) {
    load_tall();
    run(F3 + "m" + "x" + ESC + "q");
    const auto screens = snapshots();
    ASSERT_GE(screens.size(), 4u);
    EXPECT_TRUE(screen_shows(screens[2], "No area is currently marked."));
    EXPECT_TRUE(screen_shows(screens[3], "Editor Menu:"));
    EXPECT_EQ(line(0), "qbc");
    EXPECT_EQ(tones(), "");
}

TEST_F(EditorMenu, XInMarkOptionsReturnsAndEscLeavesBoth) {
    load_tall();
    run(ctrl_key('L') + F3 + "m" + "x" + ESC + "q");
    auto screens = snapshots();
    ASSERT_GE(screens.size(), 5u);
    EXPECT_TRUE(screen_shows(screens[3], "Mark Options:"));
    EXPECT_TRUE(screen_shows(screens[4], "Editor Menu:"));
    EXPECT_FALSE(screen_shows(screens[4], "Mark Options:"));
    EXPECT_EQ(line(0), "qbc");

    // ESC is the fourth key here, so screens[4] is taken with both lists gone.
    run(ctrl_key('L') + F3 + "m" + ESC + "q");
    screens = snapshots();
    ASSERT_GE(screens.size(), 5u);
    EXPECT_FALSE(screen_shows(screens[4], "Editor Menu:"));
    EXPECT_EQ(line(0), "qbc");
    EXPECT_EQ(e.mark_kind, 1) << "leaving the menus keeps the mark";
}
