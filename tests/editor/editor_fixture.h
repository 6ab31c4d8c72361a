// Shared set-up of the editor tests: the interactive library at its load-time state on the
// headless backend with a virtual clock, and an editor state of the test's own over a small
// text, run by keys in smart-key notation (the answers to the editor's questions come from
// the same keys).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor.h"

// Keys in notation: the bracketed number of a key code (F10 is 324, Ctrl-B in the editor
// -1002 is 1258).
std::string key(int code);
std::string ctrl_key(char letter);  // Ctrl with a letter, as the editor reads it

extern const std::string F10, ESC, ENTER, UP, DOWN, LEFT, RIGHT, HOME, END, PGUP, PGDN, INS, DEL,
    BKSP, TAB, SHIFT_TAB, CTRL_RIGHT, CTRL_LEFT, CTRL_HOME, CTRL_END, CTRL_PGUP, CTRL_PGDN, F3, F5,
    F6, CTRL_BACKSLASH;

// Tones sounded since the last clear, as "600 800 " (frequencies; every editor tone is one
// tick and the fixture checks that).
std::string tones();

// The screens the headless backend wrote before each key it took, row by row (UTF-8).
std::vector<std::vector<std::string>> snapshots();
// True when some row of the screen holds text.
bool screen_shows(const std::vector<std::string>& screen, const std::string& text);

// Keys that put the cursor at (row, col) from anywhere: to the start, then down and right.
std::string at(int row, int col);

// Resets the library, the emulated PC and the editor's settings, and starts the headless
// backend with keys.
void start_editor_ui(const std::string& keys);

// One row of a table of edits: a text, where the cursor starts, the keys, and the text,
// cursor and tones after them.
struct EditorCase {
    const char* what;
    std::vector<std::string> before;
    int lines, width;
    int row, col;
    std::string keys;
    std::vector<std::string> after;
    int end_row, end_col;
    const char* tones;
};

class EditorTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A text of `lines` rows of `width` characters holding the given lines (padded with
    // blanks), shown in a framed window of visible_rows x visible_cols inner cells at row 2,
    // column 2 (fewer when the text is smaller).
    void load(const std::vector<std::string>& text, int lines, int width, int visible_rows = 8,
              int visible_cols = 40);
    // Runs the editor's main loop on the keys (F10 is added) with the cursor starting at
    // (row, col); tones are cleared first. start() does all of it but the loop.
    void run(const std::string& keys, int row = 0, int col = 0);
    void start(const std::string& keys, int row = 0, int col = 0);
    // The text's lines with trailing blanks removed; trailing blank lines dropped.
    std::vector<std::string> text() const;
    std::string line(int row) const;
    // Runs one row of a table with auto-wrap and data protection on and checks the text, the
    // cursor, the tones and the guards after it.
    void expect_case(const EditorCase& c);

    EditorState e{};
    std::vector<char> buffer, copy, carry, spare;
    int lines = 0, width = 0, visible_rows = 0, visible_cols = 0;
    static constexpr int GUARD = 16;  // canary bytes around every buffer
    static constexpr char CANARY = '\x5A';
    void expect_guards_intact() const;
};
