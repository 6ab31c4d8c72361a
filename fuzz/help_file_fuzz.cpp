// The help viewer: any bytes as the help file. The first two input bytes are the topic
// number and the section asked for; the rest is TBX.HLP. The box waits for a key, which is
// Ctrl-Break; the viewer must leave KEY_NONE and release what it took.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/support/app_reset.h"
#include "fuzz/support/scratch.h"
#include "input/help.h"
#include "input/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return -1;
    }
    fuzz_reset_application();
    fuzz_write_file("TBX.HLP", data + 2, size - 2);
    char name[FUZZ_NAME_MAX];
    fuzz_dos_name("TBX.HLP", name, sizeof name);
    if (std::strlen(name) > HELP_PATH_MAX) {
        std::abort();  // TMPDIR too long for the help path
    }
    std::strcpy(help_file_path, name);
    help_viewer(data[1] % 4, data[0]);
    if (current_key != KEY_NONE || help_blocked != 0) {
        std::abort();
    }
    return 0;
}
