// Key numbers of the smart-key notation; see key_notation.h.
#include "platform/key_notation.h"

#include <cstdlib>
#include <cstring>

int key_number(const char* text, size_t available, size_t* length) {
    // The "]" can be at index 4 at most, so inside never exceeds MAX_KEY_NUMBER_CHARS and digits
    // keeps its final zero.
    const size_t look = available < MAX_KEY_NUMBER_CHARS + 1 ? available : MAX_KEY_NUMBER_CHARS + 1;
    const void* found = std::memchr(text, ']', look);
    if (found == nullptr)
        return 0;
    const size_t inside = static_cast<size_t>(static_cast<const char*>(found) - text);
    char digits[MAX_KEY_NUMBER_CHARS + 1] = {};
    std::memcpy(digits, text, inside);
    const char* p = digits;
    while (*p == ' ')
        ++p;
    char* end = nullptr;
    const long n = std::strtol(p, &end, 10);
    // "13]" gives 13 and length 3; "]" has no digits and "1x]" has a leftover, so both give 0.
    if (end == p || *end != '\0' || n < 1 || n > MAX_KEY_NUMBER)
        return 0;
    *length = inside + 1;
    return static_cast<int>(n);
}
