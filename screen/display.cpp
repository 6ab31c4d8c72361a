// Display start-up; see display.h for the model.
#include "screen/display.h"

#include "platform/pc.h"
#include "screen/far_memory.h"
#include "screen/video.h"
#include "screen/window.h"

void set_video_mode(int mode) {
    Registers regs;
    regs.ax = make_word(0x00, static_cast<uint8_t>(mode));
    bios_interrupt(0x10, regs);
}

int detect_adapter() {
    video_state.crtc_port = bda_peek_word(BDA_CRTC_PORT);
    Registers regs;
    regs.ax = 0x0F00;
    bios_interrupt(0x10, regs);
    uint8_t mode = low_byte(regs.ax);
    // Mode 7 is already monochrome text, so the probes below are skipped and ega_rows keeps the
    // value it had.
    if (mode == 7) {
        return 0;
    }
    int colour = 1;
    bool needs_mode_3 = mode != 3;
    regs = Registers{};
    regs.ax = 0x1A00;  // read display combination (VGA)
    bios_interrupt(0x10, regs);
    // A BIOS that supports the call echoes 0x1A in AL; otherwise the EGA query is tried.
    if (low_byte(regs.ax) == 0x1A) {
        // Only a flag for now; init_display replaces it with the real row count.
        video_state.ega_rows = 1;
        colour = low_byte(regs.bx) == 7 ? 0 : 1;
    } else {
        regs = Registers{};
        regs.ax = 0x1200;
        regs.bx = 0x0010;  // get EGA information
        bios_interrupt(0x10, regs);
        // BL still holding 0x10 means no EGA BIOS answered; otherwise BH is 0 for colour.
        if (low_byte(regs.bx) != 0x10) {
            video_state.ega_rows = 1;
            colour = high_byte(regs.bx) == 0 ? 1 : 0;
        }
    }
    if (colour == 0) {
        set_video_mode(7);
    } else if (needs_mode_3) {
        set_video_mode(3);
    }
    return colour;
}

int init_display() {
    clear_window_table();
    int colour = detect_adapter();
    video_state.mono_display = static_cast<uint16_t>(1 - colour);
    if (video_state.mono_display == 1) {
        // Chosen before mono_display may be cleared below, so a monochrome EGA or VGA keeps this
        // segment.
        video_state.screen_segment = MONO_SEGMENT;
    }
    if (video_state.ega_rows != 0) {
        video_state.mono_display = 0;
        Registers regs;
        regs.ax = 0x1130;  // character generator information
        regs.bx = 0x0300;
        bios_interrupt(0x10, regs);
        uint8_t last_row = low_byte(regs.dx);
        if (last_row == 0) {
            video_state.ega_rows = 0;
        } else {
            // DL is the last row's index: 24 gives 25 rows.
            video_state.ega_rows = video_state.screen_rows = static_cast<uint16_t>(last_row + 1);
        }
    }
    if (video_state.mono_display == 1 || video_state.ega_rows != 0) {
        video_state.snow_wait = 0;
    }
    // Allocated last because a failure shows the memory box, which needs the window table and
    // video settings ready.
    void* reserve = far_realloc(nullptr, RESERVE_SIZE);
    set_reserve_buffer(static_cast<uint16_t*>(reserve));
    return reserve != nullptr ? 1 : 0;
}
