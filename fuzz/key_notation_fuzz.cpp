// The headless backend's key notation: any text as standard input. Every key it gives must
// come out of the emulated BIOS, and once the text is used up every further key is the
// hard cancel (the BIOS word 0), so no script can keep a program waiting.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/support/scratch.h"
#include "platform/headless.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= sizeof text) {
        return -1;
    }
    std::memcpy(text, data, size);
    text[size] = '\0';
    fuzz_reset_platform();
    start_headless_from_text(text);
    // A character of the text gives at most one key ("[256]" is the BIOS word 0 itself), so
    // after as many keys as characters only the repeated hard cancel is left.
    for (size_t k = 0; k < size; ++k) {
        read_bios_key();
    }
    for (int k = 0; k < 3; ++k) {
        if (read_bios_key() != 0) {
            std::abort();
        }
    }
    return 0;
}
