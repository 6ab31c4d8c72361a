// The evaluation loop, the operators' value rules, and the text helpers they use.
//
// Numeric mode: when either operand of a comparison or of & | is a number ('#'), both are
// taken as numbers; otherwise both are texts, each with one leading '"' removed (a '?' or
// '~' marker stays and selects the sounds-like or contains test when it is on the right).
#include "calc/evaluator.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "calc/dates.h"
#include "calc/operators.h"
#include "dbfiles/database.h"
#include "input/memory.h"
#include "platform/ascii.h"

// Read by compare_text: 0 ignores letter case, anything else compares exactly. It also decides
// whether "_" in the left text is a wildcard.
int case_find = 0;
// The record that field and record-number items read. It must be set before an evaluation that
// uses them, and its field texts must stay valid until that evaluation ends.
CalcRecord calc_record;

namespace {

// The lone type character lets callers step over it and find an empty string, as with any other
// value.
const char EMPTY_TEXT[] = "\"";  // what a pop finds on an empty stack
const char INITIAL_VALUE[] = "1";
constexpr int NUMBER_TEXT_SIZE = 400;  // "%.9f" of the largest double, with room to spare
constexpr int CONTAINS_MISS = 13;      // ordering value of a contains test that fails

// A value's text for a comparison or a truth test: one leading '"' removed.
const char* compared_text(const char* value) {
    return value[0] == TYPE_TEXT ? value + 1 : value;
}

// Whether a number that from_chars found out of range was too large (rather than too small):
// the position of its first significant digit plus its exponent.
bool too_large(const char* first, const char* last) {
    // from_chars reports overflow and underflow with the same error and leaves the value unset, so
    // the digits are examined again. For 1e999 the magnitude is 0 + 999, too large; for 0.001e-400
    // it is -3 - 400, too small.
    const char* p = first;
    if (p < last && *p == '-') {
        ++p;
    }
    long magnitude = 0;
    while (p < last && *p == '0') {
        ++p;
    }
    int integer_digits = 0;
    while (p < last && ascii_is_digit(*p)) {
        ++integer_digits;
        ++p;
    }
    if (integer_digits > 0) {
        magnitude = integer_digits - 1;
        while (p < last && (*p == '.' || ascii_is_digit(*p))) {
            ++p;
        }
    } else {
        if (p < last && *p == '.') {
            ++p;
        }
        long zeros = 0;
        while (p < last && *p == '0') {
            ++zeros;
            ++p;
        }
        magnitude = -(zeros + 1);
        while (p < last && ascii_is_digit(*p)) {
            ++p;
        }
    }
    if (p < last && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negative = p < last && *p == '-';
        if (p < last && (*p == '-' || *p == '+')) {
            ++p;
        }
        long exponent = 0;
        while (p < last && ascii_is_digit(*p)) {
            // The cap keeps a very long exponent from overflowing while its remaining digits are
            // still passed over.
            if (exponent < 100000) {
                exponent = exponent * 10 + (*p - '0');
            }
            ++p;
        }
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude > 0;
}

// The number at the start of [first, last) as strtod would read it in the C locale.
double parse_number(const char* first, const char* last) {
    // from_chars accepts no leading plus. text_to_number drops plus signs itself, so only
    // decimal_value can bring one here.
    if (first < last && *first == '+') {
        ++first;
    }
    double value = 0;
    auto [ptr, error] = std::from_chars(first, last, value, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        if (!too_large(first, ptr)) {
            return 0;
        }
        return *first == '-' ? -HUGE_VAL : HUGE_VAL;
    }
    // Text that does not start with a number counts as 0.
    return error == std::errc() ? value : 0;
}

int ordering_of_numbers(double left, double right) {
    return left < right ? -1 : (left > right ? 1 : 0);
}

// Ordering value of two compared texts (see the module comment).
int ordering_of_texts(const char* left, const char* right) {
    if (right[0] == TYPE_CONTAINS) {
        const char* pattern = right + 1;
        size_t pattern_length = std::strlen(pattern);
        size_t left_length = std::strlen(left);
        for (size_t i = 0; i < left_length; ++i) {
            // compare_text stops at the pattern's end, so 0 means the pattern matches at i:
            // "~street" is found in "Main Street" at 5. The length test ends the attempts once too
            // little text is left. An empty left text misses even an empty pattern.
            if (pattern_length <= left_length - i && compare_text(left + i, pattern) == 0) {
                return 0;
            }
        }
        return CONTAINS_MISS;
    }
    if (right[0] == TYPE_SOUNDS_LIKE) {
        char left_code[5];
        char right_code[5];
        sounds_like_code(left, left_code);
        sounds_like_code(right + 1, right_code);
        int order = std::strcmp(left_code, right_code);
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    // The right text acts as a prefix: "Smithson" against "Smith" gives 0, while "Smith" against
    // "Smithson" is negative. Swapping the operands can therefore change the outcome.
    return compare_text(left, right);
}

// The two modes differ: 2 is true as a number but false as a text, where only the first character
// counts and must be "1".
bool is_true(const char* value, bool numeric) {
    if (numeric) {
        return text_to_number(value + 1) != 0;
    }
    return compared_text(value)[0] == '1';
}

void apply_operator(ValueStack& stack, const CalcOperator& op) {
    // The right operand is on top, so it comes off first; 7 - 2 depends on this order. It is
    // copied to scratch, cut to fit, while left stays in the value area, where pushes only append.
    const char* popped = pop_value(stack);
    size_t length = std::strlen(popped);
    if (length > SCRATCH_SIZE - 1) {
        length = SCRATCH_SIZE - 1;
    }
    std::memcpy(stack.scratch, popped, length);
    stack.scratch[length] = 0;
    const char* right = stack.scratch;
    const char* left = pop_value(stack);
    bool numeric = left[0] == TYPE_NUMBER || right[0] == TYPE_NUMBER;

    switch (op.kind) {
        case OperatorKind::Arithmetic:
            // Arithmetic converts both operands whatever their types, and its result is a number,
            // which puts a later comparison into numeric mode.
            push_number(stack, op.arithmetic(text_to_number(left + 1), text_to_number(right + 1)));
            break;
        case OperatorKind::Comparison: {
            int ordering =
                numeric ? ordering_of_numbers(text_to_number(left + 1), text_to_number(right + 1))
                        : ordering_of_texts(compared_text(left), compared_text(right));
            // The outcome is the text "1" or "0", which is_true understands in either mode, so
            // comparisons can feed & and | directly.
            push_text(stack, TYPE_TEXT, op.holds(ordering) ? "1" : "0");
            break;
        }
        case OperatorKind::Logic:
            push_text(stack, TYPE_TEXT,
                      op.combine(is_true(left, numeric), is_true(right, numeric)) ? "1" : "0");
            break;
    }
}

// A field reference item: the field's value in the current record, or an empty text when
// the field does not exist or no record is supplied.
void push_field(ValueStack& stack, const char* item) {
    // The compiler stores the index plus one, so an unmatched name gives -1 here. The unsigned
    // cast keeps indexes above 126 from turning negative.
    int field = static_cast<unsigned char>(item[1]) - 1;
    if (field < 0 || field >= database_header.field_count) {
        push_text(stack, TYPE_TEXT, "");
        return;
    }
    char type = is_numeric_field(field) ? TYPE_NUMBER : TYPE_TEXT;
    const char* value = calc_record.fields[field];
    int length = database_header.fields[field].length;
    if (value == nullptr || length <= 0) {
        // The empty value keeps the field's type, so an empty numeric field still forces numeric
        // mode and counts as 0.
        push_text(stack, type, "");
        return;
    }
    // The value is taken by the field's declared length, without looking for a terminator.
    push_value(stack, type, value, static_cast<size_t>(length));
}

void run_items(ValueStack& stack, const Postfix& list) {
    // An empty expression therefore results in the text 1, and an operator without a left operand
    // finds 1 there: *5 works on 1 and 5.
    push_text(stack, TYPE_TEXT, INITIAL_VALUE);
    for (int i = 0; i < list.count && list.items[i] != nullptr && !stack.overflow; ++i) {
        const char* item = list.items[i];
        switch (item[0]) {
            case TYPE_TEXT:
            case TYPE_SOUNDS_LIKE:
            case TYPE_CONTAINS:
                // Typed numbers arrive as texts too, so two of them compare character by character
                // and 10 orders before 9.
                push_text(stack, item[0], item + 1);
                break;
            case '[':
                push_field(stack, item);
                break;
            case '#': {
                char number[16];
                // The stored index counts from 0 and the shown record number from 1. to_chars
                // writes no terminator, hence the explicit length below.
                auto end = std::to_chars(number, number + sizeof number, calc_record.index + 1UL);
                push_value(stack, TYPE_NUMBER, number, static_cast<size_t>(end.ptr - number));
                break;
            }
            case '@':
                evaluate_at_word(stack, item);
                break;
            default:
                if (const CalcOperator* op = find_operator(item[0])) {
                    apply_operator(stack, *op);
                }
                break;
        }
    }
}

void copy_result(const char* text, char* result, size_t size) {
    if (size == 0) {
        return;
    }
    size_t length = std::strlen(text);
    if (length > size - 1) {
        length = size - 1;
    }
    std::memcpy(result, text, length);
    result[length] = 0;
}

}  // namespace

bool push_value(ValueStack& stack, char type, const char* text, size_t length) {
    // The 2 extra bytes are the type and the terminator. Popping never lowers used, so the area
    // limits all values pushed in a run, not just those on the stack. After one overflow every
    // later push is refused.
    if (stack.overflow || stack.count >= MAX_VALUES ||
        length + 2 > static_cast<size_t>(VALUE_AREA_SIZE - stack.used)) {
        stack.overflow = true;
        return false;
    }
    char* value = stack.area + stack.used;
    value[0] = type;
    std::memcpy(value + 1, text, length);
    value[length + 1] = 0;
    stack.used += static_cast<int>(length) + 2;
    stack.values[stack.count++] = value;
    return true;
}

bool push_text(ValueStack& stack, char type, const char* text) {
    return push_value(stack, type, text, std::strlen(text));
}

bool push_number(ValueStack& stack, double value) {
    char text[NUMBER_TEXT_SIZE];
    // Numbers travel between operators as text with seven decimals, so rounding carries on: a
    // third becomes 0.3333333, and three times that is 0.9999999.
    format_fixed(value, 7, text, sizeof text);
    return push_text(stack, TYPE_NUMBER, text);
}

const char* pop_value(ValueStack& stack) {
    if (stack.count == 0) {
        return EMPTY_TEXT;
    }
    // The text stays readable after the pop, because its bytes are not reused before run_postfix
    // releases the area.
    return stack.values[--stack.count];
}

char run_postfix(const Postfix& list, char* result, size_t size) {
    // Clearing the result first means that a failed allocation leaves an empty text along with the
    // return value 0.
    copy_result("", result, size);
    ValueStack stack{};
    stack.area = renew_block(nullptr, VALUE_AREA_SIZE);
    if (stack.area == nullptr) {
        return 0;
    }
    stack.scratch = renew_block(nullptr, SCRATCH_SIZE);
    if (stack.scratch == nullptr) {
        release_block(stack.area);
        return 0;
    }
    run_items(stack, list);
    char type = 0;
    if (stack.overflow) {
        // A run that overflowed stopped partway, so whatever is on top is no answer and "?"
        // replaces it.
        copy_result("?", result, size);
        type = TYPE_TEXT;
    } else {
        const char* top = stack.count > 0 ? stack.values[stack.count - 1] : EMPTY_TEXT;
        // The top value lives in the area, so it must be copied out before the blocks are
        // released. Values below it are ignored.
        copy_result(top + 1, result, size);
        type = top[0];
    }
    release_block(stack.scratch);
    release_block(stack.area);
    return type;
}

double text_to_number(const char* text) {
    char kept[66];
    int length = 0;
    for (int i = 0; i < 65 && text[i] != 0; ++i) {
        char c = text[i];
        // Characters not kept here or turned into a point below are dropped: "$1,234.50" reads as
        // 1234.50 and "12:30" as 12.30. The letter E survives as an exponent mark, so "Elm 5"
        // shrinks to "E5" and counts as 0.
        if (ascii_is_digit(c) || c == '-' || c == '.' || c == 'E' || c == 'e') {
            kept[length++] = c;
        } else if (c == '/' || c == ':' || c == '_') {
            kept[length++] = '.';
        }
    }
    double value = parse_number(kept, kept + length);
    // A trailing minus negates the value, so "5-" is -5.
    if (length > 0 && kept[length - 1] == '-') {
        value = -value;
    }
    return value;
}

double decimal_value(const char* text) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) {
        ++text;
    }
    // Unlike text_to_number this stops at the first character that cannot belong to the number:
    // "1,234" gives 1, not 1234.
    return parse_number(text, text + std::strlen(text));
}

void format_fixed(double value, int decimals, char* out, size_t size) {
    if (std::isnan(value)) {
        value = 0;
    }
    if (value == 0) {
        value = 0;  // no "-0"
    }
    char text[NUMBER_TEXT_SIZE];
    // One byte is held back because to_chars does not terminate its output.
    auto end =
        std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, decimals);
    *end.ptr = 0;
    copy_result(end.ec == std::errc() ? text : "0", out, size);
}

int compare_text(const char* left, const char* pattern) {
    // The pattern alone sets how far the comparison goes, so an empty pattern matches everything.
    for (int i = 0; pattern[i] != 0; ++i) {
        unsigned char l = static_cast<unsigned char>(left[i]);
        unsigned char p = static_cast<unsigned char>(pattern[i]);
        // A left text that ends early orders before the pattern, even where the pattern has "_":
        // the wildcard needs a character to stand for.
        if (l == 0) {
            return -static_cast<int>(
                case_find ? p : static_cast<unsigned char>(ascii_upper(pattern[i])));
        }
        if (case_find) {
            if (p != '_' && l != p) {
                return l - p;
            }
        } else {
            unsigned char lu = static_cast<unsigned char>(ascii_upper(left[i]));
            unsigned char pu = static_cast<unsigned char>(ascii_upper(pattern[i]));
            if (lu != '_' && pu != '_' && lu != pu) {
                return lu - pu;
            }
        }
    }
    return 0;
}

void sounds_like_code(const char* text, char* code) {
    static const char DIGITS[] = "01230120022455012623010202";  // A .. Z
    // The code buffer must hold five bytes. Unfilled places keep their 0, and an empty text keeps
    // the whole "X000".
    std::memcpy(code, "X000", 5);
    if (text[0] == 0) {
        return;
    }
    // First letters that sound alike share one letter, so Catherine and Katherine both become
    // K365.
    char first = ascii_upper(text[0]);
    switch (first) {
        case 'A':
        case 'I':
        case 'Y':
            first = 'E';
            break;
        case 'C':
        case 'G':
        case 'Q':
        case 'X':
            first = 'K';
            break;
        case 'V':
            first = 'F';
            break;
        default:
            break;
    }
    code[0] = first;
    // The first letter's own digit is not remembered, so a second letter with the same digit still
    // counts: Pfister gives P123.
    char previous = '0';
    int filled = 1;
    for (int i = 1; text[i] != 0 && filled < 4; ++i) {
        char c = ascii_upper(text[i]);
        if (c == ' ' || c == '\'' || c == '-') {
            // Skipping leaves previous alone, so the c and K of Mac-Kenzie count once, giving
            // M252.
            continue;
        }
        if (!ascii_is_letter(c)) {
            // Only the first word up to other punctuation counts: "Smith, John" has the code of
            // Smith, S530.
            break;
        }
        char digit = DIGITS[c - 'A'];
        if (digit != '0' && digit != previous) {
            code[filled++] = digit;
        }
        // Vowels store 0 here, which lets the same digit count again after them: Roses gives R220.
        previous = digit;
    }
}

bool is_numeric_name(const char* name_line) {
    const char* mark = std::strchr(name_line, '#');
    if (mark == nullptr) {
        return false;
    }
    long at = mark - name_line;
    // Only the first "#" is considered. It must end the name, being followed by a blank or the
    // end, except at position 11, where the next character is not looked at.
    return at < 12 && (at == 11 || mark[1] == ' ' || mark[1] == 0);
}

bool is_numeric_field(int field) {
    if (field < 0 || field >= database_header.field_count) {
        return false;
    }
    return is_numeric_name(database_header.fields[field].name_line);
}

void reset_evaluator() {
    case_find = 0;
    // Dropping the record keeps later evaluations from reading through field pointers set for an
    // earlier one.
    calc_record = CalcRecord{};
}
