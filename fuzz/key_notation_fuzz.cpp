// The key notation: any text. The key-number reader that the headless backend and the key
// reader's playback share must take a number only within its bounds, and the text as the
// headless backend's standard input must give every key through the emulated BIOS; once the
// text is used up every further key is the hard cancel (the BIOS word 0), so no script can
// keep a program waiting.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/support/scratch.h"
#include "platform/headless.h"
#include "platform/key_notation.h"
#include "platform/pc.h"

namespace {

char text[2049];

uint16_t read_bios_key() {
    bios_wait_for_key();
    Registers regs;
    regs.ax = 0x0000;
    bios_interrupt(0x16, regs);
    return regs.ax;
}

// Every "[" of the text, read as the playback reads it (up to the terminator).
void check_key_numbers(size_t size) {
    for (size_t at = 0; at < size; ++at) {
        if (text[at] != '[')
            continue;
        const char* rest = text + at + 1;
        size_t length = 0;
        const int n = key_number(rest, strnlen(rest, MAX_KEY_NUMBER_CHARS + 1), &length);
        if (n == 0)
            continue;
        if (n > MAX_KEY_NUMBER || length < 2 || length > MAX_KEY_NUMBER_CHARS + 1 ||
            rest[length - 1] != ']') {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= sizeof text) {
        return -1;
    }
    std::memcpy(text, data, size);
    text[size] = '\0';
    check_key_numbers(size);
    fuzz_reset_platform();
    start_headless_from_text(text);
    // A character of the text gives at most one key ("[256]" is the BIOS word 0 itself), so
    // after as many keys as characters only the repeated hard cancel is left. The text ends
    // at its first NUL byte, as a C string does.
    const size_t characters = std::strlen(text);
    for (size_t k = 0; k < characters; ++k) {
        read_bios_key();
    }
    for (int k = 0; k < 3; ++k) {
        if (read_bios_key() != 0) {
            std::abort();
        }
    }
    return 0;
}
