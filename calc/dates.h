// Dates and the other @-words of the calculator.
//
// A date is carried as a day number: day 1 is 1 January 1901, and the numbers that name a
// day run from 1 to 65534 (into 2080). Years are counted after 1900: a year above 1900 is
// reduced by 1900, so 89 and 1989 are the same year (and 100 is 2000). Input dates must have
// a year from 1 to 2060; a date whose day number would pass 65534 is invalid.
//
// An @-word is the item text from "@" to the next ")" of the expression; it is recognised by
// its beginning, with exact case:
//   @DAY#,order      the date text on top of the stack -> its day number, or "0"
//   @TODAY#          today's day number
//   @DATE,order sep  the day number on top of the stack -> a date text, or "?"
//   @RANDOM#         a pseudo-random number from 0 to 1
//   anything else    a lookup in another database (calc/lookup.h)
#pragma once

#include <cstdint>

#include "calc/evaluator.h"

constexpr int LAST_DAY_NUMBER = 65534;
constexpr int LAST_INPUT_YEAR = 2060;
constexpr int DAY_TEXT_SIZE = 28;    // the popped date text of @DAY#, cut to fit
constexpr int DAY_NUMBER_SIZE = 26;  // the popped day number of @DATE, cut to fit

// Order codes of parse_date_order.
enum DateOrder {
    ORDER_NONE = 0,
    ORDER_YMD = 1,
    ORDER_YDM = 2,
    ORDER_MDY = 3,
    ORDER_MYD = 4,
    ORDER_DMY = 5,
    ORDER_DYM = 6,
    ORDER_YYMMDD = 7,
};

struct CalendarDate {
    int year;        // four digits (1901 ..)
    int short_year;  // two digits: years after 1900, less 100 from 2000 on
    int month;       // 1 .. 12
    int day;         // 1 .. 31
};

// Day number of a date, computed without wrapping (the caller checks LAST_DAY_NUMBER). The
// day is not checked against the month: 31 February is 3 March (2 March in a leap year).
int32_t day_number(int year, int month, int day);
// The date of day number n, 1 .. LAST_DAY_NUMBER.
CalendarDate date_of_day_number(unsigned n);
// The order code of the first three letters of text (leading blanks skipped, any case).
int parse_date_order(const char* text);

// Evaluates the @-word item on stack: pops its input where it needs one, pushes its value.
void evaluate_at_word(ValueStack& stack, const char* item);

// The next number of the generator behind @RANDOM#, 0 .. 32767.
int next_random();

// Puts the generator back to its start, so the sequence repeats.
void reset_dates();
