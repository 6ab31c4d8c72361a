// A small program on the terminal backend for the end-to-end test: shows a title, a row of
// control-code glyphs and each key it reads (BIOS word and shift state) on its own line, and
// ends at "q". It writes one line to stderr while full screen, which must appear after exit,
// and its process id to the file named by DEMO_PID_FILE, so the test can signal it. "!"
// aborts and "?" throws an exception nobody catches.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/backend.h"
#include "platform/pc.h"

namespace {

void put_text(int row, int col, const char* text, uint8_t attr) {
    for (int i = 0; text[i] != '\0'; ++i) {
        video_poke(COLOUR_SEGMENT, static_cast<uint16_t>(row * 160 + (col + i) * 2),
                   make_word(attr, static_cast<uint8_t>(text[i])));
    }
}

void set_cursor(int row, int col) {
    Registers r;
    r.ax = 0x0200;
    r.dx = make_word(static_cast<uint8_t>(row), static_cast<uint8_t>(col));
    bios_interrupt(0x10, r);
}

}  // namespace

int main() {
    if (const char* pid_file = std::getenv("DEMO_PID_FILE")) {
        if (FILE* f = std::fopen(pid_file, "w")) {
            std::fprintf(f, "%d\n", static_cast<int>(getpid()));
            std::fclose(f);
        }
    }
    start_backend();
    put_text(0, 0, "TERMINAL DEMO", 0x1E);
    // Control codes and CP437 graphics as cells: they must show as glyphs.
    const uint8_t glyphs[] = {0x01, 0x07, 0x0A, 0x0D, 0x1B, 0x7F, 0x9B, 0xC9, 0xCD, 0xBB};
    for (int i = 0; i < static_cast<int>(sizeof glyphs); ++i) {
        video_poke(COLOUR_SEGMENT, static_cast<uint16_t>(160 + i * 2), make_word(0x07, glyphs[i]));
    }
    put_text(1, 12, "<glyphs", 0x07);
    std::fprintf(stderr, "held while full screen\n");
    int row = 3;
    for (;;) {
        set_cursor(row, 0);
        Registers r;
        r.ax = 0x0000;
        bios_interrupt(0x16, r);
        char line[40];
        std::snprintf(line, sizeof line, "key %04X shift %02X", r.ax, bda_peek(BDA_SHIFT_FLAGS));
        put_text(row, 0, line, 0x0F);
        if (++row >= 24)
            row = 3;
        if (low_byte(r.ax) == 'q')
            break;
        if (low_byte(r.ax) == '!')
            std::abort();  // a crash must give the terminal back too
        if (low_byte(r.ax) == '?')
            throw std::runtime_error("uncaught");
    }
    stop_backend();
    std::printf("demo ended\n");
    return 0;
}
