// The lookup in another database: any bytes as its header, index and data files, and any
// lookup arguments. Input: argument lines, then the header, the index and the data file,
// the four parts separated by PART_SEPARATOR. Each argument line runs as one lookup, so
// the layout cache is used and refilled within one input.
//
// Drive and directory characters of the database name are replaced: the target reads only
// its own scratch files, never a file elsewhere (a device could block it).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "calc/lookup.h"
#include "fuzz/support/app_reset.h"
#include "fuzz/support/current_db.h"
#include "fuzz/support/scratch.h"
#include "input/keys.h"

namespace {

constexpr const char* PART_SEPARATOR = "\n--8<--\n";
constexpr int MAX_LOOKUPS = 4;
constexpr size_t MAX_ARGUMENT = 400;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_reset_application();
    fuzz_current_database(false);
    FuzzPart arguments, rest, header, rest2, index, file;
    fuzz_split(data, size, PART_SEPARATOR, arguments, rest);
    fuzz_split(rest.data, rest.size, PART_SEPARATOR, header, rest2);
    fuzz_split(rest2.data, rest2.size, PART_SEPARATOR, index, file);
    fuzz_write_file("OTHER.hdr", header.data, header.size);
    fuzz_write_file("OTHER.inx", index.data, index.size);
    fuzz_write_file("OTHER.dta", file.data, file.size);

    size_t at = 0;
    for (int n = 0; n < MAX_LOOKUPS && at < arguments.size; ++n) {
        char argument[MAX_ARGUMENT + 1];
        size_t len = 0;
        while (at < arguments.size && arguments.data[at] != '\n') {
            char c = static_cast<char>(arguments.data[at++]);
            if (len < MAX_ARGUMENT && c != '\0') {
                argument[len++] = c == ':' || c == '/' || c == '\\' ? '_' : c;
            }
        }
        ++at;
        argument[len] = '\0';
        char result[LOOKUP_RESULT_SIZE + 16];
        std::memset(result, 0x55, sizeof result);
        lookup_value(argument, result);
        if (std::memchr(result, '\0', LOOKUP_RESULT_SIZE) == nullptr ||
            result[LOOKUP_RESULT_SIZE] != 0x55) {
            std::abort();
        }
        cancel_flag = 0;
    }
    return 0;
}
