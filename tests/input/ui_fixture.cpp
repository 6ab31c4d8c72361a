/*
 * Prepares a test with a scripted keyboard and fixed colors, feeds in further keys, and turns
 * screen contents into values that can be compared. start_ui comes first; the other functions work
 * on the state it leaves.
 */
#include "tests/input/ui_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "input/library.h"
#include "platform/cp437.h"
#include "platform/headless.h"
#include "platform/keymap.h"
#include "platform/pc.h"
#include "screen/video.h"
#include "tests/support/headless_run.h"
#include "tests/support/scratch_dir.h"

void start_ui(const char* keys) {
    start_headless_run(keys);
    reset_library();
    video_state.snow_wait = 0;
    screen_attrs.fg = 15;
    screen_attrs.fg2 = 7;
    screen_attrs.bg = 0;
    screen_attrs.attr_normal = 0x0F;
    screen_attrs.attr_second = 0x07;
    screen_attrs.attr_box = 0x78;
    clear_tones();
    // Printed screens go to a scratch file, never to a real printer.
    static const std::string printer = scratch_path("tbx_test_printer.txt");
    // Set on every call, because a test may have changed or removed the variable.
    setenv("TBX_PRINTER", printer.c_str(), 1);
}

// Splits the snapshot text into screens of rows. A marker line opens a new screen, and lines
// before the first marker are dropped.
std::vector<std::vector<std::string>> snapshot_screens() {
    std::vector<std::vector<std::string>> screens;
    const char* p = headless_snapshots();
    const char* head = "--- screen ---\n";
    while (*p != '\0') {
        if (std::strncmp(p, head, std::strlen(head)) == 0) {
            screens.emplace_back();
            p += std::strlen(head);
            continue;
        }
        const char* end = std::strchr(p, '\n');
        if (end == nullptr) {
            end = p + std::strlen(p);
        }
        if (!screens.empty()) {
            screens.back().emplace_back(p, end);
        }
        // At the last line without a newline this stays on the terminator, which ends the loop.
        p = *end != '\0' ? end + 1 : end;
    }
    return screens;
}

std::vector<uint16_t> whole_screen() {
    std::vector<uint16_t> cells;
    for (int r = 0; r < video_rows(); ++r) {
        for (int c = 0; c < SCREEN_COLS; ++c)
            cells.push_back(screen_cell(r, c));
    }
    return cells;
}

std::string shown(const std::string& cp437_bytes) {
    std::string text;
    for (char c : cp437_bytes) {
        text += cp437_utf8(static_cast<uint8_t>(c));
    }
    // Trailing blanks are cut, so expected texts need no padding to the screen width.
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

// A failed ASSERT_TRUE leaves only this function; the calling test runs on.
void type_ahead(int key_code) {
    KeyPress press{};
    ASSERT_TRUE(key_press_for_code(key_code, press)) << key_code;
    keyboard_event(press.scan, press.word, press.shift);
    // The release of the same key: scan code 0x1E becomes 0x9E, with no word to store.
    keyboard_event(static_cast<uint8_t>(press.scan | 0x80), 0, press.shift);
    // Otherwise a shifted key would leave its shift state on for later keys.
    bda_poke(BDA_SHIFT_FLAGS, 0);
}

std::vector<int> read_keys(int count) {
    std::vector<int> keys;
    for (int i = 0; i < count; ++i) {
        read_key();
        keys.push_back(current_key);
    }
    return keys;
}
