// Text helpers; see text.h.
#include "platform/text.h"

#include <cstring>

int trimmed_length(const char* text, int count) {
    while (count > 0 && text[count - 1] == ' ') {
        --count;
    }
    return count;
}

int trimmed_length(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    return trimmed_length(text, static_cast<int>(strnlen(text, TEXT_LIMIT)));
}

int trim_right(char* text) {
    const int length = static_cast<int>(strnlen(text, TEXT_LIMIT));
    const int n = trimmed_length(text, length);
    // Text without trailing blanks is not written to. For "ab  ", length is 4 and n is 2, so
    // text[2] becomes the terminator.
    if (n < length) {
        text[n] = '\0';
    }
    return n;
}

void copy_text(char* destination, const char* source, std::size_t size) {
    if (size == 0) {
        return;
    }
    // The length is taken before the move, because overlapping buffers may lose the source's
    // terminator in it.
    const std::size_t n = strnlen(source, size - 1);
    std::memmove(destination, source, n);
    destination[n] = '\0';
}
