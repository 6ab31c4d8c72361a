// The pop-up calculator (the Alt-C hot key) and the one entry point that compiles and
// evaluates an expression.
//
// The hot key lets the user type an expression of at most CALC_EXPRESSION_LENGTH characters
// in a one-line editor window titled " Calc ", evaluates it in parentheses, and leaves the
// result in paste_buffer (from which Ctrl-W types it into a field) and on screen in a note.
// A number result loses its trailing zeros and a trailing "."; a text result is left as it
// is. The calculator is not re-entered while it is open, and refuses inside the editor.
#pragma once

#include <cstddef>

constexpr int CALC_EXPRESSION_LENGTH = 200;
constexpr int CALC_BUFFER_SIZE = 205;   // each of the calculator's three buffers
constexpr int CALC_RESULT_LENGTH = 65;  // characters of a result that are kept
constexpr int CALC_HELP_TOPIC = 186;

// Runs the calculator at the current prompt (through app_hooks.on_calculator_key).
void calc_hot_key();

// Compiles and evaluates expression and writes the result text into result (size bytes, cut
// to fit). decimals -1 leaves it as evaluated; 0 to 9 rewrites it as a number with that many
// decimals. Returns the result's type ('#' a number, '"' a text), or 0 when the evaluation
// could not run (no memory: result empty, cancel_flag set).
char evaluate_expression(const char* expression, char* result, size_t size, int decimals);

// The result as the calculator shows it: cut to CALC_RESULT_LENGTH characters and, for a
// number (type '#'), without trailing zeros after the point and without a trailing point.
void shape_result(char* result, char type);

// Puts the calculator and the evaluator's settings back to their load-time state.
void reset_calculator();
