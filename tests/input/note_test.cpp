/*
 * Shows that a second note takes the first one's place, and that end_note restores the screen
 * beneath and waits just until the note has been up for NOTE_MIN_TICKS on the BIOS tick counter.
 */
#include "input/note.h"

#include <gtest/gtest.h>

#include "platform/pc.h"
#include "screen/video.h"
#include "tests/input/ui_fixture.h"
#include "tests/support/headless_run.h"

namespace {

TEST(Note, SecondReplacesTheFirstAndEndNoteWaitsOnlyForTheRest) {
    start_ui("");
    std::vector<uint16_t> before = whole_screen();
    show_note("first");
    show_note("No macro files available");
    EXPECT_EQ(screen_chars(12, 27, 24), "No macro files available");
    EXPECT_EQ(low_byte(screen_cell(12, 25)), 0xB3);  // the frame: left = 39 - (24 + 4) / 2
    EXPECT_EQ(screen_row_text(11).find("first"), std::string::npos);
    uint32_t opened = bios_ticks();
    end_note();
    EXPECT_EQ(bios_ticks(), opened + NOTE_MIN_TICKS);
    EXPECT_EQ(whole_screen(), before);
    show_note("x");
    // Thirty ticks outlast the minimum, so end_note adds no wait.
    sleep_until_tick(bios_ticks() + 30);
    uint32_t later = bios_ticks();
    end_note();
    EXPECT_EQ(bios_ticks(), later);
}

}  // namespace
