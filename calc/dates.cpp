// Calendar arithmetic, the date words and @RANDOM#.
//
// The calendar is the Julian one with the leap year every fourth year, which agrees with the
// Gregorian calendar from 1901 to 2099; the formulas work with 365.25 days a year and 30.57
// days a month and correct for February.
#include "calc/dates.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "calc/lookup.h"
#include "platform/ascii.h"
#include "platform/dos_files.h"

namespace {

// Turns date texts into day numbers and back, and evaluates the words that begin with "@". An item
// is matched by its opening characters, its handler pops an operand if it needs one, and what it
// pushes is the word's value. Today's date is first pushed as text, so it goes through the same
// parser as a typed date. Invalid input yields a marker text, "0" or "?", instead of stopping the
// evaluation. The generator's state is the only data that lasts from one call to the next.
uint32_t random_state = 1;

const char MONTH_NAMES[12][4] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Decimal value of the leading digits of at most max characters of text; 0 without digits.
// Saturates far above any valid date part.
int leading_number(const char* text, int max) {
    // Digits beyond the cap are still stepped over but no longer added, so value stays at or below
    // 9999999 and cannot overflow an int.
    int value = 0;
    for (int i = 0; i < max && ascii_is_digit(text[i]); ++i) {
        if (value < 1000000) {
            value = value * 10 + (text[i] - '0');
        }
    }
    return value;
}

int month_of_run(const char* run) {
    // A number wins over a name and is returned unchecked, so 13 comes back as 13 and the caller
    // must test the range.
    int value = leading_number(run, DAY_TEXT_SIZE);
    if (value != 0) {
        return value;
    }
    for (int m = 0; m < 12; ++m) {
        // Only the first three letters count, so "March" gives 3. A shorter run fails at its
        // terminator, before anything past it is read.
        if (ascii_upper(run[0]) == MONTH_NAMES[m][0] && ascii_upper(run[1]) == MONTH_NAMES[m][1] &&
            ascii_upper(run[2]) == MONTH_NAMES[m][2]) {
            return m + 1;
        }
    }
    return 0;
}

// The order text of a date word: one character after the word (normally a comma) is
// passed over, and at most max of the following ones are taken.
void order_text(const char* after_word, int max, char* out) {
    if (*after_word != 0) {
        ++after_word;
    }
    int length = 0;
    while (length < max && after_word[length] != 0) {
        out[length] = after_word[length];
        ++length;
    }
    out[length] = 0;
}

// Pops a date text and pushes its day number by order, or the text "0".
void push_day_of_text(ValueStack& stack, int order) {
    char date[DAY_TEXT_SIZE];
    // The copy includes the type character, which leaves room for 26 characters of the date
    // itself.
    std::snprintf(date, sizeof date, "%s", pop_value(stack));

    // Runs of letters and digits, each followed by a terminator; the value's type character
    // is not a letter or digit, so it separates like any other.
    char runs[2 * DAY_TEXT_SIZE] = {};
    // A run that is not found stays an empty text and reads as 0, which the range check below
    // rejects.
    const char* run_start[3] = {"", "", ""};
    int run_count = 0;
    int length = 0;
    bool in_run = false;
    for (int i = 0; i < 60 && date[i] != 0; ++i) {
        if (ascii_is_letter(date[i]) || ascii_is_digit(date[i])) {
            if (!in_run && run_count < 3) {
                run_start[run_count] = runs + length;
            }
            // Runs after the third are counted and copied but get no start, so text after the
            // date, such as a time, is ignored.
            if (!in_run) {
                ++run_count;
            }
            runs[length++] = date[i];
            in_run = true;
        } else if (in_run) {
            runs[length++] = 0;
            in_run = false;
        }
    }

    int year = 0;
    int month = 0;
    int day = 0;
    // Which run holds the year, month and day for orders 1 .. 6.
    static const int PLACES[7][3] = {
        {0, 0, 0}, {0, 1, 2}, {0, 2, 1}, {2, 0, 1}, {1, 0, 2}, {2, 1, 0}, {1, 2, 0},
    };
    if (order >= ORDER_YMD && order <= ORDER_DYM) {
        // For "Mar 15, 1989" in order MDY the row is {2, 0, 1}: the year is in the third run, the
        // month in the first and the day in the second.
        year = leading_number(run_start[PLACES[order][0]], DAY_TEXT_SIZE);
        month = month_of_run(run_start[PLACES[order][1]]);
        day = leading_number(run_start[PLACES[order][2]], DAY_TEXT_SIZE);
    } else if (order == ORDER_YYMMDD) {
        // Reads fixed positions, so the six digits must stand together: "890315" gives 89, 3, 15,
        // but in "89-03-15" position 2 holds a terminator and the month becomes 0.
        year = leading_number(runs, 2);
        month = leading_number(runs + 2, 2);
        day = leading_number(runs + 4, 2);
    }

    if (month >= 1 && month <= 12 && day >= 1 && day <= 31 && year >= 1 &&
        year <= LAST_INPUT_YEAR) {
        int32_t n = day_number(year, month, day);
        // Catches years that pass the test above but lie too late, such as 200 or 1900. The last
        // date accepted is 3 June 2080, typed with the year 180.
        if (n >= 1 && n <= LAST_DAY_NUMBER) {
            char number[12];
            std::snprintf(number, sizeof number, "%d", static_cast<int>(n));
            push_text(stack, TYPE_NUMBER, number);
            return;
        }
    }
    push_text(stack, TYPE_TEXT, "0");
}

void evaluate_day(ValueStack& stack, const char* after_word) {
    char order[8];
    order_text(after_word, 6, order);
    push_day_of_text(stack, parse_date_order(order));
}

void evaluate_today(ValueStack& stack) {
    DosDateTime now = dos_date_time();
    char text[40];
    std::snprintf(text, sizeof text, "%d.%d.%d", now.year, now.month, now.day);
    // push_day_of_text takes its input from the stack, so the text has to be pushed first.
    push_text(stack, TYPE_TEXT, text);
    push_day_of_text(stack, ORDER_YMD);
}

void evaluate_date(ValueStack& stack, const char* after_word) {
    char order_chars[8];
    // Three letters of order and one separator. A leading blank uses up one of the four, so "
    // MDY-" loses its "-" and falls back to "/".
    order_text(after_word, 4, order_chars);
    const char* trimmed = order_chars;
    while (*trimmed == ' ') {
        ++trimmed;
    }
    char upper_order[8];
    int length = 0;
    while (trimmed[length] != 0) {
        upper_order[length] = ascii_upper(trimmed[length]);
        ++length;
    }
    upper_order[length] = 0;
    int order = parse_date_order(upper_order);
    char separator = length == 4 ? upper_order[3] : '/';
    // A letter as the fourth character asks for month names: day 32216 is "03/15/89" with MDY but
    // "MAR 15, 1989" with MDYX.
    bool names = ascii_is_letter(separator);
    if (names) {
        separator = ' ';
    }

    char number[DAY_NUMBER_SIZE];
    std::snprintf(number, sizeof number, "%s", pop_value(stack) + 1);
    double n = decimal_value(number);

    char text[48];
    // Day 0 would be 31 December 1900, which the conversion cannot express.
    if (!(n >= 1 && n <= LAST_DAY_NUMBER)) {
        // The test is negated so that a NaN, which fails every comparison, also ends up here. A
        // fraction within the range is cut off below.
        std::snprintf(text, sizeof text, "?");
    } else {
        CalendarDate date = date_of_day_number(static_cast<unsigned>(n));
        char month[4];
        if (names) {
            std::snprintf(month, sizeof month, "%s", MONTH_NAMES[date.month - 1]);
        } else {
            std::snprintf(month, sizeof month, "%02d", date.month);
        }
        unsigned y = static_cast<unsigned>(date.short_year);
        unsigned d = static_cast<unsigned>(date.day);
        char s = separator;
        switch (order) {
            case ORDER_YMD:
                std::snprintf(text, sizeof text, "%02u%c%s%c%02u", y, s, month, s, d);
                break;
            case ORDER_YDM:
                std::snprintf(text, sizeof text, "%02u%c%02u%c%s", y, s, d, s, month);
                break;
            case ORDER_MYD:
                std::snprintf(text, sizeof text, "%s%c%02u%c%02u", month, s, y, s, d);
                break;
            case ORDER_DMY:
                std::snprintf(text, sizeof text, "%02u%c%s%c%02u", d, s, month, s, y);
                break;
            case ORDER_DYM:
                std::snprintf(text, sizeof text, "%02u%c%02u%c%s", d, s, y, s, month);
                break;
            case ORDER_YYMMDD:
                // Uses date.month and not the month text, because the fourth character of "YYMMDD"
                // is the letter M, which has switched names on.
                std::snprintf(text, sizeof text, "%02u%02u%02u", y,
                              static_cast<unsigned>(date.month), d);
                break;
            default:  // ORDER_MDY and ORDER_NONE
                if (names) {
                    std::snprintf(text, sizeof text, "%s%c%u,%c%d", month, s, d, s, date.year);
                } else {
                    std::snprintf(text, sizeof text, "%s%c%02u%c%02u", month, s, d, s, y);
                }
                break;
        }
    }
    push_text(stack, TYPE_TEXT, text);
}

void evaluate_random(ValueStack& stack) {
    push_number(stack, next_random() / 32767.0);
}

void evaluate_lookup(ValueStack& stack, const char* item) {
    // A failed lookup also arrives here as text, "?" and its code, so it is pushed like an answer.
    // Nothing is popped.
    char result[LOOKUP_RESULT_SIZE];
    lookup_value(item, result);
    push_text(stack, TYPE_TEXT, result);
}

bool begins_with(const char* text, const char* word) {
    return std::strncmp(text, word, std::strlen(word)) == 0;
}

}  // namespace

// The constants make 1 January 1901 day 1: trunc(365.25 - 395.25) is -30 and trunc(30.57) is 30.
// The month term treats February as having 30 days, so later months give back 2, or 1 in a leap
// year: 1 March 1901 is 1 - 30 + 91 - 2 = 60.
int32_t day_number(int year, int month, int day) {
    if (year > 1900) {
        year -= 1900;
    }
    int32_t n = day + static_cast<int32_t>(std::trunc(year * 365.25 - 395.25)) +
                static_cast<int32_t>(std::trunc(month * 30.57));
    if (month > 2) {
        n -= year % 4 == 0 ? 1 : 2;
    }
    return n;
}

// Inverts day_number: finds the year, removes its share, then puts back the days February lacks so
// that 30.57 divides evenly. Day 60 gives y = 1 and d = 90, raised to 92, hence month 3 and day 92
// - 91 = 1.
CalendarDate date_of_day_number(unsigned n) {
    // The extra 0.00001 keeps the last day of a leap year in its year: 1461 / 365.25 is exactly 4
    // and would give 1905 for 31 December 1904.
    int y = static_cast<int>(std::trunc(n / 365.25001)) + 1;
    double t = y * 365.25;
    int d = t > 395.25 ? static_cast<int>(n) - static_cast<int>(std::trunc(t - 395.25))
                       : static_cast<int>(n) + static_cast<int>(std::trunc(395.25 - t));
    int k = y % 4 == 0 ? 1 : 2;
    if (d > 91 - k) {
        d += k;
    }
    int m = static_cast<int>(std::trunc(d / 30.57));
    d -= static_cast<int>(std::trunc(m * 30.57));
    return CalendarDate{y + 1900, y >= 100 ? y - 100 : y, m, d};
}

int parse_date_order(const char* text) {
    while (*text == ' ') {
        ++text;
    }
    char key[4] = {};
    for (int i = 0; i < 3 && text[i] != 0; ++i) {
        key[i] = ascii_upper(text[i]);
    }
    // The position plus one is the DateOrder code, so the table must keep the order of that enum.
    // "YYM" stands for YYMMDD because only three letters are compared.
    static const char ORDERS[7][4] = {"YMD", "YDM", "MDY", "MYD", "DMY", "DYM", "YYM"};
    for (int i = 0; i < 7; ++i) {
        if (std::strcmp(key, ORDERS[i]) == 0) {
            return i + 1;
        }
    }
    return ORDER_NONE;
}

void evaluate_at_word(ValueStack& stack, const char* item) {
    if (begins_with(item, "@DAY#")) {
        evaluate_day(stack, item + 5);
    } else if (begins_with(item, "@TODAY#")) {
        evaluate_today(stack);
    } else if (begins_with(item, "@DATE")) {
        evaluate_date(stack, item + 5);
    } else if (begins_with(item, "@RANDOM#")) {
        evaluate_random(stack);
    } else {
        // Differently cased words such as "@day#" also land here and are treated as lookup
        // arguments.
        evaluate_lookup(stack, item);
    }
}

int next_random() {
    // Unsigned arithmetic wraps modulo 2^32, which the sequence relies on. From state 1 the next
    // state is 2745024, whose bits 16 to 30 give 41.
    random_state = random_state * 214013u + 2531011u;
    return static_cast<int>((random_state >> 16) & 0x7FFF);
}

void reset_dates() {
    random_state = 1;
}
