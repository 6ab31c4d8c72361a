// The operator table. Results that are not numbers (0/0, a remainder by 0, a negative number
// raised to a fraction) are turned into 0 by the evaluator, as a division by 0 is here.
#include "calc/operators.h"

#include <cmath>

namespace {

double add(double a, double b) {
    return a + b;
}
double subtract(double a, double b) {
    return a - b;
}
double multiply(double a, double b) {
    return a * b;
}
// The test also catches -0.0, which compares equal to 0. Without it 5 / 0 would give infinity.
double divide(double a, double b) {
    return b == 0 ? 0 : a / b;
}
// Fractions are allowed and the result takes the sign of the left value: 7.5 and 2 give 1.5, -7
// and 3 give -1.
double remainder_of(double a, double b) {
    return std::fmod(a, b);
}
double power(double a, double b) {
    return std::pow(a, b);
}

// In this group v is the ordering of left against right, not an operand: for 3 < 5 it is negative,
// so less holds.
bool equal(int v) {
    return v == 0;
}
bool not_equal(int v) {
    return v != 0;
}
bool less(int v) {
    return v < 0;
}
bool greater(int v) {
    return v > 0;
}
bool less_or_equal(int v) {
    return v <= 0;
}
bool greater_or_equal(int v) {
    return v >= 0;
}

bool both(bool a, bool b) {
    return a && b;
}
bool either(bool a, bool b) {
    return a || b;
}

// Each row fills only the function its kind names and leaves the other two null, so kind must be
// checked before a call. The characters {, } and ! stand for <=, >= and "not equal".
constexpr CalcOperator OPERATORS[] = {
    {'^', 80, OperatorKind::Arithmetic, power, nullptr, nullptr},
    {'*', 70, OperatorKind::Arithmetic, multiply, nullptr, nullptr},
    {'/', 70, OperatorKind::Arithmetic, divide, nullptr, nullptr},
    {'%', 70, OperatorKind::Arithmetic, remainder_of, nullptr, nullptr},
    {'+', 60, OperatorKind::Arithmetic, add, nullptr, nullptr},
    {'-', 60, OperatorKind::Arithmetic, subtract, nullptr, nullptr},
    {'<', 50, OperatorKind::Comparison, nullptr, less, nullptr},
    {'>', 50, OperatorKind::Comparison, nullptr, greater, nullptr},
    {'{', 50, OperatorKind::Comparison, nullptr, less_or_equal, nullptr},
    {'}', 50, OperatorKind::Comparison, nullptr, greater_or_equal, nullptr},
    {'=', 40, OperatorKind::Comparison, nullptr, equal, nullptr},
    {'!', 40, OperatorKind::Comparison, nullptr, not_equal, nullptr},
    {'&', 30, OperatorKind::Logic, nullptr, nullptr, both},
    {'|', 20, OperatorKind::Logic, nullptr, nullptr, either},
};

}  // namespace

// The result points into the constant table, so it stays valid for the whole run and is not to be
// freed.
const CalcOperator* find_operator(char symbol) {
    for (const CalcOperator& op : OPERATORS) {
        if (op.symbol == symbol) {
            return &op;
        }
    }
    return nullptr;
}
