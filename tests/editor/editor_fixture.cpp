/*
 * Runs the editor without a terminal for the tests: builds key strings, loads a text into buffers
 * with guard bytes around them, and reads back text, tones and screens. SetUp brings the screen
 * and editor to a known state; a test then calls load and run, or start when it drives the editor
 * itself. The guards are checked after a table case and in TearDown, so a write just outside a
 * buffer fails the test.
 */
#include "tests/editor/editor_fixture.h"

#include <algorithm>
#include <cstring>

#include "editor/editor_menu.h"
#include "input/keys.h"
#include "input/library.h"
#include "platform/headless.h"
#include "platform/pc.h"
#include "screen/display.h"
#include "screen/key_trap.h"
#include "screen/video.h"
#include "tests/support/headless_run.h"

// A negative code is written as 256 plus its size: -68 gives [324], while 13 gives [13]. A
// positive code above 256 would therefore read like a negative one.
std::string key(int code) {
    return "[" + std::to_string(code >= 0 ? code : 256 - code) + "]";
}
// letter must be a capital: 'V' is the 22nd, which gives -1022.
std::string ctrl_key(char letter) {
    return key(-(1000 + (letter - 'A' + 1)));
}

const std::string F10 = key(-68), ESC = key(27), ENTER = key(13), UP = key(-72), DOWN = key(-80),
                  LEFT = key(-75), RIGHT = key(-77), HOME = key(-71), END = key(-79),
                  PGUP = key(-73), PGDN = key(-81), INS = key(-82), DEL = key(-83), BKSP = key(8),
                  TAB = key(9), SHIFT_TAB = key(-15), CTRL_RIGHT = key(-116), CTRL_LEFT = key(-115),
                  CTRL_HOME = key(-119), CTRL_END = key(-117), CTRL_PGUP = key(-132),
                  CTRL_PGDN = key(-118), F3 = key(-61), F5 = key(-63), F6 = key(-64),
                  CTRL_BACKSLASH = key(-1028);

std::string tones() {
    std::string out;
    for (int i = 0; i < tone_count(); ++i) {
        const Tone tone = tone_at(i);
        out += std::to_string(tone.frequency);
        // One tick goes unmentioned: "600 " is one tick, "600/3 " would be three.
        if (tone.ticks != 1)
            out += "/" + std::to_string(tone.ticks);
        out += " ";
    }
    return out;
}

std::vector<std::vector<std::string>> snapshots() {
    std::vector<std::vector<std::string>> screens;
    const std::string all = headless_snapshots();
    const std::string head = "--- screen ---";
    size_t p = 0;
    while (p < all.size()) {
        size_t end = all.find('\n', p);
        if (end == std::string::npos)
            end = all.size();
        const std::string row = all.substr(p, end - p);
        // Rows before the first heading belong to no screen and are dropped; empty rows within a
        // screen are kept.
        if (row == head)
            screens.emplace_back();
        else if (!screens.empty())
            screens.back().push_back(row);
        p = end + 1;
    }
    return screens;
}

bool screen_shows(const std::vector<std::string>& screen, const std::string& text) {
    for (const std::string& row : screen)
        if (row.find(text) != std::string::npos)
            return true;
    return false;
}

// Keys that lead to a position from wherever the cursor is. col may be at most the text's width,
// as one more Right goes on to the next line.
std::string at(int row, int col) {
    std::string keys = CTRL_PGUP;
    for (int i = 0; i < row; ++i)
        keys += DOWN;
    for (int i = 0; i < col; ++i)
        keys += RIGHT;
    return keys;
}

void start_editor_ui(const std::string& keys) {
    start_headless_run(keys.c_str());
    reset_library();
    reset_editor();
    video_state.snow_wait = 0;
    screen_attrs.fg = 15;
    screen_attrs.bg = 0;
    init_display();
    compute_attributes();
    // Comes last so that tones sounded during the set-up are not counted.
    clear_tones();
}

void EditorTest::SetUp() {
    start_editor_ui("");
}

void EditorTest::TearDown() {
    expect_guards_intact();
    remove_key_trap();
    reset_library();
}

namespace {

std::vector<char> guarded(size_t size, int guard, char canary) {
    return std::vector<char>(size + 2 * guard, canary);
}

}  // namespace

// Replaces the buffers, so start must follow before e is used again: its old pointers are stale.
// Rows lie end to end without separators: at width 20, row 2 begins at 40, and 3 lines take 60
// characters plus the zero byte. Lines longer than width are cut and surplus lines dropped.
void EditorTest::load(const std::vector<std::string>& lines_in, int lines_, int width_,
                      int visible_rows_, int visible_cols_) {
    lines = lines_;
    width = width_;
    visible_rows = std::min(visible_rows_, lines);
    visible_cols = std::min(visible_cols_, width);
    const size_t size = static_cast<size_t>(lines) * width + 1;
    buffer = guarded(size, GUARD, CANARY);
    copy = guarded(size, GUARD, CANARY);
    carry = guarded(wrap_buffer_size(width), GUARD, CANARY);
    spare = guarded(wrap_buffer_size(width), GUARD, CANARY);
    char* text = buffer.data() + GUARD;
    std::memset(text, ' ', size - 1);
    text[size - 1] = '\0';
    for (size_t r = 0; r < lines_in.size() && r < static_cast<size_t>(lines); ++r)
        std::memcpy(text + r * width, lines_in[r].data(),
                    std::min<size_t>(lines_in[r].size(), width));
}

void EditorTest::run(const std::string& keys, int row, int col) {
    start(keys, row, col);
    run_editor_loop(e);
}

void EditorTest::start(const std::string& keys, int row, int col) {
    // F10 ends the loop if no earlier key has done so.
    start_headless_run((keys + F10).c_str());
    init_editor_state(e, buffer.data() + GUARD, lines, width, 1, visible_rows + 2, visible_cols + 2,
                      2, 2, row, col, copy.data() + GUARD, carry.data() + GUARD,
                      spare.data() + GUARD);
    update_wrap_item();
    clear_tones();
}

void EditorTest::expect_case(const EditorCase& c) {
    SCOPED_TRACE(c.what);
    // Set for every case, because Ctrl-A or Ctrl-V in an earlier one may have changed them.
    auto_wrap = 1;
    data_protection = 1;
    load(c.before, c.lines, c.width);
    run(c.keys, c.row, c.col);
    EXPECT_EQ(text(), c.after);
    EXPECT_EQ(e.cursor_row, c.end_row);
    EXPECT_EQ(e.cursor_col, c.end_col);
    EXPECT_EQ(tones(), c.tones);
    // Checked here as well as in TearDown, since the next case's load replaces these buffers.
    expect_guards_intact();
}

// row must be below lines; it is not checked. Trailing blanks are lost, so typed blanks at the end
// of a line cannot be seen here.
std::string EditorTest::line(int row) const {
    std::string text(buffer.data() + GUARD + row * width, width);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::vector<std::string> EditorTest::text() const {
    std::vector<std::string> out;
    for (int r = 0; r < lines; ++r)
        out.push_back(line(r));
    // Only empty lines at the end go: "a", "", "b", "" becomes "a", "", "b".
    while (!out.empty() && out.back().empty())
        out.pop_back();
    return out;
}

void EditorTest::expect_guards_intact() const {
    const std::vector<char>* all[] = {&buffer, &copy, &carry, &spare};
    for (const std::vector<char>* b : all) {
        // A test that never called load has no buffers to check.
        if (b->empty())
            continue;
        for (int i = 0; i < GUARD; ++i) {
            EXPECT_EQ((*b)[i], CANARY) << "written before a buffer";
            EXPECT_EQ((*b)[b->size() - 1 - i], CANARY) << "written after a buffer";
        }
    }
    if (!buffer.empty()) {
        EXPECT_EQ(buffer[GUARD + lines * width], '\0') << "the zero byte after the text";
    }
}
