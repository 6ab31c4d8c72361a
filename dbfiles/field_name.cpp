// Field lookup by typed name; see field_name.h for the matching rule.
#include "dbfiles/field_name.h"

#include "dbfiles/database.h"
#include "platform/ascii.h"
#include "platform/text.h"

namespace {

// Leading decimal digits of text (advanced past them); -1 when there are none. Large values
// saturate, which is still "beyond the field".
int read_number(const char*& text) {
    // The -1 keeps a missing number apart from a typed 0.
    if (*text < '0' || *text > '9') {
        return -1;
    }
    int value = 0;
    while (*text >= '0' && *text <= '9') {
        // Growth stops once value reaches 100000, so it is at most 999999 and cannot overflow.
        // Further digits are still skipped, which leaves text at the character behind the number.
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

bool begins_name(std::string_view name, std::string_view typed) {
    if (name.size() < typed.size()) {
        return false;
    }
    for (size_t k = 0; k < typed.size(); ++k) {
        if (ascii_upper(name[k]) != ascii_upper(typed[k])) {
            return false;
        }
    }
    return true;
}

// For a field of length 10, ",3,4" gives start 3 and length 4, while ",9,5" is cut to length 2.
// With ",,4" the start is missing and becomes 1, and the length is 4.
int find_field_in(const DatabaseHeader& header, const char* text, FieldRange* range) {
    char name[FIELD_NAME_LENGTH + 1];
    int length = 0;
    // If the typed name runs past 12 characters, text[length] is its thirteenth character and not
    // a comma, so a range behind it is ignored.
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

    const int fields = header.field_count < MAX_FIELDS ? header.field_count : MAX_FIELDS;
    // Trailing blanks must go before the exact-length test: with fields NAMES and NAME, typing
    // "name" picks the second.
    const int found = match_typed_name({name, static_cast<size_t>(length)}, fields, [&](int i) {
        const char* field = header.fields[i].name_line;
        return std::string_view(field, trimmed_length(field, FIELD_NAME_LENGTH));
    });

    if (range != nullptr && found >= 0) {
        // A field of length 0 ends with start 1 and length 0. When no field is found, range is
        // left untouched.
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
