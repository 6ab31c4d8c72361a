// The evaluator: runs a postfix list (calc/compiler.h) on a stack of typed text values.
//
// A value is a zero-terminated text whose first character is its type: '#' a number (held
// as text, "#5.0000000"), '"' a text (comparisons yield the texts "1" and "0"), '?' and '~'
// a sounds-like or contains pattern as typed. Numbers are converted from text whenever an
// operator needs them (text_to_number) and written back with seven decimals.
//
// One evaluation owns a value area of VALUE_AREA_SIZE bytes into which every push appends
// its text (pops reclaim nothing) and a stack of at most MAX_VALUES references; it starts
// with the text "1", which a dangling operator finds as its left operand, and an operator
// that finds no value at all takes an empty text. A push that does not fit either limit ends
// the evaluation, whose result is then "?".
#pragma once

#include <cstddef>

#include "calc/compiler.h"
#include "dbfiles/format.h"

constexpr int MAX_VALUES = 140;
constexpr int VALUE_AREA_SIZE = 16384;
constexpr int SCRATCH_SIZE = 1666;  // the popped right operand, cut to 1665 characters

constexpr char TYPE_NUMBER = '#';
constexpr char TYPE_TEXT = '"';
constexpr char TYPE_SOUNDS_LIKE = '?';
constexpr char TYPE_CONTAINS = '~';

// The current record as a host program lends it to field and record-number operands. The
// repair utility loads no current record: every pointer stays null (a field then gives an
// empty text) and the record index 0 (the record number 1).
struct CalcRecord {
    const char* fields[MAX_FIELDS];  // first character of field i in the record, or null
    unsigned index;                  // the current record, counting from 0
};
extern CalcRecord calc_record;  // [all null, 0]

// Set by the profile's "/CASEFIND": text comparisons respect case. [0]
extern int case_find;

// The value stack of one evaluation.
struct ValueStack {
    char* area;                      // VALUE_AREA_SIZE bytes of pushed texts
    int used;                        // bytes of the area taken
    const char* values[MAX_VALUES];  // the stack, bottom first
    int count;                       // values on it
    char* scratch;                   // SCRATCH_SIZE bytes for the right operand
    bool overflow;                   // a push did not fit: the evaluation has failed
};

// Pushes type followed by text[0 .. length). False (and overflow set) when it does not fit.
bool push_value(ValueStack& stack, char type, const char* text, size_t length);
// Pushes type and a zero-terminated text.
bool push_text(ValueStack& stack, char type, const char* text);
// Pushes "#" and the number with seven decimals (a result that is not a number becomes 0).
bool push_number(ValueStack& stack, double value);
// The top value, removed; an empty text when the stack is empty. The text stays valid for
// the rest of the evaluation.
const char* pop_value(ValueStack& stack);

// Evaluates list and copies the result's text (without its type) into result (size bytes,
// cut to fit). Returns the result's type, or 0 when nothing could be evaluated (no memory:
// result empty, cancel_flag set).
char run_postfix(const Postfix& list, char* result, size_t size);

// The number in a text: digits, "-", ".", "E" and "e" of its first 65 characters are kept
// ("/", ":" and "_" count as "."), the rest dropped; a trailing "-" negates.
double text_to_number(const char* text);
// A decimal number at the start of text (leading blanks skipped; 0 when there is none),
// converted whatever the process's locale.
double decimal_value(const char* text);
// Writes value with the given decimals (0 to 9) into out (size bytes), as "%.Nf" would.
void format_fixed(double value, int decimals, char* out, size_t size);

// Prefix comparison of left with pattern, "_" matching one character: 0 when left begins
// with pattern, else the difference of the first characters that differ (the end of left
// counts as 0). Without case_find, letters compare without regard to case and "_" matches
// on either side.
int compare_text(const char* left, const char* pattern);
// The four-character sounds-like code (a letter and three digits) of text into code[5].
void sounds_like_code(const char* text, char* code);
// Whether the field's values count as numbers: the first "#" of its name line is within the
// 12 name characters and is followed by a blank, or is the twelfth character.
bool is_numeric_field(int field);
bool is_numeric_name(const char* name_line);

void reset_evaluator();
