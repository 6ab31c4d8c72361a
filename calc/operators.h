// The calculator's operators: their characters, precedences and what they compute.
//
// Every operator takes two values. Arithmetic converts both to numbers and yields a number;
// comparisons order numbers (when either value is a number) or texts and yield the text "1"
// or "0"; & and | combine truth values the same way. All are left-associative; a higher
// precedence binds tighter.
#pragma once

enum class OperatorKind { Arithmetic, Comparison, Logic };

struct CalcOperator {
    char symbol;                           // as held in a postfix item
    int precedence;                        // 20 (|) .. 80 (^)
    OperatorKind kind;                     // which of the functions below applies
    double (*arithmetic)(double, double);  // Arithmetic: left op right
    bool (*holds)(int ordering);           // Comparison: does the relation hold for the
                                           // ordering value (< 0, 0, > 0) of left and right?
    bool (*combine)(bool, bool);           // Logic
};

// The operator held as symbol, or null for any other character (parentheses included).
const CalcOperator* find_operator(char symbol);
