/*
 * Checks how starting the display turns the adapter and BIOS mode it finds into the state that
 * later output relies on. Where a test needs a given machine, start_on builds it first;
 * init_display then fills video_state and the window table, and the assertions read both. A result
 * of 0 from init_display means that the reserve buffer was not obtained, not that the display is
 * unusable.
 */
#include "screen/display.h"

#include "tests/screen/screen_fixture.h"

namespace {

class DisplayTest : public ScreenTest {
  protected:
    // A fresh PC with the given adapter and the video state as at load.
    void start_on(Adapter adapter, int mode, int rows) {
        // The adapter is selected on a freshly reset PC, since a reset afterwards could undo the
        // choice. Clearing the video state keeps values of an earlier case from satisfying a
        // check.
        reset_window();
        reset_pc();
        select_adapter(adapter, mode, rows);
        reset_video();
    }
};

TEST_F(DisplayTest, AdaptersAndModes) {
    struct Case {
        const char* what;
        Adapter adapter;
        int mode, rows;
        int colour;
        uint16_t segment, screen_rows, ega_rows, mono_display, snow_wait, crtc_port;
        int final_mode;
    };
    // Colour adapters found in mode 2 must end in mode 3. The mono VGA found in mode 3 ends in
    // mode 7 with its memory at 0xB000, yet keeps mono_display 0 and port 0x3D4.
    const Case cases[] = {
        {"VGA colour", Adapter::Vga, 3, 25, 1, 0xB800, 25, 25, 0, 0, 0x3D4, 3},
        {"EGA colour", Adapter::Ega, 3, 25, 1, 0xB800, 25, 25, 0, 0, 0x3D4, 3},
        {"CGA", Adapter::Cga, 3, 25, 1, 0xB800, 25, 0, 0, 1, 0x3D4, 3},
        {"CGA in mode 2", Adapter::Cga, 2, 25, 1, 0xB800, 25, 0, 0, 1, 0x3D4, 3},
        {"VGA in mode 2", Adapter::Vga, 2, 25, 1, 0xB800, 25, 25, 0, 0, 0x3D4, 3},
        {"monochrome adapter", Adapter::Mda, 7, 25, 0, 0xB000, 25, 0, 1, 0, 0x3B4, 7},
        {"VGA mono in mode 7", Adapter::VgaMono, 7, 25, 0, 0xB000, 25, 0, 1, 0, 0x3B4, 7},
        {"VGA mono in mode 3", Adapter::VgaMono, 3, 25, 0, 0xB000, 25, 25, 0, 0, 0x3D4, 7},
        {"VGA 50 rows", Adapter::Vga, 3, 50, 1, 0xB800, 50, 50, 0, 0, 0x3D4, 3},
        {"EGA 43 rows", Adapter::Ega, 3, 43, 1, 0xB800, 43, 43, 0, 0, 0x3D4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start_on(c.adapter, c.mode, c.rows);
        EXPECT_EQ(init_display(), 1);
        EXPECT_EQ(video_state.screen_segment, c.segment);
        EXPECT_EQ(video_state.screen_rows, c.screen_rows);
        EXPECT_EQ(video_state.ega_rows, c.ega_rows);
        EXPECT_EQ(video_state.mono_display, c.mono_display);
        EXPECT_EQ(video_state.snow_wait, c.snow_wait);
        EXPECT_EQ(video_state.crtc_port, c.crtc_port);
        EXPECT_EQ(current_video_mode(), c.final_mode);
        // Output reaches the adapter's own screen memory.
        put_string("x", 0, 0, 0x07);
        EXPECT_EQ(screen_cell(0, 0), cell_of('x', 0x07));
        // init_display may have changed the mode, as from 2 to 3, so the machine is built anew
        // before detect_adapter is tried by itself.
        start_on(c.adapter, c.mode, c.rows);
        EXPECT_EQ(detect_adapter(), c.colour);
    }
}

TEST_F(DisplayTest, EgaWithoutCharacterGeneratorQueryCountsAsCga) {
    start_on(Adapter::Vga, 3, 50);
    // With the query gone the 50 rows cannot be learned: ega_rows stays 0, screen_rows falls back
    // to 25 and snow waiting is switched on.
    set_character_generator_query(false);
    EXPECT_EQ(init_display(), 1);
    EXPECT_EQ(video_state.ega_rows, 0);
    EXPECT_EQ(video_state.screen_rows, 25);
    EXPECT_EQ(video_state.snow_wait, 1);
    EXPECT_EQ(video_state.mono_display, 0);
}

TEST_F(DisplayTest, WithoutMemoryForTheReserveTheDisplayIsStillSetUp) {
    start_on(Adapter::Mda, 7, 25);
    // One byte too few for the reserve buffer.
    set_far_memory_limit(RESERVE_SIZE - 1);
    EXPECT_EQ(init_display(), 0);
    EXPECT_EQ(video_state.screen_segment, 0xB000);
    EXPECT_EQ(video_state.snow_wait, 0);
    EXPECT_EQ(window_slot(RESERVE_SLOT).buffer, nullptr);
    // A request for the missing reserve fails once and drops the flag, so the next open_window
    // takes ordinary slot 1.
    use_reserve = 1;
    EXPECT_EQ(open_window(BOX_DOUBLE, 5, 5, -10, 30, 0x70), -1);
    EXPECT_EQ(use_reserve, 0);
    set_far_memory_limit(-1);
    EXPECT_EQ(open_window(BOX_DOUBLE, 5, 5, -10, 30, 0x70), 1) << "ordinary slots still work";
    close_window(1);
}

TEST_F(DisplayTest, StartUpEmptiesTheWindowTable) {
    ASSERT_EQ(open_window(BOX_SINGLE, 1, 1, -3, 10, 0x07), 1);
    EXPECT_EQ(init_display(), 1);
    EXPECT_EQ(window_slot(1).used, 0);
    EXPECT_EQ(window_slot(1).buffer, nullptr);
    EXPECT_NE(window_slot(RESERVE_SLOT).buffer, nullptr);
}

}  // namespace
