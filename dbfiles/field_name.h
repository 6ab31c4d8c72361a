// Finding a field of the current database by a name the user typed.
//
// A typed name matches a field when the first letters agree and the typed name is a
// beginning of the field name (both without regard to case); the first such field wins
// unless a later one has exactly the typed length. The name may carry ",start,length" for a
// part of the field (start counts from 1).
// Used by the calculator's compiler and by the lookup in another database.
#pragma once

#include "dbfiles/format.h"

// The part of a field a typed name asks for: characters start .. start + length - 1, start
// counting from 1. Without ",start,length" the whole field.
struct FieldRange {
    int start;   // 1 .. field length
    int length;  // 1 .. field length - start + 1 (0 for a field of length 0)
};

// Index of the field of header whose name matches text, or -1. The name is taken from text
// up to 12 characters, ending early at a blank, ",", ":", ">" or "]"; a "," may be followed
// by ",start,length". range (may be null) receives the part of the found field.
int find_field_in(const DatabaseHeader& header, const char* text, FieldRange* range);

// find_field_in over the current database (database_header).
int find_field_by_name(const char* text, FieldRange* range = nullptr);
