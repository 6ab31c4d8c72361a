// The profile: any bytes as TABULIX.PRO, read as the main profile; then the first line
// through find_option and decode_password directly.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "fuzz/support/app_reset.h"
#include "fuzz/support/scratch.h"
#include "repair/profile.h"

// Each input is used twice: whole, as a file that read_profile opens by its DOS name, and again as
// a C string cut from its first line. The one result checked here is the length of a decoded
// password.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_reset_application();
    fuzz_write_file("TABULIX.PRO", data, size);
    char name[FUZZ_NAME_MAX];
    fuzz_dos_name("TABULIX.PRO", name, sizeof name);
    read_profile(name);

    char line[PROFILE_LINE_MAX + 1];
    size_t n = 0;
    // The line ends at CR, LF, NUL or PROFILE_LINE_MAX characters, which leaves room for the
    // terminator; "ab\r\ncd" gives n = 2.
    while (n < size && n < PROFILE_LINE_MAX && data[n] != '\n' && data[n] != '\r' && data[n] != 0) {
        line[n] = static_cast<char>(data[n]);
        ++n;
    }
    line[n] = '\0';
    char value[PROFILE_LINE_MAX + 1];
    int16_t number = 0;
    for (const char* keyword : {"/FG", "/LBL", "/KEYIN", "/SYSPW"}) {
        if (find_option(line, keyword, value, &number)) {
            char password[PASSWORD_LENGTH + 1];
            decode_password(value, password);
            if (std::strlen(password) > PASSWORD_LENGTH) {
                std::abort();
            }
        }
    }
    apply_profile_line(line, false);
    return 0;
}
