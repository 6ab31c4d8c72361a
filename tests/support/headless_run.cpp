/*
 * Drives the emulated PC from a test: start_headless_run resets clock, machine and cancel request
 * before it hands over the keys, and the other functions then take keys through the BIOS interrupt
 * and read characters out of screen cells.
 */
#include "tests/support/headless_run.h"

#include "platform/cancel.h"
#include "platform/cp437.h"
#include "platform/headless.h"
#include "platform/pc.h"

void start_headless_run(const char* keys) {
    use_virtual_clock(true);
    reset_pc();
    clear_cancel_request();
    start_headless_from_text(keys);
}

uint16_t read_key_word() {
    Registers r;
    r.ax = 0x0000;
    bios_interrupt(0x16, r);
    return r.ax;
}

std::string screen_row_text(int row) {
    std::string text;
    for (int col = 0; col < SCREEN_COLS; ++col)
        text += cp437_utf8(low_byte(screen_cell(row, col)));
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::string screen_chars(int row, int col, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += static_cast<char>(low_byte(screen_cell(row, col + i)));
    // Only the character byte is kept, and blanks stay, so the result always has count bytes.
    return text;
}
