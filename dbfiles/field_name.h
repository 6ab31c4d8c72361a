// Finding a field of the current database by a name the user typed.
//
// A typed name matches a field when the first letters agree and the typed name is a
// beginning of the field name (both without regard to case); the first such field wins
// unless a later one has exactly the typed length. The name may carry ",start,length" for a
// part of the field (start counts from 1).
// Used by the calculator's compiler and by the lookup in another database, whose names come
// from another header (match_typed_name).
#pragma once

#include <string_view>

#include "dbfiles/format.h"

// The part of a field a typed name asks for: characters start .. start + length - 1, start
// counting from 1. Without ",start,length" the whole field.
struct FieldRange {
    int start;   // 1 .. field length
    int length;  // 1 .. field length - start + 1 (0 for a field of length 0)
};

// True when typed is a beginning of name, without regard to case.
bool begins_name(std::string_view name, std::string_view typed);

// The matching rule over count field names, name_of(i) giving field i's name without its
// trailing blanks: index of the first name that typed begins, unless a later one has exactly
// the typed length; -1 when typed is empty or begins none.
template <typename NameOf>
int match_typed_name(std::string_view typed, int count, NameOf name_of) {
    if (typed.empty()) {
        return -1;
    }
    int found = -1;
    for (int i = 0; i < count; ++i) {
        const std::string_view name = name_of(i);
        if (!begins_name(name, typed)) {
            continue;
        }
        if (found < 0) {
            found = i;
        }
        if (name.size() == typed.size()) {
            return i;
        }
    }
    return found;
}

// Index of the field of header whose name matches text, or -1. The name is taken from text
// up to 12 characters, ending early at a blank, ",", ":", ">" or "]"; a "," may be followed
// by ",start,length". range (may be null) receives the part of the found field.
int find_field_in(const DatabaseHeader& header, const char* text, FieldRange* range);

// find_field_in over the current database (database_header).
int find_field_by_name(const char* text, FieldRange* range = nullptr);
