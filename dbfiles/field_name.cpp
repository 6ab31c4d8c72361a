// Field lookup by typed name; see field_name.h for the matching rule.
#include "dbfiles/field_name.h"

#include "dbfiles/database.h"
#include "platform/ascii.h"

namespace {

// Leading decimal digits of text (advanced past them); -1 when there are none. Large values
// saturate, which is still "beyond the field".
int read_number(const char*& text) {
    if (*text < '0' || *text > '9') {
        return -1;
    }
    int value = 0;
    while (*text >= '0' && *text <= '9') {
        if (value < 100000) {
            value = value * 10 + (*text - '0');
        }
        ++text;
    }
    return value;
}

bool ends_name(char c) {
    return c == 0 || c == ' ' || c == ',' || c == ':' || c == '>' || c == ']';
}

}  // namespace

int find_field_in(const DatabaseHeader& header, const char* text, FieldRange* range) {
    char name[FIELD_NAME_LENGTH + 1];
    int length = 0;
    while (length < FIELD_NAME_LENGTH && !ends_name(text[length])) {
        name[length] = text[length];
        ++length;
    }
    name[length] = 0;
    int start = -1;
    int count = -1;
    if (text[length] == ',') {
        const char* rest = text + length + 1;
        start = read_number(rest);
        if (*rest == ',') {
            ++rest;
            count = read_number(rest);
        }
    }

    int found = -1;
    if (length > 0) {
        for (int i = 0; i < header.field_count && i < MAX_FIELDS; ++i) {
            const char* field = header.fields[i].name_line;
            int field_length = FIELD_NAME_LENGTH;
            while (field_length > 0 && field[field_length - 1] == ' ') {
                --field_length;
            }
            if (field_length < length || ascii_upper(field[0]) != ascii_upper(name[0])) {
                continue;
            }
            int k = 1;
            while (k < length && ascii_upper(field[k]) == ascii_upper(name[k])) {
                ++k;
            }
            if (k < length) {
                continue;
            }
            if (found < 0) {
                found = i;
            }
            if (field_length == length) {
                found = i;
                break;
            }
        }
    }

    if (range != nullptr && found >= 0) {
        int size = header.fields[found].length > 0 ? header.fields[found].length : 0;
        if (start < 1 || start > size) {
            start = 1;
        }
        int rest = size - start + 1;
        if (count < 1 || count > rest) {
            count = rest;
        }
        range->start = start;
        range->length = count < 0 ? 0 : count;
    }
    return found;
}

int find_field_by_name(const char* text, FieldRange* range) {
    return find_field_in(database_header, text, range);
}
