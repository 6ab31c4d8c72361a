// Shared set-up of the screen tests: a powered-on emulated PC on the headless backend with a
// virtual clock, the interactive library at its load-time state, and helpers to paint
// a recognisable screen and compare all of screen memory with an earlier copy.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "input/library.h"
#include "platform/pc.h"
#include "screen/display.h"
#include "screen/far_memory.h"
#include "screen/key_trap.h"
#include "screen/video.h"
#include "screen/window.h"
#include "tests/support/headless_run.h"

using ScreenCopy = std::array<uint16_t, MAX_SCREEN_ROWS * SCREEN_COLS>;

inline ScreenCopy copy_screen() {
    ScreenCopy copy;
    const uint16_t* memory = screen_memory();
    for (size_t i = 0; i < copy.size(); i++) {
        copy[i] = memory[i];
    }
    return copy;
}

// Every cell of screen memory (the rows below the page too) gets its own character and
// attribute, so a cell put back in the wrong place shows.
inline void paint_pattern() {
    for (int row = 0; row < MAX_SCREEN_ROWS; row++) {
        for (int col = 0; col < SCREEN_COLS; col++) {
            uint8_t ch = static_cast<uint8_t>('!' + (row * 7 + col) % 90);
            uint8_t attr = static_cast<uint8_t>(1 + (row + col * 3) % 0x7E);
            video_poke(video_state.screen_segment, static_cast<uint16_t>(row * 160 + col * 2),
                       make_word(attr, ch));
        }
    }
}

inline uint16_t cell_of(uint8_t ch, uint16_t attr) {
    return make_word(static_cast<uint8_t>(attr), ch);
}

// Cells that differ between two copies, as "row,col" lists, for readable failures.
inline std::string changed_cells(const ScreenCopy& a, const ScreenCopy& b) {
    std::string out;
    int shown = 0;
    for (size_t i = 0; i < a.size(); i++) {
        if (a[i] != b[i] && shown++ < 12) {
            out += std::to_string(i / SCREEN_COLS) + "," + std::to_string(i % SCREEN_COLS) + " ";
        }
    }
    return out;
}

class ScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        start_headless_run("");
        reset_library();
        memory_at_start = far_memory_in_use();
        ASSERT_EQ(init_display(), 1);
        clear_tones();
    }
    void TearDown() override {
        remove_key_trap();
        reset_library();
        EXPECT_EQ(far_memory_in_use(), memory_at_start) << "blocks left allocated";
    }
    long memory_at_start = 0;
};
