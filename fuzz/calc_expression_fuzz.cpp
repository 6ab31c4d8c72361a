// The calculator: any text as an expression, compiled and evaluated the way the Calc hot
// key does it, over a current database with a record and another database CLIENTS beside
// it for @-lookups. Inside @-words (from "@" to ")") drive and directory characters are
// replaced, so that lookups read only the scratch files and never a device elsewhere. The second
// line, when there is one, is evaluated with the first byte's decimals.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "calc/calculator.h"
#include "fuzz/support/app_reset.h"
#include "fuzz/support/current_db.h"
#include "fuzz/support/scratch.h"
#include "input/keys.h"

namespace {

constexpr size_t MAX_EXPRESSION = 2 * CALC_EXPRESSION_LENGTH;

void evaluate(const char* expression, int decimals) {
    char result[CALC_BUFFER_SIZE + 8];
    std::memset(result, 0x55, sizeof result);
    evaluate_expression(expression, result, CALC_BUFFER_SIZE, decimals);
    if (std::memchr(result, '\0', CALC_BUFFER_SIZE) == nullptr ||
        static_cast<unsigned char>(result[CALC_BUFFER_SIZE]) != 0x55) {
        std::abort();
    }
    cancel_flag = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 2 * MAX_EXPRESSION) {
        return -1;
    }
    fuzz_reset_application();
    fuzz_current_database(true);
    char expression[MAX_EXPRESSION + 1];
    size_t at = 0;
    for (int line = 0; line < 2 && at <= size; ++line) {
        size_t len = 0;
        bool in_word = false;
        while (at < size && data[at] != '\n') {
            char c = static_cast<char>(data[at++]);
            in_word = c == '@' || (in_word && c != ')');
            if (len < MAX_EXPRESSION && c != '\0') {
                bool path = c == ':' || c == '/' || c == '\\';
                expression[len++] = in_word && path ? '_' : c;
            }
        }
        ++at;
        expression[len] = '\0';
        evaluate(expression, line == 0 || size == 0 ? -1 : data[0] % 11 - 1);
    }
    return 0;
}
