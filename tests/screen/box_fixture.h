// Shared set-up of the box tests: a started display on the headless backend with a virtual
// clock, the library at its load-time state, box attributes as the repair program sets them,
// and a patterned screen so that any cell put back wrongly shows.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>

#include "input/hooks.h"
#include "input/keys.h"
#include "input/library.h"
#include "platform/headless.h"
#include "platform/pc.h"
#include "screen/display.h"
#include "screen/far_memory.h"
#include "screen/key_trap.h"
#include "screen/message_box.h"
#include "screen/video.h"
#include "screen/window.h"
#include "tests/support/headless_run.h"

constexpr uint16_t BOX_ATTR = 0x78;
constexpr uint16_t BAR_ATTR = 0x0F;

using ScreenCells = std::array<uint16_t, MAX_SCREEN_ROWS * SCREEN_COLS>;

inline ScreenCells screen_cells() {
    ScreenCells cells;
    const uint16_t* memory = screen_memory();
    for (size_t i = 0; i < cells.size(); ++i) {
        cells[i] = memory[i];
    }
    return cells;
}

// First differing cells as "row,col" for readable failures.
inline std::string cells_changed(const ScreenCells& a, const ScreenCells& b) {
    std::string out;
    int shown = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && shown++ < 12) {
            out += std::to_string(i / SCREEN_COLS) + "," + std::to_string(i % SCREEN_COLS) + " ";
        }
    }
    return out;
}

// Text of a row between two columns, as code page 437 bytes.
inline std::string row_chars(int row, int left, int right) {
    return screen_chars(row, left, right - left + 1);
}

// Screens caught while a box waits: the calculator key "[302]" (Alt-C) runs capture_screen
// inside the key reader, so a test sees the box as the user does, attributes included.
constexpr int MAX_CAPTURES = 8;
inline ScreenCells captures[MAX_CAPTURES];
inline int capture_count = 0;
inline int captured_help_blocked[MAX_CAPTURES];
inline void (*on_capture)() = nullptr;  // a test's extra step inside the key wait
inline void capture_screen() {
    if (capture_count < MAX_CAPTURES) {
        captured_help_blocked[capture_count] = help_blocked;
        captures[capture_count++] = screen_cells();
    }
    if (on_capture != nullptr) {
        on_capture();
    }
}
constexpr const char* CAPTURE = "[302]";

inline uint16_t captured_cell(int capture, int row, int col) {
    return captures[capture][static_cast<size_t>(row * SCREEN_COLS + col)];
}
inline std::string captured_chars(int capture, int row, int left, int right) {
    std::string out;
    for (int col = left; col <= right; ++col) {
        out += static_cast<char>(low_byte(captured_cell(capture, row, col)));
    }
    return out;
}

// Where a box stands in a capture: the top-left and bottom-right corners of a frame drawn in
// the box attribute (the patterned screen has no box characters).
struct BoxPlace {
    int top = -1, left = -1, bottom = -1, right = -1;
    bool operator==(const BoxPlace&) const = default;
};

inline BoxPlace find_box(int capture, uint8_t top_left = 0xDA, uint8_t bottom_right = 0xD9) {
    BoxPlace place;
    for (int row = 0; row < video_rows(); ++row) {
        for (int col = 0; col < SCREEN_COLS; ++col) {
            uint16_t cell = captured_cell(capture, row, col);
            if (cell == make_word(BOX_ATTR, top_left) && place.top < 0) {
                place.top = row;
                place.left = col;
            }
            if (cell == make_word(BOX_ATTR, bottom_right)) {
                place.bottom = row;
                place.right = col;
            }
        }
    }
    return place;
}

inline std::ostream& operator<<(std::ostream& out, const BoxPlace& p) {
    return out << "rows " << p.top << "-" << p.bottom << ", columns " << p.left << "-" << p.right;
}

class BoxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        start_headless_run("");
        reset_library();
        app_hooks.on_calculator_key = capture_screen;
        capture_count = 0;
        on_capture = nullptr;
        ASSERT_EQ(init_display(), 1);
        screen_attrs.attr_box = BOX_ATTR;
        screen_attrs.attr_highlight = BAR_ATTR;
        paint();
        before = screen_cells();
        clear_tones();
    }
    void TearDown() override {
        remove_key_trap();
        reset_library();
    }

    // The keys the next waits take, in smart-key notation.
    static void keys(const char* text) { start_headless_from_text(text); }

    // Every cell gets its own character and attribute.
    static void paint() {
        for (int row = 0; row < MAX_SCREEN_ROWS; ++row) {
            for (int col = 0; col < SCREEN_COLS; ++col) {
                auto ch = static_cast<uint8_t>('!' + (row * 7 + col) % 90);
                auto attr = static_cast<uint8_t>(1 + (row + col * 3) % 0x6E);
                video_poke(video_state.screen_segment, static_cast<uint16_t>(row * 160 + col * 2),
                           make_word(attr, ch));
            }
        }
    }

    void expect_screen_restored() {
        ScreenCells now = screen_cells();
        EXPECT_TRUE(now == before) << "changed cells: " << cells_changed(before, now);
    }

    std::string tones() {
        std::string out;
        for (int i = 0; i < tone_count(); ++i) {
            out +=
                std::to_string(tone_at(i).frequency) + "/" + std::to_string(tone_at(i).ticks) + " ";
        }
        return out;
    }

    ScreenCells before{};
};
