// tbxmend's header loader: any bytes as NAME.HDR. The notices it shows meet Ctrl-Break.
// Whatever the result, the header must keep the format's invariants that later code
// relies on (counts and lengths inside their buffers).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dbfiles/database.h"
#include "dbfiles/header.h"
#include "fuzz/support/app_reset.h"
#include "fuzz/support/scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_reset_application();
    fuzz_write_file("FUZZ.HDR", data, size);
    char base[FUZZ_NAME_MAX];
    fuzz_dos_name("FUZZ", base, sizeof base);
    HeaderResult result = load_header(base, database_header);
    const DatabaseHeader& h = database_header;
    if (h.field_count < 0 || h.field_count > MAX_FIELDS ||
        h.index_entry_length != 2 * h.field_count + 2 ||
        std::strlen(h.screen_image) > SCREEN_IMAGE_LENGTH) {
        std::abort();
    }
    if (result == HEADER_OK) {
        if (h.record_length < 1 || h.record_length > MAX_RECORD_LENGTH) {
            std::abort();
        }
        long sum = 1;
        for (int i = 0; i < h.field_count; ++i) {
            const FieldDescriptor& f = h.fields[i];
            if (f.offset != sum - 1 || f.row < 3 || f.row > 23 || f.column < 2 || f.column > 79 ||
                f.window_length < 1 || f.window_length > MAX_WINDOW_LENGTH || f.length < 0) {
                std::abort();
            }
            sum += f.length;
        }
        if (sum != h.record_length) {
            std::abort();
        }
    }
    build_default_screen(database_header);
    if (std::strlen(h.screen_image) > SCREEN_IMAGE_LENGTH) {
        std::abort();
    }
    return 0;
}
