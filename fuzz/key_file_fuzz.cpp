// Key files: any bytes as NAME.key, loaded into the smart keys; then saved under another
// name and loaded back, which must give the same slots (a text too long for a quoted line
// cut to fit it).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/support/app_reset.h"
#include "fuzz/support/scratch.h"
#include "input/smart_keys.h"

namespace {

char loaded[SMART_KEY_SLOTS][KEY_FILE_LINE_MAX + 2];

const char* slot_text(int slot) {
    return smart_keys[slot] != nullptr ? smart_keys[slot] : "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_reset_application();
    fuzz_write_file("FUZZ.key", data, size);
    char name[FUZZ_NAME_MAX];
    fuzz_dos_name("FUZZ", name, sizeof name);
    load_key_file(name);
    if (std::strlen(key_file_name) > KEY_FILE_NAME_MAX) {
        std::abort();
    }
    for (int slot = 0; slot < SMART_KEY_SLOTS; ++slot) {
        size_t n = std::strlen(slot_text(slot));
        if (n > KEY_FILE_LINE_MAX) {
            std::abort();
        }
        std::memcpy(loaded[slot], slot_text(slot), n + 1);
    }

    char copy[FUZZ_NAME_MAX];
    fuzz_dos_name("COPY", copy, sizeof copy);
    save_key_file(copy);
    reset_smart_keys();
    load_key_file(copy);
    for (int slot = 0; slot < SMART_KEY_SLOTS; ++slot) {
        // A text longer than a quoted line can carry is saved cut to fit.
        loaded[slot][KEY_FILE_LINE_MAX - 2] = '\0';
        if (std::strcmp(loaded[slot], slot_text(slot)) != 0) {
            std::abort();
        }
    }
    fuzz_remove_file("COPY.key");
    return 0;
}
