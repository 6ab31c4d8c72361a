// Clause scanning: the text is walked item by item, so a colon inside a constant or a quote
// inside a calculation is never taken for the start of another clause.
#include "report/clause.h"

#include <cstring>

namespace {

// A "*" followed by "A" or "M" behind a clause belongs to it.
int with_flag(const char* text, int end) {
    if (text[end] == '*' && (text[end + 1] == 'A' || text[end + 1] == 'M')) {
        return end + 2;
    }
    return end;
}

}  // namespace

int clause_end(const char* text, int pos) {
    char open = text[pos];
    const char* rest = text + pos + 1;
    const char* close = nullptr;
    switch (open) {
        case '"':
        case ':':
            close = strchr(rest, open);
            break;
        case '(':
            close = strrchr(rest, ')');
            break;
        default:
            return pos + 1;
    }
    if (close == nullptr) {
        return pos + 1;
    }
    int end = static_cast<int>(close - text) + 1;
    if (open == '(' && text[end] == '.') {
        // The "." and the character behind it (a decimal count) belong to the calculation.
        end += text[end + 1] != '\0' ? 2 : 1;
    }
    return with_flag(text, end);
}

void extract_clause(const char* text, char kind, char* out, int size) {
    if (size <= 0) {
        return;
    }
    out[0] = '\0';
    int pos = 0;
    while (text[pos] != '\0') {
        int end = clause_end(text, pos);
        if (text[pos] == kind) {
            int length = end - pos;
            if (length >= 3) {
                int copied = length < size ? length : size - 1;
                memcpy(out, text + pos, static_cast<size_t>(copied));
                out[copied] = '\0';
            }
            return;
        }
        pos = end;
    }
}
